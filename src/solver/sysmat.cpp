// SYSMAT: the staged layer system matrix of one trial eigenvalue on the case records, with
// ABSQ and AQ; the arithmetic of each stage is the core's (modes/matrix.h).
#include <algorithm>
#include <cmath>

#include "modes/matrix.h"
#include "solver/solver.h"

namespace solver {

namespace {

// Argument in quarter turns, or 0 for a value too close to zero to have one.
inline double safe_aq(cplx z) {
  return std::fabs(z.real()) + std::fabs(z.imag()) >= 1e-12 ? AQ(z) : 0.0;
}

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
  const int last = std::clamp(s.laycom.LN, 10, state::layer_capacity(s));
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
  modes::matrix::Product p;
  for (int l = s.sfsysmat.LO; l <= s.bdycon.L2; ++l) {
    modes::matrix::layer(m.PH(l), m.YX(l), KC * cplx(st.TR(l)), st.YN(l), m.CL1(l), m.CL2(l),
                         m.CL3(l));
    p.times(m.CL1(l), m.CL2(l), m.CL3(l));
  }
  m.CM1 = p.cm1;
  m.CM2 = p.cm2;
  m.CM3 = p.cm3;
  m.CM4 = p.cm4;
  m.DETC(1) = p.det();
  m.DETC(2) = p.det_norm();
}

// Stage 4: outer layers (or closed walls) and the four boundary-matched values.
void boundaries(state::State& s, cplx QZ) {
  state::MATSYS& m = s.matsys;
  const state::STRUCT& st = s.strct;
  const state::BDYCON& b = s.bdycon;
  const int l1 = b.L1, l3 = b.L2 + 1;
  const modes::matrix::SideCondition first{b.KBC1, b.KBD1, st.QN(l1),      st.YN(l1),
                                           b.YB1,  b.ZB1,  s.sfsysmat.PBV1};
  const modes::matrix::SideCondition last{b.KBC2, b.KBD2, st.QN(l3),      st.YN(l3),
                                          b.YB2,  b.ZB2,  s.sfsysmat.PBV2};
  const modes::matrix::Boundaries r =
      modes::matrix::boundaries({m.CM1, m.CM2, m.CM3, m.CM4}, first, last, QZ);
  m.QX1 = r.qx1;
  m.QX2 = r.qx2;
  if (b.KBC1 < 2) {
    m.WX(l1) = r.wx1;
    m.YX(l1) = r.yx1;
  }
  if (b.KBC2 < 2) {
    m.WX(l3) = r.wx2;
    m.YX(l3) = r.yx2;
  }
  m.FY1 = r.fy1;
  m.FZ1 = r.fz1;
  m.FY2 = r.fy2;
  m.FZ2 = r.fz2;
  m.SM1 = r.sm1;
  m.SM2 = r.sm2;
  m.SM3 = r.sm3;
  m.SM4 = r.sm4;
  m.DETS = r.dets;
}

}  // namespace

double ABSQ(cplx z) { return modes::matrix::absq(z); }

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
