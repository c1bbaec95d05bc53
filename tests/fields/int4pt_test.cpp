// Integration of tabulated values on unequal grids.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fields/fields.h"
#include "state/state.h"

namespace {

double cubic(double x) { return 2.5 * x * x * x - 1.25 * x * x + 0.5 * x - 3.0; }
double cubic_integral(double a, double b) {
  auto P = [](double x) {
    return 2.5 / 4 * x * x * x * x - 1.25 / 3 * x * x * x + 0.25 * x * x - 3.0 * x;
  };
  return P(b) - P(a);
}

TEST(Int4pt, IntegratesCubicsExactlyOnUnequalGrids) {
  const std::vector<std::vector<double>> grids = {
      {0.0, 0.1, 0.5, 0.6},                               // the smallest table
      {-1.0, -0.7, -0.65, 0.0, 0.2, 0.9, 1.0},            // strongly uneven
      {-2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0},  // equal spacing
      {1.0, 0.8, 0.3, 0.25, -0.5},                        // decreasing abscissae
  };
  for (const auto& x : grids) {
    std::vector<double> f;
    for (double v : x) f.push_back(cubic(v));
    double ans = 0, er = 0;
    int fail = 0;
    fields::INT4PT(x.data(), f.data(), static_cast<int>(x.size()), ans, er, fail);
    EXPECT_EQ(fail, 0);
    EXPECT_NEAR(ans, cubic_integral(x.front(), x.back()), 1e-12) << x.size() << " points";
    EXPECT_NEAR(er, 0.0, 1e-12);
  }
}

TEST(Int4pt, SmoothFunctionConvergesWithFourthOrder) {
  // Errors on an uneven grid for sin over [0, pi] shrink ~16 times when the grid is halved.
  auto run = [](int n) {
    std::vector<double> x, f;
    for (int i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / (n - 1);
      x.push_back(M_PI * (t + 0.1 * t * (1 - t)));
      f.push_back(std::sin(x.back()));
    }
    double ans = 0, er = 0;
    int fail = 0;
    fields::INT4PT(x.data(), f.data(), n, ans, er, fail);
    return std::fabs(ans - 2.0);
  };
  const double e1 = run(21), e2 = run(41);
  EXPECT_LT(e1, 1e-4);
  EXPECT_GT(e1 / e2, 10.0);
}

TEST(Int4pt, FailureCodesLeaveResultsUntouched) {
  const struct {
    std::vector<double> x;
    int want;
  } cases[] = {
      {{0.0, 1.0, 2.0}, 1},                 // fewer than four points
      {{}, 1},                              // none at all
      {{0.0, 1.0, 1.0, 2.0, 3.0}, 3},       // a repeated abscissa
      {{0.0, 1.0, 0.0, 2.0, 3.0}, 3},       // two intervals cancel in a divisor
      {{0.0, 1.0, 2.0, 3.0, 1.0, 4.0}, 3},  // three intervals cancel
  };
  for (const auto& c : cases) {
    std::vector<double> f(c.x.size(), 1.0);
    double ans = 123.0, er = 456.0;
    int fail = 0;
    fields::INT4PT(c.x.data(), f.data(), static_cast<int>(c.x.size()), ans, er, fail);
    EXPECT_EQ(fail, c.want) << c.x.size();
    EXPECT_EQ(ans, 123.0);
    EXPECT_EQ(er, 456.0);
  }
}

TEST(Int4pt, PfailReportsOnConsoleAndListing) {
  state::State s;
  state::ScriptConsole con;
  s.io.set_console(con);
  fields::PFAIL(s, 1);
  fields::PFAIL(s, 3);
  EXPECT_EQ(con.output(), "\n LESS THAN 4 POINTS SUPPLIED\n\n POINTS NOT ALL DISTINCT\n");
}

}  // namespace
