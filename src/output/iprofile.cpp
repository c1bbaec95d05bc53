// IPROFILE: converts a layer summary into a staircase index profile (".ip").
#include <cctype>
#include <string>
#include <vector>

#include "output/files.h"
#include "output/format.h"
#include "output/report.h"

namespace output {

namespace {

// Reads the number that follows the "=" at index eq of a line of at most 72 columns:
// an optional sign, digits and at most one point. Anything else reads as 0.
double number_after(const std::string& line, std::size_t eq) {
  std::size_t p = eq + 1;
  while (p < line.size() && line[p] == ' ') ++p;
  std::size_t end = p;
  while (end < line.size() && line[end] != ' ') ++end;
  const std::string tok = line.substr(p, end - p);
  std::size_t i = 0;
  bool neg = false;
  if (i < tok.size() && (tok[i] == '-' || tok[i] == '+')) neg = tok[i++] == '-';
  double v = 0, place = 1;
  bool point = false, digits = false;
  for (; i < tok.size(); ++i) {
    const char c = tok[i];
    if (c == '.' && !point) {
      point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
      if (point) {
        place /= 10;
        v += (c - '0') * place;
      } else {
        v = v * 10 + (c - '0');
      }
    } else {
      return 0;
    }
  }
  if (!digits) return 0;
  return neg ? -v : v;
}

std::string row(double x, double nreal, double nloss) {
  const std::string tab = "\t";
  return Line().F(8, 5, x).A(tab).F(8, 5, nreal).A(tab).F(8, 5, nloss).A(tab).str() + "\n";
}

}  // namespace

void IPROFILE(state::State& s, const std::string& INFILE, const std::string& OUTFILE) {
  const std::string in_name = state::trim_right(INFILE);
  std::vector<std::string> lines;
  if (!state::file_exists(in_name) || !state::read_lines(in_name, lines)) {
    s.io.bell();
    s.io.say(" FILE NOT FOUND: " + in_name);
    s.io.blank();
    return;
  }
  const std::string out_name = state::trim_right(OUTFILE) + ".ip";
  std::string out = " X_POS\tNREAL\tNLOSS\n";
  double ctl = 0, prev = 0;
  bool first = true;
  for (std::string line : lines) {
    if (line.size() > 72) line.resize(72);
    if (line.empty() || line[0] != 'L') continue;
    double nloss = 0, nreal = 0;
    int item = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '=') continue;
      const double v = number_after(line, i);
      ++item;
      if (item == 1) {
        nloss = v;
      } else if (item == 2) {
        nreal = v;
      } else {
        ctl += v;
      }
    }
    if (!first) out += row(prev, nreal, nloss);
    out += row(ctl, nreal, nloss);
    prev = ctl;
    first = false;
  }
  // Written whole and renamed into place, so a failed write never leaves a cut-short profile.
  if (!state::replace_file(out_name, out)) write_failure(s, out_name);
  s.io.blank();
  s.io.say(" File Converted! ( " + out_name + " )");
}

}  // namespace output
