// The command shell.
#pragma once

#include "state/state.h"

namespace shell {

// The main program: defaults, configuration, banner, then automatic mode or the prompt loop.
// Returns the exit status; ends by returning (ProgramEnd is caught here).
int TARNIX(state::State& s);

}  // namespace shell
