// EDIT, the deck editor.
#include "shell/edit.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "deck/rdnpt.h"
#include "output/files.h"
#include "shell/config.h"
#include "shell/view.h"

namespace shell {
namespace {

// The card names the editor accepts at the start of a line, compared in upper case.
constexpr const char* kCards[] = {"CASE",   "LAYER",  "LOOPX",  "LOOPZ", "MODCON",
                                  "STRUCT", "GAMOUT", "OUTPUT", "THRESH"};

bool is_card_line(const std::string& ed) {
  for (const char* c : kCards) {
    if (ed.rfind(c, 0) == 0) return true;
  }
  return false;
}

std::string file_text(const std::vector<std::string>& lines) {
  std::string t;
  for (const auto& l : lines) t.append(l).push_back('\n');
  return t;
}

void menu(state::Io& io) {
  io.blank();
  io.say("*******************  EDITOR  *****************");
  io.say("C - Commands");
  io.say("H - Help (manual)");
  io.say("V - View");
  io.say("X - eXit");
  io.blank();
}

// The scratch file and the lines it holds. Every new line is written through at once, so
// the deck reader can read the lines collected so far at any moment.
class Scratch {
 public:
  explicit Scratch(state::Io& io) : io_(io) {}

  // Keeps lines still waiting for a deck read; otherwise starts an empty file.
  void start(bool keep_pending) {
    lines_.clear();
    if (keep_pending && state::read_lines(kScratchFile, lines_)) return;
    lines_.clear();
    store();
  }
  void add(const std::string& line) {
    lines_.push_back(line);
    store();
  }
  const std::vector<std::string>& lines() const { return lines_; }
  void remove() { std::remove(kScratchFile); }

 private:
  void store() {
    if (!state::replace_file(kScratchFile, file_text(lines_))) {
      io_.say("Cannot write the editor file " + std::string(kScratchFile));
    }
  }
  state::Io& io_;
  std::vector<std::string> lines_;
};

// Reads a file name typed in the editor: blanks around it are dropped.
std::string typed_name(state::Io& io) {
  const std::string l = io.read_line();
  const std::size_t b = l.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : state::trim_right(l.substr(b));
}

char first_char(const std::string& answer) { return answer.empty() ? ' ' : answer[0]; }

}  // namespace

bool refuse_input_clash(state::State& s, const std::string& name, const std::string& also) {
  std::string input = output::replaced_input(s, name);
  if (input.empty() && state::same_file(name, also)) input = also;
  if (input.empty()) return true;
  s.io.bell();
  s.io.say("OUTPUT FILE WOULD REPLACE AN INPUT FILE: " + name + " is " + input);
  return false;
}

std::error_code append_lines(const std::string& name, const std::vector<std::string>& lines) {
  return state::rewrite_file(name, [&](std::FILE* out) {
    if (state::file_exists(name)) {
      // The old content, copied as it stands; a last line without its end gets one.
      std::FILE* in = std::fopen(name.c_str(), "rb");
      if (in == nullptr) return false;
      char buf[1 << 16];
      char last = '\n';
      std::size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        if (std::fwrite(buf, 1, n, out) != n) break;
        last = buf[n - 1];
      }
      const bool read_ok = std::ferror(in) == 0 && n == 0;
      std::fclose(in);
      if (!read_ok) return false;
      if (last != '\n' && last != '\r') std::fputc('\n', out);
    }
    const std::string text = file_text(lines);
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
  });
}

bool write_layer_file(state::State& s, std::string* text) {
  if (!refuse_input_clash(s, kLayerFile)) return false;
  state::Unit& u = s.io.unit(9);
  // Written under a unique name and renamed into place: two runs in one folder never write
  // into one file, and `text` is read back from this run's own file before the rename.
  if (!u.open_staged(kLayerFile)) {
    s.io.bell();
    s.io.say("Cannot write " + std::string(kLayerFile));
    return false;
  }
  output::OUTLAY(s, 9, s.laycom.LN);
  bool ok = u.flush();
  if (ok && text != nullptr) {
    std::ifstream in(u.path(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    ok = !in.bad();
  }
  if (!ok || !u.commit() || !u.close()) {
    u.close();
    s.io.bell();
    s.io.say("Cannot write " + std::string(kLayerFile));
    return false;
  }
  return true;
}

void EDIT(state::State& s, int& FLAG) {
  state::Io& io = s.io;
  std::string& TFILE = s.filesm.TFILE;
  Scratch scratch(io);
  scratch.start(s.edfl.MYEDITFILE == 1);
  s.edfl.MYEDITFILE = 0;
  const std::string OLDTFILE = TFILE;

  // Collecting lines.
  menu(io);
  for (;;) {
    io.blank();
    io.say("?");
    std::string ED = io.read_line();
    if (ED.size() > kNameWidth) ED.resize(kNameWidth);
    ED = state::trim_right(ED);
    if (ED == "X" || ED == "x" || ED == "Q" || ED == "q") break;
    if (ED == "H" || ED == "h") {
      HELP(s);
      menu(io);
    } else if (ED == "?" || ED == "C" || ED == "c") {
      menu(io);
    } else if (ED == "V" || ED == "v") {
      int status = 0;
      if (write_layer_file(s)) VIEW(s, kLayerFile, status);
    } else if (is_card_line(ED)) {
      scratch.add(ED);
    } else {
      io.bell();
      io.say("ILLEGAL INPUT OR BAD COMMAND!");
      menu(io);
    }
  }

  // Saves into `name`; on failure the lines stay in the scratch file for the next read.
  auto save = [&](const std::string& name, bool append) {
    // Appending nothing leaves the deck exactly as it was.
    std::error_code ec;
    if (!append || !scratch.lines().empty()) {
      ec = append ? append_lines(name, scratch.lines())
                  : state::rewrite_text(name, file_text(scratch.lines()));
    }
    if (ec) {
      io.bell();
      io.say("Cannot write " + name + " (" + ec.message() + "): the new lines are kept in " +
             kScratchFile);
      TFILE = OLDTFILE;
      s.edfl.MYEDITFILE = 1;
      return;
    }
    FLAG = 1;
    s.edfl.MYEDITFILE = 0;
    scratch.remove();
  };

  // Saving into the active deck.
  if (!TFILE.empty()) {
    io.blank();
    io.bell();
    io.say("File=   " + state::pad(TFILE, kNameWidth));
    io.say("Save changes to this file (Y/N)?");
    const char a = first_char(io.read_line());
    if (a == 'Y' || a == 'y') {
      save(TFILE, true);
      return;
    }
    TFILE.clear();
    s.edfl.MYEDITFILE = 1;
  }

  // Saving into another deck, or leaving the lines for the next deck read.
  for (;;) {
    io.blank();
    io.bell();
    io.say("Enter NEW INPUT FILENAME, <X> to eXit");
    const std::string name = typed_name(io);
    if (name.empty() || name == "X" || name == "x") {
      TFILE = OLDTFILE;
      s.edfl.MYEDITFILE = 1;
      return;
    }
    if (name.size() > kNameWidth) {
      io.say("File names have at most 72 characters");
      continue;
    }
    const std::string problem = state::name_problem(name, false);
    if (!problem.empty()) {
      io.say(problem);
      continue;
    }
    TFILE = name;
    if (!state::file_exists(name)) {
      io.say("CREATING NEW INPUT FILE:  " + name);
      save(name, false);
      return;
    }
    io.bell();
    io.say("FILE ALREADY EXISTS! Save changes to this file(Y/N)");
    const char a = first_char(io.read_line());
    if (a == 'N' || a == 'n') {
      TFILE.clear();
      continue;
    }
    deck::RDNPT(s, TFILE);
    save(TFILE, true);
    return;
  }
}

}  // namespace shell
