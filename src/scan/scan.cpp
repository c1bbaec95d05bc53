// Line reading, normalization and the item scanners FNAME and VALU.
//
// Every column access goes through col(), which refuses anything outside 1..72: where
// the item syntax would run past column 72 the scanners end the line, report the value
// as invalid, or give the over-long line report.
#include "scan/scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace deck {

namespace {

// Character in column c (1..72) of a line; a short buffer reads as blanks.
char col(const std::string& BY, int c) {
  if (c < 1 || c > kLineWidth) state::bounds_fail("deck line column", c, kLineWidth);
  return static_cast<std::size_t>(c) <= BY.size() ? BY[static_cast<std::size_t>(c - 1)] : ' ';
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == ' ' || c == ','; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

// Single-precision power of ten by repeated squaring, every product rounded to float.
float power_of_ten(int n) {
  float b = n >= 0 ? 10.0f : 0.1f;
  unsigned m = static_cast<unsigned>(n >= 0 ? n : -n);
  float r = 1.0f;
  while (m != 0) {
    if ((m & 1u) != 0) r = r * b;
    b = b * b;
    m >>= 1;
  }
  return r;
}

// The screen report for a value that reaches column 72; ends the program.
[[noreturn]] void line_too_long(state::State& s) {
  state::Io& io = s.io;
  io.blank();
  io.say(" Tarnix98 Error Report: INPUT FILE LINE TO LONG:");
  io.say(" One line in the input file: " + state::trim_right(s.filesm.TFILE) +
         " exceeds 72 characters.");
  io.say(" Modify the file and restart Tarnix98");
  io.blank();
  io.blank();
  state::HITKEY(io);
}

constexpr int kMaxDigits = 15;  // digits of a mantissa, leading zeros included

}  // namespace

void note_cut_line(state::State& s, const state::LineFile& in) {
  if (s.err.NERR < 0 && in.line_cut()) {
    s.err.NOTE = "THE LINE IS LONGER THAN 72 COLUMNS: ONLY COLUMNS 1 TO 72 ARE READ";
  }
}

bool read72(std::istream& in, std::string& BY) {
  std::string l;
  if (!std::getline(in, l)) return false;
  // A line written with a carriage return before its line end reads as without it.
  if (!l.empty() && l.back() == '\r') l.pop_back();
  BY = state::pad(l, kLineWidth);
  return true;
}

bool normalize(std::string& BY, bool blank_comments, std::string& PNAME, int& start) {
  BY = state::pad(BY, kLineWidth);
  for (char& c : BY)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  PNAME.clear();
  start = 1;
  if (!is_upper(BY[0])) return false;
  for (char& c : BY) {
    if (c == '\t') c = ' ';
    if (c == '!' && blank_comments) {
      for (char* p = &c; p != BY.data() + BY.size(); ++p) *p = ' ';
      break;
    }
  }
  while (start <= kLineWidth && is_upper(col(BY, start))) ++start;
  PNAME = BY.substr(0, static_cast<std::size_t>(start - 1));
  return true;
}

void FNAME(const std::string& BY, int& I, std::string& VNAME, std::string* stray) {
  VNAME.clear();
  // The token from column c to the next separator, comment or the end of the line.
  auto token = [&](int c) {
    std::string t;
    for (; c <= kLineWidth; ++c) {
      const char k = col(BY, c);
      if (is_separator(k) || k == '!') break;
      t.push_back(k);
    }
    return t;
  };
  auto report = [&](const std::string& t) {
    *stray = t;
    I = kEndOfLine;
  };
  // Rest of the current token. After an item's value it is empty (or the value's closing
  // quote); only the card name, which may carry digits (LAYER3, LOOPX1), goes on.
  if (stray != nullptr && I >= 1 && I < kLineWidth && !is_separator(col(BY, I))) {
    bool card_name = true;
    for (int c = 1; c < I && card_name; ++c) card_name = !is_separator(col(BY, c));
    const char at = col(BY, I + 1);
    if (!card_name && !is_separator(at) && at != '!') return report(token(I + 1));
  }
  for (;;) {
    if (I >= kLineWidth) break;
    const char c = col(BY, I);
    if (c == '!') break;
    if (!is_separator(c)) {
      ++I;
      continue;
    }
    // First letter of the keyword; anything else is a token that is no item.
    int si = 0;
    while (I < kLineWidth) {
      ++I;
      const char k = col(BY, I);
      if (k == '!') break;
      if (is_letter(k)) {
        si = I;
        break;
      }
      if (stray != nullptr && !is_separator(k)) return report(token(I));
    }
    if (si == 0) break;
    // The "=" that ends it.
    while (I < kLineWidth) {
      ++I;
      const char k = col(BY, I);
      if (k == '!') break;
      if (k == '=') {
        VNAME = state::trim_right(
            BY.substr(static_cast<std::size_t>(si - 1), static_cast<std::size_t>(I - si)));
        I = I - 1;
        // A word followed by another one before the "=": the first has no value.
        const std::size_t gap = VNAME.find_first_of(" ,");
        if (stray != nullptr && gap != std::string::npos) {
          VNAME.clear();
          return report(token(si));
        }
        return;
      }
    }
    // A word without "=" before the end of the line. One that runs into column 72 is cut
    // there: the line ends, as for any text past column 72.
    if (stray != nullptr) {
      const std::string word = token(si);
      if (si + static_cast<int>(word.size()) <= kLineWidth) return report(word);
    }
    break;
  }
  I = kEndOfLine;
}

ValueStatus VALU(state::State& s, int& I, const std::string& BY, double& VALUE,
                 std::string& CHVAL) {
  bool quoted = false;
  return VALU(s, I, BY, VALUE, CHVAL, quoted);
}

ValueStatus VALU(state::State& s, int& I, const std::string& BY, double& VALUE, std::string& CHVAL,
                 bool& quoted) {
  CHVAL.clear();
  quoted = false;
  if (I < 1) I = 1;
  // The "=".
  while (I <= kLineWidth && col(BY, I) != '=') ++I;
  if (I > kLineWidth) {
    I = kEndOfLine;
    return ValueStatus::Missing;
  }
  // Blanks and commas before the value.
  while (I < kLineWidth && is_separator(col(BY, I + 1))) ++I;
  if (I >= kLineWidth) {
    I = kEndOfLine;
    return ValueStatus::Missing;
  }
  if (col(BY, I + 1) == '^') {
    ++I;
    CHVAL = "^";
    if (I >= kLineWidth) line_too_long(s);
  }
  if (is_quote(col(BY, I + 1))) {
    ++I;
    std::string text;
    for (;;) {
      if (I >= kLineWidth) return ValueStatus::Invalid;  // no closing quote
      ++I;
      const char c = col(BY, I);
      if (is_quote(c)) break;
      text.push_back(c);
    }
    if (text.size() > 10) return ValueStatus::Invalid;
    CHVAL = text;
    quoted = true;
    return ValueStatus::Ok;
  }
  double sign = 1.0;
  if (col(BY, I + 1) == '-') {
    ++I;
    sign = -1.0;
    if (I >= kLineWidth) line_too_long(s);
  }

  // Mantissa: the columns I+1 .. I+JF.
  int k = 0;   // offset of the "."
  int jf = 0;  // characters of the mantissa
  int ndig = 0;
  std::uint64_t digits = 0;
  bool has_exponent = false;
  for (int j = 1;; ++j) {
    if (I + j > kLineWidth) line_too_long(s);
    const char c = col(BY, I + j);
    if (c == '.') {
      if (k != 0) return ValueStatus::Invalid;  // a second "."
      k = j;
    } else if (is_separator(c) || c == 'E') {
      jf = j - 1;
      has_exponent = c == 'E';
      break;
    } else if (is_digit(c)) {
      if (++ndig > kMaxDigits) return ValueStatus::Invalid;
      digits = 10 * digits + static_cast<std::uint64_t>(c - '0');
    } else {
      return ValueStatus::Invalid;
    }
  }
  if (ndig == 0) return ValueStatus::Invalid;

  // Exponent: "E", an optional "-", one or two digits; further digits are skipped.
  int exponent = 0;
  int end = I + jf + 1;  // column of the terminator (or of the "E")
  if (has_exponent) {
    int c1 = end + 1;
    int esign = 1;
    if (c1 > kLineWidth) line_too_long(s);
    if (col(BY, c1) == '-') {
      esign = -1;
      ++c1;
      if (c1 > kLineWidth) line_too_long(s);
    }
    const char d1 = col(BY, c1);
    if (!is_digit(d1)) return ValueStatus::Invalid;
    exponent = d1 - '0';
    end = c1 + 1;
    if (end > kLineWidth) line_too_long(s);
    if (!is_separator(col(BY, end))) {
      const char d2 = col(BY, end);
      if (!is_digit(d2)) return ValueStatus::Invalid;
      exponent = 10 * exponent + (d2 - '0');
      for (;;) {
        ++end;
        if (end > kLineWidth) line_too_long(s);
        const char c = col(BY, end);
        if (is_separator(c)) break;
        if (!is_digit(c)) return ValueStatus::Invalid;
      }
    }
    exponent *= esign;
  }

  if (s.kasets.EXACT == 1) {
    // The double nearest the decimal value: digits x 10^(exponent - digits after the ".").
    const int e10 = exponent - (k != 0 ? jf - k : 0);
    const std::string text = std::to_string(digits) + "e" + std::to_string(e10);
    double x = 0;
    std::from_chars(text.data(), text.data() + text.size(), x);
    if (!std::isfinite(x)) return ValueStatus::Invalid;
    VALUE = sign * x;
    I = end;
    return ValueStatus::Ok;
  }
  // The digits as one integer, times ten when there is a "."; then the two scalings,
  // each formed in extended precision and rounded to double.
  long double d = static_cast<long double>(digits);
  if (k != 0) d *= 10;
  if (k == 0) k = jf + 1;
  const double num = static_cast<double>(d * static_cast<long double>(power_of_ten(k - jf - 1)));
  const double v = static_cast<double>(static_cast<long double>(sign * num) *
                                       static_cast<long double>(power_of_ten(exponent)));
  if (!std::isfinite(v)) return ValueStatus::Invalid;
  VALUE = v;
  I = end;
  return ValueStatus::Ok;
}

ValueStatus word_value(int& I, const std::string& BY, int& first, int& last) {
  if (I < 1) I = 1;
  while (I <= kLineWidth && col(BY, I) != '=') ++I;
  while (I < kLineWidth && is_separator(col(BY, I + 1))) ++I;
  if (I >= kLineWidth) {
    I = kEndOfLine;
    return ValueStatus::Missing;
  }
  ++I;
  const char quote = col(BY, I);
  if (is_quote(quote)) {
    first = I + 1;
    for (int c = first; c <= kLineWidth; ++c) {
      if (col(BY, c) == quote) {
        last = c - 1;
        I = c + 1;
        return ValueStatus::Ok;
      }
    }
    return ValueStatus::Invalid;
  }
  first = I;
  while (I <= kLineWidth && !is_separator(col(BY, I)) && col(BY, I) != '!') ++I;
  if (I > kLineWidth) return ValueStatus::Invalid;
  last = I - 1;
  return ValueStatus::Ok;
}

bool int_value(double VALUE, int& out) {
  const double t = std::trunc(VALUE);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  out = static_cast<int>(t);
  return true;
}

}  // namespace deck
