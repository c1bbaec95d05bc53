// The characteristic function F(QZ) of a stack, whose zeros on the decaying sheet are its
// guided modes: the row of the first side's condition carried through the layer matrices to
// the column of the last side's condition. One vector is carried, not the product of the
// matrices: a solution that decays through a thick layer is then kept to the arithmetic's
// precision relative to itself, and F is resolved down to a rounding floor proportional to
// the unit roundoff (the matrix product loses such a solution against the growing one and
// leaves a floor of its square root near pairs of roots, the cube root near triples).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "modes/system.h"

namespace modes {

// F and its derivative at one point, both divided by the same positive scale, with a bound of
// the rounding error of f on that scale.
template <class R>
struct Value {
  std::complex<R> f, df;  // F and dF/dt for the variable t of the evaluation
  R noise = 0;            // bound of the rounding error of f
  double log_scale = 0;   // log|F| = log|f| + log_scale
};

namespace detail {

template <class R>
R abs1(std::complex<R> z) {
  return std::fabs(z.real()) + std::fabs(z.imag());
}

// The matrix of one layer at QZ = z = base + tt and its derivative in z, both times e^-|Im x|
// (x the layer's phase, added to `scale`): [[cos x, i YN w sin x], [i sin x / (YN w), cos x]]
// with w = sqrt(QN - z), x = kap w. QN - z is taken as (QN - base) - tt, so that near an outer
// layer's cut-off (base its QN, tt the square of the polishing variable) it keeps the digits
// of tt that z itself would round away. Every entry is even in w, so the square root's branch does
// not matter; sin(x)/x and (x cos x - sin x)/x^3 are taken from their series near x = 0. Returns
// |x|, whose rounding moves the phase by that much times the unit roundoff.
template <class R>
R layer_matrix(const System::Layer& y, std::complex<R> base, std::complex<R> tt,
               std::complex<R> l[4], std::complex<R> dl[4], double& scale) {
  using C = std::complex<R>;
  const C qn(y.qn), yn(y.yn), kap(y.kap), i(0, 1);
  const C w = std::sqrt((qn - base) - tt);
  const C x = kap * w;
  const R gi = std::fabs(x.imag());
  const R eg = std::exp(-gi), e = eg * eg;
  const R sr = std::sin(x.real()), cr = std::cos(x.real());
  const R ch = (1 + e) / 2, sh = (x.imag() >= 0 ? 1 : -1) * (1 - e) / 2;
  const C c(cr * ch, -sr * sh), sn(sr * ch, cr * sh);
  const C d = x * x;
  const R ax = std::norm(x);
  C sx, tx;
  if (ax >= R(0.1)) {
    const C ix = std::conj(x) / ax;
    sx = sn * ix;
    tx = (c - sx) * (ix * ix);
  } else {
    const R o(1);
    sx = eg *
         (o - d / R(6) * (o - d / R(20) * (o - d / R(42) * (o - d / R(72) * (o - d / R(110))))));
    tx = eg * (-o / R(3) +
               d * (o / R(30) - d * (o / R(840) - d * (o / R(45360) - d * (o / R(3991680))))));
  }
  l[0] = c;
  l[1] = i * yn * w * sn;
  l[2] = i * kap / yn * sx;
  l[3] = c;
  const C dc = kap * kap / R(2) * sx;
  dl[0] = dc;
  dl[1] = -i * yn * kap / R(2) * (sx + c);
  dl[2] = -i * kap * kap * kap / (R(2) * yn) * tx;
  dl[3] = dc;
  scale += static_cast<double>(gi);
  return abs1(x);
}

// p := p L and dp := dp L + p dL dz for a row vector p.
template <class R>
void step(std::complex<R> p[2], std::complex<R> dp[2], const std::complex<R> l[4],
          const std::complex<R> dl[4], std::complex<R> dz) {
  const std::complex<R> q0 = p[0] * l[0] + p[1] * l[2], q1 = p[0] * l[1] + p[1] * l[3];
  const std::complex<R> d0 = dp[0] * l[0] + dp[1] * l[2] + (p[0] * dl[0] + p[1] * dl[2]) * dz;
  const std::complex<R> d1 = dp[0] * l[1] + dp[1] * l[3] + (p[0] * dl[1] + p[1] * dl[3]) * dz;
  p[0] = q0;
  p[1] = q1;
  dp[0] = d0;
  dp[1] = d1;
}

// Carries p (and dp, for z moving by dz) across one layer; adds the layer's growth factored
// out to `scale` and its rounding to `noise`. Where the layer is evanescent (|Im x| > 1) the
// row is split into the layer's two exponential solutions, p = a (1, eta) + b (1, -eta) with
// eta = YN w, and each is multiplied by its own exponential: the decaying one keeps its
// precision relative to itself. Through cos x and sin x it would be lost against the growing
// one (both are of size e^|Im x| and cancel), and with it the coupling of guides across the
// layer: the roots of a group of coupled guides then split at the square root of the unit
// roundoff instead of the unit roundoff.
template <class R>
void advance(const System::Layer& y, std::complex<R> base, std::complex<R> tt, std::complex<R> dz,
             std::complex<R> p[2], std::complex<R> dp[2], R& noise, double& scale) {
  using C = std::complex<R>;
  const R u = std::numeric_limits<R>::epsilon();
  const C qn(y.qn), yn(y.yn), kap(y.kap), i(0, 1);
  const C w = std::sqrt((qn - base) - tt);
  const C x = kap * w;
  const R pn = std::max(abs1(p[0]), abs1(p[1]));
  if (std::fabs(x.imag()) <= R(1)) {
    C l[4], dl[4];
    const R ax = layer_matrix(y, base, tt, l, dl, scale);
    const R norm = std::max(abs1(l[0]) + abs1(l[2]), abs1(l[1]) + abs1(l[3]));
    noise = (noise + (8 + ax) * u * pn) * norm;
    step(p, dp, l, dl, dz);
    return;
  }
  const C eta = yn * w;
  const C dw = -dz / (R(2) * w), deta = yn * dw, dx = kap * dw;
  const C a = (p[0] + p[1] / eta) / R(2), b = (p[0] - p[1] / eta) / R(2);
  const C da = (dp[0] + dp[1] / eta - p[1] * deta / (eta * eta)) / R(2);
  const C db = (dp[0] - dp[1] / eta + p[1] * deta / (eta * eta)) / R(2);
  // e^{ix} and e^{-ix}, both times e^-|Im x|.
  const R gi = std::fabs(x.imag());
  const C ep = std::exp(C(-x.imag() - gi, x.real())), em = std::exp(C(x.imag() - gi, -x.real()));
  const C a1 = a * ep, b1 = b * em;
  const C da1 = (da + a * i * dx) * ep, db1 = (db - b * i * dx) * em;
  p[0] = a1 + b1;
  p[1] = eta * (a1 - b1);
  dp[0] = da1 + db1;
  dp[1] = deta * (a1 - b1) + eta * (da1 - db1);
  const R ae = abs1(eta), cond = (1 + ae) * (1 + 1 / ae);
  noise = (noise + (8 + abs1(x)) * u * pn) * cond;
  scale += static_cast<double>(gi);
}

// Scales the vectors by a power of two (exactly) when their size leaves [2^-256, 2^256].
template <class R>
void rescale(std::complex<R>* v, int n, R& noise, double& scale) {
  R big = 0;
  for (int k = 0; k < n; ++k) big = std::max(big, abs1(v[k]));
  if (!(big > R(0)) || !std::isfinite(big)) return;
  int e = 0;
  (void)std::frexp(big, &e);
  if (e > -256 && e < 256) return;
  for (int k = 0; k < n; ++k) v[k] = {std::ldexp(v[k].real(), -e), std::ldexp(v[k].imag(), -e)};
  noise = std::ldexp(noise, -e);
  scale += e * 0.69314718055994530942;
}

}  // namespace detail

// The root sqrt(q) on the sheet Re(r conj(branch)) >= 0 (the principal root for branch 1).
template <class R>
std::complex<R> sheet_root(std::complex<R> q, cplx branch) {
  std::complex<R> r = std::sqrt(q);
  if (branch != cplx(1, 0) && r.real() * R(branch.real()) + r.imag() * R(branch.imag()) < R(0))
    r = -r;
  return r;
}

// The point z(t) of a polishing variable t, with dz/dt and the outer square roots r1, r2
// (sqrt(z - QN) of the open sides, on each side's sheet) and their derivatives in t.
template <class R>
struct Point {
  std::complex<R> z, base, tt, dz, r1{1, 0}, dr1{0, 0}, r2{1, 0}, dr2{0, 0};  // z = base + tt
};

template <class R>
Point<R> point(const System& st, std::complex<R> t, Var var) {
  using C = std::complex<R>;
  Point<R> p;
  const C q1(st.first.qn), q2(st.last.qn);
  if (var == Var::kFirst) {
    p.base = q1;
    p.tt = t * t;
    p.dz = R(2) * t;
    p.r1 = t;
    p.dr1 = 1;
  } else if (var == Var::kLast) {
    p.base = q2;
    p.tt = t * t;
    p.dz = R(2) * t;
    p.r2 = t;
    p.dr2 = 1;
  } else {
    p.base = t;
    p.dz = 1;
  }
  p.z = p.base + p.tt;
  if (st.first.open && var != Var::kFirst) {
    p.r1 = sheet_root((p.base - q1) + p.tt, st.first.branch);
    p.dr1 = p.dz / (R(2) * p.r1);
  }
  if (st.last.open && var != Var::kLast) {
    p.r2 = sheet_root((p.base - q2) + p.tt, st.last.branch);
    p.dr2 = p.dz / (R(2) * p.r2);
  }
  return p;
}

// F and dF/dt at the point of t, in the arithmetic of R.
template <class R>
Value<R> evaluate(const System& st, std::complex<R> t, Var var) {
  using C = std::complex<R>;
  const C i(0, 1);
  const R u = std::numeric_limits<R>::epsilon();
  const Point<R> pt = point(st, t, var);
  C p[2], dp[2];
  if (st.first.open) {
    const C yn(st.first.yn);
    p[0] = 1;
    p[1] = -yn * i * pt.r1;
    dp[0] = 0;
    dp[1] = -yn * i * pt.dr1;
  } else {
    p[0] = C(st.first.a);
    p[1] = C(st.first.b);
    dp[0] = dp[1] = 0;
  }
  Value<R> v;
  R noise = 0;
  for (const System::Layer& y : st.layers) {
    detail::advance(y, pt.base, pt.tt, pt.dz, p, dp, noise, v.log_scale);
    C all[4] = {p[0], p[1], dp[0], dp[1]};
    detail::rescale(all, 4, noise, v.log_scale);
    p[0] = all[0], p[1] = all[1], dp[0] = all[2], dp[1] = all[3];
  }
  C a2, b2, da2(0);
  if (st.last.open) {
    const C yn(st.last.yn);
    a2 = -yn * i * pt.r2;
    da2 = -yn * i * pt.dr2;
    b2 = 1;
  } else {
    a2 = C(st.last.a);
    b2 = C(st.last.b);
  }
  v.f = p[0] * a2 + p[1] * b2;
  v.df = dp[0] * a2 + dp[1] * b2 + p[0] * da2;
  v.noise = noise * std::max(detail::abs1(a2), detail::abs1(b2)) +
            8 * u * (detail::abs1(p[0] * a2) + detail::abs1(p[1] * b2));
  return v;
}

// log F at z on the decaying sheet, with F'/F split into a regular part and the two terms
// c/sqrt(z - QN) of the open sides' branch points, for counting zeros along a contour.
struct LogValue {
  cplx L;  // log|F| + i arg F; -inf real part where F is 0 or not finite
  cplx gs, c1, c2, r1{1, 0}, r2{1, 0};
  double rel_noise = 0;  // bound of the rounding error of F relative to |F|
  cplx g() const { return gs + c1 / r1 + c2 / r2; }
};

LogValue log_value(const System& st, cplx z);

}  // namespace modes
