// The search driver: modes against independent calculations, the guess methods, the mode
// set re-statement and range check, and the structure-based first guess.
#include <algorithm>
#include <cmath>

#include "solver_fixture.h"
#include "support/reference.h"

namespace solvertest {
namespace {

constexpr double kWvlK0is4 = 6.2831853071796 / 4;  // makes KO exactly 4

class Search : public SolverTest {
 protected:
  void run() {
    solver::PUTSIN(*s);
    solver::SEARCH(*s);
  }
  bool converged(int m) const { return s->modset.KM(m) >= 5; }
};

TEST_F(Search, SymmetricSlabMatchesTheDispersionRelation) {
  const double n1 = 3.2, n2 = 3.5;
  for (int kpol : {1, 2}) {
    for (int mn : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "KPOL=" << kpol << " MN=" << mn);
      s = std::make_unique<state::State>();
      state::INITIALV(*s);
      s->io.set_console(con);
      stack({{0, n1}, {2.0, n2}, {0, n1}}, kWvlK0is4);
      s->bdycon.KPOL = kpol;
      s->kasets.MN = mn;
      s->kasets.KGSS = 3;
      run();
      const double t = s->strct.TR(2).real();
      const auto ref = symmetric_slab_modes(n1, n2, t, kpol == 2, mn);
      ASSERT_EQ(ref.size(), static_cast<std::size_t>(mn));
      for (int m = 1; m <= mn; ++m) {
        EXPECT_TRUE(converged(m)) << m;
        EXPECT_LT(rel(s->modset.QZM(m), ref[static_cast<std::size_t>(m - 1)]), 1e-9) << m;
        // The phase integral of mode m-1 lies between m-1 and m.
        EXPECT_GT(s->modset.PHM(m).real(), m - 1.0);
        EXPECT_LT(s->modset.PHM(m).real(), 1.0 * m);
        EXPECT_LT(std::abs(s->qeffir.WZM(m) * s->qeffir.WZM(m) - s->modset.QZM(m)), 1e-12);
      }
    }
  }
}

TEST_F(Search, AsymmetricLossyAndGainStackMatchesFieldMatching) {
  // Substrate, absorbing guide layer, amplifying guide layer, cover.
  stack({{0, 3.2}, {0.6, 3.5, 0.05}, {0.5, 3.6, -0.03}, {0, 3.0}}, 0.98);
  for (int kpol : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "KPOL=" << kpol);
    s->bdycon.KPOL = kpol;
    s->kasets.MN = 3;
    s->kasets.KGSS = 3;
    s->kasets.QZNR = 0.9;
    run();
    // The same stack, built here from index and loss.
    Stack st;
    st.tm = kpol == 2;
    const double k0 = 6.2831853071796 / 0.98;
    for (int l = 1; l <= 4; ++l) {
      const double n = s->qeffir.NREAL(l), kap = s->qeffir.NLOSS(l) / k0;
      st.eps.push_back(cplx(n * n - kap * kap, 2 * n * kap));
    }
    st.t = {s->strct.TR(2).real(), s->strct.TR(3).real()};
    Stack lossless = st;
    for (auto& e : lossless.eps) e = e.real();
    const auto start = real_roots([&](double q) { return mismatch(lossless, q).real(); },
                                  3.2 * 3.2 + 1e-9, 3.6 * 3.6 - 1e-9);
    ASSERT_GE(start.size(), 3u);
    for (int m = 1; m <= 3; ++m) {
      const cplx want =
          newton([&](cplx q) { return mismatch(st, q); }, start[static_cast<std::size_t>(m - 1)]);
      EXPECT_LT(std::abs(mismatch(st, want)), 1e-12);
      EXPECT_TRUE(converged(m)) << m;
      EXPECT_LT(rel(s->modset.QZM(m), want), 1e-9) << m << " " << s->modset.QZM(m) << " " << want;
      EXPECT_GT(std::abs(want.imag()), 1e-4);  // loss and gain really reach the mode
    }
  }
}

TEST_F(Search, ClosedWallsGiveStandingWaves) {
  // Electric walls (fixed impedance 0) on both sides of a single layer: sin(kx t) = 0.
  stack({{0, 1.0}, {1.0, 3.0}, {0, 1.0}}, kWvlK0is4);
  auto& b = s->bdycon;
  b.KBC1 = b.KBC2 = 3;
  b.ZB1 = b.ZB2 = 0;
  s->kasets.MN = 3;
  s->kasets.MO = 0;
  s->kasets.KGSS = 1;
  const double pi = std::acos(-1.0), t = 4.0;
  for (int m = 1; m <= 3; ++m) {
    const double want = 9.0 - std::pow(m * pi / t, 2);
    s->modset.QZM(m) = cplx(want * 1.02 + 0.05, 0.01);
    s->modset.KM(m) = 3;
  }
  run();
  for (int m = 1; m <= 3; ++m) {
    EXPECT_TRUE(converged(m)) << m;
    EXPECT_LT(rel(s->modset.QZM(m), 9.0 - std::pow(m * pi / t, 2)), 1e-9) << m;
  }
}

TEST_F(Search, TwoHalfSpacesGiveTheSurfaceWave) {
  // A metal half-space against a dielectric, TM: QZ = e1 e2 / (e1 + e2).
  stack({{0, 0}, {0, 0}});
  s->qeffir.PEROPT = 0;
  s->laycom.PER(1) = -20.0;
  s->laycom.PEI(1) = 1.0;
  s->laycom.PER(2) = 2.25;
  s->bdycon.KPOL = 2;
  s->kasets.KGSS = 3;
  run();
  const cplx e1(-20.0, 1.0), e2(2.25, 0);
  EXPECT_EQ(s->kasets.KGSS, 2);  // no finite layer: common guesses from now on
  EXPECT_TRUE(converged(1));
  EXPECT_LT(rel(s->modset.QZM(1), e1 * e2 / (e1 + e2)), 1e-9);
}

TEST_F(Search, SurfaceWaveGuessWithoutUsableTerms) {
  // Opposite permittivities cancel in 1/QR3 = 1/QN1 + 1/QN2, and a zero one adds nothing:
  // either way the guess keeps QR3 = 1.
  const struct {
    double e1, e2;
    int kbc2;
  } cases[] = {{-2.25, 2.25, 1}, {0.0, 4.0, 2}};
  for (const auto& c : cases) {
    stack({{0, 0}, {0, 0}});
    s->qeffir.PEROPT = 0;
    s->laycom.PER(1) = c.e1;
    s->laycom.PER(2) = c.e2;
    s->bdycon.KBC2 = c.kbc2;
    s->kasets.KGCZ = -1;  // keep the guess
    run();
    EXPECT_EQ(s->modset.QZM(1), cplx(1.0, s->kasets.QZNI)) << c.e1;
  }
}

TEST_F(Search, DoublyClosedWithoutFiniteLayerEndsTheRun) {
  capture_listing();
  stack({{0, 1.0}, {0, 1.0}});
  s->bdycon.KBC1 = 2;
  s->bdycon.KBC2 = 3;
  solver::PUTSIN(*s);
  try {
    solver::SEARCH(*s);
    FAIL() << "SEARCH returned";
  } catch (const state::ProgramEnd& e) {
    EXPECT_EQ(e.status, 1);
  }
  const auto l = listing();
  EXPECT_EQ(l.back(), " ****SINGLE BOUNDARY, DOUBLY CLOSED, NO CASE, STOP.   ");
}

TEST_F(Search, NonEigenBoundariesMakeNoSearch) {
  capture_listing();
  stack({{0, 3.2}, {1.0, 3.5}, {0, 3.2}});
  s->bdycon.KBC1 = s->bdycon.KBC2 = 0;
  s->modset.QZM(1) = cplx(4.0, 0.5);
  run();
  EXPECT_EQ(s->modset.QZM(1), cplx(4.0, 0.5));
  EXPECT_EQ(listing().back(),
            std::string(66, ' ') + "NON-EIGEN CONDITIONS.  NO SEARCH MADE. RETURN.");
}

TEST_F(Search, CommonGuessesLowerTheStartCodeForGood) {
  stack({{0, 3.2}, {1.0, 3.5}, {0, 3.2}});
  s->kasets.KGSS = 2;
  s->kasets.KGCZ = 5;
  s->kasets.MN = 2;
  capture_listing();
  run();
  EXPECT_EQ(s->kasets.KGCZ, 3);
  // The guess is QR3, the largest Re QN, with QZNI; its phase integral is that of
  // sqrt(0.0001i) across 2 pi: 0.0444 (1 + i), so 0.014 pi and 0.0193 decades.
  const auto l = listing();
  EXPECT_TRUE(
      std::find(
          l.begin(), l.end(),
          " KGSS= 2.  ALL INITIAL GUESSES THE SAME.  QZ=( 12.2500, -0.0001)  PHM=(   0.014PI,  "
          "0.0193DEC)  KGCZ= 3") != l.end());
}

TEST_F(Search, QznrOnlyDecreases) {
  stack({{0, 1.0}, {1.0, std::sqrt(2.0)}, {0, 1.0}});
  s->kasets.QZNR = 3.0;
  run();
  EXPECT_DOUBLE_EQ(s->kasets.QZNR, 0.9 * 2.0);
  s->kasets.QZNR = 0.5;
  run();
  EXPECT_EQ(s->kasets.QZNR, 0.5);
}

TEST_F(Search, QuadraticGuessesWithoutPhaseFallBackToCommonGuesses) {
  capture_listing();
  // A finite layer of zero thickness: every phase integral is 0, no slope can be fitted.
  stack({{0, 3.2}, {0.0, 3.5}, {0, 3.3}});
  s->kasets.KGSS = 3;
  s->kasets.MN = 2;
  s->kasets.KGCZ = -1;  // start code: no search, the guesses stay
  run();
  EXPECT_EQ(s->kasets.KGSS, 3);  // the method stays for the next case
  EXPECT_EQ(s->modset.QZM(1), cplx(3.5 * 3.5, s->kasets.QZNI));
  EXPECT_EQ(s->modset.QZM(2), s->modset.QZM(1));
  for (int m = 1; m <= 2; ++m) EXPECT_TRUE(std::isfinite(std::abs(s->modset.QZM(m))));
  const auto l = listing();
  EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const std::string& x) {
    return x.rfind(" KGSS= 2.  ALL INITIAL GUESSES THE SAME.", 0) == 0;
  }));
}

TEST_F(Search, PositiveCurvatureGivesGuessesOnALine) {
  // A thin high-index layer on a thick lower one: real QZ against phase bends upward.
  stack({{0, 3.0}, {0.04, 3.6}, {2.0, 3.3}, {0, 3.0}});
  s->kasets.KGSS = 3;
  s->kasets.MN = 3;
  s->kasets.KGCZ = -1;
  run();
  const double d1 = s->modset.QZM(2).real() - s->modset.QZM(1).real();
  const double d2 = s->modset.QZM(3).real() - s->modset.QZM(2).real();
  EXPECT_LT(d1, 0);
  EXPECT_NEAR(d1, d2, 1e-12 * std::abs(d1));
}

TEST_F(Search, ModeSetIsRestatedAndOutOfRangeRootsLoseAStep) {
  stack({{0, 3.2}, {1.2, 3.5}, {0, 3.2}}, kWvlK0is4);
  s->kasets.MN = 1;
  s->kasets.MO = 1;  // asks for mode index 2, but the guess is the fundamental mode
  s->kasets.KGSS = 1;
  const double t = 4.0 * 1.2;
  const double qz0 = symmetric_slab_modes(3.2, 3.5, static_cast<float>(t), false, 1)[0];
  s->modset.QZM(1) = cplx(qz0 + 0.01, 0);
  s->modset.KM(1) = 3;
  run();
  EXPECT_LT(rel(s->modset.QZM(1), qz0), 1e-9);
  EXPECT_EQ(s->modset.KM(1), s->czecom.KR(1) - 1);  // phase about 0.7 < MK - 0.5
  EXPECT_EQ(s->modset.NM, 1);
  EXPECT_EQ(s->modset.NK, 0);
  EXPECT_EQ(s->modset.NO, -1);
  EXPECT_EQ(s->modset.NL, 0);
}

TEST_F(Search, RootsAboveTheRangeLoseAStep) {
  stack({{0, 3.2}, {2.0, 3.5}, {0, 3.2}}, kWvlK0is4);
  const auto modes = symmetric_slab_modes(3.2, 3.5, 8.0, false, 3);
  s->kasets.MN = 1;  // mode index 0 asked for, guess on mode 2 (phase integral about 2.6)
  s->kasets.KGSS = 1;
  s->modset.QZM(1) = cplx(modes[2] + 0.01, 0);
  s->modset.KM(1) = 3;
  run();
  EXPECT_LT(rel(s->modset.QZM(1), modes[2]), 1e-9);
  EXPECT_GT(s->modset.PHM(1).real() - 1.5, 0.0);
  EXPECT_EQ(s->modset.KM(1), s->czecom.KR(1) - 1);
  // The lowest order found starts from 2 ML = 0, so the set still starts at 0.
  EXPECT_EQ(s->modset.NK, 0);
  EXPECT_EQ(s->modset.NL, 0);
}

TEST_F(Search, TwoDimensionalRunWithoutEigenConditionEndsTheRun) {
  stack({{0, 3.2}, {1.0, 3.5}, {0, 3.2}});
  s->bdycon.KBC1 = s->bdycon.KBC2 = 0;
  s->qeffir.LXYOPT = -1;
  solver::PUTSIN(*s);
  con.clear_output();
  try {
    solver::SEARCH(*s);
    FAIL() << "SEARCH returned";
  } catch (const state::ProgramEnd& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(
      con.output(),
      "\n\n *** PROGRAM SHOULD NOT REACH THIS STMT. ***\n\n\n     LXYOPT =  -1   KBCO =   0\n");
}

TEST(Guess, StructureEstimates) {
  state::State s;
  state::INITIALV(s);
  s.modset.QZMI = 0.002;
  s.qeffir.NREAL(5) = 3.3;
  s.qeffir.NREAL(6) = 3.4;
  s.qeffir.NREAL(8) = 3.6;
  // Graded layer: the index of layer LGRAD + k, k from the graded width.
  const struct {
    double grw;
    double n;
  } graded[] = {{0.1, 3.3}, {0.15, 3.4}, {0.3, 3.6}};
  s.grin.LGRAD = 3;
  for (const auto& g : graded) {
    s.qeffir.NREAL(5) = 3.3;
    s.grin.GRW(1) = g.grw;
    solver::GUESS(s);
    EXPECT_EQ(s.modset.QZM(1), cplx(g.n * g.n, 0.002)) << g.grw;
    EXPECT_EQ(s.modset.QZMR, g.n * g.n);
  }
  // Barrier layer with the layer below it.
  s.grin.LGRAD = 0;
  s.grin.LBQW = 6;
  s.laycom.TL(6) = 0.2;
  const double a = state::sp(0.597f), b = state::sp(0.419f);
  const double qzv = (3.3 - 3.4) * a + b;
  solver::GUESS(s);
  EXPECT_DOUBLE_EQ(s.modset.QZM(1).real(), (3.3 * 3.3 - 3.4 * 3.4) * qzv + 3.4 * 3.4);
  // Layer 1 as the barrier: no layer below, N1 = 0.
  s.grin.LBQW = 1;
  s.qeffir.NREAL(1) = 2.0;
  s.laycom.TL(1) = 0.5;
  solver::GUESS(s);
  const double q1 = (0 - 2.0) * state::sp(0.401f) + state::sp(0.256f);
  EXPECT_DOUBLE_EQ(s.modset.QZM(1).real(), 4.0 * (1 - q1));
  // A graded layer offset pointing past the stack leaves the guess alone.
  s.grin.LGRAD = 39;
  s.grin.GRW(1) = 0.5;
  const cplx before = s.modset.QZM(1);
  solver::GUESS(s);
  EXPECT_EQ(s.modset.QZM(1), before);
}

}  // namespace
}  // namespace solvertest
