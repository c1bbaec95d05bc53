// The threshold gain against a reference written here: the textbook field-matching function,
// its modes followed by Newton steps as the gain grows from zero, and bisection on the gain.
#include "modes/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/core_stack.h"
#include "support/reference.h"

namespace {

using modes::cplx;

constexpr double kPi = 3.14159265358979323846;

struct Case {
  std::string name;
  double wavelength;
  bool tm;
  std::vector<std::pair<cplx, double>> layers;  // index, thickness (um; outer layers 0)
  std::vector<int> gain;
  double target;  // 1/cm
};

modes::Stack stack_of(const Case& c) {
  return solvertest::core_stack(c.wavelength, c.tm, c.layers);
}

// The reference's own stack at material gain g (1/cm): kappa of the gain layers less g / 2k0.
solvertest::Stack reference_stack(const Case& c, double g) {
  solvertest::Stack r;
  r.tm = c.tm;
  const double k0 = 2 * kPi / c.wavelength;  // 1/um
  for (std::size_t i = 0; i < c.layers.size(); ++i) {
    cplx n = c.layers[i].first;
    for (int j : c.gain)
      if (static_cast<std::size_t>(j) == i) n -= cplx(0, g / (2 * k0 * 1e4));
    r.eps.push_back(n * n);
    if (i > 0 && i + 1 < c.layers.size()) r.t.push_back(k0 * c.layers[i].second);
  }
  return r;
}

// QZ of a mode at gain g, followed from its root q0 at zero gain in steps of at most 2/cm,
// each started from the straight line through the last two.
cplx reference_qz(const Case& c, cplx q0, double g) {
  cplx q = q0, before = q0;
  const int steps = 8 + static_cast<int>(std::fabs(g) / 2);
  for (int i = 1; i <= steps; ++i) {
    const solvertest::Stack st = reference_stack(c, g * i / steps);
    const cplx start = i > 1 ? 2.0 * q - before : q;
    before = q;
    q = solvertest::newton([&](cplx z) { return solvertest::mismatch(st, z); }, start);
  }
  return q;
}

// The threshold of the mode with root q0 at zero gain, by bisection on the gain, bracketed
// by doubling from 1/cm.
double reference_threshold(const Case& c, cplx q0) {
  auto h = [&](double g) {
    const double modal =
        -2 * (2 * kPi / c.wavelength) * 1e4 * std::sqrt(reference_qz(c, q0, g)).imag();
    return modal - c.target;
  };
  double lo = 0, hi = 1;
  while (h(hi) < 0 && hi < 1e6) {
    lo = hi;
    hi *= 2;
  }
  for (int i = 0; i < 100 && hi - lo > 1e-13 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (h(mid) < 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

const double kMirror = modes::mirror_loss_per_cm(500, 0.32, 0.32);  // about 22.8 /cm

// Two quantum wells in a separate-confinement stack with lossy claddings, at 1.55 um.
const std::vector<std::pair<cplx, double>> kWells = {
    {{3.17, 1e-5}, 0}, {3.3, 0.12}, {3.55, 0.008},    {3.3, 0.012},
    {3.55, 0.008},     {3.3, 0.12}, {{3.17, 1e-5}, 0}};

const std::vector<Case> kCases = {
    {"slab with a gain core, lossy claddings, TE",
     1.0,
     false,
     {{{3.2, 2e-5}, 0}, {3.4, 0.3}, {{3.2, 2e-5}, 0}},
     {1},
     0},
    {"the same at the mirror loss, TM",
     1.0,
     true,
     {{{3.2, 2e-5}, 0}, {3.4, 0.3}, {{3.2, 2e-5}, 0}},
     {1},
     kMirror},
    {"two quantum wells in a separate-confinement stack, TE", 1.55, false, kWells, {2, 4}, kMirror},
    {"the same, TM", 1.55, true, kWells, {2, 4}, kMirror},
    {"a strongly absorbing contact near the guide",
     1.0,
     false,
     {{3.2, 0}, {3.4, 0.3}, {3.2, 0.25}, {{3.6, 0.4}, 0.2}, {1.0, 0}},
     {1},
     kMirror},
};

TEST(Threshold, AgreesWithTheReferenceOnEachStack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    modes::ThresholdOptions o;
    o.layers = c.gain;
    o.target = c.target;
    const modes::Threshold t = modes::threshold(stack_of(c), o);
    ASSERT_TRUE(t.converged()) << t.message;
    const cplx q0 = solvertest::guided_roots(reference_stack(c, 0)).at(0);
    const double want = reference_threshold(c, q0);
    EXPECT_NEAR(t.gain, want, 1e-6 * want);
    EXPECT_NEAR(t.modal_gain, c.target, 1e-6 * (std::fabs(c.target) + 1));
    EXPECT_NEAR(std::abs(t.mode.qz - reference_qz(c, q0, want)), 0, 1e-9);
    EXPECT_LE(t.searches, 8);
  }
}

TEST(Threshold, FollowsItsModeWhenTheOrderChangesOnTheWay) {
  // Two guides 10 um apart, the one with gain a little ahead at zero gain: at a high target
  // the gain lowers its Re n_eff below the other's before threshold. Taking the order-0 mode
  // at each gain would take the other guide's mode, which never reaches the target.
  const Case c{"two guides",
               1.0,
               false,
               {{{3.2, 2e-5}, 0}, {3.4, 0.3}, {{3.2, 2e-5}, 10}, {3.4, 0.29995}, {{3.2, 2e-5}, 0}},
               {1},
               2000};
  const std::vector<cplx> q0 = solvertest::guided_roots(reference_stack(c, 0), 400000);
  ASSERT_GE(q0.size(), 2u);
  const double want = reference_threshold(c, q0[0]);
  // The premise: the two modes trade places before threshold.
  const cplx own = reference_qz(c, q0[0], want), other = reference_qz(c, q0[1], want);
  ASSERT_GT(other.real(), own.real());
  modes::ThresholdOptions o;
  o.layers = c.gain;
  o.target = c.target;
  const modes::Threshold t = modes::threshold(stack_of(c), o);
  ASSERT_TRUE(t.converged()) << t.message;
  EXPECT_NEAR(t.gain, want, 1e-6 * want);
  EXPECT_NEAR(std::abs(t.mode.qz - own), 0, 1e-9);
}

TEST(Threshold, NoThresholdAndBadOptionsAreReported) {
  const Case& c = kCases[0];
  modes::ThresholdOptions o;
  o.layers = c.gain;
  o.target = 1e6;  // beyond any gain up to max_gain
  o.max_gain = 2e4;
  const modes::Threshold none = modes::threshold(stack_of(c), o);
  EXPECT_EQ(none.status, modes::ThresholdStatus::kNoThreshold);
  EXPECT_NE(none.message.find("not reached"), std::string::npos) << none.message;

  o = {};
  o.layers = {1};
  o.mode = 5;  // the slab has one mode
  EXPECT_EQ(modes::threshold(stack_of(c), o).status, modes::ThresholdStatus::kModeLost);

  struct Bad {
    std::vector<int> layers;
    double target;
    const char* says;
  };
  for (const Bad& b : std::vector<Bad>{{{}, 0, "no gain layer"},
                                       {{3}, 0, "not a layer"},
                                       {{1, 1}, 0, "twice"},
                                       {{1}, NAN, "not a number"}}) {
    o = {};
    o.layers = b.layers;
    o.target = b.target;
    const modes::Threshold t = modes::threshold(stack_of(c), o);
    EXPECT_EQ(t.status, modes::ThresholdStatus::kInvalid);
    EXPECT_NE(t.message.find(b.says), std::string::npos) << t.message;
    EXPECT_EQ(t.searches, 0);
  }
}

}  // namespace
