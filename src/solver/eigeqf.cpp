// EIGEQF: the characteristic function whose zeros are the modes.
#include <algorithm>
#include <cmath>

#include "solver/internal.h"

namespace solver {

namespace {

// 2 / rms-style normalization weight sqrt(4 / sum |SMk|^2). A zero sum (all four values
// zero, so the function is zero anyway) leaves the value unweighted; a sum that underflows
// or overflows is formed from scaled values so the weight stays finite.
double normalization_weight(const state::MATSYS& m) {
  const double sum = ABSQ(m.SM1) + ABSQ(m.SM2) + ABSQ(m.SM3) + ABSQ(m.SM4);
  if (sum == 0) return 1.0;
  if (std::isnormal(sum) && std::isfinite(4 / sum)) return std::sqrt(4 / sum);
  const cplx v[4] = {m.SM1, m.SM2, m.SM3, m.SM4};
  double big = 0;
  for (const cplx& z : v) big = std::max({big, std::fabs(z.real()), std::fabs(z.imag())});
  if (big == 0 || !std::isfinite(big)) return 1.0;
  double scaled = 0;
  for (const cplx& z : v) scaled += ABSQ(z / big);
  return 2 / (big * std::sqrt(scaled));
}

}  // namespace

cplx EIGEQF(state::State& s, cplx ZZ, int NR) {
  const state::KASETS& k = s.kasets;
  const state::MATSYS& m = s.matsys;
  const double mm = static_cast<double>(NR) + k.MO;
  SYSMAT(s, ZZ, s.strct.KCC, 4);
  const double phmm = m.PHR.real() / kPi;

  const int k1 = std::clamp(s.bdycon.KBD1, 1, 2);
  const int k2 = std::clamp(s.bdycon.KBD2, 1, 2);
  cplx f = k2 == 1 ? (k1 == 1 ? m.SM1 : m.SM2) : (k1 == 1 ? m.SM3 : m.SM4);
  double w = 1.0;
  if (k.KEIF >= 2) {
    w = normalization_weight(m);
    f *= w;
  }
  if (k.KEIF >= 3) {
    // Penalty for a phase integral outside [MM, MM + 1]: it leaves the zeros where they are.
    const double a = std::max({phmm - mm - 1, 0.0, mm - phmm});
    w = k.WFMP * a * a + 1;
    f *= w;
  }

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
