// VIEW, the pager, and HELP, the long help reader.
#include "shell/view.h"

#include "output/format.h"

namespace shell {
namespace {

// Lines per VIEW page; LNT, the first line number shown in the prompt, steps by this much after
// each answer.
constexpr int kPageLines = 23;
constexpr int kHelpPage = 35;
constexpr std::size_t kViewWidth = 72;
constexpr std::size_t kHelpWidth = 90;
constexpr std::size_t kViewName = 12;

// One line of a paged file as the screen shows it: cut to `width` columns, tabs as blanks,
// a carriage return of a DOS line end dropped.
std::string screen_line(std::string line, std::size_t width) {
  // The carriage return goes before the cut so it never takes one of the `width` columns; the
  // final trim removes blanks that tabs left at the end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > width) line.resize(width);
  for (char& c : line) {
    if (c == '\t') c = ' ';
  }
  return state::trim_right(line);
}

// A bare <RET> gives a blank, which matches no key and so means continue.
char first_char(const std::string& answer) { return answer.empty() ? ' ' : answer[0]; }

}  // namespace

void VIEW(state::State& s, const std::string& name, int& STATUS) {
  state::Io& io = s.io;
  std::string TNFILE = state::trim_right(name);
  if (TNFILE.empty()) {
    io.say("VIEW: Enter DOS Style File Name (8.3 Characters) ");
    TNFILE = io.read_line();
    const std::size_t b = TNFILE.find_first_not_of(' ');
    TNFILE = b == std::string::npos ? std::string() : TNFILE.substr(b);
  } else {
    io.blank();
  }
  TNFILE = state::trim_right(TNFILE);
  const std::string problem = state::name_problem(TNFILE, true);
  if (!problem.empty()) {
    io.say(problem);
    STATUS = 1;
    return;
  }

  state::LineFile in(kViewWidth);
  if (state::file_exists(TNFILE)) in.open(TNFILE);
  if (!in.is_open()) {
    io.say("FILE NOT FOUND: " + TNFILE);
    STATUS = 1;
    return;
  }
  STATUS = 0;
  // LNB counts lines shown so far; DEOFE is set once the end or a read error is reached. For a
  // 30-line file, page one prompts (1-23), page two (24-30).
  int LNT = 1, LNB = 0, DEOFE = 0;
  for (;;) {
    for (int k = 0; k < kPageLines; ++k) {
      std::string LINE;
      if (!DEOFE && std::getline(in, LINE)) {
        io.say(screen_line(LINE, kViewWidth));
        ++LNB;
        continue;
      }
      io.say(!DEOFE && in.failed() ? "----- READ ERROR: " + in.failure() + " -----"
                                   : "----- EOF -----");
      // The rest of the page is filled with blank lines so the prompt stays at the same screen
      // row, and k reaching the page size ends the page.
      for (++k; k < kPageLines; ++k) io.blank();
      DEOFE = 1;
    }
    io.say(std::string(72, '-'));
    // A name longer than its 12 columns is shown whole.
    const std::string shown = TNFILE.size() > kViewName ? TNFILE : state::pad(TNFILE, kViewName);
    io.raw(" View: " + shown + " (" + output::edit_I(3, LNT) + "-" + output::edit_I(3, LNB) + ") " +
           " [<RET> to Continue, (Q)uit, (B)ack to Top] ");
    const char a = first_char(io.read_line());
    io.blank();
    LNT += kPageLines;
    if (a == 'Q' || a == 'q') break;
    if (a == 'B' || a == 'b') {
      // The end-of-file state must be cleared before seeking, or the rewind to the top would not
      // take effect.
      in.clear();
      in.seekg(0);
      DEOFE = 0;
      LNB = 0;
      LNT = 1;
      continue;
    }
    // After the page that showed the end, any answer other than Back leaves VIEW.
    if (DEOFE == 1) break;
  }
  io.say("Exiting VIEW");
}

void HELP(state::State& s) {
  state::Io& io = s.io;
  state::LineFile in(kHelpWidth);
  if (state::file_exists(kHelpText)) in.open(kHelpText);
  if (!in.is_open()) {
    io.blank();
    io.bell();
    io.say(std::string(kHelpText) + " NOT FOUND, <return> to continue");
    io.read_line();
    return;
  }
  io.blank();
  io.blank();
  std::string INLINE;
  int LINECOUNT = 0;
  while (std::getline(in, INLINE)) {
    io.say(screen_line(INLINE, kHelpWidth));
    // The reader pauses after each 35 lines; X, x or Q ends it early, but a lowercase q does not.
    if (++LINECOUNT < kHelpPage) continue;
    LINECOUNT = 0;
    io.blank();
    io.blank();
    io.say("<return> to continue, <X> to eXit");
    const char a = first_char(io.read_line());
    if (a == 'X' || a == 'x' || a == 'Q') break;
  }
  // A read error is reported only after reading stops.
  if (in.failed()) io.say("ERROR READING " + std::string(kHelpText) + ": " + in.failure());
  io.blank();
  io.blank();
  io.blank();
  io.say("FINISHED READING *HELP* FILE <return> to continue");
  io.read_line();
}

}  // namespace shell
