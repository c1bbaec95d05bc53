// Stacks and mode sets beyond the 40 layers and 10 modes the old deck layout held, evaluated
// by the built program in one run and checked against references written here.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "deck/rdnpt.h"
#include "support/program.h"
#include "support/te_modes.h"
#include "support/testutil.h"

namespace {

using testutil::mode_rows;
using testutil::read_file;
using testutil::write_file;

// The phase thicknesses are kept in single precision (relative rounding 6e-8).
constexpr double kNeff = 1e-7;

// Indices and thicknesses of the deck's stack, exactly as the program reads them.
struct Stack {
  std::vector<double> n, d;
  double wvl = 0;
};

Stack read_stack(const std::string& deck) {
  state::ScriptConsole con;
  state::State s;
  s.io.set_console(con);
  state::INITIALV(s);
  s.filesm.TFILE = deck;
  deck::RDNPT(s, deck);
  Stack st;
  EXPECT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  for (int l = 1; l <= s.laycom.LN; ++l) {
    st.n.push_back(s.qeffir.NREAL(l));
    st.d.push_back(s.laycom.TL(l));
  }
  st.wvl = s.laycom.WVL;
  return st;
}

// sl.t98: a TE superlattice guide at 1 um between claddings of 3.17, `pairs` pairs of layers
// of 3.6 and 3.4 (thicknesses t36 and t34), after the given cards.
void write_superlattice(const std::string& cards, int pairs, const std::string& t36,
                        const std::string& t34) {
  std::string deck = cards + "MODCON KPOL=1\nSTRUCT WVL=1.0\nLAYER NREAL=3.17 TL=0\n";
  for (int i = 0; i < pairs; ++i)
    deck += "LAYER NREAL=3.6 TL=" + t36 + "\nLAYER NREAL=3.4 TL=" + t34 + "\n";
  write_file("sl.t98", deck + "LAYER NREAL=3.17 TL=0\nEND\n");
}

class LargeStacks : public ::testing::Test {
 protected:
  testutil::TempDir dir;
};

// A 60-layer superlattice guide (58 finite layers), its 20 highest TE modes in one run: the
// effective indices against the reference, the confinement factors of all 60 layers adding
// up to one, and every table, listing and summary naming layers past 40.
TEST_F(LargeStacks, SixtyLayersAndTwentyModes) {
  write_superlattice(
      "CASE KASE=1 MN=20 M0=-1 KGSS=4 GAMEPS=1E-8\n"
      "OUTPUT MODTAB=1 QZRO=1 GAMMAO=1\nGAMOUT LAYGAM=1-60 GAMALL=1\n",
      29, "0.1", "0.3");
  const Stack st = read_stack("sl.t98");
  ASSERT_EQ(st.n.size(), 60u);
  const std::vector<double> want = testutil::te_modes(st.n, st.d, st.wvl);
  ASSERT_GE(want.size(), 20u);

  ASSERT_EQ(testutil::run_eval("sl.t98"), 0) << read_file("console.txt");
  const auto rows = mode_rows("run.modes");
  ASSERT_EQ(rows.size(), 20u);
  for (int m = 1; m <= 20; ++m) {
    const auto& r = rows[static_cast<std::size_t>(m - 1)];
    EXPECT_EQ(r.at("M"), std::to_string(m));
    EXPECT_EQ(r.at("KM"), "7") << m;
    EXPECT_NEAR(std::stod(r.at("NEFFR")), want[static_cast<std::size_t>(m - 1)], kNeff) << m;
    double sum = 0;
    for (int l = 1; l <= 60; ++l) sum += std::stod(r.at("GAMMA(" + std::to_string(l) + ")"));
    EXPECT_NEAR(sum, 1.0, 1e-9) << m;
  }
  const std::string ly = read_file("run.ly"), ot = read_file("run.ot"), db = read_file("run.db");
  EXPECT_NE(ly.find(" # of layers = 60\n"), std::string::npos);
  EXPECT_NE(ly.find("\nLAYER60  NLOSS= 0.00000     NREAL= 3.17000     TL= 0.00000\n"),
            std::string::npos);
  EXPECT_NE(ot.find(" LAYERED STRUCTURE.   60 LAYERS TOTAL.   59 BOUNDARIES.   58 FINITE LAYERS."),
            std::string::npos);
  EXPECT_NE(ot.find(" SEARCHING FOR MN=20 EIGENVALUES."), std::string::npos);
  EXPECT_NE(ot.find("  MODE 20:  LAYER=60"), std::string::npos);
  EXPECT_NE(db.find("  GAMMA(60)  \t"), std::string::npos);
}

// The benchmark's graded-index stack with one more slice on each side (42 layers), and a
// 45 um slab with 107 guided TE modes: every mode in one run, certified, against the
// references (the slab's by its closed-form dispersion relation).
TEST_F(LargeStacks, FortyTwoLayerStackAndAHundredModeSlab) {
  write_file("grin.t98",
             "CASE KASE=1 MN=10 M0=-1 KGSS=4\n"
             "MODCON KPOL=1\n"
             "OUTPUT MODTAB=1 QZRO=1\n"
             "STRUCT WVL=0.83 MATSYS1=0 XPERC1=0.6 YPERC1=0 MATSYS2=0 XPERC2=0.1 YPERC2=0\n"
             "STRUCT GRW1=2.0 NSLC1=17 NSLC2=18 NUMQW=2 QW=0.008 NQW=3.64 BW=0.002 NBAR=3.56\n"
             "LAYER SYM=1\n"
             "END\n");
  const Stack grin = read_stack("grin.t98");
  ASSERT_EQ(grin.n.size(), 42u);
  const std::vector<double> want = testutil::te_modes(grin.n, grin.d, grin.wvl);
  ASSERT_EQ(testutil::run_eval("grin.t98"), 0) << read_file("console.txt");
  const auto rows = mode_rows("run.modes");
  ASSERT_EQ(rows.size(), 10u);
  ASSERT_GE(want.size(), 1u);
  for (std::size_t m = 0; m < rows.size(); ++m) {
    if (m < want.size()) {
      EXPECT_NEAR(std::stod(rows[m].at("NEFFR")), want[m], kNeff) << m + 1;
    } else {
      EXPECT_EQ(rows[m].at("NEFFR"), "") << "mode " << m + 1 << " does not exist";
    }
  }

  // Core 3.5, cladding 3.4, 45 um at 0.7 um: V = 2 pi / 0.7 * 22.5 * sqrt(3.5^2 - 3.4^2) =
  // 167.8, so 107 TE modes (V / (pi / 2) = 106.8).
  write_file("slab.t98",
             "CASE KASE=1 MN=110 M0=-1 KGSS=4\n"
             "MODCON KPOL=1\n"
             "OUTPUT MODTAB=1 QZRO=1\n"
             "STRUCT WVL=0.7\n"
             "LAYER NREAL=3.4 TL=0\nLAYER NREAL=3.5 TL=45\nLAYER NREAL=3.4 TL=0\n"
             "END\n");
  const Stack slab = read_stack("slab.t98");
  ASSERT_EQ(testutil::run_eval("slab.t98"), 0) << read_file("console.txt");
  const auto modes = mode_rows("run.modes");
  ASSERT_EQ(modes.size(), 110u);
  const double n1 = slab.n[1], n2 = slab.n[0], a = slab.d[1] / 2, k0 = 2 * M_PI / slab.wvl;
  const double v = k0 * a * std::sqrt(n1 * n1 - n2 * n2);
  // Mode m: u in ((m-1) pi/2, m pi/2) with sqrt(V^2 - u^2) = u tan u (even) or -u cot u (odd).
  auto dispersion = [&](int m, double u) {
    const double w = std::sqrt(v * v - u * u);
    return m % 2 == 1 ? u * std::sin(u) - w * std::cos(u) : u * std::cos(u) + w * std::sin(u);
  };
  for (int m = 1; m <= 110; ++m) {
    const auto& r = modes[static_cast<std::size_t>(m - 1)];
    double lo = (m - 1) * M_PI / 2, hi = std::min(m * M_PI / 2, v);
    if (lo >= v) {
      EXPECT_EQ(r.at("NEFFR"), "") << "mode " << m << " does not exist";
      continue;
    }
    for (int it = 0; it < 200 && hi - lo > 1e-15 * hi; ++it) {
      const double mid = (lo + hi) / 2;
      ((dispersion(m, mid) < 0) == (dispersion(m, lo) < 0) ? lo : hi) = mid;
    }
    const double u = (lo + hi) / 2, neff = std::sqrt(n1 * n1 - (u / (k0 * a)) * (u / (k0 * a)));
    ASSERT_FALSE(r.at("NEFFR").empty()) << "mode " << m;
    EXPECT_NEAR(std::stod(r.at("NEFFR")), neff, kNeff) << m;
  }
  EXPECT_EQ(modes[106].at("KM"), "7");
  const std::string ot = read_file("run.ot");
  EXPECT_NE(ot.find(" ZERO COUNT IN REGION= 107,  ROOTS FOUND= 107,"), std::string::npos);
  EXPECT_NE(ot.find(" ONLY 107 GUIDED MODES EXIST."), std::string::npos);
  EXPECT_EQ(read_file("console.txt").find("WARNING"), std::string::npos);
}

// A superlattice guide of 1000 layers (998 finite layers of 10 nm): the ten highest TE modes in
// one run against the transfer-matrix reference, and the certificate of the complete search.
TEST_F(LargeStacks, ThousandLayers) {
  write_superlattice("CASE KASE=1 MN=10 M0=-1 KGSS=4\nOUTPUT MODTAB=1 QZRO=1\n", 499, "0.01",
                     "0.01");
  const Stack st = read_stack("sl.t98");
  ASSERT_EQ(st.n.size(), 1000u);
  const std::vector<double> want = testutil::te_modes(st.n, st.d, st.wvl, 20000);
  ASSERT_GE(want.size(), 10u);

  ASSERT_EQ(testutil::run_eval("sl.t98"), 0) << read_file("console.txt");
  const auto rows = mode_rows("run.modes");
  ASSERT_EQ(rows.size(), 10u);
  for (std::size_t m = 0; m < rows.size(); ++m)
    EXPECT_NEAR(std::stod(rows[m].at("NEFFR")), want[m], kNeff) << m + 1;
  const std::string ot = read_file("run.ot");
  const std::string n = std::to_string(want.size());
  EXPECT_NE(ot.find(" ZERO COUNT IN REGION=  " + n + ",  ROOTS FOUND=  " + n + ","),
            std::string::npos);
  EXPECT_NE(ot.find(" 1000 LAYERS TOTAL.  999 BOUNDARIES.  998 FINITE LAYERS."), std::string::npos);
}

}  // namespace
