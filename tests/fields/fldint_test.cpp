// Confinement factors, their integration and the layer matrix they step with.
#include <cmath>

#include "fields/internal.h"
#include "fields_fixture.h"

namespace fieldstest {
namespace {

TEST(Laymat, StepsComposeInvertAndMatchTheLayerMatrix) {
  const cplx wx(1.7, 0.05), kc(1.0, 0.001), yn(0.9, -0.02);
  auto step = [&](double tr, cplx& fy, cplx& fz) {
    cplx t1, t2, t3;
    fields::LAYMAT(tr, wx, kc, yn, t1, t2, t3);
    const cplx y = t1 * fy + t3 * fz;
    fz = t2 * fy + t1 * fz;
    fy = y;
  };
  for (double a : {0.05, 0.9, -1.3}) {
    for (double b : {0.02, 0.7}) {
      cplx fy1 = 1.0, fz1(0.3, -2.0), fy2 = fy1, fz2 = fz1;
      step(a, fy1, fz1);
      step(b, fy1, fz1);
      step(a + b, fy2, fz2);
      EXPECT_LT(std::abs(fy1 - fy2) + std::abs(fz1 - fz2), 1e-12) << a << " " << b;
      step(-(a + b), fy1, fz1);  // back to the start
      EXPECT_LT(std::abs(fy1 - 1.0) + std::abs(fz1 - cplx(0.3, -2.0)), 1e-12);
    }
  }
  // A layer at its cut-off (WX = 0): the series gives TM3 = i KC TR / YN and TM2 = 0.
  cplx t1, t2, t3;
  fields::LAYMAT(0.8, 0.0, kc, yn, t1, t2, t3);
  EXPECT_EQ(t1, cplx(1.0));
  EXPECT_EQ(t2, cplx(0.0));
  EXPECT_LT(std::abs(t3 - cplx(0, 1) * kc * 0.8 / yn), 1e-15);
}

TEST_F(FieldsTest, LaymatOverAWholeLayerIsTheSystemLayerMatrix) {
  slab();
  const cplx qz(11.0, 0.3);
  solver::SYSMAT(*s, qz, s->strct.KCC, 3);
  cplx t1, t2, t3;
  fields::LAYMAT(s->strct.TR(2).real(), s->matsys.WX(2), s->strct.KCC, s->strct.YN(2), t1, t2, t3);
  EXPECT_LT(std::abs(t1 - s->matsys.CL1(2)), 1e-13);
  EXPECT_LT(std::abs(t2 - s->matsys.CL2(2)), 1e-13);
  EXPECT_LT(std::abs(t3 - s->matsys.CL3(2)), 1e-13);
}

class Fldint : public FieldsTest {
 protected:
  SlabMode solved(int gamcalc, int compgam = 0) {
    const SlabMode m = slab();
    fields::FIELDS(*s);  // boundary fields into MFIELD
    s->gamsel.GAMCALC = gamcalc;
    s->gamsel.COMPGAM = compgam;
    return m;
  }
};

TEST_F(Fldint, FactorsOfAllLayersSumToOneAndTheCoreMatchesTheClosedForm) {
  // The default accuracy, and a finer one that resolves the closed form to 1e-4.
  for (double eps : {state::sp(0.001f), 1e-5, 1e-7}) {
    const SlabMode m = solved(1);
    s->qeffir.GAMEPS = eps;
    fields::FLDINT(*s);
    const auto& ra = s->rat1.RA;
    EXPECT_NEAR(ra(1, 1) + ra(1, 2) + ra(1, 3), 1.0, eps) << eps;
    EXPECT_NEAR(ra(1, 2), m.confinement(), eps < 1e-4 ? 1e-4 : eps) << eps;
    EXPECT_NEAR(ra(1, 1), ra(1, 3), 10 * eps);  // symmetric
    EXPECT_EQ(s->qeffir.GAMMA(1), ra(1, 2));
  }
}

TEST_F(Fldint, OnlyTheListedLayersAreWritten) {
  const SlabMode m = solved(0);
  s->rat1.RA.fill(-7.0);
  s->loop.LAYCNT = 1;
  s->loop.LAYOUT(1) = 3;  // the last layer: listed last, so it is computed
  s->cfint.LAYER = 2;
  fields::FLDINT(*s);
  const auto& ra = s->rat1.RA;
  EXPECT_EQ(ra(1, 1), -7.0);
  EXPECT_EQ(ra(1, 2), -7.0);
  EXPECT_GT(ra(1, 3), 0.0);
  EXPECT_LT(ra(1, 3), 0.5);
  // GAMMA still holds the factor of CFINT.LAYER, integrated although not listed.
  EXPECT_NEAR(s->qeffir.GAMMA(1), m.confinement(), 10 * s->qeffir.GAMEPS);
}

TEST_F(Fldint, LosslessModeHasRealComplexFactors) {
  solved(1, 1);
  fields::FLDINT(*s);
  for (int l = 1; l <= 3; ++l) {
    EXPECT_EQ(s->cgamma.MYCPXRAT(l).imag(), 0.0) << l;
    EXPECT_NEAR(s->cgamma.MYCPXRAT(l).real(), s->rat1.RA(1, l), 1e-12) << l;
  }
  s->mvalue.MM = 1;
  double v = 1;
  fields::TROMB(*s, -0.5, 0.8, 3, v, 1e-3);
  EXPECT_EQ(v, 0.0);
}

TEST_F(Fldint, UnconvergedModesAndZeroFieldsLeaveNoNaN) {
  solved(1);
  s->modset.NM = 2;
  s->modset.KM(2) = 4;
  s->rat1.RA(2, 2) = -7.0;
  s->modset.KM(1) = 6;
  // Mode 1 with all boundary fields zero: whole-structure integral 0.
  for (int l = 1; l <= 2; ++l) s->mfield.FYM(1, l) = s->mfield.FZM(1, l) = 0.0;
  s->gamsel.COMPGAM = 1;
  s->kasets.KMDO = 6;  // and a converged mode 3 that got no field
  s->modset.NM = 3;
  s->modset.KM(3) = 5;
  s->rat1.RA(3, 2) = -7.0;
  fields::FLDINT(*s);
  EXPECT_EQ(s->rat1.RA(2, 2), -7.0);
  EXPECT_EQ(s->rat1.RA(3, 2), -7.0);
  for (int l = 1; l <= 3; ++l) {
    EXPECT_EQ(s->rat1.RA(1, l), 0.0);
    EXPECT_EQ(s->cgamma.MYCPXRAT(l), cplx(0.0));
  }
}

// A guide of core index n1 and width d between x = 0 and x = d, cut into `slices` equal
// layers, with outer layers of index n2; boundaries closed by a wall where kbc >= 2. Electric
// walls (ZB = 0, TE) hold FY = 0, magnetic walls (YB = 0) FZ = 0.
class ClosedGuide : public FieldsTest {
 protected:
  double k0 = 0, d = 0;
  void build(int kbc1, int kbc2, int slices = 1, double n1 = 3.5, double n2 = 3.4) {
    auto& lc = s->laycom;
    auto& bc = s->bdycon;
    bc.KBC1 = kbc1;
    bc.KBC2 = kbc2;
    bc.ZB1 = bc.ZB2 = bc.YB1 = bc.YB2 = 0.0;
    lc.LN = slices + 2;
    lc.WVL = 1.0;
    s->qeffir.NREAL(1) = s->qeffir.NREAL(lc.LN) = n2;
    for (int l = 2; l < lc.LN; ++l) {
      lc.TL(l) = 1.0 / slices;
      s->qeffir.NREAL(l) = n1;
    }
    solver::PUTSIN(*s);
    k0 = lc.KO;
    d = lc.XL(lc.LN - 1) - lc.XL(1);
  }
  // Sets mode 1 to QZ, computes its field and the factors of every layer.
  void factors(double qz) {
    s->modset.QZM(1) = qz;
    s->modset.KM(1) = 6;
    s->modset.NM = 1;
    s->gamsel.GAMCALC = 1;
    s->qeffir.GAMEPS = 1e-8;
    fields::FIELDS(*s);
    fields::FLDINT(*s);
  }
};

// TE mode of a core with an electric wall on one side and an open cladding on the other:
// E = sin(kx x) in the core, kx cot(kx d) = -g.
struct WallMode {
  double qz, core, clad;  // eigenvalue, factor of the core and of the open cladding
  WallMode(double n1, double n2, double d, double k0) {
    double lo = M_PI / 2 / d + 1e-12, hi = M_PI / d - 1e-12;  // kx
    auto g = [&](double kx) { return std::sqrt(k0 * k0 * (n1 * n1 - n2 * n2) - kx * kx); };
    for (int i = 0; i < 200; ++i) {
      const double kx = 0.5 * (lo + hi);
      (kx / std::tan(kx * d) + g(kx) > 0 ? lo : hi) = kx;
    }
    const double kx = 0.5 * (lo + hi);
    qz = n1 * n1 - kx * kx / (k0 * k0);
    const double pc = d / 2 - std::sin(2 * kx * d) / (4 * kx);
    const double po = std::pow(std::sin(kx * d), 2) / (2 * g(kx));
    core = pc / (pc + po);
    clad = po / (pc + po);
  }
};

TEST_F(ClosedGuide, AClosedSideContributesNothingBeyondItsWall) {
  const struct {
    int kbc1, kbc2;
    int mode;  // between two walls: half-waves across the core; one wall: the guided TE0
  } cases[] = {{3, 1, 0}, {1, 3, 0}, {3, 3, 1}, {2, 2, 1}, {2, 2, 0}};
  for (const auto& c : cases) {
    fresh();
    build(c.kbc1, c.kbc2);
    const auto& ra = s->rat1.RA;
    if (c.kbc1 >= 2 && c.kbc2 >= 2) {
      // Between two walls every mode lies in the core: 0 / 1 / 0.
      factors(3.5 * 3.5 - std::pow(c.mode * M_PI / (k0 * d), 2));
      EXPECT_EQ(ra(1, 1), 0.0) << c.kbc1;
      EXPECT_NEAR(ra(1, 2), 1.0, 1e-7) << c.kbc1 << " " << c.mode;
      EXPECT_EQ(ra(1, 3), 0.0) << c.kbc1;
    } else {
      const WallMode w(3.5, 3.4, d, k0);
      factors(w.qz);
      const int open = c.kbc1 >= 2 ? 3 : 1, wall = 4 - open;
      EXPECT_EQ(ra(1, wall), 0.0) << c.kbc1;
      EXPECT_NEAR(ra(1, 2), w.core, 1e-6) << c.kbc1;
      EXPECT_NEAR(ra(1, open), w.clad, 1e-6) << c.kbc1;
    }
    EXPECT_EQ(s->qeffir.GAMMA(1), ra(1, 2));
  }
}

TEST_F(ClosedGuide, FactorsDoNotDependOnAnEarlierCase) {
  // Twelve layers (the core in ten slices), closed on the right; first evaluated fresh, then
  // after an open-boundary case has filled every layer of the system matrix.
  auto closed = [&] {
    build(1, 3, 10);
    const WallMode w(3.5, 3.4, d, k0);
    factors(w.qz);
    double core = 0;
    for (int l = 2; l <= 11; ++l) core += s->rat1.RA(1, l);
    EXPECT_NEAR(core, w.core, 1e-6);
    EXPECT_NEAR(s->rat1.RA(1, 1), w.clad, 1e-6);
    EXPECT_EQ(s->rat1.RA(1, 12), 0.0);
    std::vector<double> ra;
    for (int l = 1; l <= 12; ++l) ra.push_back(s->rat1.RA(1, l));
    return ra;
  };
  const auto fresh_ra = closed();
  build(1, 1, 10);
  factors(3.45 * 3.45);
  EXPECT_GT(s->rat1.RA(1, 12), 0.0);
  EXPECT_NE(s->matsys.WX(12), cplx(0.0));
  EXPECT_EQ(closed(), fresh_ra);
  EXPECT_EQ(s->matsys.WX(12), cplx(0.0));
}

TEST_F(FieldsTest, TrombOnAConstantIsExact) {
  // A layer at cut-off with FZ = 0 carries a constant field.
  auto& st = *s;
  st.laycom.LN = 3;
  st.laycom.KO = 1.0;
  st.laycom.XL(1) = 0.0;
  st.laycom.XL(2) = 2.0;
  st.bdycon.L1 = 1;
  st.bdycon.L2 = 2;
  st.strct.KCC = 1.0;
  st.strct.YN(2) = 1.0;
  st.matsys.WX(2) = 0.0;
  st.mvalue.MM = 1;
  st.mfield.FYM(1, 1) = st.mfield.FYM(1, 2) = cplx(1.2, 1.6);  // |FY|^2 = 4
  st.mfield.FZM(1, 1) = st.mfield.FZM(1, 2) = 0.0;
  double v = 0;
  fields::TROMB(st, 0.25, 1.75, 1, v, 1e-9);
  EXPECT_NEAR(v, 1.5 * 4.0, 1e-14);
  EXPECT_EQ(fields::AFY2(st, 1.0), std::norm(cplx(1.2, 1.6)));
  EXPECT_EQ(fields::AFY2(st, 2.0), std::norm(cplx(1.2, 1.6)));  // on a boundary: the stored value
}

// The integration carries the field from node to node within a layer; a plain trapezoidal
// rule with the same halving and stop rule, evaluating every node from the boundary fields,
// must agree to rounding. Ranges inside a layer, in the claddings (negative steps from the
// first boundary, decaying fields), across every boundary, and a thick core where the node
// runs are long; all three integrands.
TEST_F(Fldint, CarriedNodesAgreeWithEveryNodeEvaluatedFromTheBoundaries) {
  auto reference = [&](double a, double b, int func) {
    auto f = [&](double x) {
      return func == 1   ? fields::AFY2(*s, x)
             : func == 2 ? fields::FYYRL(*s, x)
                         : fields::FYYIM(*s, x);
    };
    const double h = b - a;
    double t = h * (f(a) + f(b)) / 2;
    long parts = 1;
    for (int n = 1; n <= 14; ++n) {
      parts *= 2;
      double sum = 0;
      for (long k = 1; k < parts; k += 2) sum += f(a + k * h / parts);
      const double tn = t / 2 + h * sum / parts;
      const double err = tn != 0 ? std::fabs((tn - t) / tn) : 99.0;
      t = tn;
      if (err == 99.0 || err < 1e-13) break;
    }
    return t;
  };
  for (double d : {0.3, 4.0}) {
    slab(3.6, 3.2, d);
    fields::FIELDS(*s);
    s->mvalue.MM = 1;
    const double x1 = s->laycom.XL(1), x2 = s->laycom.XL(2);
    const double ranges[][2] = {
        {x1, x2}, {x1 - 2.0, x1}, {x2, x2 + 1.5}, {x1 - 1.0, x2 + 1.0}, {x1 + 0.01, x2 - 0.02}};
    for (const auto& r : ranges) {
      for (int func = 1; func <= 3; ++func) {
        const double want = reference(r[0], r[1], func);
        double got = 0;
        fields::TROMB(*s, r[0], r[1], func, got, 1e-13);
        const double scale = func == 1 ? std::fabs(want) : reference(r[0], r[1], 1);
        EXPECT_NEAR(got, want, 1e-13 * scale) << d << " [" << r[0] << "," << r[1] << "] " << func;
      }
    }
  }
}

}  // namespace
}  // namespace fieldstest
