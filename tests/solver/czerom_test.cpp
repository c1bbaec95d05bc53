// The eigen-equation forms and the root finder: start codes, tolerances, deflation, failures.
#include <cmath>

#include "output/format.h"
#include "solver_fixture.h"
#include "support/reference.h"

namespace solvertest {
namespace {

constexpr double kWvlK0is4 = 6.2831853071796 / 4;

class Czerom : public SolverTest {
 protected:
  Czerom() {
    stack({{0, 3.2}, {2.0, 3.5}, {0, 3.2}}, kWvlK0is4);  // normalized thickness 8
    solver::PUTSIN(*s);
    modes = symmetric_slab_modes(3.2, 3.5, 8.0, false, 3);
  }
  // Sets up the root finder's entries: guesses with their start codes.
  void entries(const std::vector<std::pair<cplx, int>>& e, int il = 30) {
    auto& c = s->czecom;
    c.NN = static_cast<int>(e.size());
    for (int n = 1; n <= c.NN && n <= 10; ++n) {
      c.Z0(n) = e[static_cast<std::size_t>(n - 1)].first;
      c.KR(n) = e[static_cast<std::size_t>(n - 1)].second;
      c.FM(n) = -1;
      c.IT(n) = -9;
    }
    c.EPSZ = c.EPSF = 1e-8;
    c.II = il;
    c.KTUO = 0;
  }
  std::vector<double> modes;
};

TEST_F(Czerom, ConvergesOnTheSlabModes) {
  entries({{modes[0] + 0.05, 3}, {modes[1] - 0.1, 3}, {cplx(modes[2], 0.05), 2}});
  solver::CZEROM(*s, 1);
  const auto& c = s->czecom;
  EXPECT_EQ(c.NT, 3);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_GE(c.KR(n), 5) << n;
    EXPECT_GT(c.IT(n), 0);
    EXPECT_LT(rel(c.Z0(n), modes[static_cast<std::size_t>(n - 1)]), 1e-9) << n;
    EXPECT_LT(c.FM(n), 1e-7);
  }
}

TEST_F(Czerom, NoRootsWanted) {
  entries({});
  s->czecom.Z0(1) = cplx(5, 5);
  solver::CZEROM(*s, 1);
  EXPECT_EQ(s->czecom.NT, 0);
  EXPECT_EQ(s->czecom.Z0(1), cplx(5, 5));
}

TEST_F(Czerom, AtMostTenRootsAndSkippedEntriesStayAsTheyAre) {
  std::vector<std::pair<cplx, int>> e;
  for (int n = 1; n <= 10; ++n) e.push_back({cplx(n, -n), n % 2 == 0 ? -1 : 8});
  entries(e);
  s->czecom.NN = 12;
  solver::CZEROM(*s, 1);
  const auto& c = s->czecom;
  EXPECT_EQ(c.NN, 10);
  EXPECT_EQ(c.NT, 10);
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(c.Z0(n), cplx(n, -n));
    EXPECT_EQ(c.KR(n), n % 2 == 0 ? -1 : 8);
    EXPECT_EQ(c.FM(n), -1);
    EXPECT_EQ(c.IT(n), 0);
  }
}

TEST_F(Czerom, StartCodeZeroStartsFromOne) {
  entries({{cplx(1e6, 3), 0}});
  solver::CZEROM(*s, 1);
  const auto a = s->czecom;
  entries({{cplx(1, 0), 1}});
  solver::CZEROM(*s, 1);
  EXPECT_EQ(a.Z0(1), s->czecom.Z0(1));
  EXPECT_EQ(a.KR(1), s->czecom.KR(1));
  EXPECT_EQ(a.IT(1), s->czecom.IT(1));
}

TEST_F(Czerom, ZeroTolerancesBecomeTheFloor) {
  entries({{modes[1] + 0.02, 3}});
  s->czecom.EPSZ = 0;
  s->czecom.EPSF = 0;
  solver::CZEROM(*s, 1);
  EXPECT_EQ(s->czecom.EPSZ, 1e-12);
  EXPECT_EQ(s->czecom.EPSF, 1e-12);
  EXPECT_GE(s->czecom.KR(1), 5);
  EXPECT_LT(rel(s->czecom.Z0(1), modes[1]), 1e-12);
}

TEST_F(Czerom, AStartPointOnAFoundRootTakesItOver) {
  // Root 2 is guessed on mode 0, which root 1 has just found; with a coarse step tolerance its
  // first start point already counts as that root.
  entries({{modes[0] + 0.05, 3}, {modes[0], 3}});
  s->czecom.EPSZ = 1e-4;
  solver::CZEROM(*s, 1);
  const auto& c = s->czecom;
  EXPECT_EQ(c.KR(2), c.KR(1));
  EXPECT_EQ(c.IT(2), 0);
  EXPECT_LT(rel(c.Z0(2), c.Z0(1)), 1e-3);
  EXPECT_LT(rel(c.Z0(1), modes[0]), 1e-4);
}

TEST_F(Czerom, GuessesOfEarlierResultsDeflateRootOne) {
  // All entries carry code 5 from a previous point; root 2's guess is the exact mode 0, so
  // root 1 (guessed near mode 0 too) cannot settle on mode 0 as a new root.
  entries({{modes[0] + 0.02, 5}, {modes[0], 5}});
  solver::CZEROM(*s, 1);
  const auto& c = s->czecom;
  const bool fell_onto_2 = c.KR(1) == 5 && std::abs(c.Z0(1) - cplx(modes[0])) < 1e-6;
  const bool other_root = std::abs(c.Z0(1) - cplx(modes[0])) > 1e-3;
  EXPECT_TRUE(fell_onto_2 || other_root) << c.Z0(1) << " " << c.KR(1);
}

TEST_F(Czerom, TwoFailuresInARowStopTheSearch) {
  entries({{cplx(1, 0), 1}, {cplx(2, 1), 1}, {cplx(3, -1), 1}}, 1);
  solver::CZEROM(*s, 1);
  const auto& c = s->czecom;
  EXPECT_EQ(c.NT, 2);
  EXPECT_EQ(c.KR(1), 4);
  EXPECT_EQ(c.KR(2), 4);
  EXPECT_EQ(c.IT(1), 1);
  EXPECT_EQ(c.IT(2), 1);
  EXPECT_EQ(c.KR(3), 1);  // never attempted
  EXPECT_EQ(c.Z0(3), cplx(3, -1));
}

TEST_F(Czerom, FlatFunctionsNeverGiveNan) {
  // Closed walls with no layer between them: the function does not depend on QZ.
  stack({{0, 1.0}, {0, 1.0}});
  auto& b = s->bdycon;
  b.KBC1 = b.KBC2 = 2;
  b.YB2 = 0;
  for (cplx yb1 : {cplx(1, 0), cplx(0, 0)}) {  // function 1 everywhere, then 0 everywhere
    b.YB1 = yb1;
    solver::PUTSIN(*s);
    entries({{cplx(2, 0), 3}});
    solver::CZEROM(*s, 1);
    const auto& c = s->czecom;
    EXPECT_TRUE(std::isfinite(c.Z0(1).real()) && std::isfinite(c.Z0(1).imag())) << yb1;
    EXPECT_TRUE(std::isfinite(c.FM(1)));
    if (yb1 == cplx(1, 0)) {
      EXPECT_EQ(c.KR(1), 4);  // no step size counts as convergence after a substitute step
      EXPECT_EQ(c.IT(1), 30);
    } else {
      EXPECT_GE(c.KR(1), 5);
    }
  }
}

TEST_F(Czerom, OverflowingFunctionGivesUpTheEntry) {
  // Far off the real axis the layer phase overflows the hyperbolic functions.
  entries({{cplx(12.0, 1e6), 1}, {cplx(modes[0] + 0.05, 0), 3}});
  solver::CZEROM(*s, 1);
  const auto& c = s->czecom;
  EXPECT_EQ(c.KR(1), 4);
  EXPECT_TRUE(std::isfinite(c.Z0(1).real()) && std::isfinite(c.Z0(1).imag()));
  EXPECT_FALSE(std::isnan(c.FM(1)));
  // The next entry still converges (deflated by the far-off failure, whose large factor makes
  // the small-deflated-value test pass early, so only to about 1e-5).
  EXPECT_GE(c.KR(2), 5);
  EXPECT_LT(rel(c.Z0(2), modes[0]), 1e-4);
}

TEST_F(Czerom, TwoDimensionalRunStopsWhenRootOneFails) {
  capture_listing();
  s->qeffir.LXYOPT = 1;
  s->qeffir.IY = 2;
  s->qeffir.Y(2) = 1.25;
  entries({{cplx(1, 0), 1}}, 1);
  try {
    solver::CZEROM(*s, 1);
    FAIL() << "CZEROM returned";
  } catch (const state::ProgramEnd& e) {
    EXPECT_EQ(e.status, 1);
  }
  const std::string warning =
      " *** WARNING ...  ROOT FAILED TO CONVERGE FOR MODE  1,    Y( 2) =    1.250   IT =   1   KR "
      "=   4";
  EXPECT_NE(con.output().find(warning + "\n"), std::string::npos);
  EXPECT_NE(con.output().find(" LEAVING EIGEQF\n"), std::string::npos);
  EXPECT_EQ(listing(), std::vector<std::string>{warning});
}

TEST_F(Czerom, UnknownFunctionSelector) {
  entries({{cplx(10, 0), 3}, {cplx(11, 0), 3}, {cplx(9, 0), 3}});
  solver::CZEROM(*s, 2);
  const auto& c = s->czecom;
  EXPECT_EQ(
      con.output(),
      " 2.BIG Error Selecting Function in CZEROM\n 2.BIG Error Selecting Function in CZEROM\n");
  EXPECT_EQ(c.NT, 2);
  EXPECT_EQ(c.KR(1), 4);
  EXPECT_EQ(c.Z0(1), cplx(10, 0));
}

TEST_F(Czerom, RootLinesFollowTheRowLayout) {
  capture_listing();
  entries({{cplx(2.5, 0.5), -1}});
  s->czecom.KTUO = 3;
  solver::CZEROM(*s, 1);
  const auto l = listing();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], " SUBROUTINE CZEROM ITERATIONS.");
  EXPECT_EQ(
      l[2],
      " N KR I           DZ(I)                     Z(I)                     F(Z)                 "
      "F(Z)-REDUCED        F-SQD");
  const cplx f = solver::EIGEQF(*s, cplx(2.5, 0.5), 1);
  EXPECT_EQ(l[3], " 1-1  0 ( 0.000E+00, 0.000E+00)  ( 0.250E+01, 0.500E+00)  (" +
                      output::edit_E(10, 3, f.real()) + "," + output::edit_E(10, 3, f.imag()) +
                      ")  ( 0.000E+00, 0.000E+00)   0.00    ");
}

class Eigeqf : public Czerom {};

TEST_F(Eigeqf, PenaltyWeightsTrialValuesOfOtherModes) {
  auto& k = s->kasets;
  k.WFMP = 100;
  const double pi = 3.1415926535898;
  // Phase integral 2.5 for MM = 0: 1.5 above the interval [0, 1].
  const cplx z = s->strct.QN(2) - std::pow(2.5 * pi / 8.0, 2);
  k.KEIF = 2;
  const cplx f2 = solver::EIGEQF(*s, z, 1);
  k.KEIF = 3;
  const cplx f3 = solver::EIGEQF(*s, z, 1);
  EXPECT_NEAR(std::abs(f3 / f2), 226.0, 1e-6);
  // Inside the interval the weight is 1.
  EXPECT_EQ(solver::EIGEQF(*s, z, 3), f2);
  // KEIF 2 divides by the root mean square of the four values.
  const auto& m = s->matsys;
  k.KEIF = 1;
  const cplx f1 = solver::EIGEQF(*s, z, 1);
  const double rms = std::sqrt(
      (solver::ABSQ(m.SM1) + solver::ABSQ(m.SM2) + solver::ABSQ(m.SM3) + solver::ABSQ(m.SM4)) / 4);
  EXPECT_LT(std::abs(f2 - f1 / rms), 1e-14 * std::abs(f2));
}

TEST_F(Eigeqf, AllFourValuesZeroStayZero) {
  // Two magnetic walls around one layer at its cut-off: every characteristic value is 0.
  auto& b = s->bdycon;
  b.KBC1 = b.KBC2 = 2;
  b.YB1 = b.YB2 = 0;
  solver::PUTSIN(*s);
  s->kasets.KEIF = 3;
  const cplx f = solver::EIGEQF(*s, s->strct.QN(2), 1);
  EXPECT_EQ(std::abs(f), 0.0);
  EXPECT_FALSE(std::isnan(f.real()) || std::isnan(f.imag()));
}

TEST_F(Eigeqf, TraceLines) {
  capture_listing();
  s->kasets.KOUE = 4;
  const cplx z(11.0, 0.25);
  const cplx f = solver::EIGEQF(*s, z, 2);
  const auto& m = s->matsys;
  const auto l = listing();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], " NR= 2  QZ=(  11.00000,   0.25000) EIGEQF=(" + output::edit_E(12, 5, f.real()) +
                      "," + output::edit_E(12, 5, f.imag()) + ") WF=   1.00000.  PHR=" +
                      output::edit_F(10, 5, m.PHR.real() / 3.1415926535898) + "PI  MM= 1");
  std::string sm = "        SM= ";
  for (cplx v : {m.SM1, m.SM2, m.SM3, m.SM4})
    sm += " (" + output::edit_E(11, 4, v.real()) + "," + output::edit_E(11, 4, v.imag()) + ")";
  EXPECT_EQ(l[2], sm);
  EXPECT_EQ(f, m.SM4);  // outward waves on both sides
}

TEST_F(Eigeqf, WaveDirectionsPickTheValue) {
  const struct {
    int kbd1, kbd2;
    cplx state::MATSYS::*sm;
  } cases[] = {{1, 1, &state::MATSYS::SM1},
               {0, -3, &state::MATSYS::SM1},
               {2, 1, &state::MATSYS::SM2},
               {1, 2, &state::MATSYS::SM3},
               {5, 9, &state::MATSYS::SM4}};
  for (const auto& c : cases) {
    s->bdycon.KBD1 = c.kbd1;
    s->bdycon.KBD2 = c.kbd2;
    const cplx f = solver::EIGEQF(*s, cplx(11.0, 0.1), 1);
    EXPECT_EQ(f, s->matsys.*c.sm) << c.kbd1 << "," << c.kbd2;
  }
}

}  // namespace
}  // namespace solvertest
