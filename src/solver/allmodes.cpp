// Every guided mode of a case: the guided region of the QZ plane, a zero count by the
// argument principle on its boundary, and the roots themselves, located by recursive
// subdivision with contour moments and polished together by simultaneous Newton (Aberth)
// steps in src/modes. Reads the case state only, so independent cases can be searched at the
// same time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "modes/charfn.h"
#include "modes/polish.h"
#include "solver/internal.h"

namespace solver {

namespace {

constexpr cplx kI{0.0, 1.0};
constexpr double kTurnMax = kPi / 3;  // largest change of arg F between two samples
constexpr double kPredictionMiss =
    0.3;                           // largest miss of the change of log F its derivative predicts
constexpr int kEdgeDepthMax = 64;  // halvings of a boundary segment before giving up
constexpr int kRectDepthMax = 60;  // subdivisions of the region before giving up
constexpr int kDirectMax = 4;      // zeros located from the moments without a further cut
// The budget of one search: evaluations of F (each sample kept costs about 112 bytes, so
// this also bounds the memory), a base plus an allowance per zero counted in the region, up
// to a maximum.
constexpr long kBudgetBase = 500000;
constexpr long kBudgetPerZero = 300;
constexpr long kBudgetMax = 4000000;
// The zone left out above the cut-off, in units of the last place of QZ there.
constexpr double kCutoffUlps = 64;

double wrap(double a) {
  while (a > kPi) a -= kPi2;
  while (a <= -kPi) a += kPi2;
  return a;
}

// The stack of the case as values: the finite layers and the two sides' conditions (the
// sign each closed side's condition takes is the characteristic value selected by KBD); an
// open side always takes its decaying outer solution.
modes::Stack stack_of(const state::State& s) {
  const state::STRUCT& st = s.strct;
  const state::BDYCON& b = s.bdycon;
  const cplx kc = st.KCC;
  modes::Stack k;
  for (int l = b.L1 + 1; l <= b.L2; ++l)
    k.layers.push_back({st.QN(l), st.YN(l), kc * cplx(st.TR(l))});
  k.first.open = b.KBC1 < 2;
  k.last.open = b.KBC2 < 2;
  const double sg1 = std::clamp(b.KBD2, 1, 2) == 2 ? -1.0 : 1.0;
  const double sg2 = std::clamp(b.KBD1, 1, 2) == 2 ? -1.0 : 1.0;
  if (k.first.open) {
    k.first.qn = st.QN(b.L1);
    k.first.yn = st.YN(b.L1);
  } else if (b.KBC1 == 2) {
    k.first.a = 1;
    k.first.b = sg1 * b.YB1;
  } else {
    k.first.a = b.ZB1;
    k.first.b = sg1;
  }
  if (k.last.open) {
    k.last.qn = st.QN(b.L2 + 1);
    k.last.yn = st.YN(b.L2 + 1);
  } else if (b.KBC2 == 2) {
    k.last.a = sg2 * b.YB2;
    k.last.b = 1;
  } else {
    k.last.a = sg2;
    k.last.b = b.ZB2;
  }
  return k;
}

// The characteristic function of the case on the decaying (proper) sheet, as log F, with its
// evaluations counted.
class CharFn {
 public:
  explicit CharFn(const state::State& s) : stack_(stack_of(s)) {
    const state::STRUCT& st = s.strct;
    const state::BDYCON& b = s.bdycon;
    mirror_ = b.KBC1 < 2 && b.KBC2 < 2 && st.KCC.imag() == 0;
    for (int l = b.L1; l <= b.L2 + 1; ++l)
      mirror_ = mirror_ && st.QN(l).imag() == 0 && st.YN(l).imag() == 0;
  }

  long evaluations() const { return evals_; }
  void add_evaluations(long n) { evals_ += n; }
  const modes::Stack& stack() const { return stack_; }
  // True when F(conj z) = -conj F(z): a lossless stack between open sides.
  bool mirror_symmetric() const { return mirror_; }

  using Value = modes::LogValue;
  Value value(cplx z) {
    ++evals_;
    return modes::log_value(stack_, z);
  }

 private:
  modes::Stack stack_;
  long evals_ = 0;
  bool mirror_ = false;
};

// Limits of the guided region; see docs/solver.md for their derivation.
struct Limits {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool empty = false;
};

Limits guided_limits(const state::State& s) {
  const state::STRUCT& st = s.strct;
  const state::BDYCON& b = s.bdycon;
  const bool open1 = b.KBC1 < 2, open2 = b.KBC2 < 2;
  const bool tm = b.KPOL >= 2;
  std::vector<cplx> qn;  // every layer the field lives in
  if (open1) qn.push_back(st.QN(b.L1));
  for (int l = b.L1 + 1; l <= b.L2; ++l) qn.push_back(st.QN(l));
  if (open2) qn.push_back(st.QN(b.L2 + 1));

  Limits r;
  r.x0 = 0;
  if (open1) r.x0 = std::max(r.x0, st.QN(b.L1).real());
  if (open2) r.x0 = std::max(r.x0, st.QN(b.L2 + 1).real());
  double qmax = -HUGE_VAL, imin = HUGE_VAL, imax = -HUGE_VAL;
  for (const cplx& q : qn) {
    qmax = std::max(qmax, q.real());
    imin = std::min(imin, q.imag());
    imax = std::max(imax, q.imag());
  }

  // Surface waves on negative-permittivity layers (TM): the single-interface value of each
  // pair of neighbours of opposite sign, and the short-range limit of each such film.
  double plasmon = -HUGE_VAL, plasmon_im = 0;
  if (tm) {
    // Each value follows from the layers alone: a sum of opposite permittivities that
    // cancels is taken as no smaller than its rounding, a ratio R of 0 or infinity as the
    // unit roundoff or its inverse. Nothing caps them (a layer near zero permittivity can put
    // a bound plasmon far above every |QN|).
    const double eps = std::numeric_limits<double>::epsilon();
    const int n = static_cast<int>(qn.size());
    const int first = open1 ? 0 : -1;  // index of the first finite layer minus one
    for (int i = 0; i + 1 < n; ++i) {
      const cplx p = qn[static_cast<std::size_t>(i)], q = qn[static_cast<std::size_t>(i + 1)];
      if (p.real() * q.real() >= 0) continue;
      const double den = std::max(std::abs(p + q), 4 * eps * (std::abs(p) + std::abs(q)));
      const cplx v = p * q / (p + q);
      const double a = std::abs(p) * std::abs(q) / den;
      plasmon = std::max(plasmon, a);
      plasmon_im = std::max(plasmon_im, std::isfinite(v.imag()) ? std::fabs(v.imag()) : a);
    }
    // Every finite layer next to a layer of the other sign (a metal film, or the gap between
    // two metals): e^(2 kappa t) = R, R the product of (eps + eps_n)/(eps - eps_n) over its
    // neighbours n (a closed side adds no factor).
    for (int l = b.L1 + 1; l <= b.L2; ++l) {
      const cplx m = st.QN(l);
      const int i = l - (b.L1 + 1) + 1 + first;  // index of layer l in qn
      cplx ratio = 1;
      bool opposite = false;
      for (const int j : {i - 1, i + 1}) {
        if (j < 0 || j >= n) continue;
        const cplx p = qn[static_cast<std::size_t>(j)];
        opposite = opposite || p.real() * m.real() < 0;
        ratio *= (m + p) / (m - p);
      }
      if (!opposite) continue;
      const double t = std::abs(s.strct.KCC) * static_cast<double>(st.TR(l).real());
      if (t <= 0) continue;
      double lr = std::fabs(std::log(std::abs(ratio)));
      if (!std::isfinite(lr)) lr = -std::log(eps);
      const double kappa = (lr + kPi2) / (2 * t);
      plasmon = std::max(plasmon, kappa * kappa);
    }
  }

  // Closed walls: the boundary term of the energy identity.
  const double k = s.strct.KCC.real();
  double g = 0, t = 0, ynmax = 0, ynmin = HUGE_VAL;
  for (int l = b.L1 + 1; l <= b.L2; ++l) {
    t += k * static_cast<double>(st.TR(l).real());
    ynmax = std::max(ynmax, std::abs(st.YN(l)));
    ynmin = std::min(ynmin, std::abs(st.YN(l)));
  }
  auto wall = [&](int kbc, cplx yb, cplx zb, int l) {
    if (kbc < 2 || l < b.L1 + 1 || l > b.L2) return 0.0;
    const double yn = std::abs(st.YN(l));
    if (kbc == 2) return k * std::abs(yb) / yn;
    return std::abs(zb) == 0 ? 0.0 : k / (std::abs(zb) * yn);
  };
  g = wall(b.KBC1, b.YB1, b.ZB1, b.L1 + 1) + wall(b.KBC2, b.YB2, b.ZB2, b.L2);
  if (tm && ynmin > 0) g *= ynmax / ynmin;
  const double a = (!open1 && !open2 && t > 0) ? 1 / t : 0;
  const double k2 = k * k;

  double upper = qmax + (g * a + g * g) / k2;
  if (tm && plasmon > -HUGE_VAL) upper = std::max(upper, 1.25 * plasmon + (g * a + g * g) / k2);
  const double c = k2 * std::max(upper - r.x0, 0.0) + g * a;
  const double rd = g + std::sqrt(g * g + c);
  const double spread = (g * a + 2 * g * rd) / k2;
  imin -= spread;
  imax += spread;
  if (tm) {
    // The mean of the losses is weighted by 1/eps there: a margin of half the spread.
    const double m = 0.5 * (imax - imin);
    imin -= m;
    imax += m;
    if (plasmon > -HUGE_VAL) {
      const double e = plasmon_im + 0.25 * upper;
      imin = std::min(imin, -e);
      imax = std::max(imax, e);
    }
  }
  if (!(upper > r.x0)) {
    r.empty = true;
    return r;
  }
  const double width = upper - r.x0;
  const double pad = std::max(0.05 * width, 1e-9 * std::max(1.0, std::fabs(r.x0)));
  // The left edge passes just right of the outer layers' branch points, where F'/F is
  // infinite, by a few units of the last place of QZ there: a mode closer than that to its
  // cut-off cannot be told from it in double arithmetic.
  r.x0 += kCutoffUlps * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(r.x0));
  r.x1 = upper + pad;
  r.y0 = imin - pad;
  r.y1 = imax + pad;
  return r;
}

struct Sample {
  cplx z;
  CharFn::Value v;  // log F and its derivative there
};
using Poly = std::vector<Sample>;  // samples along one edge, in the edge's own direction

// A rectangle of the region with its four sampled edges: bottom and top run in +x, left and
// right in +y.
struct Rect {
  double x0, x1, y0, y1;
  Poly bottom, right, top, left;
};

// Ends a search early: the run's stop request, or the budget of evaluations spent.
struct SearchEnd {
  bool stopped;
};

class Finder {
 public:
  Finder(const state::State& s, const Limits& lim, long budget, std::function<bool()> stop)
      : f_(s), lim_(lim), stop_(std::move(stop)), fixed_budget_(budget) {
    if (budget > 0) budget_ = budget;
    il_ = std::max(s.kasets.IL, 1);
    eps1_ = std::max(s.kasets.EPS1, 1e-12);
  }

  GuidedModes run() {
    GuidedModes out;
    out.re_lo = lim_.x0;
    out.re_hi = lim_.x1;
    out.im_lo = lim_.y0;
    out.im_hi = lim_.y1;
    int n = 0;
    try {
      Rect r{lim_.x0, lim_.x1, lim_.y0, lim_.y1, {}, {}, {}, {}};
      const Sample c00 = at({lim_.x0, lim_.y0}), c10 = at({lim_.x1, lim_.y0});
      r.bottom = edge(c00, c10, 1);
      if (symmetric(r)) {
        r.top = mirrored(r.bottom);
        r.right = rise(c10, c10, true);
        r.left = rise(c00, c00, true);
      } else {
        const Sample c11 = at({lim_.x1, lim_.y1}), c01 = at({lim_.x0, lim_.y1});
        r.top = edge(c01, c11, 1);
        r.right = edge(c10, c11, 1);
        r.left = edge(c00, c01, 1);
      }
      n = count(r);
      if (fixed_budget_ <= 0)
        budget_ = std::min(kBudgetMax, kBudgetBase + kBudgetPerZero * static_cast<long>(n));
      if (n > 0) locate(r, n, 0);
    } catch (const SearchEnd& e) {
      uncertain_ = true;
      (e.stopped ? out.stopped : out.exhausted) = true;
    }
    out.count = n;
    std::sort(found_.begin(), found_.end(),
              [](const modes::Root& a, const modes::Root& b) { return a.z.real() > b.z.real(); });
    for (const modes::Root& x : found_) {
      out.roots.push_back(x.z);
      out.iterations.push_back(x.iterations);
      out.errors.push_back(x.err);
      out.precise.push_back(x.zx);
    }
    out.evaluations = f_.evaluations();
    out.certified = !uncertain_ && static_cast<int>(found_.size()) == n;
    return out;
  }

 private:
  // Counts an evaluation against the budget, and looks at the stop request now and then.
  void spend(long n) {
    f_.add_evaluations(n);
    check();
  }
  void check() {
    const long e = f_.evaluations();
    if (e > budget_) throw SearchEnd{false};
    if (e >= next_check_) {
      next_check_ = e + 64;
      if (stop_ && stop_()) throw SearchEnd{true};
    }
  }

  Sample at(cplx z) {
    Sample x{z, f_.value(z)};
    check();
    return x;
  }

  // Samples the segment a..b finely enough that the change of log F between neighbours is
  // small and agrees with the one its derivative predicts (so no whole turn of arg F can hide
  // between two samples); appends every sample after a.
  void refine(const Sample& a, const Sample& b, int depth, Poly& out) {
    const CharFn::Value &u = a.v, &w = b.v;
    const cplx meas(w.L.real() - u.L.real(), wrap(w.L.imag() - u.L.imag()));
    const cplx pred = 0.5 * (u.gs + w.gs) * (b.z - a.z) + (u.c1 + w.c1) * (w.r1 - u.r1) +
                      (u.c2 + w.c2) * (w.r2 - u.r2);
    const bool ok = std::isfinite(meas.real()) && std::isfinite(pred.real()) &&
                    std::isfinite(pred.imag()) && std::fabs(meas.imag()) <= kTurnMax &&
                    std::abs(pred - meas) <= kPredictionMiss;
    // A segment within a few units of the last place of z cannot be halved any further.
    const double ulp = std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(a.z));
    const bool floor = std::abs(b.z - a.z) <= 2 * ulp;
    if (ok || floor || depth >= kEdgeDepthMax) {
      if (!ok) uncertain_ = true;
      out.push_back(b);
      return;
    }
    const Sample m = at((a.z + b.z) / 2.0);
    refine(a, m, depth + 1, out);
    refine(m, b, depth + 1, out);
  }

  // The samples of an edge reflected in the real axis (a mirror-symmetric F only).
  static Poly mirrored(const Poly& p) {
    Poly q;
    q.reserve(p.size());
    for (const Sample& s : p) {
      CharFn::Value v = s.v;
      v.L = {v.L.real(), wrap(kPi - v.L.imag())};
      v.gs = std::conj(v.gs);
      v.c1 = std::conj(v.c1);
      v.c2 = std::conj(v.c2);
      v.r1 = std::conj(v.r1);
      v.r2 = std::conj(v.r2);
      q.push_back({std::conj(s.z), v});
    }
    return q;
  }
  bool symmetric(const Rect& r) const { return f_.mirror_symmetric() && r.y0 == -r.y1; }

  // A vertical edge from lo up to hi; when F is mirror-symmetric and the edge is too (hi is
  // then not needed), its upper half is the reflection of the lower one.
  Poly rise(const Sample& lo, const Sample& hi, bool sym) {
    if (!sym) return edge(lo, hi, 2);
    Poly p = edge(lo, at({lo.z.real(), 0}), 1);
    const Poly up = mirrored(p);
    p.insert(p.end(), up.rbegin() + 1, up.rend());
    return p;
  }

  Poly edge(const Sample& a, const Sample& b, int pieces) {
    Poly p{a};
    Sample prev = a;
    for (int i = 1; i <= pieces; ++i) {
      const Sample next = i == pieces ? b : at(a.z + (b.z - a.z) * (double(i) / pieces));
      refine(prev, next, 0, p);
      prev = next;
    }
    return p;
  }

  // Contour moments (1/2 pi i) sum zeta^k dlog F of one edge, zeta = (z - c) / r.
  static void add_moments(const Poly& p, double sign, cplx c, double r, std::vector<cplx>& mom) {
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      const cplx &la = p[i].v.L, &lb = p[i + 1].v.L;
      const cplx dl(lb.real() - la.real(), wrap(lb.imag() - la.imag()));
      const Sample &a = p[i], &b = p[i + 1];
      const cplx za = (a.z - c) / r, zb = (b.z - c) / r;
      cplx pa = 1, pb = 1;
      for (cplx& m : mom) {
        m += sign * 0.5 * (pa + pb) * dl / (kI * kPi2);
        pa *= za;
        pb *= zb;
      }
    }
  }

  std::vector<cplx> moments(const Rect& r, int kmax, cplx& c, double& rad) {
    c = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    rad = std::max(r.x1 - r.x0, r.y1 - r.y0) / 2;
    std::vector<cplx> mom(static_cast<std::size_t>(kmax + 1), 0.0);
    add_moments(r.bottom, 1, c, rad, mom);
    add_moments(r.right, 1, c, rad, mom);
    add_moments(r.top, -1, c, rad, mom);
    add_moments(r.left, -1, c, rad, mom);
    return mom;
  }

  int count(const Rect& r) {
    cplx c;
    double rad;
    const cplx m0 = moments(r, 0, c, rad)[0];
    const double n = std::round(m0.real());
    if (std::fabs(m0.real() - n) > 0.1 || !std::isfinite(m0.real())) uncertain_ = true;
    return std::max(0, static_cast<int>(n));
  }

  // Splits an edge at coordinate v (x of a horizontal edge, y of a vertical one).
  void split(const Poly& p, double v, bool horizontal, Poly& lo, Poly& hi) {
    auto coord = [&](cplx z) { return horizontal ? z.real() : z.imag(); };
    std::size_t i = 0;
    while (i + 1 < p.size() && coord(p[i + 1].z) <= v) ++i;
    lo.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    Sample cut;
    if (coord(p[i].z) == v) {
      cut = p[i];
    } else {
      const cplx z = horizontal ? cplx(v, p[i].z.imag()) : cplx(p[i].z.real(), v);
      cut = at(z);
      lo.push_back(cut);
    }
    hi.assign({cut});
    hi.insert(hi.end(), p.begin() + static_cast<std::ptrdiff_t>(i) + 1, p.end());
  }

  static bool inside(const Rect& r, cplx z) {
    return z.real() > r.x0 && z.real() <= r.x1 && z.imag() > r.y0 && z.imag() <= r.y1;
  }

  // Tries to find all n zeros of r from its contour moments alone.
  bool direct(const Rect& r, int n) {
    cplx c;
    double rad;
    const std::vector<cplx> s = moments(r, n, c, rad);
    // Power sums to the coefficients of the polynomial with those zeros (Newton's identities).
    std::vector<cplx> e(static_cast<std::size_t>(n + 1), 0.0);
    e[0] = 1;
    for (int k = 1; k <= n; ++k) {
      cplx acc = 0;
      for (int i = 1; i <= k; ++i)
        acc += (i % 2 ? 1.0 : -1.0) * e[static_cast<std::size_t>(k - i)] *
               s[static_cast<std::size_t>(i)];
      e[static_cast<std::size_t>(k)] = acc / double(k);
    }
    auto poly = [&](cplx x) {
      cplx p = 0;
      for (int k = 0; k <= n; ++k)
        p = p * x + (k % 2 ? -1.0 : 1.0) * e[static_cast<std::size_t>(k)];
      return p;
    };
    // Durand-Kerner iteration for the zeros of that polynomial.
    std::vector<cplx> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::pow(cplx(0.4, 0.9), i);
    for (int it = 0; it < 200; ++it) {
      double moved = 0;
      for (int i = 0; i < n; ++i) {
        cplx den = 1;
        for (int j = 0; j < n; ++j)
          if (j != i) den *= x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(j)];
        if (den == cplx(0, 0)) den = 1e-12;
        const cplx d = poly(x[static_cast<std::size_t>(i)]) / den;
        x[static_cast<std::size_t>(i)] -= d;
        moved = std::max(moved, std::abs(d));
      }
      if (moved < 1e-12) break;
    }
    std::vector<cplx> start;
    for (const cplx& xi : x) {
      if (!std::isfinite(xi.real()) || !std::isfinite(xi.imag())) return false;
      start.push_back(c + rad * xi);
    }
    modes::PolishOptions o;
    o.max_iterations = il_;
    o.tolerance = eps1_;
    o.mirror = f_.mirror_symmetric();
    const modes::Polished p = modes::polish_group(f_.stack(), start, o);
    spend(p.evaluations);
    for (const modes::Root& root : p.roots)
      if (!root.converged || !inside(r, root.z)) return false;
    found_.insert(found_.end(), p.roots.begin(), p.roots.end());
    return true;
  }

  void locate(Rect& r, int n, int depth) {
    if (n <= 0) return;
    if (n <= kDirectMax && direct(r, n)) return;
    if (depth >= kRectDepthMax) {
      uncertain_ = true;
      return;
    }
    // Cut the longer side (in units of the region), a little off its middle.
    const bool vertical = (r.x1 - r.x0) >= (r.y1 - r.y0);
    Rect a{}, b{};
    if (vertical) {
      const double xc = r.x0 + 0.4937 * (r.x1 - r.x0);
      Poly b0, b1, t0, t1, cut;
      split(r.bottom, xc, true, b0, b1);
      if (symmetric(r)) {
        t0 = mirrored(b0);
        t1 = mirrored(b1);
        cut = rise(b0.back(), b0.back(), true);
      } else {
        split(r.top, xc, true, t0, t1);
        cut = edge(b0.back(), t0.back(), 2);
      }
      a = {r.x0, xc, r.y0, r.y1, b0, cut, t0, r.left};
      b = {xc, r.x1, r.y0, r.y1, b1, r.right, t1, cut};
    } else {
      const double yc = r.y0 + 0.4937 * (r.y1 - r.y0);
      Poly l0, l1, r0, r1;
      split(r.left, yc, false, l0, l1);
      split(r.right, yc, false, r0, r1);
      const Poly cut = edge(l0.back(), r0.back(), 2);
      a = {r.x0, r.x1, r.y0, yc, r.bottom, r0, cut, l0};
      b = {r.x0, r.x1, yc, r.y1, cut, r1, r.top, l1};
    }
    const int na = count(a), nb = count(b);
    if (na + nb != n) uncertain_ = true;
    locate(a, na, depth + 1);
    locate(b, nb, depth + 1);
  }

  CharFn f_;
  Limits lim_;
  std::function<bool()> stop_;
  long fixed_budget_ = 0;
  long budget_ = kBudgetBase;
  long next_check_ = 0;
  int il_ = 30;
  double eps1_ = 1e-8;
  bool uncertain_ = false;
  std::vector<modes::Root> found_;
};

}  // namespace

GuidedModes guided_modes(const state::State& s, long budget, const std::function<bool()>& stop) {
  const cplx kc = s.strct.KCC;
  if (!(kc.imag() == 0 && kc.real() > 0)) {
    GuidedModes out;
    out.supported = false;
    return out;
  }
  const Limits lim = guided_limits(s);
  if (lim.empty) {
    GuidedModes out;
    out.re_lo = out.re_hi = lim.x0;
    out.certified = true;
    return out;
  }
  return Finder(s, lim, budget, stop).run();
}

}  // namespace solver
