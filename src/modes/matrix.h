// The layer system matrix of the guess methods and their root finder: the product of the
// finite layers' characteristic matrices and the four boundary-matched characteristic values,
// in the arithmetic these methods have always used (their roots, codes and iteration counts
// depend on it to the last bit). The complete search carries one vector instead (charfn.h):
// it keeps the precision that the product loses to growing solutions in evanescent layers.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

namespace modes::matrix {

using cplx = std::complex<double>;

// Squared magnitude.
inline double absq(cplx z) { return z.real() * z.real() + z.imag() * z.imag(); }

// Cosine and sine of a complex phase, built from real functions (each evaluated once).
inline void cos_sin(cplx z, cplx& c, cplx& sn) {
  const double sr = std::sin(z.real()), cr = std::cos(z.real());
  const double ch = std::cosh(z.imag()), sh = std::sinh(z.imag());
  c = {cr * ch, -sr * sh};
  sn = {sr * ch, cr * sh};
}

// The root of q whose plane vector has a non-negative dot product with vpb.
inline cplx branch_root(cplx q, cplx vpb) {
  cplx w = std::sqrt(q);
  if (vpb.real() * w.real() + vpb.imag() * w.imag() < 0) w = -w;
  return w;
}

// The characteristic matrix [[cl1, cl2], [cl3, cl1]] of a layer of phase ph and wave
// admittance yx; `kt` is its phase per unit of WX (KC times the normalized thickness) and yn its
// admittance factor. Near ph = 0, sin(ph)/ph comes from its series, so that a layer at its
// cut-off (yx near 0) stays finite.
inline void layer(cplx ph, cplx yx, cplx kt, cplx yn, cplx& cl1, cplx& cl2, cplx& cl3) {
  constexpr double A0 = 1, A2 = 0.166666666666667, A4 = 0.008333333333333, A6 = 0.000198412698413,
                   A8 = 2.755731922e-06, A10 = 2.5052108e-08;
  const cplx i(0, 1);
  cplx sn;
  cos_sin(ph, cl1, sn);
  cl2 = i * yx * sn;
  if (absq(ph) >= 0.1) {
    cl3 = i * sn / yx;
  } else {
    const cplx d = ph * ph;
    const cplx q = A0 - d * (A2 - d * (A4 - d * (A6 - d * (A8 - d * A10))));
    cl3 = i * q * kt / yn;
  }
}

// The running product of the layer matrices, first side to last side.
struct Product {
  cplx cm1{1, 0}, cm2{0, 0}, cm3{0, 0}, cm4{1, 0};

  // Multiplies by the next layer's matrix on the right.
  void times(cplx cl1, cplx cl2, cplx cl3) {
    const cplx c1 = cm1 * cl1 + cm2 * cl3;
    const cplx c2 = cm1 * cl2 + cm2 * cl1;
    const cplx c3 = cm3 * cl1 + cm4 * cl3;
    const cplx c4 = cm3 * cl2 + cm4 * cl1;
    cm1 = c1;
    cm2 = c2;
    cm3 = c3;
    cm4 = c4;
  }
  cplx det() const { return cm4 * cm1 - cm3 * cm2; }
  cplx det_norm() const { return cm4 * cm1 + cm3 * cm2; }
};

// One side's condition: KBC < 2 open (the outer layer's QN and YN, the branch vector VPB of
// its root), 2 a fixed surface admittance YB, 3 a fixed surface impedance ZB; KBD selects the
// inward (1) or outward (2) solution's sign.
struct SideCondition {
  int kbc = 1, kbd = 2;
  cplx qn, yn, yb, zb, vpb{1, 0};
};

// What the boundaries add: the outer layers' roots, the sides' field vectors and the four
// characteristic values SM1..SM4 with their determinant.
struct Boundaries {
  cplx qx1{1, 0}, qx2{1, 0};  // QN - QZ of an open side (1 for a closed one)
  cplx wx1, yx1, wx2, yx2;    // root and admittance of an open side's outer layer
  cplx fy1, fz1, fy2, fz2;
  cplx sm1, sm2, sm3, sm4, dets;
};

inline Boundaries boundaries(const Product& m, const SideCondition& first,
                             const SideCondition& last, cplx qz) {
  Boundaries r;
  cplx a1, b1;
  if (first.kbc < 2) {
    r.qx1 = first.qn - qz;
    r.wx1 = branch_root(r.qx1, first.vpb);
    r.yx1 = first.yn * r.wx1;
    a1 = 1;
    b1 = r.yx1;
  } else if (first.kbc == 2) {
    a1 = 1;
    b1 = first.yb;
  } else {
    a1 = first.zb;
    b1 = 1;
  }
  r.fy1 = a1;
  r.fz1 = first.kbd <= 1 ? b1 : -b1;
  const cplx s1 = a1 * m.cm1 + b1 * m.cm3;
  const cplx s2 = a1 * m.cm2 + b1 * m.cm4;
  const cplx s3 = a1 * m.cm1 - b1 * m.cm3;
  const cplx s4 = a1 * m.cm2 - b1 * m.cm4;

  cplx a2, b2;
  if (last.kbc < 2) {
    r.qx2 = last.qn - qz;
    r.wx2 = branch_root(r.qx2, last.vpb);
    r.yx2 = last.yn * r.wx2;
    a2 = r.yx2;
    b2 = 1;
  } else if (last.kbc == 2) {
    a2 = last.yb;
    b2 = 1;
  } else {
    a2 = 1;
    b2 = last.zb;
  }
  r.fy2 = b2;
  r.fz2 = last.kbd <= 1 ? -a2 : a2;
  r.sm1 = s1 * a2 + s2 * b2;
  r.sm2 = s1 * a2 - s2 * b2;
  r.sm3 = s3 * a2 + s4 * b2;
  r.sm4 = s3 * a2 - s4 * b2;
  r.dets = r.sm4 * r.sm1 - r.sm3 * r.sm2;
  return r;
}

// The characteristic value the sides' solutions select: SM1 or SM2 (last side KBD = 1), SM3 or
// SM4 (KBD = 2), the second of each pair for a first side of KBD = 2.
inline cplx selected(const Boundaries& b, int kbd1, int kbd2) {
  const int k1 = kbd1 < 1 ? 1 : kbd1 > 2 ? 2 : kbd1;
  const int k2 = kbd2 < 1 ? 1 : kbd2 > 2 ? 2 : kbd2;
  return k2 == 1 ? (k1 == 1 ? b.sm1 : b.sm2) : (k1 == 1 ? b.sm3 : b.sm4);
}

// The normalization weight sqrt(4 / sum |SMk|^2) of the characteristic value. A zero sum (all
// four values zero, so the function is zero anyway) gives 1; a sum that underflows or
// overflows is formed from scaled values so the weight stays finite.
double normalization_weight(const Boundaries& b);

// The penalty factor WFMP a^2 + 1 for a phase integral phm (in units of pi) outside
// [mm, mm + 1], a its distance from that interval: it leaves the zeros where they are.
inline double phase_penalty(double phm, double mm, double wfmp) {
  const double a = std::max({phm - mm - 1, 0.0, mm - phm});
  return wfmp * a * a + 1;
}

}  // namespace modes::matrix
