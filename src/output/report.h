// Error reports of the output files, and the checked close of the result units.
#pragma once

#include <string>

#include "state/state.h"

namespace output {

// Reports that a file could not be written completely and ends the program via the exit prompt.
[[noreturn]] void write_failure(state::State& s, const std::string& name);

// Closes the result units 3, 4, 5, 6 and 10. A file whose writing failed is reported and
// ends the program, so a cut-short result file never passes unnoticed.
void close_result_files(state::State& s);

// Closes one unit the same way (nothing happens when it is not open).
void close_unit_checked(state::State& s, int n);

}  // namespace output
