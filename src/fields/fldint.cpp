// Confinement factors: shares of a mode's intensity inside the layers of the stack.
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

#include "fields/fields.h"
#include "fields/internal.h"
#include "modes/integrals.h"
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
    const Where w = where(X);
    if (w.boundary > 0) return s_.mfield.FYM(s_.mvalue.MM, w.boundary);
    cplx fy, fz;
    from_boundary(w, s_.laycom.KO * (X - s_.laycom.XL(w.from)), fy, fz);
    return fy;
  }

  static double value(int func, cplx f) {
    if (func == 2) return f.real() * f.real() - f.imag() * f.imag();
    if (func == 3) return 2 * f.real() * f.imag();
    return std::norm(f);
  }

  double integrand(int func, double x) { return value(func, (*this)(x)); }

  // Sum of the integrand at A + k h / parts, k = 1, 3, ..., parts - 1, added in that order.
  // Within a layer the nodes are equally spaced, so the field (FY, FZ) is carried from node to
  // node by the layer's matrix of one spacing, as the field samples are. The first node of a
  // layer and every kRun-th node are evaluated from the boundary fields. A run is carried only
  // while the growing and decaying parts of the field stay within e^kGrowth of each other
  // (deep in a cladding the evaluation from the boundary cancels large terms, and carrying
  // its rounding along would amplify it): a carried value is off by at most e^(2 kGrowth)
  // roundings of the boundary fields' scale, and the integrals agree with the plain rule to
  // about 1e-14 (tests).
  double odd_nodes(int func, double A, double h, long parts) {
    constexpr int kRun = 16;
    constexpr double kGrowth = 5.0;
    const auto& lc = s_.laycom;
    const int mm = s_.mvalue.MM;
    const double spacing = 2 * h / parts;
    Where run{-1, -1, 0};
    int left = 0;     // steps allowed before the next direct evaluation
    cplx fy, fz;      // field at the last node
    cplx s1, s2, s3;  // the layer's matrix of one spacing, once a node is carried
    bool step_ready = false;
    double run_growth = 0;  // |Im| of the phase over kRun - 1 spacings
    double sum = 0;
    const double inv = 1.0 / static_cast<double>(parts);  // a power of two: exact
    // The open interval of positions that lie where the last node lay (none yet).
    double lo = 0, hi = 0;
    Where w{-1, -1, 0};
    for (long k = 1; k < parts; k += 2) {
      const double X = A + k * h * inv;  // k h / parts to the bit
      if (!(X > lo && X < hi)) {
        w = where(X);
        span(w, lo, hi);
      }
      if (w.boundary > 0) {
        fy = s_.mfield.FYM(mm, w.boundary);
        left = 0;
      } else if (left > 0 && w == run) {
        if (!step_ready) {  // a run of one node never needs it
          LAYMAT(lc.KO * spacing, s_.matsys.WX(w.layer), s_.strct.KCC, s_.strct.YN(w.layer), s1, s2,
                 s3);
          step_ready = true;
        }
        const cplx next = s1 * fy + s3 * fz;
        fz = s2 * fy + s1 * fz;
        fy = next;
        --left;
      } else {
        const cplx wx = s_.matsys.WX(w.layer), kc = s_.strct.KCC;
        if (w != run) {
          run = w;
          step_ready = false;
          run_growth = (kRun - 1) * std::fabs((lc.KO * spacing * wx * kc).imag());
        }
        const double tr = lc.KO * (X - lc.XL(w.from));
        from_boundary(w, tr, fy, fz);
        const double growth = std::fabs((tr * wx * kc).imag()) + run_growth;
        left = growth <= kGrowth ? kRun - 1 : 0;
      }
      sum += value(func, fy);
    }
    return sum;
  }

 private:
  struct Where {
    int from;      // boundary the field is carried from
    int layer;     // layer whose matrix carries it
    int boundary;  // > 0: X lies on this boundary, whose stored field is taken
    bool operator==(const Where&) const = default;
  };

  // The open interval of positions whose where() is w, or an empty one: the inside of w's
  // layer when the boundaries increase (a position on a boundary is not inside it).
  void span(const Where& w, double& lo, double& hi) const {
    const auto& xl = s_.laycom.XL;
    const int L1 = s_.bdycon.L1, L2 = s_.bdycon.L2;
    lo = hi = 0;
    if (!increasing_ || w.boundary > 0) return;
    lo = w.layer == L1 ? -HUGE_VAL : xl(w.from);
    hi = w.layer == L2 + 1 ? HUGE_VAL : xl(w.layer);
  }

  Where where(double X) {
    const auto& xl = s_.laycom.XL;
    const int L1 = s_.bdycon.L1, L2 = s_.bdycon.L2;
    if (X < xl(L1)) return {L1, L1, 0};
    if (X > xl(L2)) return {L2, L2 + 1, 0};
    const int J = inner(X);
    if (J < 0) return {-J, -J, -J};
    return {J, J + 1, 0};
  }

  // FY and FZ at the phase distance tr from boundary w.from, by the matrix of w.layer.
  void from_boundary(const Where& w, double tr, cplx& fy, cplx& fz) const {
    const int mm = s_.mvalue.MM;
    cplx tm1, tm2, tm3;
    LAYMAT(tr, s_.matsys.WX(w.layer), s_.strct.KCC, s_.strct.YN(w.layer), tm1, tm2, tm3);
    const cplx fy0 = s_.mfield.FYM(mm, w.from), fz0 = s_.mfield.FZM(mm, w.from);
    fy = tm1 * fy0 + tm3 * fz0;
    fz = tm2 * fy0 + tm1 * fz0;
  }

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
    const double sum = f.odd_nodes(FUNC, A, h, parts);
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
  const bool te = s.bdycon.KPOL < 2;
  const bool power = gs.POWGAM > 0;
  for (int i = 0; i < 5; ++i) out("");
  out(Line().X(5).A("OUTPUT OF SUBROUTINE FLDINT:"));
  out("");
  out("");
  out(Line().A(20, "     GAMMA EPSILON= ").E(11, 4, s.qeffir.GAMEPS));
  // What the factors are: the share of the tangential field's intensity, not of the power
  // (they differ for TM, where the power flow is weighted by 1/epsilon).
  out(te ? " GAMMA = SHARE OF |EY|**2 (TE) IN EACH LAYER, IN CLOSED FORM, OUTER LAYERS TO INFINITY."
         : " GAMMA = SHARE OF |HY|**2 (TM) IN EACH LAYER, IN CLOSED FORM, OUTER LAYERS TO INFINITY;"
           " NOT THE SHARE OF POWER (PGAMMA, GAMOUT POWGAM=1).");
  if (power) out(" PGAMMA = SHARE OF THE POWER FLOW ALONG THE GUIDE IN EACH LAYER.");
  // A leaky mode's field grows without end into the outer layer it radiates into: there its
  // integral runs over the reach of the field (F1, F2 of CFINT, in decay lengths 1/|k|).
  if (s.kasets.LEAKY > 0)
    out(Line()
            .A(" FOR A LEAKY MODE, AN OUTER LAYER IT RADIATES INTO COUNTS OVER F1=")
            .F(6, 2, s.cfint.F1)
            .A(" (F2=")
            .F(6, 2, s.cfint.F2)
            .A(") DECAY LENGTHS 1/|K| ONLY."));
  out("");

  const int ln = lc.LN, L1 = s.bdycon.L1, L2 = s.bdycon.L2;
  // Each mode's field for its identity along the sweep (OUTPUT MODEID=1).
  const bool shapes = s.fileflag.MODTAB > 0 && s.fileflag.MODEID > 0;
  s.modetab.shapes.clear();
  // A stack the case set-up cannot produce has nothing to integrate.
  if (ln < 2 || ln > state::layer_capacity(s) || L1 < 1 || L2 < L1 || L2 + 1 > ln) return;
  const bool cpx = gs.COMPGAM == 1;
  const int laycnt = std::clamp(lp.LAYCNT, 0, lp.LAYOUT.size());
  const int nm = std::clamp(s.modset.NM, 0, state::mode_capacity(s));

  for (int M = 1; M <= nm; ++M) {
    s.mvalue.MM = M;
    const cplx qz = s.modset.QZM(M);
    const cplx kcc = s.strct.KCC;
    solver::SYSMAT(s, qz, kcc, 5);
    // Converged modes only, and only those that got a field: with KMDO above 5 a mode
    // below it has no boundary fields of this case.
    if (s.modset.KM(M) < std::max(5, s.kasets.KMDO)) continue;
    state::Array<cplx> fy(ln), fz(ln);
    for (int L = L1; L <= L2; ++L) {
      fy(L) = s.mfield.FYM(M, L);
      fz(L) = s.mfield.FZM(M, L);
    }
    // Every layer's integral in closed form; the layers beyond a wall hold no field.
    const modes::StackField field = stack_field(s, fy, fz);
    if (shapes) {
      s.modetab.shapes.resize(static_cast<std::size_t>(nm));
      s.modetab.shapes[static_cast<std::size_t>(M - 1)] = mode_shape(field, s.bdycon.KPOL);
    }
    const modes::LayerIntegrals in = modes::layer_integrals(modes::Profile(field), cpx);
    const auto share = modes::shares(in);
    const auto cshare = modes::square_shares(in);
    std::vector<double> pshare;
    if (power) {
      // The power flow along the guide goes as Re(YN WZ) |FY|^2 in each layer.
      std::vector<double> weight(static_cast<std::size_t>(L2 - L1 + 3));
      for (int j = 1; j <= L2 - L1 + 2; ++j)
        weight[static_cast<std::size_t>(j)] = (s.strct.YN(L1 - 1 + j) * s.matsys.WZ).real();
      pshare = modes::weighted_shares(in, weight);
    }
    // Layer L of the case is layer L - L1 + 1 of the integrals; 0 for a layer they do not hold.
    auto at = [&](const auto& a, int L) {
      const long j = static_cast<long>(L) - L1 + 1;
      using T = typename std::decay_t<decltype(a)>::value_type;
      return j >= 1 && static_cast<std::size_t>(j) < a.size() ? a[static_cast<std::size_t>(j)]
                                                              : T{};
    };
    auto ratio = [&](int L) { return at(share, L); };

    auto layer = [&](int L) {
      const double r = ratio(L);
      const cplx cpxrat = cpx ? at(cshare, L) : cplx(0.0);
      if (cpx) s.cgamma.MYCPXRAT(L) = cpxrat;
      s.rat1.RA(M, L) = r;
      out(Line()
              .X(2)
              .A("MODE")
              .Ifit(3, M)
              .A(":")
              .X(2)
              .A("LAYER=")
              .Ifit(2, L)
              .X(cpx ? 31 : 11)
              .A("GAMMA= ")
              .E(12, 6, r));
      if (cpx) {
        out(Line()
                .X(23)
                .A("CMPLX GAM=( ")
                .E(12, 6, cpxrat.real())
                .X(4)
                .E(12, 6, cpxrat.imag())
                .A(")"));
      }
      if (power) {
        const double p = at(pshare, L);
        s.rat1.power(M, L) = p;
        out(Line().X(23).A("PGAMMA= ").E(12, 6, p));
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

    // The factor of the chosen layer, also when it was not among the output layers.
    const int lg = s.cfint.LAYER;
    s.qeffir.GAMMA(M) = lg >= 1 && lg <= ln ? ratio(lg) : 0.0;
  }
}

}  // namespace fields
