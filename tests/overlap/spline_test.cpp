// Natural cubic spline: second derivatives, evaluation and the error codes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "overlap/overlap.h"

using overlap::SPLINE;
using overlap::SPLINT;

namespace {

std::vector<double> second_derivatives(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> y2(x.size(), 99.0);
  int ier = 0;
  SPLINE(x, y, static_cast<int>(x.size()), y2, ier);
  EXPECT_EQ(ier, 0);
  return y2;
}

std::vector<double> eval(const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& y2, const std::vector<double>& at) {
  std::vector<double> out(at.size());
  EXPECT_EQ(SPLINT(x, y, y2, static_cast<int>(x.size()), static_cast<int>(at.size()), at, out), 0);
  return out;
}

}  // namespace

TEST(Spline, StraightLinesAreReproducedExactly) {
  // Uneven spacing, and a table of only two points.
  for (const std::vector<double>& x :
       {std::vector<double>{-1, -0.3, 0.2, 1.5, 2.0, 4.25}, std::vector<double>{0.5, 2.0}}) {
    std::vector<double> y;
    for (double v : x) y.push_back(3 * v - 2);
    const auto y2 = second_derivatives(x, y);
    for (double d : y2) EXPECT_NEAR(d, 0.0, 1e-13);
    EXPECT_EQ(y2.front(), 0.0);
    EXPECT_EQ(y2.back(), 0.0);
    // Inside, at the nodes, and extrapolated on both sides.
    const std::vector<double> at = {-3, -1, 0, 0.2, 0.7, 1.7, 4.25, 6};
    const auto got = eval(x, y, y2, at);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(got[i], 3 * at[i] - 2, 1e-12) << at[i];
  }
}

TEST(Spline, ThreePointsMatchTheClosedForm) {
  // Natural spline through three points: y2(2) = 3 (s2 - s1) / (x3 - x1) with the two slopes.
  const std::vector<double> x = {0, 1, 3}, y = {0, 2, 1};
  const auto y2 = second_derivatives(x, y);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_NEAR(y2[1], 3 * (-0.5 - 2.0) / 3, 1e-15);
  EXPECT_EQ(y2[2], 0.0);
  // On [0, 1]: s(x) = 2x + y2(2)/6 (x^3 - x).
  const auto got = eval(x, y, y2, {0.5});
  EXPECT_NEAR(got[0], 1.0 + (-2.5 / 6) * (0.125 - 0.5), 1e-15);
}

TEST(Spline, ExactAtNodesAndAccurateBetween) {
  // sin on [0, pi] has zero curvature at both ends, so the natural spline converges as h^4.
  const int n = 41;
  std::vector<double> x(n), y(n), mid;
  for (int i = 0; i < n; ++i) {
    x[i] = std::numbers::pi * i / (n - 1);
    y[i] = std::sin(x[i]);
  }
  for (int i = 0; i + 1 < n; ++i) mid.push_back(0.5 * (x[i] + x[i + 1]));
  const auto y2 = second_derivatives(x, y);
  const auto at_nodes = eval(x, y, y2, x);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(at_nodes[i], y[i], 1e-15) << i;
  const auto between = eval(x, y, y2, mid);
  for (std::size_t i = 0; i < mid.size(); ++i) EXPECT_NEAR(between[i], std::sin(mid[i]), 1e-6);
}

TEST(Spline, ErrorCodesLeaveTheOutputUnchanged) {
  std::vector<double> rising(501);
  for (int i = 0; i < 501; ++i) rising[i] = i;
  std::vector<double> rising_dup = rising;
  rising_dup[300] = rising_dup[299];
  const struct {
    const char* what;
    std::vector<double> x;
    int ier_in, want;
  } cases[] = {
      {"501 points", rising, 0, 129},
      {"501 points, one repeated", rising_dup, 0, 131},
      {"one point", {1.0}, 0, 130},
      {"no points", {}, 0, 130},
      {"repeated abscissa", {0, 1, 1, 2}, 0, 131},
      {"first equals last", {0, 1, 2, 0}, 0, 131},
      {"not monotone", {0, 2, 1, 3}, 0, 131},
      {"falls then rises", {3, 2, 1, 4}, 0, 131},
      {"caller's status kept", {0, 1, 2, 3}, 7, 7},
      {"only raised, never lowered", {0, 1, 1, 2}, 200, 200},
  };
  for (const auto& c : cases) {
    const std::vector<double> y(c.x.size(), 1.0);
    std::vector<double> y2(c.x.size(), 42.0);
    int ier = c.ier_in;
    SPLINE(c.x, y, static_cast<int>(c.x.size()), y2, ier);
    EXPECT_EQ(ier, c.want) << c.what;
    for (double d : y2) EXPECT_EQ(d, 42.0) << c.what;
  }
  // 500 points are accepted.
  rising.pop_back();
  std::vector<double> y(500, 1.0), y2(500, 42.0);
  int ier = 0;
  SPLINE(rising, y, 500, y2, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(y2[250], 0.0);
}

TEST(Spline, FallingAbscissaePassTheChecksAndMirrorTheRisingSpline) {
  const std::vector<double> xr = {0, 1, 2.5, 4}, yr = {1, 3, 2, 5};
  const std::vector<double> xf = {4, 2.5, 1, 0}, yf = {5, 2, 3, 1};
  const auto y2r = second_derivatives(xr, yr);
  const auto y2f = second_derivatives(xf, yf);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(y2f[i], y2r[3 - i], 1e-14);
}

TEST(Splint, ZeroIntervalIsReportedWithoutEndingTheProgram) {
  // x(1) = x(2): a point left of the table brackets the zero-width first interval.
  const std::vector<double> x = {0, 0, 1, 2}, y = {5, 6, 7, 8}, y2(4, 0.0);
  const std::vector<double> at = {-1, 1.5};
  std::vector<double> out(2, -99.0);
  EXPECT_EQ(SPLINT(x, y, y2, 4, 2, at, out), overlap::kSplintBadXa);
  EXPECT_EQ(out[0], 5.0);           // the table value at the lower end
  EXPECT_NEAR(out[1], 7.5, 1e-15);  // unaffected points are still evaluated

  // Tables too short to hold an interval.
  const std::vector<double> one = {2.0}, one_y = {4.0}, one_y2 = {0.0};
  EXPECT_EQ(SPLINT(one, one_y, one_y2, 1, 2, at, out), overlap::kSplintBadXa);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(SPLINT({}, {}, {}, 0, 2, at, out), overlap::kSplintBadXa);
  EXPECT_EQ(out[1], 0.0);
}

TEST(Splint, ShortArraysAreABoundsError) {
  const std::vector<double> x = {0, 1}, y = {0, 1}, y2 = {0, 0}, at = {0.5};
  std::vector<double> out(1);
  EXPECT_THROW(SPLINT(x, y, y2, 3, 1, at, out), state::BoundsError);
  EXPECT_THROW(SPLINT(x, y, y2, 2, 2, at, out), state::BoundsError);
}
