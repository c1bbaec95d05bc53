// Independent mode calculations for the solver tests, written from the textbook field
// solutions rather than from the layer system matrix.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace solvertest {

using cplx = std::complex<double>;

// Guided modes of a symmetric slab (cladding index n1, core n2 > n1) with normalized thickness
// t = k0 d, by bisection on the even/odd dispersion relations. Returns QZ of modes 0, 1, ...
// (at most `count`), TE (tm false) or TM.
inline std::vector<double> symmetric_slab_modes(double n1, double n2, double t, bool tm,
                                                int count) {
  const double pi = std::acos(-1.0);
  const double eta = tm ? (n2 * n2) / (n1 * n1) : 1.0;
  const double v = 0.5 * t * std::sqrt(n2 * n2 - n1 * n1);
  std::vector<double> qz;
  for (int m = 0; m < count && m * pi / 2 < v; ++m) {
    auto g = [&](double u) {
      const double w = std::sqrt(std::max(v * v - u * u, 0.0));
      return m % 2 == 0 ? u * std::sin(u) - eta * w * std::cos(u)
                        : u * std::cos(u) + eta * w * std::sin(u);
    };
    double lo = m * pi / 2, hi = std::min((m + 1) * pi / 2, v);
    const double glo = g(lo);
    for (int i = 0; i < 200 && hi - lo > 0; ++i) {
      const double mid = 0.5 * (lo + hi);
      if (mid == lo || mid == hi) break;
      if ((g(mid) < 0) == (glo < 0))
        lo = mid;
      else
        hi = mid;
    }
    const double u = 0.5 * (lo + hi);
    const double kx = 2 * u / t;
    qz.push_back(n2 * n2 - kx * kx);
  }
  return qz;
}

// A planar stack for the field-matching calculation: permittivities of all layers and the
// normalized thicknesses (k0 d) of the finite ones.
struct Stack {
  std::vector<cplx> eps;  // layer 1 .. LN
  std::vector<double> t;  // finite layers 2 .. LN-1
  bool tm = false;
};

// sqrt(q) on the radiating sheet (Im <= 0, a leaky mode's outer field) or the principal root.
inline cplx side_root(cplx q, bool radiating) {
  const cplx r = std::sqrt(q);
  return radiating && r.imag() > 0 ? -r : r;
}

// Field matching from the bottom cladding to the top one: starts with the field decaying into
// the bottom cladding, carries (F, F'/p) through each layer (p = 1 for TE, the permittivity for
// TM), and returns the mismatch with the decaying field of the top cladding. Zero at a mode.
// A leaky side takes its outer field on the radiating sheet instead.
inline cplx mismatch(const Stack& st, cplx qz, bool leak_first = false, bool leak_last = false) {
  auto p = [&](cplx e) { return st.tm ? e : cplx(1, 0); };
  const cplx g1 = side_root(qz - st.eps.front(), leak_first);
  const cplx gn = side_root(qz - st.eps.back(), leak_last);
  cplx f = 1, dp = g1 / p(st.eps.front());
  for (std::size_t j = 0; j < st.t.size(); ++j) {
    const cplx e = st.eps[j + 1];
    const cplx k = std::sqrt(e - qz);
    const cplx c = std::cos(k * st.t[j]);
    // sin(k t)/k and k sin(k t) are even in k, so the root's sign does not matter.
    const cplx sk = std::abs(k) > 0 ? std::sin(k * st.t[j]) / k : cplx(st.t[j], 0);
    const cplx ks = k * std::sin(k * st.t[j]);
    const cplx f2 = f * c + dp * p(e) * sk;
    const cplx d2 = -f * ks / p(e) + dp * c;
    f = f2;
    dp = d2;
  }
  return dp + gn / p(st.eps.back()) * f;
}

// Newton's method with a central-difference derivative, from z.
inline cplx newton(const std::function<cplx(cplx)>& f, cplx z) {
  for (int i = 0; i < 60; ++i) {
    const double h = 1e-6 * (1 + std::abs(z));
    const cplx d = (f(z + h) - f(z - h)) / (2 * h);
    const cplx step = f(z) / d;
    z -= step;
    if (std::abs(step) < 1e-15 * (1 + std::abs(z))) break;
  }
  return z;
}

// Real roots of f between a and b (f real on the real axis), by scanning and bisection.
inline std::vector<double> real_roots(const std::function<double(double)>& f, double a, double b,
                                      int n = 4000) {
  std::vector<double> roots;
  double x0 = b, f0 = f(x0);
  for (int i = 1; i <= n; ++i) {
    const double x1 = b - (b - a) * i / n, f1 = f(x1);
    if ((f0 < 0) != (f1 < 0)) {
      double lo = x1, hi = x0;
      for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        if ((f(mid) < 0) == (f1 < 0))
          lo = mid;
        else
          hi = mid;
      }
      roots.push_back(0.5 * (lo + hi));
    }
    x0 = x1;
    f0 = f1;
  }
  return roots;  // descending: the fundamental mode first
}

// The guided roots of a stack: the lossless stack (imaginary parts dropped) scanned along the
// guided range of the real axis, then each root followed by Newton steps while the imaginary
// parts are switched on step by step. Descending Re QZ.
inline std::vector<cplx> guided_roots(const Stack& full, int scan = 20000, int steps = 40) {
  Stack st = full;
  for (cplx& e : st.eps) e = e.real();
  const double lo = std::max({st.eps.front().real(), st.eps.back().real(), 0.0});
  double hi = lo;
  for (const cplx& e : st.eps) hi = std::max(hi, e.real());
  // Surface plasmons (TM next to a negative permittivity) lie higher: scan far up.
  if (st.tm)
    for (const cplx& e : st.eps)
      if (e.real() < 0) hi = std::max(hi, 60.0);
  std::vector<cplx> roots;
  if (hi <= lo) return roots;
  auto f = [&](double q) { return mismatch(st, q).real(); };
  for (double r : real_roots(f, lo + 1e-12 * hi, hi, scan)) roots.push_back(r);
  for (int step = 1; step <= steps; ++step) {
    const double t = static_cast<double>(step) / steps;
    for (std::size_t i = 0; i < st.eps.size(); ++i)
      st.eps[i] = cplx(full.eps[i].real(), t * full.eps[i].imag());
    for (cplx& r : roots) r = newton([&](cplx q) { return mismatch(st, q); }, r);
  }
  std::sort(roots.begin(), roots.end(), [](cplx a, cplx b) { return a.real() > b.real(); });
  return roots;
}

}  // namespace solvertest
