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

// FY of mode MVALUE.MM at positions X, rebuilt from the stored boundary fields. The layer of
// X is found from the one of the previous position when the boundaries strictly increase (the
// integration nodes come in increasing runs); otherwise by the first match from the left.
class FieldAt {
 public:
  explicit FieldAt(state::State& s) : s_(s) {
    const auto& xl = s.laycom.XL;
    const int L1 = s.bdycon.L1, L2 = s.bdycon.L2;
    increasing_ = true;
    for (int J = L1; J < L2; ++J) increasing_ = increasing_ && xl(J) < xl(J + 1);
    hint_ = L1;
  }

  cplx operator()(double X) {
    const auto& lc = s_.laycom;
    const auto& mf = s_.mfield;
    const int L1 = s_.bdycon.L1, L2 = s_.bdycon.L2, mm = s_.mvalue.MM;
    int from, layer;  // boundary to start from, layer whose matrix steps to X
    if (X < lc.XL(L1)) {
      from = L1;
      layer = L1;
    } else if (X > lc.XL(L2)) {
      from = L2;
      layer = L2 + 1;
    } else {
      const int J = inner(X);
      if (J < 0) return mf.FYM(mm, -J);
      from = J;
      layer = from + 1;
    }
    cplx tm1, tm3;
    layer_cos_sin(lc.KO * (X - lc.XL(from)), s_.matsys.WX(layer), s_.strct.KCC, s_.strct.YN(layer),
                  tm1, tm3);
    return tm1 * mf.FYM(mm, from) + tm3 * mf.FZM(mm, from);
  }

  double integrand(int func, double x) {
    const cplx f = (*this)(x);
    if (func == 2) return f.real() * f.real() - f.imag() * f.imag();
    if (func == 3) return 2 * f.real() * f.imag();
    return std::norm(f);
  }

 private:
  // For X in [XL(L1), XL(L2)]: the boundary J with XL(J) < X < XL(J + 1), or -J when X lies
  // on boundary J.
  int inner(double X) {
    const auto& xl = s_.laycom.XL;
    const int L1 = s_.bdycon.L1, L2 = s_.bdycon.L2;
    if (increasing_) {
      int J = std::clamp(hint_, L1, L2);
      while (J > L1 && X < xl(J)) --J;
      while (J < L2 && X >= xl(J + 1)) ++J;
      hint_ = J;
      if (X == xl(J)) return -J;
      return J < L2 ? J : L1;
    }
    for (int J = L1; J <= L2; ++J) {
      if (X == xl(J)) return -J;
      if (J < L2 && X > xl(J) && X < xl(J + 1)) return J;
    }
    return L1;
  }

  state::State& s_;
  bool increasing_ = true;
  int hint_ = 0;
};

// The trapezoidal rule with interval halving over [A, B], to a relative change below EPS.
double trapezoid(FieldAt& f, double A, double B, int FUNC, double EPS) {
  const double h = B - A;
  double t = h * (f.integrand(FUNC, A) + f.integrand(FUNC, B)) / 2;
  double err = 99.0;
  long parts = 1;  // 2^N
  for (int n = 1; n <= 14; ++n) {
    parts *= 2;
    double sum = 0;
    for (long k = 1; k < parts; k += 2) sum += f.integrand(FUNC, A + k * h / parts);
    const double tn = t / 2 + h * sum / parts;
    if (tn != 0) err = std::fabs((tn - t) / tn);
    t = tn;
    if (err == 99.0 || err < EPS) break;
  }
  return t;
}

}  // namespace

double AFY2(state::State& s, double X) { return FieldAt(s).integrand(1, X); }

double FYYRL(state::State& s, double X) { return FieldAt(s).integrand(2, X); }

double FYYIM(state::State& s, double X) { return FieldAt(s).integrand(3, X); }

void TROMB(state::State& s, double A, double B, int FUNC, double& VAL, double EPS) {
  FieldAt f(s);
  VAL = trapezoid(f, A, B, FUNC, EPS);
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
