// The command shell.
#pragma once

#include "state/state.h"

namespace shell {

// The main program: defaults, configuration, banner, then automatic mode or the prompt loop.
// Returns the exit status; ends by returning (ProgramEnd is caught here).
int TARNIX(state::State& s);

// Runs one file-writing command unattended, as automatic mode does: "EVAL", "LAYER",
// "PROFILE" or "OVERLAP" (the first four letters count, compared as written; OVERLAP takes
// its list from tarnix98.cfg) on the active deck and output base of `s`. Nobody is asked
// anything, stop signals end the sweep cleanly, and every failure counts. Returns the exit
// status: 0, 1 for any failure, 128 + n after signal n. The configuration file is not touched.
int run_unattended(state::State& s, const std::string& command);

}  // namespace shell
