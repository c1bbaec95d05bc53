// Identities of the modes along a sweep (OUTPUT MODEID=1), given where the per-mode table's rows
// are written in sweep order: the run in order, the replay of points computed on several
// threads, the merge of shares. Each point's record carries its rows with each mode's field
// (state/tracked.h); the tracker matches them with the point written before by the core's
// field overlap and assignment (modes/tracking.h).
#pragma once

#include <memory>

#include "state/io.h"

namespace sweeps {

// A tracker with no point written yet: the next point's modes get identities 0, 1, ...
std::unique_ptr<state::RowTracker> identity_tracker();

}  // namespace sweeps
