// Runs the built program unattended (automatic mode) in the current directory.
#pragma once

#include <cstdio>
#include <string>

#include "support/testutil.h"

namespace testutil {

struct ProgramRun {
  int status = -1;
  std::string console;
};

// Writes tarnix98.cfg naming the deck, the output base and the automatic command, then runs
// the program with no console input; returns its exit status and everything it printed.
inline ProgramRun run_automatic(const std::string& deck, const std::string& base,
                                const std::string& command) {
  write_file("tarnix98.cfg",
             " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
             " This file is auto-generated. Modifications may be overwritten.\n"
             " " +
                 std::string(62, '-') + "\n OFF\n " + deck + "\n " + base + "\n AUTO\n " + command +
                 "\n");
  ProgramRun r;
  const std::string cmd = std::string("'") + TX_BINARY + "' < /dev/null 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.console.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

}  // namespace testutil
