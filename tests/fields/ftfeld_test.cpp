// Near field, far field, widths: on closed-form and synthetic samples.
#include <algorithm>
#include <cmath>

#include "fields/internal.h"
#include "fields_fixture.h"

namespace fieldstest {
namespace {

// Half-power points of a smooth curve by bisection, outward from its peak at x0.
template <class F>
double half_width(F f, double x0, double step) {
  // The bisection below assumes x0 is the peak and that f crosses half of it once on each side.
  const double peak = f(x0);
  auto edge = [&](double dir) {
    // The edge is bracketed from the peak: b steps outward until f is no longer above half the
    // peak, then a and b are bisected around the crossing.
    double a = x0, b = x0;
    while (f(b) > 0.5 * peak) b += dir * step;
    for (int i = 0; i < 100; ++i) {
      const double m = 0.5 * (a + b);
      (f(m) > 0.5 * peak ? a : b) = m;
    }
    return 0.5 * (a + b);
  };
  // The right edge minus the left edge gives the full width at half of the peak.
  return edge(1) - edge(-1);
}

TEST(Width, CurvesAndTheirEdgeCases) {
  using fields::WidthStatus;
  const double nan = std::nan("");
  // Worked widths: the triangle peaks at 1 at x = 2 and reaches 0.5 exactly at x = 1 and 3, so 2.
  // The flat top {0,1,1,0} crosses 0.5 at x = 0.5 and 2.5, so 2. The second lobe {0.9} is outside
  // the first lobe's 0.5 to 1.5, so 1. A first sample of exactly 0.5 is itself an edge, and the
  // right edge falls halfway between (1,1) and (2,0), so 1.5.
  const struct {
    const char* what;
    std::vector<double> x, y;
    WidthStatus status;
    double want;  // when measured
  } cases[] = {
      {"triangle", {0, 1, 2, 3, 4}, {0, 0.5, 1, 0.5, 0}, WidthStatus::kMeasured, 2.0},
      {"interpolated edges", {0, 1, 2, 3}, {0, 1, 1, 0}, WidthStatus::kMeasured, 2.0},
      {"second lobe ignored",
       {0, 1, 2, 3, 4, 5, 6},
       {0, 1, 0, 0, 0.9, 0, 0},
       WidthStatus::kMeasured,
       1.0},
      {"first sample exactly half", {0, 1, 2}, {0.5, 1, 0}, WidthStatus::kMeasured, 1.5},
      // No half-power point on one side within the samples: never extended beyond them.
      {"first two above half", {0, 1, 2, 3}, {0.8, 1, 0.25, 0}, WidthStatus::kNoHalfPower, 0},
      {"flat start above half", {0, 1, 2, 3}, {1, 1, 0, 0}, WidthStatus::kNoHalfPower, 0},
      {"only the first sample above half", {0, 1, 2}, {1, 0.2, 0.1}, WidthStatus::kNoHalfPower, 0},
      {"never falls below half", {0, 1, 2, 3}, {0, 1, 1, 1}, WidthStatus::kNoHalfPower, 0},
      {"constant", {0, 1, 2, 3}, {2, 2, 2, 2}, WidthStatus::kNoHalfPower, 0},
      {"all zero", {0, 1, 2, 3}, {0, 0, 0, 0}, WidthStatus::kNoHalfPower, 0},
      {"not finite", {0, 1, 2, 3}, {0, nan, 1, 0}, WidthStatus::kNotFinite, 0},
      {"single sample", {0}, {1}, WidthStatus::kTooFewSamples, 0},
      {"no samples", {}, {}, WidthStatus::kTooFewSamples, 0},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows whether WIDTH writes the result on every path, including the failing
    // ones, which must leave NaN.
    double w = -1;
    EXPECT_EQ(fields::WIDTH(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), w), c.status)
        << c.what;
    if (c.status == WidthStatus::kMeasured) {
      EXPECT_NEAR(w, c.want, 1e-12) << c.what;
    } else {
      EXPECT_TRUE(std::isnan(w)) << c.what;
    }
  }
}

TEST(Width, MeasuresTablesLongerThanTheFarFieldGrid) {
  // 512 samples of a Gaussian of intensity FWHP 2: all of them are used.
  std::vector<double> x(512), y(512);
  for (int i = 0; i < 512; ++i) {
    // The samples span -5 to 5 with step 10/511, about 0.02.
    x[i] = -5.0 + 10.0 * i / 511;
    // This is 2^(-x^2), which is 0.5 at x = ±1, so the FWHP is 2. The 1e-3 tolerance allows for
    // interpolating between samples.
    y[i] = std::exp(-4 * std::log(2.0) * x[i] * x[i] / 4.0);
  }
  double w = 0;
  fields::WIDTH(512, x.data(), y.data(), w);
  EXPECT_NEAR(w, 2.0, 1e-3);
}

class Ftfeld : public FieldsTest {
 protected:
  // Samples E(x) = amp * exp(-x^2 / (2 sigma^2)) on n points from x0 with step dx.
  void gaussian(int n, double x0, double dx, double sigma, cplx amp = 1.0) {
    // Samples go into the 1-based FOURTR tables that FTFELD reads: ICNT is the count, DX the
    // spacing, XXFT the positions and FYXFT the field.
    auto& ft = s->fourtr;
    ft.ICNT = n;
    ft.DX = dx;
    for (int i = 1; i <= n; ++i) {
      const double x = x0 + (i - 1) * dx;
      ft.XXFT(i) = x;
      ft.FYXFT(i) = amp * std::exp(-x * x / (2 * sigma * sigma));
    }
  }
};

TEST_F(Ftfeld, MergesCoincidentSamplesKeepingTheLaterValue) {
  auto& ft = s->fourtr;
  gaussian(6, 0.0, 0.1, 1.0);
  // Sample 4 now lies at 0.200001, a coincident position, while sample 5 stays at 0.4.
  ft.XXFT(4) = ft.XXFT(3) + 0.000001;  // within 0.0001 DX of sample 3
  ft.FYXFT(4) = 7.0;
  const cplx first = ft.FYXFT(1);
  fields::FTFELD(*s);
  // The merged sample keeps position 0.2 but the later value 7. Both samples scale by the same
  // normalization, so the ratio |FY3/FY1| stays 7/|first|.
  EXPECT_DOUBLE_EQ(ft.XXFT(3), 0.2);
  EXPECT_NEAR(std::abs(ft.FYXFT(3) / ft.FYXFT(1)), 7.0 / std::abs(first), 1e-12);
  EXPECT_DOUBLE_EQ(ft.XXFT(4), 0.4);  // the samples after it move up
  EXPECT_DOUBLE_EQ(ft.XXFT(5), 0.5);
}

TEST_F(Ftfeld, NearFieldIsNormalizedToThePowerAndFileShowsIt) {
  open_units(false, true, false);
  s->fileflag.NFOUT = 1;
  s->qeffir.PFIELD = 2.5;
  const double sigma = 0.4;
  // With a constant complex amplitude, the phase is atan2(-0.4, 0.3) at every sample.
  gaussian(201, -2.0, 0.02, sigma, cplx(0.3, -0.4));
  fields::FTFELD(*s);
  auto& ft = s->fourtr;
  fields::Samples S;
  for (int i = 1; i <= 201; ++i) S(i) = std::norm(ft.FYXFT(i));
  double ans = 0, er = 0;
  int fail = 0;
  // After normalization, INT4PT of |E|^2 over the samples must return PFIELD.
  fields::INT4PT(ft.XXFT.data(), S.data(), 201, ans, er, fail);
  EXPECT_EQ(fail, 0);
  EXPECT_NEAR(ans, 2.5, 1e-12);
  // Intensity |E|^2 = exp(-x^2/sigma^2): FWHP 2 sigma sqrt(ln 2).
  EXPECT_NEAR(s->fulwid.FWHPN, 2 * sigma * std::sqrt(std::log(2.0)), 1e-3);

  const auto lines = lines_of(5);
  // The expected 202 lines are one header line plus one line per sample.
  ASSERT_EQ(lines.size(), 202u);
  EXPECT_EQ(lines[0], "        XXFT\t       NFINT\t       PHASE\t      NFREAL\t      NFIMAG");
  const auto v = numbers(lines[101]);  // x = 0
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0], 0.0);
  // The values are printed with five significant digits, hence the relative tolerance of 1e-4.
  EXPECT_NEAR(v[1], std::norm(ft.FYXFT(101)), 1e-4 * v[1]);
  EXPECT_NEAR(v[2], std::atan2(-0.4, 0.3) * 180 / M_PI, 1e-3);
  EXPECT_NEAR(v[3], ft.FYXFT(101).real(), 1e-4 * std::fabs(v[3]));
}

TEST_F(Ftfeld, FailedNormalizationIsReportedAndLeavesTheSamples) {
  gaussian(7, -0.3, 0.1, 0.15, 3.0);
  // The merging threshold scales with DX, so DX = 0 lets two equal positions reach INT4PT, whose
  // integration then fails.
  s->fourtr.DX = 0;  // no merging: the repeated position reaches the integration
  s->fourtr.XXFT(4) = s->fourtr.XXFT(3);
  fields::FTFELD(*s);
  // Sample 4 was computed at x = 0, so its value 3 * exp(0) = 3 shows that nothing was rescaled.
  EXPECT_EQ(s->fourtr.FYXFT(4), cplx(3.0));
  EXPECT_NE(con.output().find("\n POINTS NOT ALL DISTINCT\n"), std::string::npos);
  EXPECT_GT(s->fulwid.FWHPN, 0.0);
}

TEST_F(Ftfeld, CricketStartsEveryBlockWithAStar) {
  open_units(false, true, true);
  s->fileflag.NFOUT = s->fileflag.FFOUT = 1;
  s->outflag.CRICKET = true;
  far_field_case();
  // With NTHETA = 3 and DTHETA = 10, the far field has 7 angles, from -30 to 30 degrees.
  s->fourtr.NTHETA = 3;
  s->fourtr.DTHETA = 10;
  for (int pass = 0; pass < 2; ++pass) {
    gaussian(8, -0.35, 0.1, 0.5);
    fields::FTFELD(*s);
  }
  const auto nf = lines_of(5), ff = lines_of(6);
  // Each pass writes a star, a header and 8 samples to the near-field file. The far-field file
  // gets a star, a header and 7 angles.
  ASSERT_EQ(nf.size(), 2u * (2 + 8));
  ASSERT_EQ(ff.size(), 2u * (2 + 7));
  for (std::size_t b : {0u, 10u}) EXPECT_EQ(nf[b], "*");
  for (std::size_t b : {0u, 9u}) EXPECT_EQ(ff[b], "*");
  EXPECT_EQ(ff[1], "       THETA\t      FFIELD\t     FFPHASE");
  EXPECT_EQ(ff[2].substr(0, 12), " -3.0000E+01");
  // The middle angle, 0 degrees, carries the normalized peak of 1.
  EXPECT_EQ(ff[5].substr(0, 25), "  0.0000E+00\t  1.0000E+00");
}

TEST_F(Ftfeld, BlocksGoOnlyToOpenUnits) {
  open_units(false, false, true);  // the near-field unit stays closed
  s->fileflag.NFOUT = s->fileflag.FFOUT = 1;
  far_field_case();
  gaussian(50, -1.0, 0.04, 0.5);
  fields::FTFELD(*s);
  EXPECT_FALSE(s->io.unit(5).is_open());
  // The far-field file holds a header plus 181 angle lines.
  EXPECT_EQ(lines_of(6).size(), 1u + 181u);
}

TEST_F(Ftfeld, TooFewSamplesGiveNoFarField) {
  open_units(true, true, true);
  s->fileflag.NFOUT = s->fileflag.FFOUT = 1;
  far_field_case();
  s->fulwid.FWHPF = 12.5;
  gaussian(3, -0.1, 0.1, 0.5, 2.0);
  fields::FTFELD(*s);
  // FWHPF was preset to 12.5, so NaN proves that it was reset.
  EXPECT_TRUE(std::isnan(s->fulwid.FWHPF));  // not the width of an earlier solution
  // Sample 2 lies at x = 0, so its unscaled value is 2 * exp(0) = 2.
  EXPECT_EQ(s->fourtr.FYXFT(2), cplx(2.0));  // not normalized
  EXPECT_TRUE(lines_of(6).empty());
  // The near field is still written: one header and 3 samples.
  EXPECT_EQ(lines_of(5).size(), 4u);
  const auto ot = lines_of(4);
  EXPECT_NE(std::find(ot.begin(), ot.end(), " ---NOT ENOUGH POINTS FOR FAR FIELD CALCULATION"),
            ot.end());
}

TEST_F(Ftfeld, UnguardedCasesWriteNoNaN) {
  // A zero field (far-field peak 0) and far-field indices below 1 and of 0.
  for (const auto& [nbar, amp] : {std::pair{3.45, 0.0}, std::pair{0.5, 1.0}, std::pair{0.0, 1.0}}) {
    fresh();
    open_units(false, true, true);
    s->fileflag.NFOUT = s->fileflag.FFOUT = 1;
    far_field_case();
    // The cases are a zero field with the usual index, an index below 1 and an index of 0.
    s->fourtr.NBARFF = nbar;
    gaussian(60, -1.5, 0.05, 0.5, amp);
    fields::FTFELD(*s);
    for (int u : {5, 6})
      for (const auto& l : lines_of(u))
        EXPECT_EQ(l.find("NaN"), std::string::npos) << nbar << ": " << l;
    if (amp == 0) {
      // A zero field has no half-power width: not measured, not 0.
      EXPECT_TRUE(std::isnan(s->fulwid.FWHPN));
      EXPECT_TRUE(std::isnan(s->fulwid.FWHPF));
    } else {
      EXPECT_GT(s->fulwid.FWHPF, 0.0);
    }
  }
}

TEST_F(Ftfeld, ListingTableHasAnEntryPerSampleAndAngle) {
  open_units(true, false, false);
  far_field_case();
  s->fourtr.PRINTF = 1;
  gaussian(300, -3.0, 0.02, 0.5);
  fields::FTFELD(*s);
  const auto ot = lines_of(4);
  // Page mark, widths, table head of four lines, 300 x 2 near-field lines, 181 far-field lines, end
  // mark.
  const auto head = std::find(ot.begin(), ot.end(), " " + std::string(96, '-'));
  ASSERT_NE(head, ot.end());
  EXPECT_EQ(ot.front(), "1");
  EXPECT_EQ(
      *(head + 1),
      "      X COORD.        NF REAL       NF IMAG.      NF INTENSITY    THETA   FF INTENSITY");
  EXPECT_EQ(*(head + 2), "+" + std::string(108, ' ') + "PHASE");
  // After the four head lines come two lines per sample (600), 181 far-field lines interleaved
  // with them, and the closing "1".
  EXPECT_EQ(ot.end() - (head + 4), 300 * 2 + 181 + 1);
  EXPECT_EQ(ot.back(), "1");
  // Entry 1 has its far-field line; entry 182 has none.
  EXPECT_EQ((head + 4)->substr(0, 9), "    1 X= ");
  // Entry 1's third line holds only the far-field column: 66 blanks, then the angle -90.000.
  EXPECT_EQ((head + 6)->substr(0, 66), std::string(66, ' '));
  EXPECT_EQ((head + 6)->substr(66, 7), "-90.000");
  // Each of the first 181 entries takes three lines, so entry 182 starts 543 lines after the head
  // and has no far-field line.
  EXPECT_EQ((head + 4 + 181 * 3)->substr(0, 9), "  182 X= ");
}

TEST_F(FieldsTest, SlabFarFieldAgreesWithTheTransformOfTheClosedForm) {
  const SlabMode m = slab();
  s->kasets.KOUF = 2;
  // More cladding samples are taken because the closed form integrates the tails out to infinity.
  s->kasets.INFX = 8;  // the tails the closed form integrates to infinity
  s->plot.NFPLT = s->plot.IFFPLT = 1;
  s->fileflag.NFOUT = s->fileflag.FFOUT = 1;
  s->fourtr.NTHETA = 90;
  open_units(false, true, true);
  fields::FIELDS(*s);
  const auto ff = lines_of(6);
  ASSERT_EQ(ff.size(), 182u);

  // Independent far field: transform of the slab mode times the same obliquity factor.
  const double nbar = s->fourtr.NBARFF, beta = m.neff / (m.k0 * nbar);
  auto intensity = [&](double deg) {
    const double th = deg * M_PI / 180, sn = std::sin(th), c = std::cos(th);
    const double root = std::sqrt(nbar * nbar - sn * sn);
    const double g = 2 * c * (root + beta) / (c + root);
    return std::pow(m.transform(m.k0 * sn) * g, 2);
  };
  // Both sides are compared relative to their values at 0 degrees.
  const double peak = intensity(0);
  double top = 0;
  for (int i = 1; i <= 181; ++i) {
    const auto v = numbers(ff[i]), w = numbers(ff[182 - i]);
    EXPECT_DOUBLE_EQ(v[0], i - 91.0);
    EXPECT_NEAR(v[1], w[1], 1e-4) << i;  // symmetric in angle
    EXPECT_NEAR(v[1], intensity(v[0]) / peak, 2e-3) << v[0];
    top = std::max(top, v[1]);
  }
  EXPECT_EQ(ff[91].substr(0, 25), "  0.0000E+00\t  1.0000E+00");
  // The printed peak is exactly 1.0000E+00, so no line can read above 1.
  EXPECT_EQ(top, 1.0);
  // The reference far-field width is bisected on the closed form outward from 0 degrees in
  // 1-degree steps.
  const double want = half_width(intensity, 0.0, 1.0);
  EXPECT_NEAR(s->fulwid.FWHPF, want, 0.01 * want);
  // Near-field width against the closed-form intensity.
  const double wn = half_width([&](double x) { return std::pow(m.field(x), 2); }, 0.0, 0.01);
  EXPECT_NEAR(s->fulwid.FWHPN, wn, 0.01 * wn);
}

}  // namespace
}  // namespace fieldstest
