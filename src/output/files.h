// The output file set, result tables, layer summary and index profile.
#pragma once

#include <string>

#include "state/state.h"

namespace output {

// Names and opens the output file set of an evaluation (units 3, 4, 5, 6, 10).
void FILES(state::State& s);

// The input of the run that writing `name` would replace (the active deck or the editor's
// scratch file, compared as files, not as spellings), or "" when there is none.
std::string replaced_input(const state::State& s, const std::string& name);

// Header row of the result table on unit UNT.
void LABELS(state::State& s, int UNT, int SPLTFL);

// One result-table row for the current sweep point.
void WRITE(state::State& s, int UNT, int SPLTFL);

// Layer summary of layers 1..LINE on unit UNT (short form on unit 9).
void OUTLAY(state::State& s, int UNT, int LINE);

// Writes the index profile of the layer stack (layers 1..LAYCOM.LN) to OUTFILE + ".ip".
void IPROFILE(state::State& s, const std::string& OUTFILE);

}  // namespace output
