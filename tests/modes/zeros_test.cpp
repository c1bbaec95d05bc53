// The zero search on functions other than a stack's guided region: callables with zeros known
// in closed form, and a stack's characteristic function on the leaky sheet of one side,
// checked against a count of the field-matching function's zeros by its own winding number.
#include "modes/zeros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "modes/solve.h"
#include "support/reference.h"

namespace {

using modes::cplx;

constexpr double kPi = 3.14159265358979323846;

// Every zero of f in r: found and counted agree, each within tol of one reference zero.
void expect_zeros(modes::Analytic& f, const modes::Rectangle& r, std::vector<cplx> want,
                  double tol) {
  const modes::Zeros z = modes::find_zeros(f, r, {});
  EXPECT_TRUE(z.certified);
  EXPECT_EQ(z.count, static_cast<int>(want.size()));
  ASSERT_EQ(z.roots.size(), want.size());
  for (const modes::Root& x : z.roots) {
    EXPECT_TRUE(x.converged) << x.z;
    auto near = std::min_element(want.begin(), want.end(), [&](cplx a, cplx b) {
      return std::abs(a - x.z) < std::abs(b - x.z);
    });
    EXPECT_LT(std::abs(*near - x.z), tol) << x.z << " vs " << *near;
    want.erase(near);  // each reference zero once
  }
}

TEST(Zeros, CallablesWithKnownZeros) {
  // A polynomial with a pair 1e-6 apart and a zero on each side of the real axis.
  const std::vector<cplx> p = {{0.3, 0.2}, {0.3 + 1e-6, 0.2}, {-0.7, -0.4}, {1.1, 0.0}};
  modes::CallableFunction poly([&](cplx z) {
    cplx f = 1, df = 0;
    for (const cplx& a : p) {
      df = df * (z - a) + f;
      f *= z - a;
    }
    return std::pair{f, df};
  });
  expect_zeros(poly, {-1.5, 1.5, -1, 1}, p, 1e-9);

  // exp(z) = 2: ln 2 + 2 pi i k, three of them in the rectangle.
  modes::CallableFunction expo([](cplx z) { return std::pair{std::exp(z) - 2.0, std::exp(z)}; });
  expect_zeros(expo, {-1, 1, -8, 8},
               {{std::log(2.0), -2 * kPi}, {std::log(2.0), 0}, {std::log(2.0), 2 * kPi}}, 1e-12);

  // No zero at all: counted, certified, none found.
  modes::CallableFunction none([](cplx z) { return std::pair{std::exp(z), std::exp(z)}; });
  expect_zeros(none, {-2, 2, -2, 2}, {}, 0);
}

TEST(Zeros, BudgetAndStopEndTheSearchUncertified) {
  modes::CallableFunction f([](cplx z) { return std::pair{std::sin(z), std::cos(z)}; });
  modes::ZeroOptions o;
  o.budget = 20;
  const modes::Zeros poor = modes::find_zeros(f, {-20, 20, -1, 1}, o);
  EXPECT_TRUE(poor.exhausted);
  EXPECT_FALSE(poor.certified);
  o.budget = 0;
  o.stop = [] { return true; };
  const modes::Zeros stopped = modes::find_zeros(f, {-20, 20, -1, 1}, o);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.certified);
}

// z - 0.3, whose value near z = 1 is lost in rounding: there arg f is scrambled and the
// function measures its error there as large, as the characteristic function of guides too
// far apart for double precision would.
class NoisyNearOne : public modes::Analytic {
 public:
  modes::LogValue log_value(cplx z) override {
    modes::LogValue v;
    const cplx f = z - 0.3;
    v.L = {std::log(std::abs(f)), std::arg(f)};
    v.gs = 1.0 / f;
    if (in_noise(z)) {
      const double h = std::sin(1e7 * z.real() + 3e7 * z.imag());  // no pattern a halving finds
      v.L = {v.L.real(), 3.1 * h};
    }
    return v;
  }
  double measured_noise(cplx z) override { return in_noise(z) ? 3 : 1e-16; }
  static bool in_noise(cplx z) { return std::abs(z - 1.0) < 0.05; }
  modes::Polished polish(const std::vector<cplx>& start, const modes::PolishOptions& o) override {
    return plain_.polish(start, o);
  }

 private:
  modes::CallableFunction plain_{[](cplx z) { return std::pair{z - 0.3, cplx(1, 0)}; }};
};

TEST(Zeros, RoundingNoiseOnTheBoundaryEndsItsSamplingUncertified) {
  // Halving where arg f is noise never settles: without the measured noise each such segment
  // would be halved to the depth limit on both sides and the search would spend its budget.
  NoisyNearOne f;
  const modes::Zeros z = modes::find_zeros(f, {-1, 1, -1, 1}, {});
  EXPECT_TRUE(z.noisy);
  EXPECT_FALSE(z.certified);
  EXPECT_FALSE(z.exhausted);
  EXPECT_LT(z.evaluations, 20000);
  // The same function away from the noise is searched as usual.
  const modes::Zeros clean = modes::find_zeros(f, {-0.5, 0.5, -0.5, 0.5}, {});
  EXPECT_TRUE(clean.certified);
  EXPECT_FALSE(clean.noisy);
  ASSERT_EQ(clean.roots.size(), 1u);
  EXPECT_NEAR(clean.roots[0].z.real(), 0.3, 1e-14);
}

// Zeros of f inside r by the winding number of f along the boundary, densely sampled.
int winding(const std::function<cplx(cplx)>& f, const modes::Rectangle& r, int n) {
  const cplx c[5] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}};
  double turn = 0, last = std::arg(f(c[0]));
  for (int e = 0; e < 4; ++e)
    for (int i = 1; i <= n; ++i) {
      const double a = std::arg(f(c[e] + (c[e + 1] - c[e]) * (static_cast<double>(i) / n)));
      double d = a - last;
      while (d > kPi) d -= 2 * kPi;
      while (d <= -kPi) d += 2 * kPi;
      turn += d;
      last = a;
    }
  return static_cast<int>(std::lround(turn / (2 * kPi)));
}

TEST(Zeros, LeakyModesOfAFilmOnAHigherSubstrate) {
  // A 2 um film of 1.5 on a substrate of 1.7 under air, 1 um: no guided mode; its modes leak
  // into the substrate, whose field grows away from the film (the other sheet of its root).
  modes::Stack st;
  st.wavelength = 1.0;
  st.layers = {modes::Layer::index(1.7), modes::Layer::index(1.5, 2.0), modes::Layer::index(1.0)};
  st.first.branch = -1;
  const modes::System sys = modes::system_of(st);
  modes::SystemFunction f(sys);
  const modes::Rectangle r{1.05, 2.2, 1e-3, 0.6};
  const modes::Zeros z = modes::find_zeros(f, r, {});

  // The reference: field matching with the substrate's decay constant on the same sheet.
  solvertest::Stack ref;
  ref.eps = {1.7 * 1.7, 2.25, 1.0};
  ref.t = {2 * kPi * 2.0};
  auto leaky = [&](cplx qz) {
    const cplx g1 = -std::sqrt(qz - ref.eps[0]), k = std::sqrt(ref.eps[1] - qz);
    const cplx g3 = std::sqrt(qz - ref.eps[2]), t = ref.t[0];
    // (F, F') from exp(g1 x) through the film, matched to exp(-g3 x).
    const cplx fe = std::cos(k * t) + g1 * std::sin(k * t) / k;
    const cplx dfe = -k * std::sin(k * t) + g1 * std::cos(k * t);
    return dfe + g3 * fe;
  };
  const int count = winding(leaky, r, 40000);
  ASSERT_GT(count, 2);
  EXPECT_TRUE(z.certified);
  EXPECT_EQ(z.count, count);
  ASSERT_EQ(static_cast<int>(z.roots.size()), count);
  for (const modes::Root& x : z.roots) {
    const cplx polished = solvertest::newton(leaky, x.z);
    EXPECT_LT(std::abs(polished - x.z), 1e-10) << x.z;
    EXPECT_GT(x.z.imag(), 0) << "a leaky mode loses power";
  }
}

}  // namespace
