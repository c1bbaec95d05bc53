// The complete mode search (CASE KGSS=4) through the case records: the published four-film
// values, the walls of KBC 2 and 3, the mode set it leaves. The physics of the search itself
// is tested through the core's API in tests/modes/solve_test.cpp.
#include <algorithm>
#include <cmath>
#include <string>

#include "solver_fixture.h"

namespace solvertest {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One layer: thickness (um), complex index n + i kappa.
struct Film {
  double tl;
  cplx n;
};

class AllModes : public SolverTest {
 protected:
  // Sets up a stack given by complex indices (first and last entries are the outer layers).
  void films(const std::vector<Film>& f, double wvl, int kpol) {
    s = std::make_unique<state::State>();
    state::INITIALV(*s);
    s->io.set_console(con);
    std::vector<Layer> layers;
    const double ko = 2 * kPi / wvl;
    for (const Film& x : f) layers.push_back({x.tl, x.n.real(), x.n.imag() * ko});
    stack(layers, wvl);
    s->bdycon.KPOL = kpol;
    s->kasets.KGSS = 4;
  }

  void run() {
    solver::PUTSIN(*s);
    solver::SEARCH(*s);
  }
};

// Roots of the search compared with reference roots, in order, and nothing else converged.
void expect_roots(const solver::GuidedModes& g, const std::vector<cplx>& ref, double tol) {
  EXPECT_TRUE(g.certified);
  EXPECT_EQ(g.count, static_cast<int>(g.roots.size()));
  ASSERT_EQ(g.roots.size(), ref.size());
  for (std::size_t i = 0; i < ref.size(); ++i)
    EXPECT_LT(std::abs(g.roots[i] - ref[i]), tol * std::abs(ref[i]))
        << "mode " << i << ": " << g.roots[i] << " vs " << ref[i];
}

// Four films on glass (1.50 | 1.66, 1.60, 1.53, 1.66 of 0.5 um | air, 0.6328 um).
std::vector<Film> four_films(cplx n3 = 1.53, cplx n4 = 1.66) {
  return {{0, 1.50}, {0.5, 1.66}, {0.5, 1.60}, {0.5, n3}, {0.5, n4}, {0, 1.0}};
}

TEST_F(AllModes, FourFilmGuideHasExactlyThePublishedModes) {
  films(four_films(), 0.6328, 1);
  s->kasets.MN = 6;  // more than exist
  run();
  const double neff[] = {1.622729, 1.605276, 1.557136, 1.503587};
  for (int m = 1; m <= 4; ++m) {
    EXPECT_GE(s->modset.KM(m), 5) << m;
    EXPECT_NEAR(std::sqrt(s->modset.QZM(m)).real(), neff[m - 1], 1e-6) << m;
    EXPECT_NEAR(s->modset.QZM(m).imag(), 0, 1e-9) << m;
  }
  for (int m = 5; m <= 6; ++m) EXPECT_LT(s->modset.KM(m), s->kasets.KMDO) << m;
  EXPECT_EQ(s->modset.NK, 0);
  EXPECT_EQ(s->modset.NL, 5);
}

TEST_F(AllModes, ClosedWallsGiveTheStandingWaves) {
  // Between closed walls the modes are standing waves, QZ = QN - (m pi / t)^2 for QZ > 0:
  // from m = 0 with zero admittance (F' = 0 at the walls, KBC=2), from m = 1 with zero
  // impedance (F = 0, KBC=3).
  for (int kbc : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "KBC=" << kbc);
    films({{0, 1.0}, {2.1, 1.5}, {0, 1.0}}, 1.0, kbc == 2 ? 1 : 2);
    s->bdycon.KBC1 = s->bdycon.KBC2 = kbc;
    s->bdycon.YB1 = s->bdycon.YB2 = s->bdycon.ZB1 = s->bdycon.ZB2 = 0;
    solver::PUTSIN(*s);
    const double t = static_cast<double>(s->strct.TR(2).real());
    std::vector<cplx> ref;
    for (int m = kbc == 2 ? 0 : 1; 2.25 - std::pow(m * kPi / t, 2) > 0; ++m)
      ref.push_back(2.25 - std::pow(m * kPi / t, 2));
    expect_roots(solver::guided_modes(*s), ref, 1e-10);
  }
}

TEST_F(AllModes, ModeOrderAndMissingEntriesInTheModeSet) {
  films(four_films(), 0.6328, 1);
  s->kasets.MN = 3;
  s->kasets.MO = 1;  // orders 2, 3, 4: the last does not exist
  capture_listing();
  s->fileflag.MODOUT = 1;
  run();
  EXPECT_NEAR(std::sqrt(s->modset.QZM(1)).real(), 1.557136, 1e-6);
  EXPECT_NEAR(std::sqrt(s->modset.QZM(2)).real(), 1.503587, 1e-6);
  EXPECT_EQ(s->modset.KM(1), 7);
  EXPECT_EQ(s->modset.KM(2), 7);
  EXPECT_LT(s->modset.KM(3), s->kasets.KMDO);
  const auto lines = listing();
  auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(" ONLY  4 GUIDED MODES EXIST."));
  EXPECT_TRUE(has(" ZERO COUNT IN REGION=   4,  ROOTS FOUND=   4"));
  EXPECT_FALSE(has("WARNING"));
  EXPECT_EQ(s->modes_uncertain, 0);
}

}  // namespace
}  // namespace solvertest
