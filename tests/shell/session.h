// Helpers of the shell tests: scripted runs of the whole program and of single dialogues.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "deck/rdnpt.h"
#include "shell/shell.h"
#include "state/state.h"
#include "support/testutil.h"

namespace shelltest {

// A state wired to a scripted console.
struct Scripted {
  explicit Scripted(std::vector<std::string> input = {})
      : con(std::move(input)), s(std::make_unique<state::State>()) {
    s->io.set_console(con);
  }
  state::ScriptConsole con;
  std::unique_ptr<state::State> s;
  const std::string& out() const { return con.output(); }
};

// One whole run of the program on the scripted input.
struct Session : Scripted {
  explicit Session(std::vector<std::string> input) : Scripted(std::move(input)) {
    status = shell::TARNIX(*s);
  }
  int status = -1;
};

// A configuration file as the program writes it, with optional hand-added lines after it.
inline void write_config(const std::string& deck = "default.t98",
                         const std::string& base = "default", const std::string& mode = "MANUAL",
                         const std::string& cmd = "NONE",
                         const std::vector<std::string>& extra = {},
                         const std::string& cricket = "OFF") {
  std::string t =
      " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
      " This file is auto-generated. Modifications may be overwritten.\n"
      " --------------------------------------------------------------\n";
  for (const std::string& l : {cricket, deck, base, mode, cmd}) t += " " + l + "\n";
  for (const auto& l : extra) t += l + "\n";
  testutil::write_file("tarnix98.cfg", t);
}

inline std::vector<std::string> file_lines(const std::string& name) {
  std::vector<std::string> lines;
  state::read_lines(name, lines);
  return lines;
}

// Number of times `what` occurs in `text`.
inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// True once the deck reader is linked in (the placeholder reads nothing).
inline bool deck_reader_ready() {
  testutil::TempDir dir;
  testutil::write_file("probe.t98", "CASE MN=3\n");
  Scripted x;
  state::INITIALV(*x.s);
  deck::RDNPT(*x.s, "probe.t98");
  return x.s->kasets.MN == 3;
}

}  // namespace shelltest

namespace shelltest {

// True once the structure pass applies LAYER cards as well.
inline bool structure_ready() {
  if (!deck_reader_ready()) return false;
  testutil::TempDir dir;
  testutil::write_file("probe.t98", "LAYER NREAL=3.3 TL=0\nLAYER NREAL=3.4 TL=0.1\n");
  Scripted x;
  state::INITIALV(*x.s);
  deck::RDNPT(*x.s, "probe.t98");
  return x.s->err.NERR == 0 && x.s->laycom.LN == 2 && std::abs(x.s->qeffir.NREAL(2) - 3.4) < 1e-6;
}

}  // namespace shelltest
