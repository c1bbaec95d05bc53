// CONFIG, UPDATECFG and the automatic overlap list of "tarnix98.cfg".
#include "shell/config.h"

#include <algorithm>
#include <string_view>

namespace shell {
namespace {

// Ends the program after a report on a file it cannot use; the file is not touched.
[[noreturn]] void config_error(state::Io& io, const std::string& detail) {
  io.say("Error Reading Tarnix98.cfg");
  if (!detail.empty()) io.say(detail);
  throw state::ProgramEnd{1};
}

// One line of the file as read: its first columns, and whether it went on past them.
struct CfgLine {
  std::string text;
  bool cut = false;
};

// Reads up to `count` lines (all when count is 0); false after a read error.
bool read_config(state::LineFile& in, std::vector<CfgLine>& lines, std::size_t count) {
  std::string l;
  while ((count == 0 || lines.size() < count) && std::getline(in, l))
    lines.push_back({l, in.line_cut()});
  return !in.failed();
}

// The detail line of a name that cannot be used, or "" when it can.
std::string name_detail(std::size_t n, const std::string& name, bool too_long) {
  const std::string line = " > Line " + std::to_string(n);
  if (too_long) return line + " holds a name longer than 72 characters";
  if (!state::name_problem(name, true).empty()) return line + " holds a control character";
  return {};
}

// Token of a line; a token that runs into the columns not kept counts as too long.
std::string line_token(const CfgLine& line, bool& too_long) {
  std::string t = config_token(line.text, too_long);
  const std::size_t start = std::min(line.text.find_first_not_of(" \t"), line.text.size());
  if (line.cut && start + t.size() == line.text.size()) too_long = true;
  return t;
}

// Token of line n (1-based) of the file, or a report and the end of the program when it
// cannot be a name.
std::string token_of(state::Io& io, const std::vector<CfgLine>& lines, std::size_t n) {
  bool too_long = false;
  std::string t = line_token(lines[n - 1], too_long);
  const std::string detail = name_detail(n, t, too_long);
  if (!detail.empty()) config_error(io, detail);
  return t;
}

void welcome(state::Io& io) {
  io.blank();
  io.say("                     Welcome to TARNIX98.");
  io.blank();
  io.say(" > If this is your first time using TARNIX, please read over the");
  io.say("     users manual for details on how to create input files and");
  io.say("     what is contained in the output files.");
  io.say(" > If you have used a previous version of TARNIX before, but this");
  io.say("     is your first time using TARNIX98, please type HELP at the");
  io.say("     TARNIX98 command prompt for a detailed list of available");
  io.say("     commands, related files etc.");
  io.blank();
  io.say(" Press return to continue");
  io.read_line();
}

}  // namespace

std::string config_token(const std::string& line, bool& too_long) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t j = i;
  while (j < line.size() && static_cast<unsigned char>(line[j]) > static_cast<unsigned char>('!')) {
    ++j;
  }
  too_long = j - i > kNameWidth;
  return line.substr(i, j - i);
}

std::string list_value(const std::string& line, bool& found) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
  found = i < line.size();
  if (!found) return {};
  const char q = line[i];
  std::string v;
  if (q == '\'' || q == '"') {
    // A quoted value; a doubled quote stands for one quote character.
    for (std::size_t k = i + 1; k < line.size(); ++k) {
      if (line[k] == q) {
        if (k + 1 < line.size() && line[k + 1] == q) {
          v.push_back(q);
          ++k;
          continue;
        }
        break;
      }
      v.push_back(line[k]);
    }
    return state::trim_right(v);
  }
  while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',')
    v.push_back(line[i++]);
  return v;
}

void CONFIG(state::State& s, bool& AC, std::string& AUTOCMD) {
  state::Io& io = s.io;
  AC = false;
  if (!state::file_exists(kConfigFile)) {
    AUTOCMD = "NONE";
    s.outflag.CRICKET = false;
    UPDATECFG(s, "MANUAL", AUTOCMD);
    welcome(io);
    return;
  }
  state::LineFile in(kConfigFile, state::kTextWidth);
  if (!in.is_open()) config_error(io, " > The file could not be opened: " + in.failure());
  std::vector<CfgLine> lines;
  if (!read_config(in, lines, 8))
    config_error(io, " > The file could not be read: " + in.failure());
  if (lines.size() < 8) config_error(io, "");

  const std::string& l4 = lines[3].text;
  const std::size_t nb = l4.find_first_not_of(' ');
  s.outflag.CRICKET = nb != std::string::npos && l4.compare(nb, 2, "ON") == 0;

  // A blank name line keeps the start value of its field.
  const std::string deck = token_of(io, lines, 5);
  const std::string base = token_of(io, lines, 6);
  const std::string mode = token_of(io, lines, 7);
  const std::string cmd = token_of(io, lines, 8);
  if (!deck.empty()) s.filesm.TFILE = deck;
  if (!base.empty()) s.filesm.IFILE = base;
  AUTOCMD = cmd.empty() ? "NONE" : cmd;
  if (!mode.empty() && mode[0] == 'A') {
    io.say("Autocalc in progress...");
    AC = true;
  }
}

bool UPDATECFG(state::State& s, const std::string& AUTOCALC, const std::string& AUTOCMD) {
  std::string text;
  auto put = [&text](std::string_view l) {
    text.push_back(' ');
    text.append(l);
    text.push_back('\n');
  };
  put("TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)");
  put("This file is auto-generated. Modifications may be overwritten.");
  put(std::string(62, '-'));
  put(s.outflag.CRICKET ? "ON" : "OFF");
  put(state::trim_right(s.filesm.TFILE));
  put(state::trim_right(s.filesm.IFILE));
  put(state::trim_right(AUTOCALC));
  put(state::trim_right(AUTOCMD));
  const std::error_code ec = state::rewrite_text(kConfigFile, text);
  if (!ec) return true;
  s.io.say("Error Writing Tarnix98.cfg: the settings of this run are not kept");
  s.io.say(" > " + ec.message());
  return false;
}

bool read_overlap_list(state::State& s, std::string& reference, std::vector<std::string>& files) {
  state::Io& io = s.io;
  reference.clear();
  files.clear();
  auto fail = [&](const std::string& detail) {
    io.say("Error Reading Tarnix98.cfg");
    io.say(detail);
    reference.clear();
    files.clear();
    return false;
  };
  state::LineFile in(kConfigFile, state::kTextWidth);
  std::vector<CfgLine> lines;
  if (!in.is_open() || !read_config(in, lines, 9))
    return fail(" > The file could not be read: " + in.failure());
  bool too_long = false;
  if (lines.size() >= 9) reference = line_token(lines[8], too_long);
  if (reference.empty() && !too_long)
    return fail(" > Line 9 must name the reference near-field file (*.nf)");
  std::string detail = name_detail(9, reference, too_long);
  if (!detail.empty()) return fail(detail);
  // The comparison names, read one line at a time up to the end of the list.
  std::string l;
  for (std::size_t n = 10; files.size() < kMaxCompare && std::getline(in, l); ++n) {
    bool found = false;
    std::string v = list_value(l, found);
    const bool cut = in.line_cut() && (!found || l.find_last_not_of(" \t,") + 1 == l.size());
    if (!found && !cut) continue;  // a blank record: the value is on a later line
    if (v == ".") break;
    detail = name_detail(n, v, cut || v.size() > kNameWidth);
    if (!detail.empty()) return fail(detail);
    files.push_back(v);
  }
  if (in.failed()) return fail(" > The file could not be read: " + in.failure());
  return true;
}

}  // namespace shell
