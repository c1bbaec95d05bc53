// An independent guided mode of a planar stack, for checking the field parts: the textbook
// field of each layer (E'' = -kx^2 E, with E and E'/p continuous, p = 1 for TE and the
// permittivity for TM), the effective index polished by secant steps on the matching condition
// at the last boundary, and integrals by composite Simpson (finite layers) and the closed form
// of a decaying exponential (outer layers).
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "state/state.h"

namespace fieldstest {

struct ReferenceMode {
  using cplx = std::complex<double>;

  double k0 = 0;
  bool tm = false;
  std::vector<cplx> eps;     // per layer, 0-based (layer 1 is eps[0])
  std::vector<double> x;     // boundaries x[0..n-2]
  cplx N;                    // effective index
  std::vector<cplx> E0, D0;  // E and E' at the left boundary of each finite layer (and layer n)
  cplx g1, gn;               // decay constants of the outer layers (Re > 0)

  // The stack of a case set up by PUTSIN: its permittivities and the thicknesses its layer
  // matrices use (the normalized thickness is kept in single precision).
  explicit ReferenceMode(const state::State& s) {
    const auto& lc = s.laycom;
    k0 = lc.KO;
    tm = s.bdycon.KPOL >= 2;
    double pos = lc.XL(1);
    for (int l = 1; l <= lc.LN; ++l) {
      const double n = s.qeffir.NREAL(l), kappa = s.qeffir.NLOSS(l) / k0;
      eps.push_back(cplx(n, kappa) * cplx(n, kappa));
      if (l >= 2 && l <= lc.LN - 1) pos += static_cast<double>(s.strct.TR(l).real()) / k0;
      if (l <= lc.LN - 1) x.push_back(l == 1 ? lc.XL(1) : pos);
    }
  }

  std::size_t layers() const { return eps.size(); }
  cplx p(std::size_t l) const { return tm ? eps[l] : cplx(1.0); }
  cplx decay(std::size_t l) const {
    cplx g = std::sqrt(k0 * k0 * (N * N - eps[l]));
    return g.real() < 0 ? -g : g;
  }

  // Marches from the first boundary (E = 1, E' = g1) and returns the mismatch with the decaying
  // field of the last layer; fills E0, D0.
  cplx march(cplx n_eff) {
    N = n_eff;
    const std::size_t n = layers();
    g1 = decay(0);
    gn = decay(n - 1);
    E0.assign(n, 0.0);
    D0.assign(n, 0.0);
    cplx e = 1.0, q = g1 / p(0);  // E and E'/p
    for (std::size_t l = 1; l + 1 < n; ++l) {
      E0[l] = e;
      D0[l] = q * p(l);
      const cplx kx = std::sqrt(k0 * k0 * (eps[l] - N * N));
      const double t = x[l] - x[l - 1];
      const cplx c = std::cos(kx * t), sn = std::sin(kx * t);
      const cplx d = D0[l];
      e = E0[l] * c + d * (kx == 0.0 ? cplx(t) : sn / kx);
      q = (-E0[l] * kx * sn + d * c) / p(l);
    }
    E0[n - 1] = e;
    D0[n - 1] = q * p(n - 1);
    return D0[n - 1] + gn * e;
  }

  // Polishes the effective index from a guess by secant steps.
  void solve(cplx guess) {
    cplx a = guess, b = guess * (1.0 + 1e-7);
    cplx fa = march(a), fb = march(b);
    for (int it = 0; it < 100 && fb != fa; ++it) {
      const cplx c = b - fb * (b - a) / (fb - fa);
      a = b;
      fa = fb;
      b = c;
      fb = march(b);
      if (std::abs(b - a) < 1e-15 * std::abs(b)) break;
    }
    march(b);
  }

  // E at x.
  cplx field(double xx) const {
    const std::size_t n = layers();
    if (xx <= x[0]) return std::exp(g1 * (xx - x[0]));
    if (xx >= x[n - 2]) return E0[n - 1] * std::exp(-gn * (xx - x[n - 2]));
    std::size_t l = 1;
    while (xx > x[l]) ++l;
    const cplx kx = std::sqrt(k0 * k0 * (eps[l] - N * N));
    const double t = xx - x[l - 1];
    return E0[l] * std::cos(kx * t) + D0[l] * (kx == 0.0 ? cplx(t) : std::sin(kx * t) / kx);
  }

  // Integral of f(E) over layer l (0-based).
  template <class F>
  auto layer_integral(std::size_t l, F&& f) const {
    const std::size_t n = layers();
    using R = decltype(f(cplx()));
    if (l == 0 || l == n - 1) {
      // A decaying exponential E_b e^{-g d}: |E|^2 gives |E_b|^2 / (2 Re g), E^2 gives E_b^2 / (2
      // g).
      const cplx eb = l == 0 ? cplx(1.0) : E0[n - 1];
      const cplx g = l == 0 ? g1 : gn;
      if constexpr (std::is_same_v<R, double>)
        return R(std::norm(eb) / (2 * g.real()));
      else
        return R(eb * eb / (2.0 * g));
    }
    const double a = x[l - 1], b = x[l];
    const cplx kx = std::sqrt(k0 * k0 * (eps[l] - N * N));
    const int parts = 2 * static_cast<int>(std::ceil((b - a) * (std::abs(kx) + 1) / 0.004));
    const double h = (b - a) / parts;
    R sum = f(field(a)) + f(field(b));
    for (int i = 1; i < parts; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(field(a + i * h));
    return R(sum * (h / 3));
  }
};

}  // namespace fieldstest
