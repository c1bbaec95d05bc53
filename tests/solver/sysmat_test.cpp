// The layer system matrix: stage results, boundary kinds, branch rule and arguments.
#include <cmath>

#include "solver_fixture.h"

namespace solvertest {
namespace {

using solver::SYSMAT;

class Sysmat : public SolverTest {
 protected:
  // A three-layer slab, set up by the case set-up as a run would.
  void slab(double d = 0.5) {
    stack({{0, 1.5}, {d, 3.5}, {0, 1.5}});
    solver::PUTSIN(*s);
  }
};

TEST_F(Sysmat, SingleLayerMatrixCarriesTheForwardWave) {
  stack({{0, 1.5}, {0.37, 3.4, 0.3}, {0, 1.5}});
  solver::PUTSIN(*s);
  const auto& m = s->matsys;
  for (cplx qz : {cplx(2.0, -0.01), cplx(11.3, 0.2), cplx(-4.0, 1.0)}) {
    SYSMAT(*s, qz, s->strct.KCC, 4);
    const cplx phi = m.PH(2), yx = m.YX(2);
    // The row vector (1, YX) times the layer matrix is e^(i phi) (1, YX).
    const cplx e = std::exp(cplx(0, 1) * phi);
    EXPECT_LT(std::abs(m.CM1 + yx * m.CM3 - e), 1e-12 * std::abs(e)) << qz;
    EXPECT_LT(std::abs(m.CM2 + yx * m.CM4 - e * yx), 1e-12 * std::abs(e * yx)) << qz;
    EXPECT_LT(std::abs(m.DETC(1) - 1.0), 1e-12) << qz;
    EXPECT_NEAR(std::abs(m.PH(2) - std::sqrt(s->strct.QN(2) - qz) * cplx(s->strct.TR(2))), 0,
                1e-12);
  }
}

TEST_F(Sysmat, SplittingALayerLeavesTheProductUnchanged) {
  stack({{0, 1.5}, {0.5, 3.5}, {0, 1.2}});
  solver::PUTSIN(*s);
  const cplx qz(9.0, 0.3);
  SYSMAT(*s, qz, s->strct.KCC, 4);
  const auto whole = s->matsys;
  stack({{0, 1.5}, {0.2, 3.5}, {0.3, 3.5}, {0, 1.2}});
  solver::PUTSIN(*s);
  SYSMAT(*s, qz, s->strct.KCC, 4);
  // Thicknesses go through single precision, so agreement is to that level.
  for (auto pick : {&state::MATSYS::CM1, &state::MATSYS::CM2, &state::MATSYS::CM3,
                    &state::MATSYS::CM4, &state::MATSYS::SM4})
    EXPECT_LT(std::abs(s->matsys.*pick - whole.*pick), 1e-6 * (1 + std::abs(whole.*pick)));
}

TEST_F(Sysmat, SmallPhaseSeriesJoinsTheDirectFormula) {
  slab(0.1);
  const auto& m = s->matsys;
  const double k0tr = s->strct.TR(2).real();
  // Trial values that put |phi|^2 just below and just above 0.1.
  const double wlo = std::sqrt(0.1 - 1e-9) / k0tr, whi = std::sqrt(0.1 + 1e-9) / k0tr;
  SYSMAT(*s, s->strct.QN(2) - wlo * wlo, 1.0, 3);
  const cplx below = m.CL3(2) / wlo;
  SYSMAT(*s, s->strct.QN(2) - whi * whi, 1.0, 3);
  const cplx above = m.CL3(2) / whi;
  EXPECT_LT(std::abs(below - above), 1e-7 * std::abs(above));
  // At the cut-off of the layer WX is 0 and the matrix stays finite.
  SYSMAT(*s, s->strct.QN(2), 1.0, 4);
  EXPECT_EQ(m.WX(2), cplx(0, 0));
  EXPECT_EQ(m.CL2(2), cplx(0, 0));
  EXPECT_LT(std::abs(m.CL3(2) - cplx(0, k0tr) / s->strct.YN(2)), 1e-15);
  EXPECT_TRUE(std::isfinite(std::abs(m.SM4)));
}

TEST_F(Sysmat, NoFiniteLayerStillGivesBoundaryValues) {
  stack({{0, 1.5}, {0, 2.0}});
  solver::PUTSIN(*s);
  const auto& m = s->matsys;
  SYSMAT(*s, cplx(2.0, 0.1), 1.0, 2);
  EXPECT_EQ(m.CM1, cplx(1, 0));
  EXPECT_EQ(m.CM4, cplx(1, 0));
  EXPECT_EQ(m.CM2, cplx(0, 0));
  EXPECT_EQ(m.DETC(1), cplx(0, 0));
  EXPECT_EQ(m.DETC(2), cplx(0, 0));
  EXPECT_LT(std::abs(m.WX(1) * m.WX(1) - (2.25 - cplx(2.0, 0.1))), 1e-14);
  EXPECT_LT(std::abs(m.WX(2) * m.WX(2) - (4.0 - cplx(2.0, 0.1))), 1e-14);
  EXPECT_EQ(m.SM4, (1.0 * m.CM1 - m.YX(1) * m.CM3) * m.YX(2) - (1.0 * m.CM2 - m.YX(1) * m.CM4));
}

TEST_F(Sysmat, ClosedBoundaryKinds) {
  slab();
  auto& b = s->bdycon;
  const auto& m = s->matsys;
  b.KBC1 = 2;
  b.YB1 = 0;
  SYSMAT(*s, cplx(5.0, 0.0), 1.0, 4);
  EXPECT_EQ(m.SM1, m.SM3);
  EXPECT_EQ(m.SM2, m.SM4);
  EXPECT_EQ(m.QX1, cplx(1, 0));
  // Fixed impedance on both sides: (a1, b1) = (ZB1, 1), (a2, b2) = (1, ZB2).
  b.KBC1 = 3;
  b.KBC2 = 4;
  b.ZB1 = cplx(0.5, 0.1);
  b.ZB2 = cplx(-0.2, 0.3);
  b.KBD1 = 1;
  b.KBD2 = 1;
  SYSMAT(*s, cplx(5.0, 0.0), 1.0, 4);
  const cplx a1 = b.ZB1, b1 = 1.0, a2 = 1.0, b2 = b.ZB2;
  EXPECT_LT(std::abs(m.SM1 - (a1 * (m.CM1 * a2 + m.CM2 * b2) + b1 * (m.CM3 * a2 + m.CM4 * b2))),
            1e-13);
  EXPECT_LT(std::abs(m.SM4 - (a1 * (m.CM1 * a2 - m.CM2 * b2) - b1 * (m.CM3 * a2 - m.CM4 * b2))),
            1e-13);
  EXPECT_EQ(m.FY1, a1);
  EXPECT_EQ(m.FZ1, b1);  // inward wave
  EXPECT_EQ(m.FY2, b2);
  EXPECT_EQ(m.FZ2, -a2);
  EXPECT_EQ(m.QX2, cplx(1, 0));
}

TEST_F(Sysmat, BranchVectorPicksTheOuterRoot) {
  slab();
  const auto& m = s->matsys;
  // QX1 = -1 - 0.01i: the principal root (0.005, -1.0) points away from VPB = (0.7071, 0.7071).
  const cplx qz = s->strct.QN(1) - cplx(-1.0, -0.01);
  SYSMAT(*s, qz, 1.0, 4);
  EXPECT_LT(std::abs(m.WX(1) + std::sqrt(cplx(-1.0, -0.01))), 1e-15);
  EXPECT_GT(m.WX(1).imag(), 0);
  // With the branch turned to APB = -0.25 the principal root is kept.
  s->bdycon.APB1 = -0.25;
  solver::PUTSIN(*s);
  SYSMAT(*s, qz, 1.0, 4);
  EXPECT_LT(std::abs(m.WX(1) - std::sqrt(cplx(-1.0, -0.01))), 1e-15);
}

TEST_F(Sysmat, ArgumentsAndStageFive) {
  slab();
  auto& m = s->matsys;
  SYSMAT(*s, cplx(0, 0), 1.0, 5);
  EXPECT_EQ(m.AQZ, 0.0);
  SYSMAT(*s, cplx(3.25, 0), 1.0, 5);  // QX1 = 2.25 - 3.25 = -1: a half turn
  EXPECT_NEAR(m.AQX1, 2.0, 1e-12);
  EXPECT_EQ(m.WZ, std::sqrt(cplx(3.25, 0)));
  EXPECT_EQ(m.YZ(2), s->strct.YN(2) * m.WZ);
  // A stage-4 call keeps the longitudinal values of the last stage-5 call.
  SYSMAT(*s, cplx(9.0, 1.0), 1.0, 4);
  EXPECT_EQ(m.WZ, std::sqrt(cplx(3.25, 0)));
  EXPECT_NEAR(m.AQX1, 2.0, 1e-12);
  EXPECT_EQ(m.QZS, cplx(9.0, 1.0));
  EXPECT_EQ(m.KDID, 4);
}

TEST(SysmatHelpers, AbsqAndAq) {
  const struct {
    cplx z;
    double absq, aq;
  } cases[] = {{{3, 4}, 25, std::atan2(4.0, 3.0) / (M_PI / 2)},
               {{-1, 0}, 1, 2.0},
               {{0, -2}, 4, -1.0},
               {{0, 1}, 1, 1.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(solver::ABSQ(c.z), c.absq);
    EXPECT_NEAR(solver::AQ(c.z), c.aq, 1e-13);
  }
}

}  // namespace
}  // namespace solvertest
