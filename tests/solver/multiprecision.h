// An arbitrary-precision reference for real guided modes of lossless stacks (GNU MPFR): the
// plain field-matching product of the textbook layer matrices on the real axis, carried at
// 320 bits, and bisection in the outer layer's decay constant r = sqrt(QZ - QN), so that
// modes at any distance from their cut-off are resolved.
#pragma once

#include <mpfr.h>

#include <vector>

namespace solvertest {

class Mp {
 public:
  static constexpr mpfr_prec_t kBits = 320;
  Mp() { mpfr_init2(v, kBits); }
  Mp(double d) : Mp() { mpfr_set_d(v, d, MPFR_RNDN); }
  Mp(const Mp& o) : Mp() { mpfr_set(v, o.v, MPFR_RNDN); }
  Mp& operator=(const Mp& o) {
    mpfr_set(v, o.v, MPFR_RNDN);
    return *this;
  }
  ~Mp() { mpfr_clear(v); }
  long double ld() const { return mpfr_get_ld(v, MPFR_RNDN); }
  int sign() const { return mpfr_sgn(v); }
  friend Mp operator+(const Mp& a, const Mp& b) { return op(mpfr_add, a, b); }
  friend Mp operator-(const Mp& a, const Mp& b) { return op(mpfr_sub, a, b); }
  friend Mp operator*(const Mp& a, const Mp& b) { return op(mpfr_mul, a, b); }
  friend Mp operator/(const Mp& a, const Mp& b) { return op(mpfr_div, a, b); }
  friend Mp fn(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Mp& a) {
    Mp r;
    f(r.v, a.v, MPFR_RNDN);
    return r;
  }
  mpfr_t v;

 private:
  static Mp op(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), const Mp& a, const Mp& b) {
    Mp r;
    f(r.v, a.v, b.v, MPFR_RNDN);
    return r;
  }
};

// A lossless stack: permittivities (layer 1 .. LN) and normalized thicknesses of the finite
// layers, given as doubles and taken exactly.
struct MpStack {
  std::vector<double> eps, t;
  bool tm = false;
};

// The mismatch of the field that decays into the first outer layer with the one that decays
// into the last, at QZ = eps[0] + r^2 (r > 0). Zero at a guided mode.
inline Mp mp_mismatch(const MpStack& s, const Mp& r) {
  const Mp q = Mp(s.eps.front()) + r * r;
  auto p = [&](double e) { return s.tm ? Mp(e) : Mp(1.0); };
  Mp f(1.0), d = r / p(s.eps.front());
  for (std::size_t j = 0; j < s.t.size(); ++j) {
    const Mp e(s.eps[j + 1]), t(s.t[j]);
    const Mp k2 = e - q;
    Mp c, sk, ks;  // cos(kt), sin(kt)/k, k sin(kt) (hyperbolic when k^2 < 0)
    if (k2.sign() > 0) {
      const Mp k = fn(mpfr_sqrt, k2), x = k * t;
      c = fn(mpfr_cos, x);
      sk = fn(mpfr_sin, x) / k;
      ks = k * fn(mpfr_sin, x);
    } else if (k2.sign() < 0) {
      const Mp g = fn(mpfr_sqrt, Mp(0.0) - k2), x = g * t;
      c = fn(mpfr_cosh, x);
      sk = fn(mpfr_sinh, x) / g;
      ks = Mp(0.0) - g * fn(mpfr_sinh, x);
    } else {
      c = 1.0;
      sk = t;
      ks = 0.0;
    }
    const Mp pe = p(s.eps[j + 1]);
    const Mp f2 = f * c + d * pe * sk, d2 = d * c - f * ks / pe;
    f = f2;
    d = d2;
  }
  return d + fn(mpfr_sqrt, q - Mp(s.eps.back())) / p(s.eps.back()) * f;
}

// The root of the mismatch in r between lo and hi (a sign change there), as QZ; false when the
// mismatch has the same sign at both ends.
inline bool mp_root(const MpStack& s, long double lo, long double hi, long double& qz) {
  Mp a, b;
  mpfr_set_ld(a.v, lo, MPFR_RNDN);
  mpfr_set_ld(b.v, hi, MPFR_RNDN);
  const int sa = mp_mismatch(s, a).sign();
  if (sa == 0 || sa == mp_mismatch(s, b).sign()) return false;
  for (int i = 0; i < 200; ++i) {
    const Mp m = (a + b) / Mp(2.0);
    (mp_mismatch(s, m).sign() == sa ? a : b) = m;
  }
  const Mp r = (a + b) / Mp(2.0);
  qz = (Mp(s.eps.front()) + r * r).ld();
  return true;
}

}  // namespace solvertest
