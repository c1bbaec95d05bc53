// Quoting for gnuplot scripts, and text fit to be shown.
#include "plot/quote.h"

namespace plot {

namespace {

bool control(unsigned char c) { return c < 32 || c == 127; }

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one (overlong
// forms, surrogates and values above U+10FFFF are not).
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string gp_quote(std::string_view text) {
  std::string out;
  bool quoted = false;  // inside a single-quoted run
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (control(c) || ch == '\'') {
      if (quoted) out += "'";
      quoted = false;
      const char esc[] = {'.',
                          '"',
                          '\\',
                          static_cast<char>('0' + (c >> 6)),
                          static_cast<char>('0' + ((c >> 3) & 7)),
                          static_cast<char>('0' + (c & 7)),
                          '"'};
      out.append(esc, sizeof esc);
      continue;
    }
    if (!quoted) out += out.empty() ? "'" : ".'";
    quoted = true;
    out += ch;
  }
  if (quoted) out += "'";
  if (out.empty()) return "''";
  if (out[0] == '.') out.erase(0, 1);
  return out;
}

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8_length(text);
    if (n == 0 || (n == 1 && control(static_cast<unsigned char>(text[0])))) {
      out += '?';
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

std::string comment(std::string_view text) {
  std::string line = "#";
  char sep = ' ';
  for (;;) {  // TABs stay: they separate column names
    const std::size_t tab = text.find('\t');
    line += sep + shown(text.substr(0, tab));
    if (tab == std::string_view::npos) break;
    text.remove_prefix(tab + 1);
    sep = '\t';
  }
  if (line.back() == '\\') line += '.';
  return line + "\n";
}

}  // namespace plot
