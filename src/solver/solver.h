// The mode solver: case set-up, layer system matrix, eigen-equation, root finder, search.
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "modes/stack.h"
#include "state/state.h"

namespace solver {

using state::cplx;

// Normalizes the case and writes the structure summary to the listing.
void PUTSIN(state::State& s);

// The case numbering step of PUTSIN (the sub-case number KSUB counts set-ups of one KASE).
// A sweep that sets points up on other threads takes the same step on its own state.
void next_case(state::State& s);

// Evaluates the layer system for trial eigenvalue QZ up to stage KDO (0 = initialize).
void SYSMAT(state::State& s, cplx QZ, cplx KC, int KDO);

// Squared magnitude.
double ABSQ(cplx z);
// Argument in quarter turns, in [-2, 2].
double AQ(cplx z);

// Characteristic function of root NR at trial value ZZ.
cplx EIGEQF(state::State& s, cplx ZZ, int NR);

// Finds the roots set up in CZECOM; CFCN 1 selects EIGEQF.
void CZEROM(state::State& s, int CFCN);

// Every guided mode of the current case (CASE KGSS=4).
struct GuidedModes {
  double re_lo = 0, re_hi = 0, im_lo = 0, im_hi = 0;  // the rectangle searched
  int count = 0;                // zeros in it, by the argument principle on its boundary
  std::vector<cplx> roots;      // the roots found, by descending Re QZ
  std::vector<int> iterations;  // polishing steps of each root
  std::vector<double> errors;   // estimated error of each root (its rounding to double included)
  std::vector<std::complex<long double>> precise;  // the roots as polished (extended where needed)
  long evaluations = 0;                            // characteristic-function evaluations
  bool certified = false;  // every zero counted was found, the count sampled reliably
  bool supported = true;   // false: the frequency factor KC is not real and positive
  bool exhausted = false;  // the search's budget of evaluations ran out (not certified)
  bool noisy = false;      // the characteristic function was rounding noise on part of the contour
  bool stopped = false;    // the run's stop request ended the search (not certified)
};
// Searches the guided region of the case set up by PUTSIN; reads the state only. `budget`
// replaces the search's budget of evaluations when positive; `stop`, when given, is asked
// every 64 evaluations and ends the search (`stopped`) when it returns true. SEARCH passes
// none yet: a point cut short must not be written, which the sweep level decides.
GuidedModes guided_modes(const state::State& s, long budget = 0,
                         const std::function<bool()>& stop = {});

// The leaky window of the case (CASE LEAKY=1): every zero below the higher open outer layer's
// QN down to the lower one's, |Im n_eff| up to LEAKIM, each window on its radiating sheets;
// the rectangle is the windows' hull. For a case whose guided search is supported.
GuidedModes leaky_window(const state::State& s, long budget = 0,
                         const std::function<bool()>& stop = {});

// The stack of the case set up by PUTSIN as the physics core takes it: every layer's QN as its
// permittivity, the finite layers' phase thicknesses TR over KO as their thicknesses, open
// sides. False, with `why` set, for a case the core's stack cannot describe (a closed side, a
// frequency factor or permeability other than 1, the two-dimensional option).
bool core_stack(const state::State& s, modes::Stack& out, std::string& why);

// The threshold gain the THRESH card asks for, at the case set up by PUTSIN: the core's
// threshold search (docs/threshold.md), its result in s.thresh and a block in the listing.
void THRESHOLD(state::State& s);

// Finds the modes of the current case.
void SEARCH(state::State& s);

// Structure-based first guess MODSET.QZM(1).
void GUESS(state::State& s);

}  // namespace solver
