// The threshold gain against a reference of its own (support/threshold_reference.h): the
// textbook field-matching function, its modes followed by Newton steps as the gain grows from
// zero, and bisection on the gain.
#include "modes/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/core_stack.h"
#include "support/threshold_reference.h"

namespace {

using modes::cplx;

using Case = solvertest::GainCase;

modes::Stack stack_of(const Case& c) {
  return solvertest::core_stack(c.wavelength, c.tm, c.layers);
}

solvertest::Stack reference_stack(const Case& c, double g) { return solvertest::gain_stack(c, g); }
cplx reference_qz(const Case& c, cplx q0, double g) { return solvertest::gain_qz(c, q0, g); }
double reference_threshold(const Case& c, cplx q0) { return solvertest::gain_threshold(c, q0); }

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
