// The mode solver: case set-up, layer system matrix, eigen-equation, root finder, search.
#pragma once

#include "state/state.h"

namespace solver {

using state::cplx;

// Normalizes the case and writes the structure summary to the listing.
void PUTSIN(state::State& s);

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

// Finds the modes of the current case.
void SEARCH(state::State& s);

// Structure-based first guess MODSET.QZM(1).
void GUESS(state::State& s);

}  // namespace solver
