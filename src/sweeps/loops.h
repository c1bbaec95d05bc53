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

// The two halves of the evaluation of one innermost point: opening its file set and writing
// its layer summary (needs only the sweep position), then set-up, search, fields,
// confinement factors and the result row (needs nothing of the points before it when every
// point is searched afresh). `dot` writes the shell's progress dot.
// compute_point returns false when a stop request ended the search: the point is abandoned,
// nothing of it is written after that (see mark_point for what was written before).
void open_point(state::State& s, int iz, int i);
bool compute_point(state::State& s, bool dot);
// Around a point written straight to the files: mark_point before open_point remembers where
// each result file ends; abandon_point cuts them back to it, so an abandoned point leaves
// nothing (a file set opened by the point is abandoned by its close, as it was not committed).
void mark_point(state::State& s);
void abandon_point(state::State& s);
// What compute_point changes that a later point reads (the sub-case number of the listing,
// the point number of the per-mode table): a walk whose points are computed on copies of
// its state takes these steps on its own state instead.
void pass_point(state::State& s);

// What a walk does at each innermost point in place of the whole evaluation.
class PointHook {
 public:
  virtual ~PointHook() = default;
  virtual void at_point(state::State& s, int iz, int i) = 0;
};

// The walk of LOOPZSUB from structure level 1, with `hook` at every innermost point.
void walk(state::State& s, PointHook* hook);

}  // namespace sweeps
