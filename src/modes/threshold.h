// The threshold gain of a mode: the material gain of a set of layers at which the mode's net
// modal gain reaches a target (the cavity's mirror loss, or 0 for transparency of the guide).
// Each step is a certified complete search of the stack with that gain.
#pragma once

#include <string>
#include <vector>

#include "modes/solve.h"
#include "modes/stack.h"

namespace modes {

// Mirror loss of a Fabry-Perot cavity of length L (micrometres) between facets of power
// reflectivities r1 and r2: ln(1 / (r1 r2)) / (2 L), per centimetre.
double mirror_loss_per_cm(double length_um, double r1, double r2);

struct ThresholdOptions {
  // The layers whose material gain is varied (0 = layers.front()). A gain g (1/cm, power) is
  // added to each as a negative loss: its index n + i kappa becomes n + i (kappa - g / (2 k0)).
  std::vector<int> layers;
  int mode = 0;       // the mode's order at zero gain (0: the largest Re n_eff)
  double target = 0;  // net modal gain at threshold, 1/cm (see mirror_loss_per_cm)
  // No threshold is looked for beyond this gain (1/cm, either sign): 1e5/cm is several
  // times the gain any semiconductor reaches.
  double max_gain = 1e5;
  double tolerance = 1e-10;  // relative step of the gain at which it is converged
  int max_searches = 60;     // complete searches at most
  Options search;            // the options of every search
};

enum class ThresholdStatus {
  kConverged,    // the mode's net modal gain equals the target at `gain`
  kNoThreshold,  // the target is not reached within +-max_gain
  kModeLost,     // the mode is not there at zero gain, or left the guided region on the way
  kUncertain,    // a search was not certified, or the steps did not converge
  kInvalid,      // the stack or the options cannot be solved; the message says why
};

struct Threshold {
  ThresholdStatus status = ThresholdStatus::kInvalid;
  std::string message;    // why the status is not kConverged (empty when it is)
  double gain = 0;        // the threshold material gain, 1/cm
  Mode mode;              // the mode at that gain
  double modal_gain = 0;  // its net modal gain -2 k0 Im n_eff, 1/cm (= target when converged)
  // The confinement factor of the gain layers at that gain: their share of the integral of
  // |FY|^2 (field.h, integrals.h) in the stack with the gain; 0 when no mode was found.
  double confinement = 0;
  int searches = 0;      // complete searches spent
  long evaluations = 0;  // of the characteristic function, in all searches

  bool converged() const { return status == ThresholdStatus::kConverged; }
};

// The stack with the material gain g (1/cm) added to the given layers.
Stack with_gain(const Stack& stack, const std::vector<int>& layers, double g);

// The threshold of one mode. The mode is followed from zero gain: at each gain the mode
// nearest to n_eff predicted from the gains already solved is taken. Never throws.
Threshold threshold(const Stack& stack, const ThresholdOptions& options);

}  // namespace modes
