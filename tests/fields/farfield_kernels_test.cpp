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
// order, so the same bits, on the layered grid, an uneven one and a long run. The values of
// k go in groups, by every kernel this processor has, a short last group included.
TEST(PhasorGrid, SumsAreTheLoopOverThePhasorsToTheBit) {
  std::vector<std::vector<double>> grids = {layered_positions(), {-0.4, -0.1, 0.05, 0.3, 0.31}};
  std::vector<double> run;
  for (int i = 0; i < 300; ++i) run.push_back(-3.0 + 0.02 * i);
  grids.push_back(run);
  const std::vector<double> ks = {0.0, 0.37, 7.57, -4.1, 30.0};
  for (const auto& x : grids) {
    const int n = static_cast<int>(x.size());
    std::vector<double> wr(n), wi(n), c(n), s(n);
    for (int i = 0; i < n; ++i) {
      wr[i] = std::exp(-x[i] * x[i]) * (1 + 0.1 * std::sin(3.0 * i));
      wi[i] = 0.3 * std::cos(0.7 * i) - 0.1;
    }
    fields::PhasorGrid grid;
    grid.set(x.data(), n);
    using Kernel = fields::PhasorGrid::Kernel;
    for (Kernel kernel : {Kernel::kBest, Kernel::kAvx512, Kernel::kAvx2, Kernel::kSse2}) {
      if (!fields::PhasorGrid::supported(kernel)) continue;
      for (int m = 1; m <= static_cast<int>(ks.size()); ++m) {
        std::vector<double> got(4 * m);
        grid.sums(m, ks.data(), wr.data(), wi.data(), got.data(), kernel);
        for (int a = 0; a < m; ++a) {
          grid.phasors(ks[a], c.data(), s.data());
          double want[4] = {0, 0, 0, 0};
          for (int i = 0; i < n; ++i) {
            want[0] += wr[i] * c[i];
            want[1] += wr[i] * s[i];
            want[2] += wi[i] * c[i];
            want[3] += wi[i] * s[i];
          }
          for (int j = 0; j < 4; ++j)
            EXPECT_EQ(got[4 * a + j], want[j])
                << n << " " << static_cast<int>(kernel) << " " << m << " " << ks[a] << " " << j;
        }
      }
    }
  }
}

}  // namespace
