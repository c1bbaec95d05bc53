// Confinement factors: shares of a mode's intensity inside the layers of the stack.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "fields/fields.h"
#include "fields/internal.h"
#include "output/format.h"
#include "solver/solver.h"

namespace fields {

namespace {

using output::Line;
using state::cplx;

// FY of mode MVALUE.MM at position X, rebuilt from the stored boundary fields.
cplx field_at(state::State& s, double X) {
  const auto& lc = s.laycom;
  const auto& mf = s.mfield;
  const auto& wx = s.matsys.WX;
  const auto& yn = s.strct.YN;
  const int L1 = s.bdycon.L1, L2 = s.bdycon.L2, mm = s.mvalue.MM;
  int from, layer;  // boundary to start from, layer whose matrix steps to X
  if (X < lc.XL(L1)) {
    from = L1;
    layer = L1;
  } else if (X > lc.XL(L2)) {
    from = L2;
    layer = L2 + 1;
  } else {
    from = L1;
    for (int J = L1; J <= L2; ++J) {
      if (X == lc.XL(J)) return mf.FYM(mm, J);
      if (J < L2 && X > lc.XL(J) && X < lc.XL(J + 1)) {
        from = J;
        break;
      }
    }
    layer = from + 1;
  }
  cplx tm1, tm2, tm3;
  LAYMAT(lc.KO * (X - lc.XL(from)), wx(layer), s.strct.KCC, yn(layer), tm1, tm2, tm3);
  return tm1 * mf.FYM(mm, from) + tm3 * mf.FZM(mm, from);
}

double integrand(state::State& s, int func, double x) {
  if (func == 2) return FYYRL(s, x);
  if (func == 3) return FYYIM(s, x);
  return AFY2(s, x);
}

}  // namespace

double AFY2(state::State& s, double X) { return std::norm(field_at(s, X)); }

double FYYRL(state::State& s, double X) {
  const cplx f = field_at(s, X);
  return f.real() * f.real() - f.imag() * f.imag();
}

double FYYIM(state::State& s, double X) {
  const cplx f = field_at(s, X);
  return 2 * f.real() * f.imag();
}

void TROMB(state::State& s, double A, double B, int FUNC, double& VAL, double EPS) {
  const double h = B - A;
  double t = h * (integrand(s, FUNC, A) + integrand(s, FUNC, B)) / 2;
  double err = 99.0;
  long parts = 1;  // 2^N
  for (int n = 1; n <= 14; ++n) {
    parts *= 2;
    double sum = 0;
    for (long k = 1; k < parts; k += 2) sum += integrand(s, FUNC, A + k * h / parts);
    const double tn = t / 2 + h * sum / parts;
    if (tn != 0) err = std::fabs((tn - t) / tn);
    t = tn;
    if (err == 99.0 || err < EPS) break;
  }
  VAL = t;
}

void FLDINT(state::State& s) {
  const auto& lc = s.laycom;
  const auto& gs = s.gamsel;
  const auto& lp = s.loop;
  const bool print = s.fileflag.MODOUT > 0 && s.qeffir.LXYOPT <= 0;
  auto out = [&](const std::string& rec) {
    if (print) state::listing(s, rec);
  };
  for (int i = 0; i < 5; ++i) out("");
  out(Line().X(5).A("OUTPUT OF SUBROUTINE FLDINT:"));
  out("");
  out("");
  out(Line().A(20, "     GAMMA EPSILON= ").E(11, 4, s.qeffir.GAMEPS));
  out("");

  const int ln = lc.LN, L1 = s.bdycon.L1, L2 = s.bdycon.L2;
  // A stack the case set-up cannot produce has nothing to integrate.
  if (ln < 2 || ln > 40 || L1 < 1 || L2 < L1 || L2 + 1 > ln) return;
  const double eps = s.qeffir.GAMEPS;
  const bool cpx = gs.COMPGAM == 1;
  const int laycnt = std::clamp(lp.LAYCNT, 0, 40);
  const int nm = std::clamp(s.modset.NM, 0, 10);

  for (int M = 1; M <= nm; ++M) {
    s.mvalue.MM = M;
    const cplx qz = s.modset.QZM(M);
    const cplx kcc = s.strct.KCC;
    solver::SYSMAT(s, qz, kcc, 5);
    // Converged modes only, and only those that got a field: with KMDO above 5 a mode
    // below it has no boundary fields of this case.
    if (s.modset.KM(M) < std::max(5, s.kasets.KMDO)) continue;
    const auto& wx = s.matsys.WX;
    // A closed boundary ends the field at its wall: the outer layer beyond it is ignored by
    // the layer system (its WX is never computed) and contributes nothing.
    const double e1 =
        s.bdycon.KBC1 >= 2 ? 0.0 : s.cfint.F1 / (std::abs(lc.KO * wx(1) * kcc) + 0.0001);
    const double e2 =
        s.bdycon.KBC2 >= 2 ? 0.0 : s.cfint.F2 / (std::abs(lc.KO * wx(ln) * kcc) + 0.0001);
    const double a1 = lc.XL(L1) - e1, a2 = lc.XL(L2) + e2;
    double denom = 0, denrl = 0, denim = 0;
    TROMB(s, a1, a2, 1, denom, eps);
    if (cpx) {
      TROMB(s, a1, a2, 2, denrl, eps);
      TROMB(s, a1, a2, 3, denim, eps);
    }
    const cplx cden(denrl, denim);

    // Factors of one layer; a zero whole-structure integral gives factors of 0.
    auto factor = [&](int L, bool with_complex, double& ratio, cplx& cpxrat) {
      const double a = L == 1 ? a1 : lc.XL(L - 1);
      const double b = L == ln ? a2 : lc.XL(L);
      double num = 0;
      TROMB(s, a, b, 1, num, eps);
      ratio = denom != 0 ? num / denom : 0.0;
      cpxrat = 0;
      if (with_complex) {
        double numrl = 0, numim = 0;
        TROMB(s, a, b, 2, numrl, eps);
        TROMB(s, a, b, 3, numim, eps);
        if (cden != 0.0) cpxrat = cplx(numrl, numim) / cden;
      }
    };
    std::array<bool, 41> done{};
    std::array<double, 41> ratio{};
    auto layer = [&](int L) {
      cplx cpxrat;
      factor(L, cpx, ratio[L], cpxrat);
      done[L] = true;
      if (cpx && L <= 30) s.cgamma.MYCPXRAT(L) = cpxrat;
      s.rat1.RA(M, L) = ratio[L];
      if (cpx) {
        out(Line().X(2).A("MODE").I(3, M).A(":").X(2).A("LAYER=").I(2, L).X(31).A("GAMMA= ").E(
            12, 6, ratio[L]));
        out(Line()
                .X(23)
                .A("CMPLX GAM=( ")
                .E(12, 6, cpxrat.real())
                .X(4)
                .E(12, 6, cpxrat.imag())
                .A(")"));
      } else {
        out(Line().X(2).A("MODE").I(3, M).A(":").X(2).A("LAYER=").I(2, L).X(11).A("GAMMA= ").E(
            12, 6, ratio[L]));
      }
    };

    if (gs.GAMCALC != 0 || lp.LAYOUT(1) == 1) layer(1);
    if (gs.GAMCALC > 0) {
      for (int L = 2; L <= ln - 1; ++L) layer(L);
    } else {
      for (int i = 1; i <= laycnt; ++i) {
        const int L = lp.LAYOUT(i);
        if (L >= 2 && L <= ln - 1) layer(L);
      }
    }
    if (gs.GAMCALC != 0 || (laycnt >= 1 && lp.LAYOUT(laycnt) == ln)) layer(ln);

    // The factor of the chosen layer, integrated here when it was not among the output layers.
    const int lg = s.cfint.LAYER;
    double g = 0;
    if (lg >= 1 && lg <= ln) {
      cplx unused;
      if (!done[lg]) factor(lg, false, ratio[lg], unused);
      g = ratio[lg];
    }
    s.qeffir.GAMMA(M) = g;
  }
}

}  // namespace fields
