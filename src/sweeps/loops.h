// Point counts and point settings of the sweep levels (used by LOOPZSUB and LOOPX).
#pragma once

#include "state/state.h"

namespace sweeps {

// Most points one sweep level may have; a larger count is reported as a range error.
constexpr int kMaxPoints = 1000000;

// Point count N of a structure level from its entry 1 (final value, code, increment).
// Sets ERR.NERR = -1 and ERR.ERRMES on an invalid range.
void NUMZLP(state::State& s, double FINV, int ILZ, double ZINC, int& N);

// Point count N of a layer level from its entry 1 (final value, code, layer, increment).
void NUMLOO(state::State& s, double FINV, int ILX, int LAYCH, double XINC, int& N);

// Sets every parameter of structure level `level` to its value at point i.
void ZINCR(state::State& s, int i, int level);

// Sets every parameter of layer level `level` to its value at point i.
void XINCR(state::State& s, int i, int level);

}  // namespace sweeps
