// The real editors against a reference built in the plainest way: the digits from snprintf
// (correctly rounded by the C library), the Fortran layout written out around them. Many
// random values of every magnitude, all real descriptors, widths from 0 to beyond the text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "output/format.h"

namespace {

std::string printed(const char* pattern, int prec, double a) {
  char buf[512];
  std::snprintf(buf, sizeof buf, pattern, prec, a);
  return buf;
}

std::string exponent(int e) {
  char buf[16];
  if (std::abs(e) <= 99) {
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
  } else {
    std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', std::abs(e));
  }
  return buf;
}

// Right-aligns in w columns (0: as it is); stars when too wide. With an optional leading "0"
// (text starting "0." after the sign) the zero goes first when the field is too narrow.
std::string field(int w, bool neg, std::string text, bool zero_optional) {
  std::string full = (neg ? "-" : "") + text;
  if (zero_optional && (w == 0 || static_cast<int>(full.size()) > w))
    full = (neg ? "-" : "") + text.substr(1);
  if (w == 0) return full;
  if (static_cast<int>(full.size()) > w) return std::string(w, '*');
  return std::string(w - full.size(), ' ') + full;
}

std::string ref_F(int w, int d, double v) {
  const double a = std::fabs(v);
  if (w > 0 && w <= 22 && a >= std::pow(10.0, w)) return std::string(w, '*');
  std::string t = printed("%.*f", d, a);
  if (d == 0) t += '.';
  return field(w, std::signbit(v), t, t[0] == '0' && t[1] == '.' && d > 0);
}

std::string ref_ES(int w, int d, double v) {
  const std::string t = printed("%.*e", d, std::fabs(v));
  const std::size_t e = t.find('e');
  const int x = v == 0 ? 0 : std::atoi(t.c_str() + e + 1);
  return field(w, std::signbit(v), (d == 0 ? t.substr(0, 1) + "." : t.substr(0, e)) + exponent(x),
               false);
}

std::string ref_E(int w, int d, double v) {
  const std::string t = printed("%.*e", d - 1, std::fabs(v));
  const std::size_t e = t.find('e');
  const int x = v == 0 ? 0 : std::atoi(t.c_str() + e + 1) + 1;
  std::string digits = t.substr(0, 1) + (e > 2 ? t.substr(2, e - 2) : "");
  return field(w, std::signbit(v), "0." + digits + exponent(x), true);
}

std::string ref_G(int w, int d, double v) {
  const double a = std::fabs(v);
  int decimals = d - 1;
  if (a != 0) {
    const std::string t = printed("%.*e", d - 1, a);
    const int k = std::atoi(t.c_str() + t.find('e') + 1) + 1;
    if (k < 0 || k > d) return ref_E(w, d, v);
    decimals = d - k;
  }
  if (w > 0 && w <= 4) return std::string(w, '*');
  const std::string f = ref_F(w == 0 ? 0 : w - 4, decimals, v);
  if (f[0] == '*') return std::string(w, '*');
  return f + "    ";
}

TEST(EditDescriptors, RealEditorsAgreeWithTheReferenceOnRandomValues) {
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> expo(-30, 30), far_expo(-320, 307), coin(0, 9), wd(0, 24),
      dd(0, 12);
  // Values that sit on a rounding tie in binary, zeros, and the extremes.
  std::vector<double> values = {0.0,    -0.0,  0.125,  -0.125, 2.5,      0.35,     9.9996,
                                0.0625, 1e-5,  1e300,  5e-324, 1.7e308,  0.999995, 99.995,
                                0.5,    -1.25, 0.0005, 1e22,   123456.5, 0.1};
  for (int i = 0; i < 20000; ++i) {
    const int e = coin(rng) == 0 ? far_expo(rng) : expo(rng);
    double v = mant(rng) * std::pow(10.0, e);
    if (coin(rng) < 4) v = -v;
    if (coin(rng) == 0) v = std::ldexp(std::round(std::ldexp(v, 10)), -10);  // short binary
    values.push_back(v);
  }
  int n = 0;
  for (double v : values) {
    for (int r = 0; r < 3; ++r, ++n) {
      const int w = r == 0 ? 12 : wd(rng), d = r == 0 ? 4 : dd(rng);
      ASSERT_EQ(output::edit_F(w, d, v), ref_F(w, d, v)) << "F" << w << "." << d << " " << v;
      ASSERT_EQ(output::edit_ES(w, d, v), ref_ES(w, d, v)) << "ES" << w << "." << d << " " << v;
      if (d >= 1) {
        ASSERT_EQ(output::edit_E(w, d, v), ref_E(w, d, v)) << "E" << w << "." << d << " " << v;
        ASSERT_EQ(output::edit_G(w, d, v), ref_G(w, d, v)) << "G" << w << "." << d << " " << v;
      }
      // The appending form writes the same text after what is there.
      std::string out = "ab";
      output::append_ES(out, w, d, v);
      ASSERT_EQ(out, "ab" + ref_ES(w, d, v));
    }
  }
}

// A row of ES12.4 fields (the field files' columns) is the fields of the single editor joined
// by the separator, through the short path and around it (three-digit exponents, infinities,
// NaN), in rows short and long enough to fill the row's buffer.
TEST(EditDescriptors, ScientificRowsAreTheSingleFieldsJoined) {
  std::mt19937_64 rng(1214);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> expo(-120, 120), coin(0, 9);
  const double specials[] = {0.0,       -0.0,         1e150,   -2.5e-200,   HUGE_VAL,
                             -HUGE_VAL, std::nan(""), 9.99995, -9.99995e-5, 5e-324};
  for (int i = 0; i < 2000; ++i) {
    double v[11];
    for (double& x : v) {
      x = coin(rng) == 0 ? specials[coin(rng)] : mant(rng) * std::pow(10.0, expo(rng));
      if (coin(rng) < 4) x = -x;
    }
    auto joined = [&](int n) {
      std::string want = "ab";
      for (int j = 0; j < n; ++j) {
        if (j > 0) want += '\t';
        want += std::isfinite(v[j]) ? ref_ES(12, 4, v[j]) : output::edit_ES(12, 4, v[j]);
      }
      return want;
    };
    std::string row = "ab";
    output::append_ES_row<12, 4>(row, '\t', {v[0], v[1], v[2], v[3], v[4]});
    ASSERT_EQ(row, joined(5));
    row = "ab";
    output::append_ES_row<12, 4>(
        row, '\t', {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]});
    ASSERT_EQ(row, joined(11));
  }
}

// Values at and next to a decimal rounding tie of exactly the digits printed: the cases where
// rounding the binary value in double arithmetic alone could go the wrong way.
TEST(EditDescriptors, RealEditorsRoundValuesNextToDecimalTiesLikeTheReference) {
  std::mt19937_64 rng(1213);
  std::uniform_int_distribution<int> digits(1, 15), expo(-45, 14);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const int p = digits(rng);  // significant digits printed
    const int e = expo(rng);    // decimal exponent of the first one
    std::uniform_int_distribution<long long> mant(1, 9);
    long long m = mant(rng);
    for (int j = 1; j < p; ++j) m = m * 10 + (mant(rng) % 10);
    // (m + 1/2) * 10^(e - p + 1): halfway between two values of p significant digits.
    const double tie = (2.0 * static_cast<double>(m) + 1) / 2 * std::pow(10.0, e - p + 1);
    for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) {
      for (double s : {v, -v}) {
        ASSERT_EQ(output::edit_ES(0, p - 1, s), ref_ES(0, p - 1, s)) << p << " " << s;
        ASSERT_EQ(output::edit_E(0, p, s), ref_E(0, p, s)) << p << " " << s;
        const int d = p - 1 - e;  // decimals that end at the same digit
        if (d >= 0 && d <= 20) {
          ASSERT_EQ(output::edit_F(0, d, s), ref_F(0, d, s)) << d << " " << s;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 30000);
}

}  // namespace
