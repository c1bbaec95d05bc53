// Structure and layer sweep drivers.
#pragma once

#include "state/state.h"

namespace sweeps {

// Counts the sweeps of the deck just read, as an evaluation needs them: NLOOP.NLOOPZ (1 when
// any structure-sweep entry has a parameter code), NLOOP.LOOPN (layer-sweep entries, not
// levels) and LASTM.XLASTLOOP (the highest level with an entry).
void count_sweeps(state::State& s);

// Runs every point of the deck's sweeps, starting at structure level `level` (always 1).
void LOOPZSUB(state::State& s, int level);

// Runs layer-sweep level m (and the levels inside it) for structure point iz.
void LOOPX(state::State& s, int iz, int& m);

}  // namespace sweeps
