// Reading near-field files: the header rule, the blocks, the sample lines and Fortran-style
// numbers.
#include <cctype>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "overlap/overlap.h"

namespace overlap {

namespace {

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

namespace {

// The column header the near-field stage writes at the top of each block.
bool is_column_header(const std::string& line) {
  std::size_t p = 0;
  while (p < line.size() && is_separator(line[p])) ++p;
  return line.compare(p, 4, "XXFT") == 0;
}

bool is_star_line(const std::string& line) { return !line.empty() && line[0] == '*'; }

}  // namespace

NfStatus read_near_fields(std::istream& in, std::vector<NearField>& blocks) {
  blocks.assign(1, NearField{});
  std::string line;
  // Header of the first block: one line, or two when the first begins with "*".
  if (!std::getline(in, line)) return NfStatus::kOk;
  if (is_star_line(line) && !std::getline(in, line)) return NfStatus::kOk;

  while (std::getline(in, line)) {
    // Each further block (one per mode solution) starts with its "*" line, which is followed
    // by one more header line, or with its column header.
    if (is_star_line(line) || is_column_header(line)) {
      blocks.emplace_back();
      if (is_star_line(line) && !std::getline(in, line)) break;
      continue;
    }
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
    NearField& nf = blocks.back();
    if (nf.size() == kMaxSamples) return NfStatus::kTooMany;
    nf.x.push_back(v[0]);
    nf.re.push_back(v[3]);
    nf.im.push_back(v[4]);
  }
  return NfStatus::kOk;
}

NfStatus read_near_field(std::istream& in, NearField& nf) {
  std::vector<NearField> blocks;
  const NfStatus st = read_near_fields(in, blocks);
  nf = std::move(blocks.front());
  return st;
}

}  // namespace overlap
