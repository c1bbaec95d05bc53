// Edit descriptors and the FORMAT interpreter. Every editor appends exactly one field to
// a string; the digits are correctly rounded, ties to even like the C library and gfortran
// (a short path in double arithmetic where that is certain, std::to_chars otherwise), and the
// Fortran layout is built around them.
#include "output/format.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace output {
namespace {

void append_stars(std::string& out, int w) {
  out.append(static_cast<std::size_t>(std::max(w, 0)), '*');
}

// Right-aligns `text` in w columns (w == 0: as it is); asterisks when it does not fit.
void append_right(std::string& out, int w, std::string_view text) {
  if (w == 0) {
    out += text;
  } else if (text.size() > static_cast<std::size_t>(w)) {
    append_stars(out, w);
  } else {
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
    out += text;
  }
}

// Infinity and NaN as gfortran writes them; returns false for finite values.
bool append_nonfinite(std::string& out, int w, double v) {
  if (std::isfinite(v)) return false;
  std::string_view t;
  if (std::isnan(v)) {
    t = (w == 0 || w >= 3) ? "NaN" : "";
  } else if (std::signbit(v)) {
    t = w >= 9 ? "-Infinity" : (w == 0 || w >= 4) ? "-Inf" : "";
  } else {
    t = w >= 8 ? "Infinity" : (w == 0 || w >= 3) ? "Inf" : "";
  }
  if (t.empty()) {
    append_stars(out, w);
  } else {
    append_right(out, w, t);
  }
  return true;
}

// ---- Correctly rounded digits ----
//
// Most values take a short path in double arithmetic: the value scaled by exact powers of
// ten (one or two roundings), then split into its integer part and fraction. It gives up (and
// std::to_chars decides) near a decimal tie, beyond 15 significant digits, for a scale beyond
// 10^44 and for subnormal values.

// Powers of ten that are exact in double.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// a * 10^k, k in -44..44: the product or the quotient by an exact power (one rounding), by
// two of them beyond 10^22 (two roundings).
double scaled(double a, int k, int& roundings) {
  roundings = k > 22 || k < -22 ? 2 : 1;
  if (k > 22) return a * kPow10[22] * kPow10[k - 22];
  if (k < -22) return a / kPow10[22] / kPow10[-k - 22];
  return k >= 0 ? a * kPow10[k] : a / kPow10[-k];
}

// The integer nearest to x, a value below 2^53 that carries `roundings` roundings (each at
// most half a unit in the last place). False when the exact value may lie on the other side
// of a tie, so that only exact decimal arithmetic can round it.
bool nearest(double x, std::uint64_t& n, int roundings = 1) {
  // Signed conversions: one instruction each way, where the unsigned ones take several.
  const auto whole = static_cast<std::int64_t>(x);     // 0 <= x < 2^53: the floor
  const double frac = x - static_cast<double>(whole);  // exact
  if (std::fabs(frac - 0.5) <= roundings * x * 0x1p-52) return false;
  n = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  return true;
}

// a > 0 rounded to `digits` (1..15) significant digits: the integer n of that many digits and
// the decimal exponent e10 of its first one.
inline bool significant(double a, int digits, std::uint64_t& n, int& e10) {
  if (!(a > 0) || digits < 1 || digits > 15) return false;
  const int biased = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52);  // a > 0
  if (biased == 0 || biased == 0x7ff) return false;  // subnormal or not finite
  // a lies in [2^(biased-1023), 2^(biased-1022)): its decimal exponent is about
  // (biased - 1023) log10 2, and the scaled value tells when it is one more or one less.
  // Rounding is monotonic and the bounds are exact, so the comparisons hold for the exact
  // product as well.
  e10 = ((biased - 1023) * 78913) >> 18;
  double x = 0;
  int roundings = 1;
  for (int tries = 0;; ++tries) {
    const int k = digits - 1 - e10;
    if (tries == 3 || k < -44 || k > 44) return false;
    x = scaled(a, k, roundings);
    if (x >= kPow10[digits]) {
      ++e10;
    } else if (x < kPow10[digits - 1]) {
      --e10;
    } else {
      break;
    }
  }
  if (!nearest(x, n, roundings)) return false;
  if (n == static_cast<std::uint64_t>(kPow10[digits])) {  // rounded up to the next decade
    n /= 10;
    ++e10;
  }
  return true;
}

// Writes the `count` lowest decimal digits of m, zero-padded, ending before `end`; two at a
// time (one two-byte copy each).
inline void put_digits32(char* end, std::uint32_t m, int count) {
  for (; count >= 2; count -= 2) {
    const std::uint32_t q = m / 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * (m - 100 * q), 2);
    m = q;
  }
  if (count == 1) end[-1] = static_cast<char>('0' + m % 10);
}

// The same for any n: in 64-bit arithmetic until the rest fits 32 bits.
void put_digits(char* end, std::uint64_t n, int count) {
  while (count >= 2 && n > 0xffffffffu) {
    const auto r = static_cast<unsigned>(n % 100);
    n /= 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * r, 2);
    count -= 2;
  }
  put_digits32(end, static_cast<std::uint32_t>(n), count);
}

// Correctly rounded digits of a finite non-negative value, into a stack buffer (the heap only
// for precisions beyond it), for the fields the short editors below leave: the scientific form
// from the short path where it can, otherwise (and the fixed form always) from one
// std::to_chars call. The text stays in the buffer.
class Digits {
 public:
  // Scientific form with `prec` digits after the first: "D.DDDe+XX", or "De+XX" for prec 0.
  void scientific(double a, int prec) {
    if (quick_scientific(a, prec)) return;
    convert(a, std::chars_format::scientific, prec);
    const std::size_t e = prec > 0 ? static_cast<std::size_t>(prec) + 2 : 1;
    int x = 0;
    for (std::size_t i = e + 2; i < len_; ++i) x = x * 10 + (text_[i] - '0');
    exp10_ = a == 0 ? 0 : text_[e + 1] == '-' ? -x : x;
  }
  // Fixed form with `prec` decimals: "WWW.FFF", or "WWW" for prec 0.
  void fixed(double a, int prec) { convert(a, std::chars_format::fixed, prec); }

  const char* text() const { return text_; }
  std::size_t size() const { return len_; }
  int exp10() const { return exp10_; }  // of the first digit, scientific form; 0 for zero

 private:
  bool quick_scientific(double a, int prec) {
    std::uint64_t n = 0;
    int e10 = 0;
    if (prec < 0 || !significant(a, prec + 1, n, e10)) return false;
    char* p = stack_;
    put_digits(p + 1, n / static_cast<std::uint64_t>(kPow10[prec]), 1);
    ++p;
    if (prec > 0) {
      *p++ = '.';
      put_digits(p + prec, n, prec);
      p += prec;
    }
    *p++ = 'e';
    *p++ = e10 < 0 ? '-' : '+';
    const int m = std::abs(e10);
    const int edigits = m >= 100 ? 3 : 2;
    put_digits(p + edigits, static_cast<std::uint64_t>(m), edigits);
    p += edigits;
    text_ = stack_;
    len_ = static_cast<std::size_t>(p - stack_);
    exp10_ = e10;
    return true;
  }

  void convert(double a, std::chars_format f, int prec) {
    auto r = std::to_chars(stack_, stack_ + sizeof stack_, a, f, prec);
    text_ = stack_;
    if (r.ec != std::errc()) {
      heap_.resize(static_cast<std::size_t>(prec) + 340);
      r = std::to_chars(heap_.data(), heap_.data() + heap_.size(), a, f, prec);
      text_ = heap_.data();
    }
    len_ = static_cast<std::size_t>(r.ptr - text_);
  }
  char stack_[128];
  std::string heap_;
  const char* text_ = stack_;
  std::size_t len_ = 0;
  int exp10_ = 0;
};

// Exponent part: "E+dd" for |e| <= 99, "+ddd" for |e| <= 999; false when wider.
bool exponent_text(int e, char* buf) {
  const int m = std::abs(e);
  if (m > 999) return false;
  const char sign = e < 0 ? '-' : '+';
  if (m <= 99) {
    buf[0] = 'E';
    buf[1] = sign;
    buf[2] = static_cast<char>('0' + m / 10);
    buf[3] = static_cast<char>('0' + m % 10);
  } else {
    buf[0] = sign;
    buf[1] = static_cast<char>('0' + m / 100);
    buf[2] = static_cast<char>('0' + m / 10 % 10);
    buf[3] = static_cast<char>('0' + m % 10);
  }
  return true;
}

// Appends a field of w columns (w == 0: exactly len) whose text of len characters right-aligns
// in it, and returns where that text starts; the caller writes it.
char* open_field(std::string& out, int w, std::size_t len) {
  const std::size_t pad = w > 0 ? static_cast<std::size_t>(w) - len : 0;
  const std::size_t start = out.size();
  out.append(pad + len, ' ');
  return out.data() + start + pad;
}

char* copy(char* p, const char* from, std::size_t n) {
  std::copy(from, from + n, p);
  return p + n;
}

// Length of a field with an optional leading "0" before the point: drops the zero when the
// field is too narrow for it (and always at width 0, the minimal width); false when even
// without it the text does not fit.
bool fit(int w, bool zero_optional, std::size_t& len, bool& drop_zero) {
  drop_zero = false;
  if (w == 0) {
    drop_zero = zero_optional;
  } else if (len > static_cast<std::size_t>(w)) {
    if (!zero_optional || len - 1 > static_cast<std::size_t>(w)) return false;
    drop_zero = true;
  }
  if (drop_zero) --len;
  return true;
}

void append_I(std::string& out, int w, long v, int m) {
  w = std::max(w, 0);
  if (m == 0 && v == 0) {  // Iw.0 writes zero as blanks
    out.append(static_cast<std::size_t>(w), ' ');
    return;
  }
  unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, mag);
  std::size_t nd = static_cast<std::size_t>(r.ptr - digits);
  std::size_t zeros =
      m > 0 && static_cast<std::size_t>(m) > nd ? static_cast<std::size_t>(m) - nd : 0;
  std::size_t len = (v < 0 ? 1 : 0) + zeros + nd;
  if (w > 0 && len > static_cast<std::size_t>(w)) return append_stars(out, w);
  if (w > 0) out.append(static_cast<std::size_t>(w) - len, ' ');
  if (v < 0) out += '-';
  out.append(zeros, '0');
  out.append(digits, nd);
}

// The common fields written in one piece: a finite value whose digits come from the short path
// (at most 9 significant digits, or at most 9 decimals of a value below 2^32 after scaling),
// an exponent of two digits, a field of at most kShort columns that the text fits. They return
// false for everything else, which the general editors below take; both write the same text.
constexpr int kShort = 48;

// "E+dd" at p for |e| <= 99.
char* put_exponent(char* p, int e) {
  const int m = e < 0 ? -e : e;
  p[0] = 'E';
  p[1] = e < 0 ? '-' : '+';
  std::memcpy(p + 2, kPairs + 2 * m, 2);
  return p + 4;
}

// ESw.d into buf (at least kShort bytes): the end of the field, or nullptr when the short
// path does not take it. Inlined where w and d are constants, so that the field's layout is.
[[gnu::always_inline]] inline char* put_short_ES(char* buf, int w, int d, double v) {
  if (w > kShort || d > 8) return nullptr;
  const double a = std::fabs(v);
  std::uint64_t n = 0;
  int e10 = 0;
  if (a != 0 && !significant(a, d + 1, n, e10)) return nullptr;
  if (e10 < -99 || e10 > 99) return nullptr;
  const bool neg = std::signbit(v);
  const int len = (neg ? 1 : 0) + 2 + d + 4;  // [-]D.DDDE+XX
  if (w > 0 && len > w) return nullptr;
  std::memset(buf, ' ', w > 0 ? static_cast<std::size_t>(w) : kShort);
  char* p = buf + (w > 0 ? w - len : 0);
  if (neg) *p++ = '-';
  put_digits32(p + d + 2, static_cast<std::uint32_t>(n),
               d + 1);  // after one free place for the point
  p[0] = p[1];
  p[1] = '.';
  return put_exponent(p + d + 2, e10);
}

bool short_ES(std::string& out, int w, int d, double v) {
  char buf[kShort];
  const char* end = put_short_ES(buf, w, d, v);
  if (end == nullptr) return false;
  out.append(buf, static_cast<std::size_t>(end - buf));
  return true;
}

bool short_E(std::string& out, int w, int d, double v) {
  if (w > kShort || d > 9) return false;
  const double a = std::fabs(v);
  std::uint64_t n = 0;
  int e10 = -1;  // zero: exponent 0
  if (a != 0 && !significant(a, d, n, e10)) return false;
  if (e10 + 1 < -99 || e10 + 1 > 99) return false;
  const bool neg = std::signbit(v);
  std::size_t len = (neg ? 1 : 0) + 2 + static_cast<std::size_t>(d) + 4;  // [-]0.DDDDE+XX
  bool drop_zero;
  if (!fit(w, true, len, drop_zero)) return false;
  char buf[kShort];
  std::memset(buf, ' ', sizeof buf);
  char* p = buf + (w > 0 ? static_cast<std::size_t>(w) - len : 0);
  if (neg) *p++ = '-';
  if (!drop_zero) *p++ = '0';
  *p++ = '.';
  put_digits32(p + d, static_cast<std::uint32_t>(n), d);
  p = put_exponent(p + d, e10 + 1);
  out.append(buf, static_cast<std::size_t>(p - buf));
  return true;
}

bool short_F(std::string& out, int w, int d, double v) {
  if (w > kShort || d > 9) return false;
  const double a = std::fabs(v);
  const double x = a * kPow10[d];
  std::uint64_t n = 0;
  if (!(x < 4294967295.0) || !nearest(x, n)) return false;  // also not finite
  const auto unit = static_cast<std::uint32_t>(kPow10[d]);
  const auto whole = static_cast<std::uint32_t>(n) / unit;
  int wd = 1;  // digits of the whole part
  while (wd < 10 && whole >= static_cast<std::uint32_t>(kPow10[wd])) ++wd;
  const bool neg = std::signbit(v);
  std::size_t len = (neg ? 1 : 0) + static_cast<std::size_t>(wd) + 1 + static_cast<std::size_t>(d);
  bool drop_zero;
  if (!fit(w, whole == 0 && d > 0, len, drop_zero)) return false;
  char buf[kShort];
  std::memset(buf, ' ', sizeof buf);
  char* p = buf + (w > 0 ? static_cast<std::size_t>(w) - len : 0);
  if (neg) *p++ = '-';
  if (!drop_zero) {
    put_digits32(p + wd, whole, wd);
    p += wd;
  }
  *p++ = '.';
  put_digits32(p + d, static_cast<std::uint32_t>(n) - whole * unit, d);
  p += d;
  out.append(buf, static_cast<std::size_t>(p - buf));
  return true;
}

}  // namespace

void append_F(std::string& out, int w, int d, double v) {
  w = std::max(w, 0);
  d = std::max(d, 0);
  if (short_F(out, w, d, v)) return;
  if (append_nonfinite(out, w, v)) return;
  const bool neg = std::signbit(v);
  const double a = std::fabs(v);
  // A whole part of more than w digits never fits: no need to convert it.
  if (w > 0 && w <= 22 && a >= kPow10[w]) return append_stars(out, w);
  Digits c;
  c.fixed(a, d);
  const char* t = c.text();  // "123.456", or "123" when d == 0
  const std::size_t whole = c.size() - (d > 0 ? static_cast<std::size_t>(d) + 1 : 0);
  std::size_t len = (neg ? 1 : 0) + whole + 1 + static_cast<std::size_t>(d);
  bool drop_zero;
  if (!fit(w, whole == 1 && t[0] == '0' && d > 0, len, drop_zero)) return append_stars(out, w);
  char* p = open_field(out, w, len);
  if (neg) *p++ = '-';
  if (!drop_zero) p = copy(p, t, whole);
  *p++ = '.';
  copy(p, t + whole + 1, static_cast<std::size_t>(d));
}

void append_E(std::string& out, int w, int d, double v) {
  w = std::max(w, 0);
  d = std::max(d, 1);
  if (short_E(out, w, d, v)) return;
  if (append_nonfinite(out, w, v)) return;
  const double a = std::fabs(v);
  Digits s;
  s.scientific(a, d - 1);
  char exp[4];
  if (!exponent_text(a == 0 ? 0 : s.exp10() + 1, exp)) return append_stars(out, w);
  const bool neg = std::signbit(v);
  std::size_t len = (neg ? 1 : 0) + 2 + static_cast<std::size_t>(d) + 4;  // [-]0.DDDDE+XX
  bool drop_zero;
  if (!fit(w, true, len, drop_zero)) return append_stars(out, w);
  char* p = open_field(out, w, len);
  if (neg) *p++ = '-';
  if (!drop_zero) *p++ = '0';
  *p++ = '.';
  *p++ = s.text()[0];
  p = copy(p, s.text() + 2, static_cast<std::size_t>(d) - 1);
  copy(p, exp, 4);
}

void append_ES(std::string& out, int w, int d, double v) {
  w = std::max(w, 0);
  d = std::max(d, 0);
  if (short_ES(out, w, d, v)) return;
  if (append_nonfinite(out, w, v)) return;
  const double a = std::fabs(v);
  Digits s;
  s.scientific(a, d);
  char exp[4];
  if (!exponent_text(s.exp10(), exp)) return append_stars(out, w);
  const bool neg = std::signbit(v);
  const std::size_t len = (neg ? 1 : 0) + 2 + static_cast<std::size_t>(d) + 4;  // [-]D.DDDE+XX
  if (w > 0 && len > static_cast<std::size_t>(w)) return append_stars(out, w);
  char* p = open_field(out, w, len);
  if (neg) *p++ = '-';
  *p++ = s.text()[0];
  *p++ = '.';
  p = copy(p, s.text() + 2, static_cast<std::size_t>(d));
  copy(p, exp, 4);
}

template <int W, int D>
void append_ES_row(std::string& out, char sep, std::initializer_list<double> values) {
  static_assert(W > 0 && W <= kShort && D >= 0);
  // The row in a local buffer, appended once; a field the short path leaves goes through
  // append_ES after what is buffered.
  char buf[8 * (W + 1) + kShort];
  char* p = buf;
  bool first = true;
  for (double v : values) {
    if (p + 1 + kShort > buf + sizeof buf) {
      out.append(buf, static_cast<std::size_t>(p - buf));
      p = buf;
    }
    if (!first) *p++ = sep;
    first = false;
    char* end = put_short_ES(p, W, D, v);
    if (end != nullptr) {
      p = end;
    } else {
      out.append(buf, static_cast<std::size_t>(p - buf));
      p = buf;
      append_ES(out, W, D, v);
    }
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
}
template void append_ES_row<12, 4>(std::string&, char, std::initializer_list<double>);

// Gw.d: fixed point with d significant digits and four trailing blanks when the value,
// rounded to d digits, lies in [0.1, 10^d); zero as F(w-4).(d-1); otherwise Ew.d.
void append_G(std::string& out, int w, int d, double v) {
  w = std::max(w, 0);
  d = std::max(d, 1);
  if (append_nonfinite(out, w, v)) return;
  double a = std::fabs(v);
  int decimals;
  if (a == 0) {
    decimals = d - 1;
  } else {
    Digits s;
    s.scientific(a, d - 1);
    const int k = s.exp10() + 1;  // digits before the point after rounding
    if (k < 0 || k > d) return append_E(out, w, d, v);
    decimals = d - k;
  }
  if (w > 0 && w <= 4) return append_stars(out, w);
  std::size_t start = out.size();
  append_F(out, w == 0 ? 0 : w - 4, decimals, v);
  if (out[start] == '*') {
    out.resize(start);
    return append_stars(out, w);
  }
  out.append(4, ' ');
}

void append_A(std::string& out, int w, std::string_view text) {
  w = std::max(w, 0);
  if (text.size() >= static_cast<std::size_t>(w)) {
    out += text.substr(0, static_cast<std::size_t>(w));
  } else {
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
    out += text;
  }
}

namespace {

template <class Fn>
std::string edited(Fn fn) {
  std::string s;
  fn(s);
  return s;
}

}  // namespace

std::string edit_I(int w, long v, int m) {
  return edited([&](std::string& s) { append_I(s, w, v, m); });
}
std::string edit_F(int w, int d, double v) {
  return edited([&](std::string& s) { append_F(s, w, d, v); });
}
std::string edit_E(int w, int d, double v) {
  return edited([&](std::string& s) { append_E(s, w, d, v); });
}
std::string edit_ES(int w, int d, double v) {
  return edited([&](std::string& s) { append_ES(s, w, d, v); });
}
std::string edit_G(int w, int d, double v) {
  return edited([&](std::string& s) { append_G(s, w, d, v); });
}
std::string edit_A(int w, std::string_view text) {
  return edited([&](std::string& s) { append_A(s, w, text); });
}

// ---- Line ----

void Line::put(std::string_view s) {
  if (s.empty()) return;       // nothing written: skipped columns stay unwritten
  if (pos_ == text_.size()) {  // the usual case: append at the end
    text_.append(s);
    pos_ = text_.size();
    return;
  }
  if (pos_ > text_.size()) text_.resize(pos_, ' ');
  std::size_t over = std::min(s.size(), text_.size() - pos_);
  text_.replace(pos_, over, s.substr(0, over));
  text_.append(s.substr(over));
  pos_ += s.size();
}

template <class Edit>
Line& Line::emit(Edit edit) {
  if (pos_ == text_.size()) {  // the usual case: append in place
    edit(text_);
    pos_ = text_.size();
  } else {
    std::string field;
    edit(field);
    put(field);
  }
  return *this;
}

Line& Line::A(std::string_view text) {
  put(text);
  return *this;
}
Line& Line::A(int w, std::string_view text) {
  return emit([&](std::string& s) { append_A(s, w, text); });
}
Line& Line::X(int n) {
  pos_ += static_cast<std::size_t>(std::max(n, 0));
  if (pos_ > text_.size()) text_.resize(pos_, ' ');  // blanks, also at the end of the record
  return *this;
}
Line& Line::TR(int n) { return X(n); }
Line& Line::TL(int n) {
  std::size_t back = static_cast<std::size_t>(std::max(n, 0));
  pos_ = back > pos_ ? 0 : pos_ - back;
  return *this;
}
Line& Line::T(int c) {
  pos_ = static_cast<std::size_t>(std::max(c, 1) - 1);
  return *this;
}
Line& Line::I(int w, long v) {
  return emit([&](std::string& s) { append_I(s, w, v, -1); });
}
Line& Line::I(int w, int m, long v) {
  return emit([&](std::string& s) { append_I(s, w, v, m); });
}
Line& Line::Ifit(int w, int m, long v) {
  // The columns the digits (at least m of them) and the sign need.
  unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  int need = 1;
  for (; mag >= 10; mag /= 10) ++need;
  need = std::max(need, m) + (v < 0 ? 1 : 0);
  return I(std::max(w, need), m, v);
}
Line& Line::F(int w, int d, double v) {
  return emit([&](std::string& s) { append_F(s, w, d, v); });
}
Line& Line::E(int w, int d, double v) {
  return emit([&](std::string& s) { append_E(s, w, d, v); });
}
Line& Line::ES(int w, int d, double v) {
  return emit([&](std::string& s) { append_ES(s, w, d, v); });
}
Line& Line::G(int w, int d, double v) {
  return emit([&](std::string& s) { append_G(s, w, d, v); });
}
Line& Line::F(int w, int d, std::complex<double> v) { return F(w, d, v.real()).F(w, d, v.imag()); }
Line& Line::E(int w, int d, std::complex<double> v) { return E(w, d, v.real()).E(w, d, v.imag()); }

// ---- FORMAT interpreter ----

namespace {

[[noreturn]] void bad_format(std::string_view format, std::size_t pos, std::string_view why) {
  throw std::invalid_argument("format " + std::string(format) + ": " + std::string(why) +
                              " at position " + std::to_string(pos + 1));
}

// Hands out the items one scalar at a time; a complex item gives its real then its
// imaginary part.
class ItemCursor {
 public:
  explicit ItemCursor(const std::vector<Item>& items) : items_(items) {}
  bool empty() const { return i_ >= items_.size(); }

  // Writes the next item with the numeric editor `real` (reals, complex parts, and
  // integers converted to real) or, for I, with `integer`. Mismatches give asterisks.
  template <class RealEdit>
  void real(std::string& out, int w, RealEdit edit) {
    const Item& it = items_[i_];
    if (auto* c = std::get_if<std::complex<double>>(&it)) {
      double part = half_ ? c->imag() : c->real();
      half_ = !half_;
      if (!half_) ++i_;
      return edit(out, part);
    }
    ++i_;
    if (auto* d = std::get_if<double>(&it)) return edit(out, *d);
    if (auto* l = std::get_if<long>(&it)) return edit(out, static_cast<double>(*l));
    append_stars(out, w);
  }
  void integer(std::string& out, int w, int m) {
    const Item& it = items_[i_];
    if (auto* l = std::get_if<long>(&it)) {
      ++i_;
      return append_I(out, w, *l, m);
    }
    skip();
    append_stars(out, w);
  }
  // Aw (w >= 0) or plain A (w < 0).
  void text(std::string& out, int w) {
    const Item& it = items_[i_];
    if (auto* s = std::get_if<std::string>(&it)) {
      ++i_;
      if (w < 0) {
        out += *s;
      } else {
        append_A(out, w, *s);
      }
      return;
    }
    skip();
    append_stars(out, w < 0 ? 1 : w);
  }

 private:
  void skip() {
    if (std::holds_alternative<std::complex<double>>(items_[i_])) {
      half_ = !half_;
      if (half_) return;
    }
    ++i_;
  }
  const std::vector<Item>& items_;
  std::size_t i_ = 0;
  bool half_ = false;  // the real part of the current complex item is written
};

class Interpreter {
 public:
  Interpreter(std::string_view f, const std::vector<Item>& items) : f_(f), items_(items) {}

  std::vector<std::string> run() {
    skip_blanks();
    if (p_ >= f_.size() || f_[p_] != '(') bad_format(f_, p_, "expected '('");
    ++p_;
    groups_[0] = {p_, 0};
    depth_ = 1;
    while (step()) {
    }
    if (records_.size() < keep_) {
      records_.push_back(line_.str());
    } else {
      records_.resize(keep_);  // a pass after reversion that wrote no item is dropped
    }
    return std::move(records_);
  }

 private:
  struct Group {
    std::size_t start;  // first position after the '('
    int left;           // repetitions still to come
  };
  static constexpr int kMaxDepth = 16;
  static constexpr long kMaxSteps = 1'000'000;  // far beyond any real layout

  std::string_view f_;
  ItemCursor items_;
  std::size_t p_ = 0;
  Group groups_[kMaxDepth];
  int depth_ = 0;
  long steps_ = 0;
  std::size_t revert_ = 0;  // position of the '(' of the last outermost group; 0: whole format
  int revert_count_ = 1;
  bool consumed_ = false;                        // an item was written since the format (re)started
  std::size_t keep_ = std::string::npos;         // records kept at the end (all by default)
  std::size_t reverted_at_ = std::string::npos;  // records written before the last reversion
  Line line_;
  std::string field_;  // scratch for one edited field
  std::vector<std::string> records_;

  void skip_blanks() {
    while (p_ < f_.size() && (f_[p_] == ' ' || f_[p_] == '\t')) ++p_;
  }
  char peek_upper() {
    skip_blanks();
    return p_ < f_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(f_[p_])))
                          : '\0';
  }
  bool at_digit() {
    skip_blanks();
    return p_ < f_.size() && f_[p_] >= '0' && f_[p_] <= '9';
  }
  int number() {
    if (!at_digit()) bad_format(f_, p_, "expected a number");
    int n = 0;
    while (p_ < f_.size() && f_[p_] >= '0' && f_[p_] <= '9') {
      n = n * 10 + (f_[p_++] - '0');
      if (n > 100000) bad_format(f_, p_, "number too large");
    }
    return n;
  }
  // ".d" after a width; `required` for F, E, ES and G.
  int decimals(bool required, int fallback) {
    if (peek_upper() == '.') {
      ++p_;
      return number();
    }
    if (required) bad_format(f_, p_, "expected '.d'");
    return fallback;
  }

  void new_record() {
    records_.push_back(line_.str());
    line_ = Line();
  }

  // Quoted text; a doubled quote stands for one.
  void quoted(char q) {
    std::size_t i = ++p_;
    for (;;) {
      std::size_t e = f_.find(q, i);
      if (e == std::string_view::npos) bad_format(f_, p_, "unterminated text");
      line_.A(f_.substr(i, e - i));
      if (e + 1 < f_.size() && f_[e + 1] == q) {
        line_.A(f_.substr(e, 1));
        i = e + 2;
      } else {
        p_ = e + 1;
        return;
      }
    }
  }

  // Writes `repeat` items with `write`; false when the items ran out first.
  template <class Fn>
  bool data(int repeat, Fn write) {
    for (int r = 0; r < repeat; ++r) {
      if (items_.empty()) return false;
      consumed_ = true;
      field_.clear();
      write(field_);
      line_.A(field_);
    }
    return true;
  }

  // Interprets one descriptor; false at the end of the output.
  bool step() {
    if (++steps_ > kMaxSteps) bad_format(f_, p_, "repeat counts give an endless record");
    char c = peek_upper();
    if (c == ',') {
      ++p_;
      return true;
    }
    if (c == '\0') bad_format(f_, p_, "missing ')'");
    if (c == '\'' || c == '"') {
      quoted(f_[p_]);
      return true;
    }
    bool has_repeat = at_digit();
    int repeat = has_repeat ? number() : 1;
    c = peek_upper();
    std::size_t at = p_;
    if (c != '\0') ++p_;
    switch (c) {
      case '(':
        if (depth_ >= kMaxDepth) bad_format(f_, at, "groups nested too deeply");
        if (depth_ == 1) {
          revert_ = at;
          revert_count_ = repeat;
        }
        groups_[depth_++] = {p_, repeat - 1};
        return true;
      case ')':
        if (has_repeat) bad_format(f_, at, "misplaced number");
        return close_group();
      case '/':
        for (int r = 0; r < repeat; ++r) new_record();
        return true;
      case ':':
        return !items_.empty();
      case 'X':
        line_.X(repeat);
        return true;
      case 'H': {
        if (!has_repeat || at + 1 + static_cast<std::size_t>(repeat) > f_.size())
          bad_format(f_, at, "bad H text");
        line_.A(f_.substr(at + 1, static_cast<std::size_t>(repeat)));
        p_ = at + 1 + static_cast<std::size_t>(repeat);
        return true;
      }
      case 'T': {
        char t = peek_upper();
        if (t == 'L' || t == 'R') ++p_;
        int n = number();
        if (t == 'L') {
          line_.TL(n);
        } else if (t == 'R') {
          line_.TR(n);
        } else {
          line_.T(n);
        }
        return true;
      }
      case 'I': {
        int w = number();
        int m = decimals(false, -1);
        return data(repeat, [&](std::string& s) { items_.integer(s, w, m); });
      }
      case 'A': {
        int w = at_digit() ? number() : -1;
        return data(repeat, [&](std::string& s) { items_.text(s, w); });
      }
      case 'F':
        return real(repeat, append_F);
      case 'G':
        return real(repeat, append_G);
      case 'E':
        if (peek_upper() == 'S') {
          ++p_;
          return real(repeat, append_ES);
        }
        return real(repeat, append_E);
      default:
        bad_format(f_, at, "unsupported edit descriptor");
    }
  }

  bool real(int repeat, void (*edit)(std::string&, int, int, double)) {
    int w = number();
    int d = decimals(true, 0);
    return data(repeat, [&](std::string& s) {
      items_.real(s, w, [&](std::string& o, double v) { edit(o, w, d, v); });
    });
  }

  bool close_group() {
    Group& g = groups_[depth_ - 1];
    if (depth_ > 1) {
      if (g.left > 0) {
        --g.left;
        p_ = g.start;
      } else {
        --depth_;
      }
      return true;
    }
    // End of the format: go on with a new record while items are left.
    skip_blanks();
    if (p_ < f_.size()) bad_format(f_, p_, "text after the closing ')'");
    if (items_.empty()) return false;
    if (!consumed_) {  // no data descriptor after the reversion point: drop the leftovers
      keep_ = reverted_at_;
      return false;
    }
    consumed_ = false;
    new_record();
    reverted_at_ = records_.size();
    if (revert_ == 0) {
      p_ = groups_[0].start;
    } else {
      p_ = revert_ + 1;
      groups_[1] = {p_, revert_count_ - 1};
      depth_ = 2;
    }
    return true;
  }
};

}  // namespace

std::vector<std::string> fmt(std::string_view format, const std::vector<Item>& items) {
  return Interpreter(format, items).run();
}

// ---- list-directed records ----

std::string list_line(const std::vector<Item>& items) {
  std::string out;
  if (items.empty()) return out;
  out += ' ';
  bool prev_text = true;  // nothing before the first item needs a separator
  bool first = true;
  char buf[40];
  auto real = [&](double v) {
    if (!std::isfinite(v)) {  // spelled as the edit descriptors spell them
      out += std::isnan(v) ? "NaN" : v < 0 ? "-Infinity" : "Infinity";
      return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
  };
  for (const Item& it : items) {
    bool text = std::holds_alternative<std::string>(it);
    if (!first && !(text && prev_text)) out += ' ';
    first = false;
    prev_text = text;
    if (auto* s = std::get_if<std::string>(&it)) {
      out += *s;
    } else if (auto* l = std::get_if<long>(&it)) {
      auto r = std::to_chars(buf, buf + sizeof buf, *l);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    } else if (auto* d = std::get_if<double>(&it)) {
      real(*d);
    } else {
      const auto& c = std::get<std::complex<double>>(it);
      out += '(';
      real(c.real());
      out += ',';
      real(c.imag());
      out += ')';
    }
  }
  return out;
}

}  // namespace output
