// Structure and layer sweep drivers.
#pragma once

#include "state/state.h"

namespace sweeps {

// Runs every point of the deck's sweeps, starting at structure level `level` (always 1).
void LOOPZSUB(state::State& s, int level);

// Runs layer-sweep level m (and the levels inside it) for structure point iz.
void LOOPX(state::State& s, int iz, int& m);

}  // namespace sweeps
