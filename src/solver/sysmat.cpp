// SYSMAT: the staged layer system matrix of one trial eigenvalue, with ABSQ and AQ.
#include <algorithm>
#include <cmath>

#include "solver/solver.h"

namespace solver {

namespace {

// Cosine and sine of a complex phase, built from real functions (each evaluated once).
inline void ccos_csin(cplx z, cplx& c, cplx& sn) {
  const double sr = std::sin(z.real()), cr = std::cos(z.real());
  const double ch = std::cosh(z.imag()), sh = std::sinh(z.imag());
  c = {cr * ch, -sr * sh};
  sn = {sr * ch, cr * sh};
}

// Chooses the root of q whose plane vector has a non-negative dot product with vpb.
inline cplx branch_root(cplx q, cplx vpb) {
  cplx w = std::sqrt(q);
  if (vpb.real() * w.real() + vpb.imag() * w.imag() < 0) w = -w;
  return w;
}

// Argument in quarter turns, or 0 for a value too close to zero to have one.
inline double safe_aq(cplx z) {
  return std::fabs(z.real()) + std::fabs(z.imag()) >= 1e-12 ? AQ(z) : 0.0;
}

constexpr cplx kI{0.0, 1.0};

void initialize(state::State& s) {
  state::MATSYS& m = s.matsys;
  state::SFSYSMAT& p = s.sfsysmat;
  p.LO = s.bdycon.L1 + 1;
  p.LP = s.bdycon.L2 - s.bdycon.L1;
  m.AQZ = m.AQX1 = m.AQX2 = 0;
  m.PHR = m.PHI = 0;
  m.CM1 = m.CM4 = 1;
  m.CM2 = m.CM3 = 0;
  m.DETC(1) = m.DETC(2) = 0;
  m.QX1 = m.QX2 = 1;
  p.PBV1 = s.bdycon.VPB1;
  p.PBV2 = s.bdycon.VPB2;
  m.SM1 = m.SM2 = m.SM3 = m.SM4 = 0;
  m.DETS = 0;
  // Every layer of the case, so that nothing of an earlier case survives in a layer this one
  // ignores (the outer layer beyond a closed boundary).
  const int last = std::clamp(s.laycom.LN, 10, 40);
  for (int l = 1; l <= last; ++l) {
    m.WX(l) = 0;
    m.PH(l) = 0;
    m.YX(l) = 1;
    m.CL1(l) = 1;
    m.CL2(l) = 0;
    m.CL3(l) = 0;
    m.YZ(l) = 1;
  }
}

// Stage 3: characteristic matrix of each finite layer and their ordered product.
void layer_product(state::State& s, cplx KC) {
  state::MATSYS& m = s.matsys;
  const state::STRUCT& st = s.strct;
  constexpr double A0 = 1, A2 = 0.166666666666667, A4 = 0.008333333333333, A6 = 0.000198412698413,
                   A8 = 2.755731922e-06, A10 = 2.5052108e-08;
  m.CM1 = m.CM4 = 1;
  m.CM2 = m.CM3 = 0;
  for (int l = s.sfsysmat.LO; l <= s.bdycon.L2; ++l) {
    const cplx phi = m.PH(l);
    cplx cl1, sn;
    ccos_csin(phi, cl1, sn);
    const cplx cl2 = kI * m.YX(l) * sn;
    cplx cl3;
    if (ABSQ(phi) >= 0.1) {
      cl3 = kI * sn / m.YX(l);
    } else {
      // sin(phi)/phi as a series, so that a layer at its cut-off (YX near 0) stays finite.
      const cplx d = phi * phi;
      const cplx q = A0 - d * (A2 - d * (A4 - d * (A6 - d * (A8 - d * A10))));
      cl3 = kI * q * (KC * cplx(st.TR(l))) / st.YN(l);
    }
    m.CL1(l) = cl1;
    m.CL2(l) = cl2;
    m.CL3(l) = cl3;
    const cplx c1 = m.CM1 * cl1 + m.CM2 * cl3;
    const cplx c2 = m.CM1 * cl2 + m.CM2 * cl1;
    const cplx c3 = m.CM3 * cl1 + m.CM4 * cl3;
    const cplx c4 = m.CM3 * cl2 + m.CM4 * cl1;
    m.CM1 = c1;
    m.CM2 = c2;
    m.CM3 = c3;
    m.CM4 = c4;
  }
  m.DETC(1) = m.CM4 * m.CM1 - m.CM3 * m.CM2;
  m.DETC(2) = m.CM4 * m.CM1 + m.CM3 * m.CM2;
}

// Stage 4: outer layers (or closed walls) and the four boundary-matched values.
void boundaries(state::State& s, cplx QZ) {
  state::MATSYS& m = s.matsys;
  const state::STRUCT& st = s.strct;
  const state::BDYCON& b = s.bdycon;
  const int l1 = b.L1, l3 = b.L2 + 1;

  cplx a1, b1;
  if (b.KBC1 < 2) {
    m.QX1 = st.QN(l1) - QZ;
    const cplx w = branch_root(m.QX1, s.sfsysmat.PBV1);
    m.WX(l1) = w;
    m.YX(l1) = st.YN(l1) * w;
    a1 = 1;
    b1 = m.YX(l1);
  } else if (b.KBC1 == 2) {
    a1 = 1;
    b1 = b.YB1;
    m.QX1 = 1;
  } else {
    a1 = b.ZB1;
    b1 = 1;
    m.QX1 = 1;
  }
  m.FY1 = a1;
  m.FZ1 = b.KBD1 <= 1 ? b1 : -b1;
  const cplx s1 = a1 * m.CM1 + b1 * m.CM3;
  const cplx s2 = a1 * m.CM2 + b1 * m.CM4;
  const cplx s3 = a1 * m.CM1 - b1 * m.CM3;
  const cplx s4 = a1 * m.CM2 - b1 * m.CM4;

  cplx a2, b2;
  if (b.KBC2 < 2) {
    m.QX2 = st.QN(l3) - QZ;
    const cplx w = branch_root(m.QX2, s.sfsysmat.PBV2);
    m.WX(l3) = w;
    m.YX(l3) = st.YN(l3) * w;
    a2 = m.YX(l3);
    b2 = 1;
  } else if (b.KBC2 == 2) {
    a2 = b.YB2;
    b2 = 1;
    m.QX2 = 1;
  } else {
    a2 = 1;
    b2 = b.ZB2;
    m.QX2 = 1;
  }
  m.FY2 = b2;
  m.FZ2 = b.KBD2 <= 1 ? -a2 : a2;
  m.SM1 = s1 * a2 + s2 * b2;
  m.SM2 = s1 * a2 - s2 * b2;
  m.SM3 = s3 * a2 + s4 * b2;
  m.SM4 = s3 * a2 - s4 * b2;
  m.DETS = m.SM4 * m.SM1 - m.SM3 * m.SM2;
}

}  // namespace

double ABSQ(cplx z) { return z.real() * z.real() + z.imag() * z.imag(); }

double AQ(cplx z) { return std::atan2(z.imag(), z.real()) / 1.5707963267949; }

void SYSMAT(state::State& s, cplx QZ, cplx KC, int KDO) {
  state::MATSYS& m = s.matsys;
  const state::STRUCT& st = s.strct;
  m.QZS = QZ;
  m.KCS = KC;
  m.KDID = KDO;
  if (KDO <= 0) {
    initialize(s);
    return;
  }
  const int lo = s.sfsysmat.LO, l2 = s.bdycon.L2;
  if (s.sfsysmat.LP > 0) {
    for (int l = lo; l <= l2; ++l) {
      m.WX(l) = std::sqrt(st.QN(l) - QZ);
      m.YX(l) = st.YN(l) * m.WX(l);
    }
    if (KDO <= 1) return;
    m.PHR = m.PHI = 0;
    for (int l = lo; l <= l2; ++l) {
      m.PH(l) = KC * (m.WX(l) * cplx(st.TR(l)));
      m.PHR += m.PH(l);
      m.PHI += m.PH(l).imag() < 0 ? -m.PH(l) : m.PH(l);
    }
    if (KDO <= 2) return;
    layer_product(s, KC);
    if (KDO <= 3) return;
  }
  boundaries(s, QZ);
  if (KDO <= 4) return;

  m.WZ = std::sqrt(QZ);
  for (int l = 1; l <= st.LM; ++l) m.YZ(l) = st.YN(l) * m.WZ;
  m.AQZ = safe_aq(QZ);
  m.AQX1 = safe_aq(m.QX1);
  m.AQX2 = safe_aq(m.QX2);
}

}  // namespace solver
