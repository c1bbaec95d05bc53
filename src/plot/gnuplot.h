// Starting gnuplot.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plot {

// True when `program` names a runnable file, directly or through PATH.
bool find_program(const std::string& program);

// What run_in returns when `stop` asked it to end the program early.
constexpr int kRunStopped = -2;

// Runs argv (argv[0] looked up on PATH) in folder `dir` (the current one when empty), its
// standard input from /dev/null; collects what it writes to standard output and error (the
// first 64 KiB). Returns the exit status, -1 when the program could not be run or ended by a
// signal, or kRunStopped when `stop` (asked about ten times a second while it runs) said so:
// the program is then ended (SIGTERM, and SIGKILL when it does not end at once) and reaped.
int run_in(const std::string& dir, const std::vector<std::string>& argv, std::string& output,
           const std::function<bool()>& stop = {});

}  // namespace plot
