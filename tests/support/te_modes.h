// An independent reference for the guided TE modes of a lossless planar stack: the
// characteristic function by real 2x2 transfer matrices, its sign changes on a dense grid of
// effective indices, each refined by bisection. Nothing of the program's solver is used.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace testutil {

// The field E and its derivative E' carried from the lower outer layer (decaying into it) to
// the upper one; zero when E' + g E vanishes there, g the upper layer's decay constant.
// n: indices of layers 1..L; d: thicknesses (d[0] and d[L-1] unused); k0 = 2 pi / wavelength.
inline double te_function(const std::vector<double>& n, const std::vector<double>& d, double k0,
                          double neff) {
  const std::size_t L = n.size();
  double e = 1, de = k0 * std::sqrt(std::max(0.0, neff * neff - n[0] * n[0]));
  for (std::size_t l = 1; l + 1 < L; ++l) {
    const double q = k0 * k0 * (n[l] * n[l] - neff * neff), t = d[l];
    double c, sk, ks;  // cos, sin(k t)/k and k sin(k t), or their hyperbolic forms
    if (q > 0) {
      const double k = std::sqrt(q);
      c = std::cos(k * t);
      sk = std::sin(k * t) / k;
      ks = -k * std::sin(k * t);
    } else if (q < 0) {
      const double g = std::sqrt(-q);
      c = std::cosh(g * t);
      sk = std::sinh(g * t) / g;
      ks = g * std::sinh(g * t);
    } else {
      c = 1, sk = t, ks = 0;
    }
    const double e1 = c * e + sk * de, de1 = ks * e + c * de;
    // Positive scaling keeps the sign and the values finite.
    const double scale = std::max(std::fabs(e1), std::fabs(de1) / k0);
    e = scale > 0 ? e1 / scale : e1;
    de = scale > 0 ? de1 / scale : de1;
  }
  const double g = k0 * std::sqrt(std::max(0.0, neff * neff - n[L - 1] * n[L - 1]));
  return de + g * e;
}

// Effective indices of the guided TE modes, highest first.
inline std::vector<double> te_modes(const std::vector<double>& n, const std::vector<double>& d,
                                    double wavelength, int grid = 200000) {
  const double k0 = 2 * M_PI / wavelength;
  const double lo = std::max(n.front(), n.back());
  const double hi = *std::max_element(n.begin(), n.end());
  std::vector<double> roots;
  auto f = [&](double x) { return te_function(n, d, k0, x); };
  double x0 = hi, f0 = f(x0);
  for (int i = 1; i <= grid; ++i) {
    const double x1 = hi - (hi - lo) * i / grid;
    const double f1 = f(x1);
    if ((f0 < 0) != (f1 < 0) && i < grid) {
      double a = x1, b = x0, fa = f1;
      for (int it = 0; it < 200 && b - a > 1e-15 * b; ++it) {
        const double m = (a + b) / 2, fm = f(m);
        if ((fm < 0) == (fa < 0)) {
          a = m;
          fa = fm;
        } else {
          b = m;
        }
      }
      roots.push_back((a + b) / 2);
    }
    x0 = x1;
    f0 = f1;
  }
  return roots;
}

}  // namespace testutil
