// Leaky modes: the zeros of a stack's characteristic function with the field of an outer
// layer growing away from the stack (radiating into it), found and counted like the guided
// ones in a window below that layer's index.
#pragma once

#include "modes/solve.h"
#include "modes/stack.h"

namespace modes {

struct LeakyOptions {
  // The window: Re n_eff from neff_min up to the higher open outer layer's index, |Im n_eff|
  // up to im_max. neff_min 0: the lower open outer layer's index (a single open side: 0).
  // Below that index both outer fields radiate; that part is searched as a window of its own.
  double neff_min = 0;
  double im_max = 0.1;
  Options search;  // tolerance, polishing steps, budget and stop request of each window
};

// Every leaky mode of the stack in the window, certified: each part of the window (one outer
// field radiating, and both where the window goes below the lower outer index) is counted by
// the argument principle on its own sheet, whose square-root cuts run outside it. Modes by
// falling Re n_eff, marked `leaky`; Im n_eff > 0 is the leakage (and absorption) loss.
// A stack with walls on both sides has no leaky mode (certified, none). Never throws.
Result leaky_modes(const Stack& stack, const LeakyOptions& options = {});

}  // namespace modes
