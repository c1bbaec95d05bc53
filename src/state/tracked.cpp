// The text form of a point's rows waiting for their identities.
#include "state/tracked.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace state {

namespace {

// Writes v in hexadecimal floating point without a "0x" prefix, which is the form take_real
// parses, so the value reads back bit for bit; for example, 3.0 becomes "1.8p+1". A NaN or
// infinity is written as text that take_real refuses.
void put_real(std::string& out, double v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
  out.append(buf, r.ptr);
}

// Only a line ended by '\n' counts, so read_tracked fails on a last line that has no line end.
bool take_line(std::string_view& in, std::string_view& line) {
  const std::size_t e = in.find('\n');
  if (e == std::string_view::npos) return false;
  line = in.substr(0, e);
  in.remove_prefix(e + 1);
  return true;
}

// The next blank-separated word of `line`.
bool take_word(std::string_view& line, std::string_view& word) {
  // Words are split at single blanks: "1 2" gives "1" and leaves "2". Two blanks in a row give an
  // empty word, which counts as a failure. With no blank left, the whole rest is the word and the
  // line becomes empty.
  if (line.empty()) return false;
  const std::size_t sp = std::min(line.find(' '), line.size());
  word = line.substr(0, sp);
  line.remove_prefix(std::min(sp + 1, line.size()));
  return !word.empty();
}

// The whole word must be a decimal integer between lo and hi inclusive; a trailing character or a
// leading '+' makes it fail.
bool take_int(std::string_view& line, long lo, long hi, long& v) {
  std::string_view w;
  if (!take_word(line, w)) return false;
  const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc() && r.ptr == w.data() + w.size() && v >= lo && v <= hi;
}

// Reads the hexadecimal form put_real writes and refuses any value that is not finite.
bool take_real(std::string_view& line, double& v) {
  std::string_view w;
  if (!take_word(line, w)) return false;
  const auto r = std::from_chars(w.data(), w.data() + w.size(), v, std::chars_format::hex);
  return r.ec == std::errc() && r.ptr == w.data() + w.size() && std::isfinite(v);
}

bool take_cplx(std::string_view& line, std::complex<double>& v) {
  double re = 0, im = 0;
  if (!take_real(line, re) || !take_real(line, im)) return false;
  v = {re, im};
  return true;
}

// The TABs of a row before its MODE_ID cell, or npos.
std::size_t id_place(std::string_view row, int column) {
  // Column 0 gives 0. With column 2 and row "a\tb\t\tx", the two TABs end at 2 and 4, so the
  // result is 4, the start of the empty cell.
  std::size_t at = 0;
  for (int c = 0; c < column; ++c) {
    const std::size_t tab = row.find('\t', at);
    if (tab == std::string_view::npos) return tab;
    at = tab + 1;
  }
  return at;
}

}  // namespace

std::string write_tracked(const TrackedRows& t) {
  // Header line: the MODE_ID column, then the row count.
  std::string out = std::to_string(t.column) + " " + std::to_string(t.rows.size()) + "\n";
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    out += t.rows[i];
    out += '\n';
    // Fewer shapes than rows is allowed; a row without a shape, or one whose shape has no layers,
    // gets "-".
    const ModeShape* m = i < t.shapes.size() ? &t.shapes[i] : nullptr;
    if (m == nullptr || m->layers < 1) {
      out += "-\n";
      continue;
    }
    out += "F " + std::to_string(m->pol) + " " + std::to_string(m->layers) + " " +
           (m->wall_first ? "1 " : "0 ") + (m->wall_last ? "1 " : "0 ");
    put_real(out, m->reach_first);
    out += ' ';
    put_real(out, m->reach_last);
    out += '\n';
    // Layers run 1..layers because index 0 is unused. The last layer's x is written as 0 instead
    // of its entry, and read_tracked leaves that entry out of its ordering check.
    for (std::size_t j = 1; j <= static_cast<std::size_t>(m->layers); ++j) {
      put_real(out, j < static_cast<std::size_t>(m->layers) ? m->x[j] : 0.0);
      for (const auto* a : {&m->k, &m->g, &m->fy, &m->fz}) {
        out += ' ';
        put_real(out, (*a)[j].real());
        out += ' ';
        put_real(out, (*a)[j].imag());
      }
      out += '\n';
    }
  }
  return out;
}

bool read_tracked(std::string_view in, TrackedRows& t) {
  // Starts from an empty value; after a false return, t still holds whatever was read before the
  // failure.
  t = {};
  std::string_view line;
  long column = 0, rows = 0;
  // Each row needs at least three more characters (its own line end plus "-\n"), so a larger count
  // cannot be met and is refused before any row is read.
  if (!take_line(in, line) || !take_int(line, 0, 100000, column) ||
      !take_int(line, 0, static_cast<long>(in.size() / 3), rows) || !line.empty())
    return false;
  t.column = static_cast<int>(column);
  for (long i = 0; i < rows; ++i) {
    // The row must contain at least `column` TABs, so that row_with_id can find its cell.
    if (!take_line(in, line) || id_place(line, t.column) == std::string_view::npos) return false;
    t.rows.emplace_back(line);
    ModeShape m;
    std::string_view w;
    if (!take_line(in, line)) return false;
    if (line == "-") {
      t.shapes.push_back(std::move(m));
      continue;
    }
    // Polarization must be 1 or 2, layers at least 2, and each wall flag 0 or 1. Both reaches must
    // be positive, and a NaN fails the !(>0) test.
    long pol = 0, layers = 0, wf = 0, wl = 0;
    // A layer takes at least 19 characters of the text that follows.
    if (!take_word(line, w) || w != "F" || !take_int(line, 1, 2, pol) ||
        !take_int(line, 2, static_cast<long>(in.size() / 19), layers) ||
        !take_int(line, 0, 1, wf) || !take_int(line, 0, 1, wl) || !take_real(line, m.reach_first) ||
        !take_real(line, m.reach_last) || !line.empty() || !(m.reach_first > 0) ||
        !(m.reach_last > 0))
      return false;
    m.pol = static_cast<int>(pol);
    m.layers = static_cast<int>(layers);
    m.wall_first = wf != 0;
    m.wall_last = wl != 0;
    // One entry more than the layer count, because index 0 stays unused.
    const std::size_t n = static_cast<std::size_t>(layers) + 1;
    m.x.assign(n, 0.0);
    for (auto* a : {&m.k, &m.g, &m.fy, &m.fz}) a->assign(n, {});
    for (std::size_t j = 1; j < n; ++j) {
      if (!take_line(in, line) || !take_real(line, m.x[j])) return false;
      for (auto* a : {&m.k, &m.g, &m.fy, &m.fz})
        if (!take_cplx(line, (*a)[j])) return false;
      // Only boundaries 2..layers-1 must increase. With layers=4 this checks x2>x1 and x3>x2; with
      // layers=2 nothing is checked.
      if (!line.empty() || (j > 1 && j + 1 < n && !(m.x[j] > m.x[j - 1]))) return false;
    }
    t.shapes.push_back(std::move(m));
  }
  // Text left after the last row makes the whole input invalid.
  return in.empty();
}

// i must index t.rows; it is not checked. With column 2 and id 7, "a\tb\t\tx" becomes
// "a\tb\t7\tx". A row without the cell is returned as it stands.
std::string row_with_id(const TrackedRows& t, std::size_t i, long id) {
  const std::string& row = t.rows[i];
  const std::size_t at = id_place(row, t.column);
  if (id < 0 || at == std::string::npos) return row;
  return row.substr(0, at) + std::to_string(id) + row.substr(at);
}

}  // namespace state
