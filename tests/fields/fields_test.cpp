// Field solutions of a solved mode: boundary fields, choice of solution, sampling rules.
#include <algorithm>
#include <cmath>

#include "fields/internal.h"
#include "fields_fixture.h"

namespace fieldstest {
namespace {

// Number of lines holding the text.
int count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

double boundary_norm(const state::State& s, int m) {
  double sum = 0;
  for (int l = s.bdycon.L1; l <= s.bdycon.L2; ++l)
    sum += std::norm(s.mfield.FYM(m, l)) + std::norm(s.mfield.FZM(m, l));
  return sum;
}

TEST_F(FieldsTest, SampledNearFieldIsTheSlabModeNormalizedToThePower) {
  const SlabMode m = slab();
  s->kasets.KOUF = 2;
  s->plot.NFPLT = 1;
  s->qeffir.PFIELD = 1.5;
  fields::FIELDS(*s);
  const auto& ft = s->fourtr;
  ASSERT_GT(ft.ICNT, 30);
  // Every sample is the closed-form field times one constant.
  const double centre = m.d / 2;
  const double c = std::norm(ft.FYXFT(1)) / std::pow(m.field(ft.XXFT(1) - centre), 2);
  fields::Samples S;
  for (int i = 1; i <= ft.ICNT; ++i) {
    const double want = c * std::pow(m.field(ft.XXFT(i) - centre), 2);
    EXPECT_NEAR(std::norm(ft.FYXFT(i)), want, 1e-6 * c) << i;
    S(i) = std::norm(ft.FYXFT(i));
    if (i > 1) {
      EXPECT_GT(ft.XXFT(i), ft.XXFT(i - 1));
    }
  }
  double ans = 0, er = 0;
  int fail = 0;
  fields::INT4PT(ft.XXFT.data(), S.data(), ft.ICNT, ans, er, fail);
  EXPECT_NEAR(ans, 1.5, 1e-12);
  // The sampled range reaches INFX decay lengths into both outer layers.
  EXPECT_NEAR(ft.XXFT(1), -3 / (m.g + 0.0001), ft.DX * 1.01);
  // The width is that of the exact intensity, not of the samples: the closed form's half-power
  // points (the field falls monotonically from the centre) by bisection.
  auto edge = [&](double a, double b) {
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (a + b);
      (std::pow(m.field(mid), 2) > 0.5 ? a : b) = mid;
    }
    return 0.5 * (a + b);
  };
  EXPECT_NEAR(s->fulwid.FWHPN, 2 * edge(0, 10), 1e-9);
}

TEST_F(FieldsTest, BoundaryFieldsAreNormalizedAndTheChoiceFollowsKbco) {
  const struct {
    int kbc1, kbc2;
    int reports;       // solution reports in the listing
    const char* kind;  // the last one
  } cases[] = {
      {1, 1, 1, "EIGEN-FUNCTION FIELD SOLUTION"},
      {1, 0, 1, "BASED ON BOUNDARY CONDITION AT L1. (F)"},
      {0, 1, 1, "BASED ON BOUNDARY CONDITION AT L2. (G)"},
      {0, 0, 2, "BASED ON BOUNDARY CONDITION AT L2. (G)"},
  };
  for (const auto& c : cases) {
    fresh();
    s->bdycon.KBC1 = c.kbc1;
    s->bdycon.KBC2 = c.kbc2;
    slab();
    // Off the eigenvalue F and G differ, which shows which one was kept.
    s->modset.QZM(1) += cplx(0.01, 0.002);
    s->kasets.KOUF = 1;
    open_units(true, false, false);
    fields::FIELDS(*s);
    const auto ot = lines_of(4);
    EXPECT_EQ(count(ot, " SOLUTION FOR TANGENTIAL FIELDS AT THE BOUNDARIES."), c.reports)
        << c.kbc1 << c.kbc2;
    EXPECT_EQ(count(ot, c.kind), 1) << c.kbc1 << c.kbc2;
    EXPECT_EQ(count(ot, " BDY. COND. CHECKS."), c.kbc1 == 1 && c.kbc2 == 1 ? 1 : 0);
    EXPECT_EQ(count(ot, " END FIELD SOLUTIONS FOR MODE, M=  1"), 1);
    const auto& ms = s->matsys;
    const cplx fy1 = s->mfield.FYM(1, 1), fz1 = s->mfield.FZM(1, 1);
    const cplx fy2 = s->mfield.FYM(1, 2), fz2 = s->mfield.FZM(1, 2);
    if (c.kbc1 + c.kbc2 != 2) {
      // A single solution: mean of |FY|^2 + |FZ|^2 over the two boundaries is 2.
      EXPECT_NEAR(boundary_norm(*s, 1), 4.0, 1e-12);
    }
    if (std::string(c.kind).find("(F)") != std::string::npos) {
      EXPECT_NEAR(std::abs(fz1 / fy1 - ms.FZ1 / ms.FY1), 0, 1e-12);
    }
    if (std::string(c.kind).find("(G)") != std::string::npos) {
      EXPECT_NEAR(std::abs(fz2 / fy2 - ms.FZ2 / ms.FY2), 0, 1e-12);
    }
    EXPECT_EQ(s->modset.KM(1), 5);
  }
}

TEST_F(FieldsTest, AtTheEigenvalueBothConditionsHoldAndTheChecksVanish) {
  slab();
  s->kasets.KOUF = 4;
  open_units(true, false, false);
  fields::FIELDS(*s);
  const auto ot = lines_of(4);
  // The averaged solution satisfies both boundary conditions.
  const auto& ms = s->matsys;
  const auto& mf = s->mfield;
  EXPECT_NEAR(std::abs(mf.FYM(1, 1) * ms.FZ1 - mf.FZM(1, 1) * ms.FY1), 0, 1e-9);
  EXPECT_NEAR(std::abs(mf.FYM(1, 2) * ms.FZ2 - mf.FZM(1, 2) * ms.FY2), 0, 1e-9);
  EXPECT_EQ(count(ot, " EIG CHECK AT L2=  2, FY*GZ = GY*FZ , "), 1);
  EXPECT_EQ(count(ot, " RECIPROCITY CHECK.  FG2-FG1=GF2-GF1, "), 1);
  EXPECT_EQ(count(ot, "W-DET= ("), 2);
  EXPECT_EQ(count(ot, "PH=UNDEFINED, SEMI-INF LAYER"), 2);
  // The phase integral of the fundamental mode lies between 0 and 1 (units of pi).
  EXPECT_GT(s->modset.PHM(1).real(), 0.0);
  EXPECT_LT(s->modset.PHM(1).real(), 1.0);
}

TEST_F(FieldsTest, SwitchedOffOrUnconvergedModesKeepTheirOldValues) {
  slab();
  s->mfield.FYM(1, 1) = 9.0;
  s->fourtr.ICNT = 17;
  s->modset.PHM(1) = cplx(4, 4);
  s->kasets.KDOF = 0;
  open_units(true, false, false);
  fields::FIELDS(*s);
  auto ot = lines_of(4);
  ASSERT_EQ(ot.size(), 3u);
  EXPECT_EQ(ot[1], " ****SUBROUTINE FIELDS.  KASE NO.=     1. 1,  KDOF= 0,  KOUF=-1.");
  EXPECT_EQ(ot[2], std::string(66, ' ') + "NO FIELDS CALCULATED. KDOF=0.  RETURN.  ");
  EXPECT_EQ(s->mfield.FYM(1, 1), cplx(9.0));
  EXPECT_EQ(s->fourtr.ICNT, 17);
  EXPECT_EQ(s->modset.PHM(1), cplx(4, 4));

  // The two-dimensional option computes the fields whatever KDOF says.
  s->qeffir.LXYOPT = 1;
  fields::FIELDS(*s);
  EXPECT_NE(s->mfield.FYM(1, 1), cplx(9.0));

  // A mode below KMDO gets no field.
  s->qeffir.LXYOPT = 0;
  s->kasets.KDOF = 2;
  s->mfield.FYM(1, 1) = 9.0;
  s->modset.KM(1) = 4;
  open_units(true, false, false);
  fields::FIELDS(*s);
  ot = lines_of(4);
  EXPECT_EQ(s->mfield.FYM(1, 1), cplx(9.0));
  EXPECT_EQ(count(ot, std::string(99, ' ') + "NO FIELDS CALC."), 1);

  // In the two-dimensional option such a mode gets the X-mode warning, in the listing.
  s->qeffir.LXYOPT = 1;
  open_units(true, false, false);
  fields::FIELDS(*s);
  ot = lines_of(4);
  EXPECT_EQ(s->mfield.FYM(1, 1), cplx(9.0));
  ASSERT_EQ(ot.size(), 3u);
  EXPECT_EQ(ot[0], " CHECK SUBROUTINE FIELDS 1");
  EXPECT_EQ(ot[1].substr(0, 37), "0 **** WARNING ... FOR X-MODE   1 = (");
  EXPECT_EQ(ot[2], std::string(99, ' ') + "NO FIELDS CALC.");
}

TEST(NormalizeSolution, MeanSquareTwoAndZeroStaysZero) {
  state::Array<cplx> y(40), z(40);
  y(2) = cplx(3, 4);
  z(3) = 1.0;
  y(7) = 100.0;  // outside the boundaries: untouched
  fields::normalize_solution(y, z, 2, 4);
  double sum = 0;
  for (int l = 2; l <= 4; ++l) sum += std::norm(y(l)) + std::norm(z(l));
  EXPECT_NEAR(sum, 2.0 * 3, 1e-12);
  EXPECT_EQ(y(7), cplx(100.0));
  state::Array<cplx> zy(40), zz(40);
  fields::normalize_solution(zy, zz, 1, 5);
  for (int l = 1; l <= 5; ++l) EXPECT_EQ(zy(l), cplx(0.0));
}

TEST(PreferredStep, RoundsToThePreferredValues) {
  const struct {
    double dx, want;
  } cases[] = {
      {0.05, 0.05},  {2.0 / 15, 0.15}, {0.1, 0.1},    {0.15, 0.15},       {0.2, 0.2},
      {0.25, 0.25},  {0.4, 0.4},       {0.5, 0.5},    {0.75, 0.75},       {1.0, 1.0},
      {0.012, 0.01}, {0.3, 0.25},      {0.09, 0.075}, {0.000101, 0.0001}, {37.0, 40.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(fields::preferred_step(c.dx), c.want, 1e-12 * c.want) << c.dx;
}

TEST_F(FieldsTest, AutomaticStepPerLayerAndGridAlignment) {
  const SlabMode m = slab(3.6, 3.2, 0.25);
  s->kasets.KOUF = 2;
  open_units(true, false, false);
  fields::FIELDS(*s);
  const auto& ft = s->fourtr;
  // Core samples: step from the transverse wave number, bounded by IMAX samples per layer.
  const double want = fields::preferred_step(std::max(1 / (10 * (m.kx + 0.0001)), 0.25 / 15));
  int core = 0;
  for (int i = 2; i <= ft.ICNT; ++i) {
    if (ft.XXFT(i - 1) > 0 && ft.XXFT(i) < 0.25) {
      EXPECT_NEAR(ft.XXFT(i) - ft.XXFT(i - 1), want, 1e-12);
      ++core;
    }
  }
  EXPECT_GT(core, 3);
  // Only the first layer starts off the grid (the boundaries 0 and 0.25 are multiples of the step).
  const auto ot = lines_of(4);
  if (std::fmod(0.25, want) == 0) {
    EXPECT_EQ(count(ot, std::string(18, ' ') + "***"), 1);
  }
  EXPECT_EQ(count(ot, std::string(18, ' ') + "BDY"), 2);
  EXPECT_EQ(count(ot, "  FIELD POINTS COMPUTED."), 1);
}

TEST_F(FieldsTest, GivenStepClosedBoundariesAndWindow) {
  const struct {
    int kbc1, kbc2;
    double lcut, xcut;
  } cases[] = {{2, 2, -1e10, 1e10}, {1, 1, 0.05, 0.2}};
  for (const auto& c : cases) {
    fresh();
    s->bdycon.KBC1 = c.kbc1;
    s->bdycon.KBC2 = c.kbc2;
    slab(3.6, 3.2, 0.25);
    s->kasets.KOUF = 2;
    s->fourtr.DXIN = -0.01;  // a negative step is taken by its size
    s->cutoff.LCUTOF(1) = c.lcut;
    s->cutoff.XCUTOF(1) = c.xcut;
    open_units(true, false, false);
    fields::FIELDS(*s);
    const auto& ft = s->fourtr;
    ASSERT_GT(ft.ICNT, 5);
    EXPECT_DOUBLE_EQ(ft.DX, 0.01);
    const double lo = std::max(c.lcut, 0.0), hi = std::min(c.xcut, 0.25);
    EXPECT_GE(ft.XXFT(1), lo - 1e-12);
    EXPECT_LE(ft.XXFT(ft.ICNT), hi + 1e-12);
    EXPECT_NEAR(ft.XXFT(1), lo + (c.kbc1 >= 2 ? 0.01 : 0.0), 1e-9);
    const auto ot = lines_of(4);
    if (c.kbc2 >= 2) {
      // Sampling ends with the record of the last boundary.
      ASSERT_GE(ot.size(), 4u);
      EXPECT_EQ(ot[ot.size() - 4], std::string(18, ' ') + "BDY");
      EXPECT_EQ(ot[ot.size() - 2], "   25  FIELD POINTS COMPUTED.");
    } else {
      // The printed records still cover the outer layers.
      EXPECT_GT(count(ot, " X=   -0.0"), 0);
    }
  }
}

TEST_F(FieldsTest, FullSampleArrayIsThinnedAndTheStepDoubled) {
  slab(3.6, 3.2, 0.4);
  s->kasets.KOUF = 2;
  s->fourtr.DXIN = 0.001;  // about 300 samples in each outer layer, 400 in the core
  fields::FIELDS(*s);
  const auto& ft = s->fourtr;
  const std::string& out = con.output();
  const std::string warn =
      " *** WARNING ...  TOO MANY POINTS FOR XXFT ARRAY.\n       512  POINTS MAXIMUM.\n";
  ASSERT_NE(out.find("\n\n" + warn + "\n\n EVEN-NUMBERED POINTS ARE BEING DISCARDED"),
            std::string::npos);
  // The first 256 samples are the odd ones of the original step, sample 257 is the one
  // that overflowed, and the doubled step follows it.
  EXPECT_EQ(out.find("TOO MANY"), out.rfind("TOO MANY"));  // once
  for (int i = 2; i <= ft.ICNT && ft.XXFT(i) < 0.4; ++i)
    EXPECT_NEAR(ft.XXFT(i) - ft.XXFT(i - 1), 0.002, 1e-9) << i;
  EXPECT_GT(ft.XXFT(257), 0.0);  // the overflow happened in the core
  EXPECT_LT(ft.XXFT(257), 0.4);
  EXPECT_GT(ft.ICNT, 400);
  EXPECT_DOUBLE_EQ(ft.DX, 0.002);  // and the doubled step stayed for the last layer
}

TEST_F(FieldsTest, FullArrayNearTheEndOfTheLastLayerStopsSampling) {
  slab(3.6, 3.2, 0.25);
  s->kasets.KOUF = 2;
  s->fourtr.DXIN = 0.001;
  fields::FIELDS(*s);
  const double x2 = 0.25 + 3 / (std::abs(s->laycom.KO * s->matsys.WX(3)) + 0.0001);
  const struct {
    double from;  // the window starts this far before the end of the range
    bool thinned;
  } cases[] = {{0.5125, false}, {0.6, true}};
  for (const auto& c : cases) {
    con.clear_output();
    s->cutoff.LCUTOF(1) = x2 - c.from;
    fields::FIELDS(*s);
    const auto& ft = s->fourtr;
    const bool thinned = con.output().find("EVEN-NUMBERED") != std::string::npos;
    EXPECT_EQ(thinned, c.thinned) << c.from;
    EXPECT_NE(con.output().find("TOO MANY POINTS"), std::string::npos);
    if (!c.thinned) {
      EXPECT_EQ(ft.ICNT, 512);
      EXPECT_NEAR(ft.XXFT(512) - ft.XXFT(511), 0.001, 1e-9);
    } else {
      EXPECT_NEAR(ft.XXFT(ft.ICNT) - ft.XXFT(ft.ICNT - 1), 0.002, 1e-9);
    }
  }
}

TEST_F(FieldsTest, UnusableSamplingCountsStillSample) {
  slab();
  s->kasets.KOUF = 2;
  s->kasets.IDEN = 0;
  s->kasets.IMAX = 0;
  fields::FIELDS(*s);
  EXPECT_GT(s->fourtr.ICNT, 0);
  EXPECT_TRUE(std::isfinite(s->fourtr.DX));
  EXPECT_GT(s->fourtr.DX, 0.0);
}

// A core between two walls: electric (ZB = 0, FY = 0) or magnetic (YB = 0, FZ = 0). Its modes
// are sin(j pi x / d) or cos(j pi x / d); the magnetic fundamental (j = 0) has WX = 0 in the core.
TEST_F(FieldsTest, WidthsOfModesBetweenWalls) {
  const struct {
    int kbc, j;
    double fwhp;  // half-power width of the first lobe; 0 where the intensity has no such width
  } cases[] = {
      {3, 1, 0.5},  // sin^2: half power at d/4 and 3d/4
      {3, 2, 0.25},
      {2, 0, 0},  // constant: never falls below half
      {2, 1, 0},  // cos^2: above half at the wall, no rising edge within the samples
  };
  for (const auto& c : cases) {
    fresh();
    s->bdycon.KBC1 = s->bdycon.KBC2 = c.kbc;
    s->bdycon.YB1 = s->bdycon.YB2 = s->bdycon.ZB1 = s->bdycon.ZB2 = 0.0;
    slab(3.5, 3.4, 1.0, 1.0);
    const double d = s->laycom.XL(2) - s->laycom.XL(1), k0 = s->laycom.KO;
    s->modset.QZM(1) = s->strct.QN(2).real() - std::pow(c.j * M_PI / (k0 * d), 2);
    s->kasets.KOUF = 2;
    s->plot.NFPLT = s->plot.IFFPLT = 1;
    open_units(true, false, false);
    fields::FIELDS(*s);
    const auto& ft = s->fourtr;
    // The field is sampled across the core, also at WX = 0 (the step then comes from the width).
    ASSERT_GE(ft.ICNT, 10) << c.kbc << c.j;
    EXPECT_LE(ft.DX, d / 10 + 1e-12);
    auto shape = [&](double x) {
      const double a = c.j * M_PI * (x - s->laycom.XL(1)) / d;
      return std::fabs(c.kbc == 3 ? std::sin(a) : std::cos(a));
    };
    const double scale = std::abs(ft.FYXFT(1)) / shape(ft.XXFT(1));
    for (int i = 1; i <= ft.ICNT; ++i)
      EXPECT_NEAR(std::abs(ft.FYXFT(i)), scale * shape(ft.XXFT(i)), 1e-6) << c.kbc << c.j;
    const auto ot = lines_of(4);
    if (c.fwhp > 0) {
      EXPECT_NEAR(s->fulwid.FWHPN, c.fwhp * d, 2e-3) << c.j;
    } else {
      EXPECT_TRUE(std::isnan(s->fulwid.FWHPN)) << c.kbc << c.j << ": " << s->fulwid.FWHPN;
      EXPECT_EQ(count(ot,
                      " NO FWHP OF THE NEAR FIELD: THE INTENSITY DOES NOT FALL TO HALF ITS "
                      "PEAK ON BOTH SIDES."),
                1);
      EXPECT_EQ(count(ot, " FWHP OF THE NEAR FIELD IS"), 0);
    }
  }
}

TEST_F(FieldsTest, SamplesThatAreNotFiniteLeaveTheExactWidthsAlone) {
  // Sampling 100000 decay lengths into the outer layers overflows the field at the far ends:
  // the listing counts the samples, and the widths and the far field, which do not come from
  // the samples, are those of a sensible sampling.
  double near = 0, far = 0;
  for (const int infx : {3, 100000}) {
    fresh();
    slab();
    s->kasets.KOUF = 2;
    s->kasets.INFX = infx;
    s->plot.NFPLT = s->plot.IFFPLT = 1;
    s->fourtr.NTHETA = 90;
    s->fileflag.FFOUT = 1;
    open_units(true, false, true);
    fields::FIELDS(*s);
    EXPECT_EQ(lines_of(6).size(), 182u);  // the far-field block
    const auto ot = lines_of(4);
    EXPECT_EQ(count(ot, " FIELD SAMPLES ARE NOT FINITE (NaN OR INFINITY)."), infx == 3 ? 0 : 1);
    if (infx == 3) {
      near = s->fulwid.FWHPN;
      far = s->fulwid.FWHPF;
    } else {
      EXPECT_EQ(s->fulwid.FWHPN, near);
      EXPECT_EQ(s->fulwid.FWHPF, far);
    }
  }
  EXPECT_GT(near, 0.0);
  EXPECT_GT(far, 0.0);
}

}  // namespace
}  // namespace fieldstest
