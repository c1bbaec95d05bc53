// The threshold gain by a reference of its own: the textbook field-matching function of the
// stack (reference.h), its mode followed by Newton steps as the gain grows from zero, and
// bisection on the gain.
#pragma once

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "support/reference.h"

namespace solvertest {

// A stack with gain layers: (complex index, thickness in um; outer layers 0), the gain layers
// (0 = the first layer) and the net modal gain to reach (1/cm).
struct GainCase {
  std::string name;
  double wavelength;
  bool tm;
  std::vector<std::pair<cplx, double>> layers;
  std::vector<int> gain;
  double target;
};

// The reference's own stack at material gain g (1/cm): kappa of the gain layers less g / 2k0.
inline Stack gain_stack(const GainCase& c, double g) {
  const double pi = std::acos(-1.0);
  Stack r;
  r.tm = c.tm;
  const double k0 = 2 * pi / c.wavelength;  // 1/um
  for (std::size_t i = 0; i < c.layers.size(); ++i) {
    cplx n = c.layers[i].first;
    for (int j : c.gain)
      if (static_cast<std::size_t>(j) == i) n -= cplx(0, g / (2 * k0 * 1e4));
    r.eps.push_back(n * n);
    if (i > 0 && i + 1 < c.layers.size()) r.t.push_back(k0 * c.layers[i].second);
  }
  return r;
}

// QZ of a mode at gain g, followed from its root q0 at zero gain in steps of at most 2/cm,
// each started from the straight line through the last two.
inline cplx gain_qz(const GainCase& c, cplx q0, double g) {
  cplx q = q0, before = q0;
  const int steps = 8 + static_cast<int>(std::fabs(g) / 2);
  for (int i = 1; i <= steps; ++i) {
    const Stack st = gain_stack(c, g * i / steps);
    const cplx start = i > 1 ? 2.0 * q - before : q;
    before = q;
    q = newton([&](cplx z) { return mismatch(st, z); }, start);
  }
  return q;
}

// The threshold of the mode with root q0 at zero gain, by bisection on the gain, bracketed
// by doubling from 1/cm.
inline double gain_threshold(const GainCase& c, cplx q0) {
  const double pi = std::acos(-1.0);
  auto h = [&](double g) {
    const double modal = -2 * (2 * pi / c.wavelength) * 1e4 * std::sqrt(gain_qz(c, q0, g)).imag();
    return modal - c.target;
  };
  double lo = 0, hi = 1;
  while (h(hi) < 0 && hi < 1e6) {
    lo = hi;
    hi *= 2;
  }
  for (int i = 0; i < 100 && hi - lo > 1e-13 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (h(mid) < 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace solvertest
