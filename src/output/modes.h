// The per-mode table (".modes"): every mode of every sweep point, one TAB-separated row each.
#pragma once

#include "state/state.h"

namespace output {

// Unit of the per-mode table.
constexpr int kModesUnit = 7;

// Writes the header line on unit `unit` and decides, for the rows that follow, whether the
// table sums the confinement factors of the selected quantum-well layers.
void mode_table_header(state::State& s, int unit);

// Writes one row per mode of the current sweep point, numbered `point`. With the MODE_ID
// column (OUTPUT MODEID=1) the rows go to Io::track with each mode's field
// (State::modetab.shapes), which gives them their identities in sweep order.
void mode_table_rows(state::State& s, int unit, int point);

}  // namespace output
