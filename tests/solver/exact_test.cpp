// CASE EXACT=1: the deck's numbers read as the doubles nearest their decimal values and the
// phase thicknesses kept in double. The four-film guide evaluated by the program against the
// published effective indices and an arbitrary-precision reference of the decimal stack.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "multiprecision.h"
#include "support/program.h"
#include "support/testutil.h"

namespace solvertest {
namespace {

constexpr double kWvl = 0.6328;
const std::vector<double> kIndex = {1.50, 1.66, 1.60, 1.53, 1.66, 1.0};

// The four films (0.5 um each) on glass under air. The EXACT item comes last, after every
// number it governs.
std::string four_films(int kpol, bool exact) {
  std::string deck = "CASE KASE=1 MN=6 M0=-1 KGSS=4\nMODCON KPOL=" + std::to_string(kpol) +
                     "\nOUTPUT MODTAB=1 QZRO=1\nSTRUCT WVL=0.6328\n"
                     "LAYER NREAL=1.50 TL=0\nLAYER NREAL=1.66 TL=0.5\nLAYER NREAL=1.60 TL=0.5\n"
                     "LAYER NREAL=1.53 TL=0.5\nLAYER NREAL=1.66 TL=0.5\nLAYER NREAL=1.0 TL=0\n";
  if (exact) deck += "CASE EXACT=1\n";
  return deck + "END\n";
}

// Effective indices of the guided modes of the decimal stack, highest first: sign changes of
// the 320-bit field-matching function on a grid of the substrate's decay constant, each
// bisected to the end.
std::vector<double> reference(int kpol) {
  MpStack m;
  for (double n : kIndex) m.eps.push_back(n * n);
  const double t = 2 * 3.14159265358979323846 / kWvl * 0.5;
  m.t.assign(4, t);
  m.tm = kpol == 2;
  const long double rmax = std::sqrt(1.66L * 1.66L - 1.5L * 1.5L);
  const int grid = 400;
  std::vector<double> neff;
  for (int i = grid; i > 0; --i) {
    long double qz = 0;
    if (mp_root(m, rmax * (i - 1) / grid + 1e-9L, rmax * i / grid, qz))
      neff.push_back(static_cast<double>(std::sqrt(qz)));
  }
  return neff;
}

// NEFFR of each converged mode of the table.
std::vector<double> evaluated(int kpol, bool exact) {
  testutil::write_file("ff.t98", four_films(kpol, exact));
  EXPECT_EQ(testutil::run_eval("ff.t98"), 0) << testutil::read_file("console.txt");
  std::vector<double> neff;
  for (const auto& row : testutil::mode_rows("run.modes"))
    if (!row.at("NEFFR").empty()) neff.push_back(std::stod(row.at("NEFFR")));
  return neff;
}

TEST(ExactNumbers, FourFilmGuideAgreesWithTheReferenceTo1e10) {
  testutil::TempDir dir;
  for (int kpol : {1, 2}) {
    SCOPED_TRACE(kpol == 1 ? "TE" : "TM");
    const std::vector<double> ref = reference(kpol);
    ASSERT_EQ(ref.size(), 4u);
    if (kpol == 1) {
      // The published values, to their six decimals.
      const double published[] = {1.622729, 1.605276, 1.557136, 1.503587};
      for (std::size_t m = 0; m < 4; ++m) EXPECT_NEAR(ref[m], published[m], 5.1e-7) << m;
    }
    const std::vector<double> exact = evaluated(kpol, true);
    ASSERT_EQ(exact.size(), ref.size());
    for (std::size_t m = 0; m < ref.size(); ++m) EXPECT_NEAR(exact[m], ref[m], 1e-10) << m;

    // The single-precision reading (0.6328 as 0.63279998...) misses by far more.
    const std::vector<double> single = evaluated(kpol, false);
    ASSERT_EQ(single.size(), ref.size());
    double worst = 0;
    for (std::size_t m = 0; m < ref.size(); ++m)
      worst = std::max(worst, std::fabs(single[m] - ref[m]));
    EXPECT_GT(worst, 1e-9);
    EXPECT_LT(worst, 1e-6);
  }
}

}  // namespace
}  // namespace solvertest
