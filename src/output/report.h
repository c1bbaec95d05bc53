// Error reports of the output files, and the checked close of the result units.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

namespace output {

// The units of the result file set that FILES opens. A new output file joins the set by
// being opened with Unit::open_staged in FILES and listed here.
constexpr int kResultUnits[] = {3, 4, 5, 6, 7, 10};  // 7: the per-mode table

// Reports that files could not be written completely and ends the program via the exit
// prompt. Every such file is named.
[[noreturn]] void write_failure(state::State& s, const std::string& name);
[[noreturn]] void write_failure(state::State& s, const std::vector<std::string>& names);

// Closes the result units. Every file whose writing failed is reported, then the program
// ends, so a cut-short result file never passes unnoticed.
void close_result_files(state::State& s);

// Puts a newly opened result file set in place of the old files, all together: the sweep
// calls it once the first point of the set is written. Nothing happens when no set waits.
void commit_result_files(state::State& s);

// True when a write to a result file has failed (the sweep then stops at the next point).
bool result_file_failed(state::State& s);

// Closes one unit the same way (nothing happens when it is not open).
void close_unit_checked(state::State& s, int n);

}  // namespace output
