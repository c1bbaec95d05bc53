// The prepared-weights form of the four-point integral gives INT4PT's numbers bit for bit:
// checked against the plain form of the method (widths, divided differences and the
// curvature-corrected trapezoid of every interval, summed from the first interval).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fields/fields.h"
#include "fields/internal.h"

namespace {

// The method written out directly, with its error estimate: the neighbouring cubic (one point
// further right, or left at the upper end) integrated by a two-point Gauss rule.
void plain_int4pt(const std::vector<double>& x, const std::vector<double>& f, double& ans,
                  double& er) {
  const int n = static_cast<int>(x.size());
  std::vector<double> h(n - 1), d1(n - 1), d2(n - 2), d3(n - 3);
  for (int i = 0; i < n - 1; ++i) {
    h[i] = x[i + 1] - x[i];
    d1[i] = (f[i + 1] - f[i]) / h[i];
  }
  for (int i = 0; i < n - 2; ++i) d2[i] = (d1[i + 1] - d1[i]) / (h[i] + h[i + 1]);
  for (int i = 0; i < n - 3; ++i) d3[i] = (d2[i + 1] - d2[i]) / (h[i] + h[i + 1] + h[i + 2]);
  auto cubic_piece = [&](int q, int i) {
    const double hh = x[i + 1] - x[i], mid = x[i] + 0.5 * hh, off = 0.5 * hh / 1.7320508075688772;
    auto p = [&](double t) {
      const double a = t - x[q], b = t - x[q + 1], c = t - x[q + 2];
      return f[q] + d1[q] * a + d2[q] * a * b + d3[q] * a * b * c;
    };
    return 0.5 * hh * (p(mid - off) + p(mid + off));
  };
  double sum = 0, err = 0;
  for (int i = 0; i < n - 1; ++i) {
    const double hi = h[i], h3 = hi * hi * hi;
    double piece = 0.5 * hi * (f[i] + f[i + 1]);
    int used;
    if (i == 0) {
      piece += -h3 / 6 * d2[0] + h3 * (hi + 2 * h[1]) / 12 * d3[0];
      used = 0;
    } else if (i == n - 2) {
      piece += -h3 / 6 * d2[n - 3] - h3 * (hi + 2 * h[n - 3]) / 12 * d3[n - 4];
      used = n - 4;
    } else {
      piece += -h3 / 12 * (d2[i - 1] + d2[i]) + h3 * (h[i + 1] - h[i - 1]) / 12 * d3[i - 1];
      used = i - 1;
    }
    sum += piece;
    const int other = used + 1 <= n - 4 && used + 1 <= i ? used + 1 : used - 1;
    if (other >= 0 && other <= n - 4 && other <= i && i <= other + 2)
      err += cubic_piece(other, i) - piece;
  }
  ans = sum;
  er = err;
}

TEST(Int4Grid, SameBitsAsThePlainMethod) {
  // Grids: the smallest tables, uneven and decreasing positions, and long tables like the
  // near-field samples.
  std::vector<std::vector<double>> grids = {
      {0.0, 0.1, 0.5, 0.6},
      {0.0, 0.3, 0.35, 1.0, 1.2},
      {1.0, 0.8, 0.3, 0.25, -0.5, -0.55},
  };
  // Long tables: within the storage kept without allocation, and beyond it.
  for (int n : {517, 600}) {
    std::vector<double> longx;
    for (int i = 0; i < n; ++i) longx.push_back(-3.0 + 0.0125 * i + 1e-4 * std::sin(7.0 * i));
    grids.push_back(longx);
  }

  for (const auto& x : grids) {
    const int n = static_cast<int>(x.size());
    std::vector<std::vector<double>> fs(4);
    for (int i = 0; i < n; ++i) {
      fs[0].push_back(std::exp(-x[i] * x[i]) * std::cos(3.1 * x[i]));
      fs[1].push_back(std::exp(-x[i] * x[i]) * std::sin(3.1 * x[i]));
      fs[2].push_back(1e-30 * std::exp(5 * x[i]) - 0.25 * x[i]);
      fs[3].push_back(i % 3 == 0 ? 0.0 : -1.0 / (1.0 + x[i] * x[i]));
    }
    fields::Int4Grid grid;
    ASSERT_EQ(grid.set(x.data(), n), 0);
    for (int k = 0; k < 4; ++k) {
      double want = 0, want_er = 0;
      plain_int4pt(x, fs[k], want, want_er);
      double ans = 0, er = 0;
      int fail = 0;
      fields::INT4PT(x.data(), fs[k].data(), n, ans, er, fail);
      EXPECT_EQ(fail, 0);
      // Bit for bit: printed results depend on it.
      EXPECT_EQ(ans, want) << n << " points, integrand " << k;
      EXPECT_EQ(er, want_er) << n << " points, integrand " << k;
      EXPECT_EQ(grid.integrate(fs[k].data()), want) << n << " points, integrand " << k;
    }
  }
}

TEST(Int4Grid, FailureCodesOfThePositions) {
  const double few[] = {0.0, 1.0, 2.0};
  const double same[] = {0.0, 1.0, 1.0, 2.0};
  fields::Int4Grid grid;
  EXPECT_EQ(grid.set(few, 3), 1);
  EXPECT_EQ(grid.set(same, 4), 3);
  EXPECT_EQ(grid.fail(), 3);
}

}  // namespace
