// The batch command line: `tarnix98 VERB ...` for scripts, beside the interactive shell.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "state/state.h"

namespace cli {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;  // the deck or the run failed
constexpr int kUsage = 2;   // the command line is wrong
// A stop signal n ends a run with 128 + n (130 for SIGINT), see state::signal_status.

// One parsed command line.
struct Args {
  std::string verb;  // eval, layer, profile, overlap, merge, plot, help, version
  std::vector<std::string> operands;
  std::string base;           // -o
  int jobs = 0;               // -j; 0 = the number of cores
  int shard = 0, shards = 0;  // --shard K/N (eval), --shards N (merge)
  std::string matdb;          // --matdb: the refractive-index database for LAYER MAT=
  std::string error;          // non-empty: a usage error
};

// Parses the arguments after the program name. Options follow the verb, in any order with
// the operands; "--" ends the options.
Args parse(const std::vector<std::string>& argv);

// The usage text of --help.
std::string usage();

// Progress of a long evaluation on stderr. On a terminal one line redrawn in place (at most
// four times a second); otherwise a line at every tenth of the points.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(std::ostream& err, bool terminal, std::function<Clock::time_point()> now = Clock::now);
  void update(long done, long total);
  // Ends a drawn line (before other text, and at the end).
  void clear();

 private:
  std::string line(long done, long total) const;
  std::ostream& err_;
  bool terminal_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_{}, last_{};
  bool drawn_ = false;
  int tenth_ = 0;
};

// Runs one command line on a fresh state whose console is `err`, unattended (a question is
// an error), with the stop signals caught (a sweep stops between points; status 128 + n).
// Returns the exit status.
int run(const std::vector<std::string>& argv, state::State& s, std::ostream& out, std::ostream& err,
        bool err_terminal);

// The whole program entry for a command line (signals, streams); used by main.
int main(int argc, char** argv);

}  // namespace cli
