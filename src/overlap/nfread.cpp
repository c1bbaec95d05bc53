// Reading near-field files: the header rule, the sample lines and Fortran-style numbers.
#include <cctype>
#include <charconv>
#include <string>

#include "overlap/overlap.h"

namespace overlap {

namespace {

// Longest part of a line that is kept; five numbers need far less, the rest is skipped.
constexpr std::size_t kKeepChars = 4096;

// Reads one line without its end (and without a carriage return before it); false at end
// of file. Characters past kKeepChars are dropped so that a file without line ends
// cannot exhaust memory.
bool next_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return false;
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    if (line.size() < kKeepChars) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_real(std::string_view t, double& v) {
  // Rebuilt as "[-]digits[.digits][e[-]digits]" for std::from_chars.
  std::string norm;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') norm.push_back('-');
    ++i;
  }
  int digits = 0;
  while (i < t.size() && is_digit(t[i])) norm.push_back(t[i++]), ++digits;
  if (i < t.size() && t[i] == '.') {
    norm.push_back(t[i++]);
    while (i < t.size() && is_digit(t[i])) norm.push_back(t[i++]), ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size()) {
    // Exponent: a letter E, D or Q with an optional sign, or a sign alone ("1.0000-100").
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    if (c == 'E' || c == 'D' || c == 'Q') {
      ++i;
    } else if (t[i] != '+' && t[i] != '-') {
      return false;
    }
    norm.push_back('e');
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      if (t[i] == '-') norm.push_back('-');
      ++i;
    }
    int edigits = 0;
    while (i < t.size() && is_digit(t[i])) norm.push_back(t[i++]), ++edigits;
    if (edigits == 0 || i != t.size()) return false;
  }
  double r = 0;
  const auto res = std::from_chars(norm.data(), norm.data() + norm.size(), r);
  if (res.ptr != norm.data() + norm.size()) return false;
  if (res.ec == std::errc::result_out_of_range && norm.find("e-") != std::string::npos) {
    r = norm[0] == '-' ? -0.0 : 0.0;  // below the smallest double: zero, as Fortran reads it
  } else if (res.ec != std::errc()) {
    return false;  // too large for a double
  }
  v = r;
  return true;
}

NfStatus read_near_field(std::istream& in, NearField& nf) {
  nf.x.clear();
  nf.re.clear();
  nf.im.clear();
  std::string line;
  // Header: one line, or two when the first begins with "*".
  if (!next_line(in, line)) return NfStatus::kOk;
  if (!line.empty() && line[0] == '*' && !next_line(in, line)) return NfStatus::kOk;

  while (next_line(in, line)) {
    double v[5];
    int n = 0;
    std::size_t p = 0;
    while (n < 5) {
      while (p < line.size() && is_separator(line[p])) ++p;
      if (p == line.size()) break;
      std::size_t e = p;
      while (e < line.size() && !is_separator(line[e])) ++e;
      if (!parse_real(std::string_view(line).substr(p, e - p), v[n])) return NfStatus::kBadLine;
      ++n;
      p = e;
    }
    if (n == 0) continue;  // a blank line
    if (n < 5) return NfStatus::kBadLine;
    if (nf.size() == kMaxSamples) return NfStatus::kTooMany;
    nf.x.push_back(v[0]);
    nf.re.push_back(v[3]);
    nf.im.push_back(v[4]);
  }
  return NfStatus::kOk;
}

}  // namespace overlap
