// IPROFILE: the staircase index profile of the layer stack (".ip").
#include <algorithm>
#include <cstdio>
#include <string>

#include "output/files.h"
#include "output/format.h"
#include "output/report.h"

namespace output {

namespace {

// A value as F8.5; one too wide for eight columns (a position of 100 or more, a loss of -10 or
// less) is written with its five decimals in as many columns as it needs, never as asterisks.
std::string cell(double v) {
  std::string t = edit_F(8, 5, v);
  if (t.find('*') == std::string::npos) return t;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  return buf;
}

std::string row(double x, double nreal, double nloss) {
  const std::string tab = "\t";
  return cell(x) + tab + cell(nreal) + tab + cell(nloss) + tab + "\n";
}

}  // namespace

void IPROFILE(state::State& s, const std::string& OUTFILE) {
  const std::string out_name = state::trim_right(OUTFILE) + ".ip";
  std::string out = " X_POS\tNREAL\tNLOSS\n";
  // Every layer of the stack, from its own values (not from their printed form, which shows
  // asterisks where a value does not fit): a horizontal segment from its start to its end;
  // the first layer only its end.
  const int ln = std::clamp(s.laycom.LN, 0, state::layer_capacity(s));
  double ctl = 0;
  for (int i = 1; i <= ln; ++i) {
    const double nreal = s.qeffir.NREAL(i), nloss = s.qeffir.NLOSS(i);
    if (i > 1) out += row(ctl, nreal, nloss);
    ctl += s.laycom.TL(i);
    out += row(ctl, nreal, nloss);
  }
  // Written whole and renamed into place, so a failed write never leaves a cut-short profile.
  if (!state::replace_file(out_name, out)) write_failure(s, out_name);
  s.io.blank();
  s.io.say(" File Converted! ( " + out_name + " )");
}

}  // namespace output
