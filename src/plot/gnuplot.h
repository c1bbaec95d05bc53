// Starting gnuplot.
#pragma once

#include <string>
#include <vector>

namespace plot {

// True when `program` names a runnable file, directly or through PATH.
bool find_program(const std::string& program);

// Runs argv (argv[0] looked up on PATH) in folder `dir` (the current one when empty); collects
// what it writes to standard output and error. Returns the exit status, or -1 when the program
// could not be run or ended by a signal.
int run_in(const std::string& dir, const std::vector<std::string>& argv, std::string& output);

}  // namespace plot
