// Near-field files for the overlap tests, in the layout the near-field stage writes.
#pragma once

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace nftest {

using Field = std::function<std::complex<double>(double)>;

// n equally spaced positions from a to b.
inline std::vector<double> grid(double a, double b, int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = a + (b - a) * i / (n - 1);
  return x;
}

// ES12.4 for two-digit exponents, written independently of the program's editor.
inline std::string es12(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.4E", v);
  return buf;
}

// Text of one near-field block: optional "*" line, header line, TAB-separated rows.
inline std::string block(const std::vector<double>& x, const Field& f, bool cricket = false) {
  std::string t = cricket ? "*\n" : "";
  t += "        XXFT\t       NFINT\t       PHASE\t      NFREAL\t      NFIMAG\n";
  for (double xi : x) {
    const std::complex<double> e = f(xi);
    const double phase = std::abs(e) == 0 ? 0.0 : std::arg(e) * 57.29577950560105;
    t += es12(xi) + "\t" + es12(std::norm(e)) + "\t" + es12(phase) + "\t" + es12(e.real()) + "\t" +
         es12(e.imag()) + "\n";
  }
  return t;
}

inline void write_nf(const std::string& name, const std::vector<double>& x, const Field& f,
                     bool cricket = false) {
  testutil::write_file(name, block(x, f, cricket));
}

// exp(-((x - d)/w)^2) times exp(j phase).
inline Field gaussian(double w, double d = 0, double phase = 0) {
  return [=](double x) {
    const double g = std::exp(-((x - d) / w) * ((x - d) / w));
    return std::polar(g, phase);
  };
}

}  // namespace nftest
