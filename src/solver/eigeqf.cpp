// EIGEQF: the characteristic function whose zeros are the modes.
#include <algorithm>
#include <cmath>

#include "modes/matrix.h"
#include "solver/internal.h"

namespace solver {

// mm is the intended mode order, NR offset by MO; it feeds only the phase penalty and the listing
// line.
cplx EIGEQF(state::State& s, cplx ZZ, int NR) {
  const state::KASETS& k = s.kasets;
  const state::MATSYS& m = s.matsys;
  const double mm = static_cast<double>(NR) + k.MO;
  // SYSMAT with option 4 must run first: it fills the MATSYS values (SM1 to SM4, PHR) read below
  // for this ZZ.
  SYSMAT(s, ZZ, s.strct.KCC, 4);
  // Real part of the phase integral in units of pi, as phase_penalty and the listing expect.
  const double phmm = m.PHR.real() / kPi;

  modes::matrix::Boundaries b;
  b.sm1 = m.SM1;
  b.sm2 = m.SM2;
  b.sm3 = m.SM3;
  b.sm4 = m.SM4;
  cplx f = modes::matrix::selected(b, s.bdycon.KBD1, s.bdycon.KBD2);
  double w = 1.0;
  // KEIF 2 scales f by the normalization weight and KEIF 3 also by the phase penalty; WF in the
  // listing shows only the last factor applied.
  if (k.KEIF >= 2) {
    w = modes::matrix::normalization_weight(b);
    f *= w;
  }
  if (k.KEIF >= 3) {
    w = modes::matrix::phase_penalty(phmm, mm, k.WFMP);
    f *= w;
  }

  // The 2-D pass returns before the listing line.
  if (s.qeffir.LXYOPT > 0) {
    s.io.say("LEAVING EIGEQF");
    return f;
  }
  if (k.KOUE >= 4 && s.fileflag.MODOUT > 0) {
    output::Line a;
    a.A(" NR=").I(2, NR).A("  QZ=(");
    put_cf(a, 10, 5, ZZ).A(") EIGEQF=(");
    put_ce(a, 12, 5, f)
        .A(") WF=")
        .F(10, 5, w)
        .A(".  PHR=")
        .F(10, 5, phmm)
        .A("PI  MM=")
        .I(2, trunc_int(mm));
    output::Line b;
    b.X(8).A("SM= ");
    for (const cplx& z : {m.SM1, m.SM2, m.SM3, m.SM4}) put_ce(b.A(" ("), 11, 4, z).A(")");
    out_blank(s);
    out(s, a);
    out(s, b);
  }
  return f;
}

}  // namespace solver
