// Leaky modes: the zeros of a stack's characteristic function with the field of an outer
// layer growing away from the stack (radiating into it), found and counted like the guided
// ones in a window below that layer's index.
#pragma once

#include "modes/solve.h"
#include "modes/stack.h"
#include "modes/system.h"
#include "modes/zeros.h"

namespace modes {

struct LeakyOptions {
  // The window: Re n_eff from neff_min up to the higher open outer layer's index, |Im n_eff|
  // up to im_max. neff_min 0: the lower open outer layer's index (a single open side: 0).
  // Below that index both outer fields radiate; that part is searched as a window of its own.
  double neff_min = 0;
  double im_max = 0.1;
  Options search;  // tolerance, polishing steps, budget and stop request of each window
};

// The leaky windows of a system, searched: the zeros of every window (on its own sheets) by
// falling real part, their counts and evaluations summed, certified when every window is (the
// search ends at the first window that is not). `neff_min` and `im_max` as in LeakyOptions, in
// the units of the system's QZ (the effective index when the frequency factor is 1). For
// front ends that hold a System (the deck program); leaky_modes is this on a Stack.
struct LeakySearch {
  Zeros zeros;
  Rectangle r;       // Re QZ from the lowest window's bottom to the highest's top; Im QZ
  bool any = false;  // there is a window (an open side with room below its QN)
};
LeakySearch search_leaky(const System& st, double neff_min, double im_max, const ZeroOptions& o);

// Every leaky mode of the stack in the window, certified: each part of the window (one outer
// field radiating, and both where the window goes below the lower outer index) is counted by
// the argument principle on its own sheet, whose square-root cuts run outside it. Modes by
// falling Re n_eff, marked `leaky`; Im n_eff > 0 is the leakage (and absorption) loss.
// A stack with walls on both sides has no leaky mode (certified, none). Never throws.
Result leaky_modes(const Stack& stack, const LeakyOptions& options = {});

// The stack on the sheet a leaky mode lives on, as leaky_modes searched it: each open outer
// layer whose permittivity is above Re QZ is taken on its radiating sheet (Boundary::branch
// -i). The field of the mode is that of this stack (mode_field). A guided mode gets the stack.
Stack on_sheet(const Stack& stack, const Mode& mode);

// The guided modes (solve) and then the leaky modes of the window (leaky_modes) as one result,
// for front ends that list both: certified when both searches are; the status and message are
// those of the first search that is not (the leaky window's message says so), counted and
// evaluations the sums, the rectangle the guided region's. The leaky search is skipped when the
// guided one was stopped or could not run. Never throws.
Result solve_with_leaky(const Stack& stack, const Options& guided, const LeakyOptions& leaky);

}  // namespace modes
