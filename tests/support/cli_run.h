// Runs the command line in process, on a case state of its own, and keeps what it printed.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "state/state.h"

namespace testutil {

struct Ran {
  int status = -1;
  std::string out, err;
};

inline Ran run_cli(const std::vector<std::string>& args) {
  auto s = std::make_unique<state::State>();
  std::ostringstream out, err;
  Ran r;
  r.status = cli::run(args, *s, out, err, false);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace testutil
