// The far field's kernels against independent references: the turned phasors against cos and
// sin evaluated directly in long double, and the four-point weights against the method
// evaluated in long double and against the exact integral of cubics.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "fields/internal.h"
#include "fields_fixture.h"

namespace {

// Sample positions laid out as the field solution lays them out: in each layer the multiples
// base + j dx of the layer's own step, shifted by the centre of the structure; coincident
// samples at the layer ends merged.
std::vector<double> layered_positions() {
  const struct {
    double x1, x2, dx;
  } layers[] = {
      {-2.5, -1.2, 0.015}, {-1.2, -1.0, 0.0075}, {-1.0, -0.1, 0.01},  {-0.1, -0.093, 0.001},
      {-0.093, 0.3, 0.02}, {0.3, 0.31, 0.04},    {0.31, 0.55, 0.025}, {0.55, 2.6, 0.015},
  };
  const double pzero = 0.0512345;
  std::vector<double> x;
  for (const auto& l : layers) {
    const double base = l.dx * std::trunc(l.x1 / l.dx);
    for (double j = 1;; ++j) {
      const double xx = base + j * l.dx;
      if (xx > l.x2) break;
      if (!x.empty() && std::fabs(xx - pzero - x.back()) < 1e-4 * l.dx) continue;
      x.push_back(xx - pzero);
    }
  }
  return x;
}

TEST(PhasorGrid, TurnedValuesStayWithinRoundingOfTheDirectOnes) {
  std::vector<std::vector<double>> grids = {layered_positions()};
  // Uneven positions (every sample evaluated directly), nearly equal spacings that a run
  // must not take for equal ones, a short table, a single position, and one long equally
  // spaced run far from the origin.
  std::vector<double> uneven;
  for (int i = 0; i < 60; ++i) uneven.push_back(-1.0 + 0.03 * i + 0.004 * std::sin(1.7 * i));
  grids.push_back(uneven);
  std::vector<double> wobbly;
  for (int i = 0; i < 200; ++i) wobbly.push_back(-1.0 + 0.01 * i + 1e-11 * std::sin(0.9 * i));
  grids.push_back(wobbly);
  grids.push_back({0.0, 0.1, 0.2});
  grids.push_back({0.7});
  std::vector<double> far;
  for (int i = 0; i < 500; ++i) far.push_back(40.0 + 0.0125 * i);
  grids.push_back(far);

  for (const auto& x : grids) {
    const int n = static_cast<int>(x.size());
    double scale = 0;
    for (double v : x) scale = std::max(scale, std::fabs(v));
    fields::PhasorGrid grid;
    grid.set(x.data(), n);
    std::vector<double> c(n), s(n);
    for (double k : {0.0, 1e-3, 0.37, 2.5, 7.57, -4.1, 30.0}) {
      grid.phasors(k, c.data(), s.data());
      // The positions carry a few units of rounding in the last place, times k; the powers
      // of the step and the turn add a few more.
      const double tol = DBL_EPSILON * (16 + 8 * std::fabs(k) * scale);
      for (int i = 0; i < n; ++i) {
        const long double arg = static_cast<long double>(k) * x[i];
        EXPECT_NEAR(c[i], static_cast<double>(std::cos(arg)), tol) << n << " " << k << " " << i;
        EXPECT_NEAR(s[i], static_cast<double>(std::sin(arg)), tol) << n << " " << k << " " << i;
      }
    }
  }
}

TEST(PhasorGrid, EquallySpacedRunsNeedFewDirectEvaluations) {
  const auto x = layered_positions();
  fields::PhasorGrid grid;
  grid.set(x.data(), static_cast<int>(x.size()));
  // One per 32 samples of a run, and a handful where the layers change their step.
  EXPECT_LE(grid.direct(), static_cast<int>(x.size()) / 32 + 16) << x.size() << " samples";
  std::vector<double> uneven = {0.0, 0.1, 0.25, 0.27, 0.5};
  grid.set(uneven.data(), 5);
  EXPECT_EQ(grid.direct(), 5);
}

// The fused sums against the plain loop over the phasors: the same operations in the same
// order, so the same bits, on the layered grid, an uneven one and a long run.
TEST(PhasorGrid, SumsAreTheLoopOverThePhasorsToTheBit) {
  std::vector<std::vector<double>> grids = {layered_positions(), {-0.4, -0.1, 0.05, 0.3, 0.31}};
  std::vector<double> run;
  for (int i = 0; i < 300; ++i) run.push_back(-3.0 + 0.02 * i);
  grids.push_back(run);
  for (const auto& x : grids) {
    const int n = static_cast<int>(x.size());
    std::vector<double> wr(n), wi(n), c(n), s(n);
    for (int i = 0; i < n; ++i) {
      wr[i] = std::exp(-x[i] * x[i]) * (1 + 0.1 * std::sin(3.0 * i));
      wi[i] = 0.3 * std::cos(0.7 * i) - 0.1;
    }
    fields::PhasorGrid grid;
    grid.set(x.data(), n);
    for (double k : {0.0, 0.37, 7.57, -4.1, 30.0}) {
      grid.phasors(k, c.data(), s.data());
      double want[4] = {0, 0, 0, 0};
      for (int i = 0; i < n; ++i) {
        want[0] += wr[i] * c[i];
        want[1] += wr[i] * s[i];
        want[2] += wi[i] * c[i];
        want[3] += wi[i] * s[i];
      }
      double got[4];
      grid.weights(wr.data(), wi.data());
      grid.sums(k, got);
      for (int j = 0; j < 4; ++j) EXPECT_EQ(got[j], want[j]) << n << " " << k << " " << j;
    }
  }
}

// The four-point method evaluated in long double, as the method is written: widths, divided
// differences and the curvature-corrected trapezoid of each interval.
long double plain_int4pt(const std::vector<double>& xd, const std::vector<double>& fd) {
  const int n = static_cast<int>(xd.size());
  std::vector<long double> x(xd.begin(), xd.end()), f(fd.begin(), fd.end());
  std::vector<long double> h(n - 1), d1(n - 1), d2(n - 2), d3(n - 3);
  for (int i = 0; i < n - 1; ++i) {
    h[i] = x[i + 1] - x[i];
    d1[i] = (f[i + 1] - f[i]) / h[i];
  }
  for (int i = 0; i < n - 2; ++i) d2[i] = (d1[i + 1] - d1[i]) / (h[i] + h[i + 1]);
  for (int i = 0; i < n - 3; ++i) d3[i] = (d2[i + 1] - d2[i]) / (h[i] + h[i + 1] + h[i + 2]);
  long double sum = 0;
  for (int i = 0; i < n - 1; ++i) {
    const long double hi = h[i], h3 = hi * hi * hi;
    long double piece = hi / 2 * (f[i] + f[i + 1]);
    if (i == 0) {
      piece += -h3 / 6 * d2[0] + h3 * (hi + 2 * h[1]) / 12 * d3[0];
    } else if (i == n - 2) {
      piece += -h3 / 6 * d2[n - 3] - h3 * (hi + 2 * h[n - 3]) / 12 * d3[n - 4];
    } else {
      piece += -h3 / 12 * (d2[i - 1] + d2[i]) + h3 * (h[i + 1] - h[i - 1]) / 12 * d3[i - 1];
    }
    sum += piece;
  }
  return sum;
}

TEST(Int4Grid, WeightsGiveTheMethodsIntegral) {
  std::vector<std::vector<double>> grids = {
      {0.0, 0.1, 0.5, 0.6}, {0.0, 0.3, 0.35, 1.0, 1.2}, {1.0, 0.8, 0.3, 0.25, -0.5, -0.55}};
  grids.push_back(layered_positions());
  for (const auto& x : grids) {
    const int n = static_cast<int>(x.size());
    fields::Int4Grid grid;
    ASSERT_EQ(grid.set(x.data(), n), 0);
    std::vector<double> w(n);
    grid.weights(w.data());
    auto weighted = [&](const std::vector<double>& f) {
      long double sum = 0, mag = 0;
      for (int i = 0; i < n; ++i) {
        sum += static_cast<long double>(w[i]) * f[i];
        mag += std::fabs(static_cast<long double>(w[i]) * f[i]);
      }
      return std::pair{sum, mag};
    };
    // Smooth, oscillating and rough integrands: the method's own value, to rounding.
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<double> f(n);
      for (int i = 0; i < n; ++i) {
        const double t = x[i];
        f[i] = kind == 0   ? std::exp(-t * t)
               : kind == 1 ? std::cos(7.3 * t) * (1 + t)
                           : (i % 3 == 0 ? 0.5 : -1.0) / (1 + t * t);
      }
      const auto [sum, mag] = weighted(f);
      EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(plain_int4pt(x, f)),
                  64 * DBL_EPSILON * static_cast<double>(mag))
          << n << " points, integrand " << kind;
    }
    // Cubics are integrated exactly.
    std::vector<double> f(n);
    auto cubic = [](double t) { return 0.3 - 1.1 * t + 0.7 * t * t + 2.2 * t * t * t; };
    auto exact = [](double t) {
      return 0.3 * t - 0.55 * t * t + 0.7 / 3 * t * t * t + 0.55 * t * t * t * t;
    };
    for (int i = 0; i < n; ++i) f[i] = cubic(x[i]);
    const auto [sum, mag] = weighted(f);
    EXPECT_NEAR(static_cast<double>(sum), exact(x.back()) - exact(x.front()),
                64 * DBL_EPSILON * static_cast<double>(mag))
        << n << " points, cubic";
  }
}

// The far field of a complex, uneven field on layered samples against the same quantities
// computed plainly in long double: cos and sin at every sample, the method's integral of each
// integrand, the obliquity factor and the normalization to the peak.
class FarField : public fieldstest::FieldsTest {};

TEST_F(FarField, AgreesWithThePlainComputation) {
  const auto x = layered_positions();
  const int n = static_cast<int>(x.size());
  auto& ft = s->fourtr;
  ft.ICNT = n;
  ft.DX = 0.001;
  for (int i = 1; i <= n; ++i) {
    const double t = x[i - 1];
    ft.XXFT(i) = t;
    ft.FYXFT(i) =
        std::exp(-t * t / 0.5) * std::complex<double>(std::cos(3 * t), 0.2 * std::sin(2 * t));
  }
  far_field_case();
  const auto& lc = s->laycom;
  s->fileflag.FFOUT = 1;
  open_units(false, false, true);
  fields::FTFELD(*s);
  const auto lines = lines_of(6);
  ASSERT_EQ(lines.size(), 182u);

  // The samples as normalized by the far field's caller (left in place).
  std::vector<double> re(n), im(n);
  for (int i = 0; i < n; ++i) {
    re[i] = ft.FYXFT(i + 1).real();
    im[i] = ft.FYXFT(i + 1).imag();
  }
  const long double nbar = ft.NBARFF, beta = 3.4L / (lc.KO * nbar);
  std::vector<double> theta(181), ff(181);
  long double top = 0;
  std::vector<long double> raw(181);
  const double step = ft.DTHETA / 57.29577950560105;
  for (int j = 0; j <= 90; ++j) {
    const long double th = j * static_cast<long double>(step), sn = std::sin(th), c = std::cos(th);
    std::vector<double> f[4];
    for (int i = 0; i < n; ++i) {
      const long double arg = lc.KO * sn * x[i];
      f[0].push_back(static_cast<double>(re[i] * std::cos(arg)));
      f[1].push_back(static_cast<double>(re[i] * std::sin(arg)));
      f[2].push_back(static_cast<double>(im[i] * std::cos(arg)));
      f[3].push_back(static_cast<double>(im[i] * std::sin(arg)));
    }
    long double a[4];
    for (int k = 0; k < 4; ++k) a[k] = plain_int4pt(x, f[k]);
    const long double root = std::sqrt(nbar * nbar - sn * sn);
    const long double g = 2 * c * (root + beta) / (c + root);
    raw[90 + j] = (std::pow(a[1] + a[2], 2) + std::pow(a[0] - a[3], 2)) * g * g;
    raw[90 - j] = (std::pow(-a[1] + a[2], 2) + std::pow(a[0] + a[3], 2)) * g * g;
  }
  for (long double v : raw) top = std::max(top, v);
  for (int i = 0; i < 181; ++i) {
    theta[i] = (i - 90) * ft.DTHETA;
    ff[i] = static_cast<double>(raw[i] / top);
    const auto v = fieldstest::numbers(lines[i + 1]);
    EXPECT_NEAR(v[1], ff[i], 6e-5 * ff[i]) << theta[i];
  }
  double want = 0;
  fields::WIDTH(181, theta.data(), ff.data(), want);
  EXPECT_NEAR(s->fulwid.FWHPF, want, 1e-11 * want);
}

}  // namespace
