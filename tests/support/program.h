// Runs the built program unattended (automatic mode) in the current directory.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Runs `tarnix98 eval DECK -o run` in the current directory, its console in console.txt;
// returns the exit status.
inline int run_eval(const std::string& deck) {
  const std::string cmd =
      std::string("'") + TX_BINARY + "' eval " + deck + " -o run > console.txt 2>&1 < /dev/null";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The per-mode table (.modes) as rows of cells named by the header.
inline std::vector<std::map<std::string, std::string>> mode_rows(const std::string& name) {
  std::istringstream in(read_file(name));
  std::string line, cell;
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream c(line);
    while (std::getline(c, cell, '\t')) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace testutil
