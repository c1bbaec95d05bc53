// The Muller root finder on any callable: roots of functions known in closed form.
#include "modes/muller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using modes::cplx;

TEST(Muller, EveryRootOfAPolynomialOnceThroughDeflation) {
  // All entries start from the same guess: deflation by the roots already found sends each
  // to a root of its own.
  const cplx r[] = {{1, 0}, {0, 2}, {-3, 0.5}, {0.5, -0.5}};
  auto f = [&](cplx z, int) { return (z - r[0]) * (z - r[1]) * (z - r[2]) * (z - r[3]); };
  std::vector<modes::MullerRoot> roots(4, {cplx(0.2, 0.1), 1, 0, 0});
  EXPECT_EQ(modes::muller(f, roots, {1e-12, 1e-12, 60}), 4);
  std::vector<bool> hit(4, false);
  for (const modes::MullerRoot& x : roots) {
    EXPECT_GE(x.code, 5);
    EXPECT_GT(x.iterations, 0);
    for (int k = 0; k < 4; ++k)
      if (std::abs(x.z - r[k]) < 1e-9) hit[static_cast<std::size_t>(k)] = true;
  }
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(hit[static_cast<std::size_t>(k)]) << r[k];
}

// The transcendental root of a slab's even TE relation, against bisection.
TEST(Muller, RootOfATranscendentalFunction) {
  const double v = 4.0;
  auto g = [&](double u) { return u * std::tan(u) - std::sqrt(v * v - u * u); };
  double lo = 0.1, hi = 1.5;
  for (int i = 0; i < 200; ++i) (g(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
  auto f = [&](cplx u, int) { return u * std::sin(u) - std::sqrt(v * v - u * u) * std::cos(u); };
  std::vector<modes::MullerRoot> roots{{cplx(1.0, 0), 1, 0, 0}};
  modes::muller(f, roots, {1e-14, 1e-14, 60});
  EXPECT_GE(roots[0].code, 5);
  EXPECT_NEAR(roots[0].z.real(), lo, 1e-12);
  EXPECT_NEAR(roots[0].z.imag(), 0, 1e-12);
}

TEST(Muller, FailuresStopAndHooksReport) {
  // No root (a constant): every entry fails; two failures end the finder.
  auto f = [](cplx, int) { return cplx(1, 0); };
  std::vector<modes::MullerRoot> roots(4, {cplx(0, 0), 1, 0, 0});
  int steps = 0, done = 0;
  modes::MullerHooks h;
  h.step = [&](const modes::MullerStep&) { ++steps; };
  h.entry_done = [&](const modes::MullerStep& t, int failures) {
    ++done;
    EXPECT_EQ(t.code, 4);
    EXPECT_EQ(failures, t.entry);
    return failures < 2;
  };
  EXPECT_EQ(modes::muller(f, roots, {1e-8, 1e-8, 5}, h), 2);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(steps, 2 * 5);  // the last step of a failed entry is reported too
  EXPECT_EQ(roots[0].iterations, 5);
  EXPECT_EQ(roots[2].code, 1);  // not reached

  // A stop request ends at once; the entry being searched stays not converged.
  std::vector<modes::MullerRoot> one{{cplx(0.3, 0), 1, 0, 0}};
  modes::MullerHooks stop;
  stop.stop = [] { return true; };
  EXPECT_EQ(modes::muller([](cplx z, int) { return z; }, one, {}, stop), 1);
  EXPECT_EQ(one[0].code, 4);
  EXPECT_EQ(one[0].z, cplx(0.3, 0));

  // Entries outside the codes are evaluated once and kept; without a function, the others
  // end not converged.
  std::vector<modes::MullerRoot> skip{{cplx(2, 0), 9, 3, 0}, {cplx(1, 0), 2, 3, 0}};
  modes::muller({}, skip, {});
  EXPECT_EQ(skip[0].code, 9);
  EXPECT_EQ(skip[1].code, 4);
  EXPECT_EQ(skip[1].iterations, 0);
}

}  // namespace
