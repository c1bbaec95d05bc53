// CONFIG, UPDATECFG and the automatic overlap list of "tarnix98.cfg".
#include "shell/config.h"

#include <string_view>

namespace shell {
namespace {

// Ends the program after a report on a file it cannot use; the file is not touched.
[[noreturn]] void config_error(state::Io& io, const std::string& detail) {
  io.say("Error Reading Tarnix98.cfg");
  if (!detail.empty()) io.say(detail);
  throw state::ProgramEnd{1};
}

// Token of line n (1-based) of the file, or a report and the end of the program when it
// is wider than a name.
std::string token_of(state::Io& io, const std::vector<std::string>& lines, std::size_t n) {
  bool too_long = false;
  std::string t = config_token(lines[n - 1], too_long);
  if (too_long) {
    config_error(io, " > Line " + std::to_string(n) + " holds a name longer than 72 characters");
  }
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
  std::vector<std::string> lines;
  if (!state::read_lines(kConfigFile, lines)) config_error(io, "");
  if (lines.size() < 8) config_error(io, "");

  const std::string& l4 = lines[3];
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
  if (state::replace_file(kConfigFile, text)) return true;
  s.io.say("Error Writing Tarnix98.cfg: the settings of this run are not kept");
  return false;
}

bool read_overlap_list(state::State& s, std::string& reference, std::vector<std::string>& files) {
  state::Io& io = s.io;
  reference.clear();
  files.clear();
  std::vector<std::string> lines;
  bool too_long = false;
  if (state::read_lines(kConfigFile, lines) && lines.size() >= 9) {
    reference = config_token(lines[8], too_long);
  }
  if (reference.empty() || too_long) {
    io.say("Error Reading Tarnix98.cfg");
    io.say(too_long ? " > Line 9 holds a name longer than 72 characters"
                    : " > Line 9 must name the reference near-field file (*.nf)");
    reference.clear();
    return false;
  }
  for (std::size_t n = 10; n <= lines.size() && files.size() < kMaxCompare; ++n) {
    bool found = false;
    std::string v = list_value(lines[n - 1], found);
    if (!found) continue;  // a blank record: the value is on a later line
    if (v == ".") break;
    if (v.size() > kNameWidth) {
      io.say("Error Reading Tarnix98.cfg");
      io.say(" > Line " + std::to_string(n) + " holds a name longer than 72 characters");
      return false;
    }
    files.push_back(v);
  }
  return true;
}

}  // namespace shell
