// The zero search: the count of a rectangle by the argument principle on its sampled
// boundary, the zeros located by recursive subdivision with contour moments, and polished
// together by the function's own polisher.
#include "modes/zeros.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace modes {

namespace {

constexpr double kPi = 3.1415926535898;
constexpr double kPi2 = 6.2831853071796;
constexpr cplx kI{0.0, 1.0};
constexpr double kTurnMax = kPi / 3;  // largest change of arg F between two samples
constexpr double kPredictionMiss =
    0.3;                           // largest miss of the change of log F its derivative predicts
constexpr int kEdgeDepthMax = 64;  // halvings of a boundary segment before giving up
constexpr int kRectDepthMax = 60;  // subdivisions of the region before giving up
constexpr int kDirectMax = 4;      // zeros located from the moments without a further cut
// Rounding noise: a segment still failing after kNoiseDepth halvings has the rounding error
// of f measured at both ends (Analytic::measured_noise); where both exceed kNoiseMax of |f|,
// arg f there is noise and the segment is not halved further (the halves would be noise too).
constexpr int kNoiseDepth = 12;
constexpr double kNoiseMax = 0.5;
// The budget of one search: evaluations of F (each sample kept costs about 112 bytes, so
// this also bounds the memory), a base plus an allowance per zero counted in the region, up
// to a maximum.
constexpr long kBudgetBase = 500000;
constexpr long kBudgetPerZero = 300;
constexpr long kBudgetMax = 4000000;

double wrap(double a) {
  if (std::fabs(a) > 8 * kPi) a = std::remainder(a, kPi2);
  while (a > kPi) a -= kPi2;
  while (a <= -kPi) a += kPi2;
  return a;
}

struct Sample {
  cplx z;
  LogValue v;  // log F and its derivative there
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
  Finder(Analytic& f, const Rectangle& lim, const ZeroOptions& o)
      : f_(f), lim_(lim), o_(o), stop_(o.stop), fixed_budget_(o.budget) {
    if (o.budget > 0) budget_ = o.budget;
    o_.polish.max_iterations = std::max(o.polish.max_iterations, 1);
    o_.polish.tolerance = std::max(o.polish.tolerance, 1e-12);
    o_.polish.mirror = f.mirror();
  }

  Zeros run() {
    Zeros out;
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
              [](const Root& a, const Root& b) { return a.z.real() > b.z.real(); });
    const int wanted = o_.max_zeros > 0 ? std::min(o_.max_zeros, n) : n;
    if (o_.max_zeros > 0 && static_cast<int>(found_.size()) > o_.max_zeros)
      found_.resize(static_cast<std::size_t>(o_.max_zeros));
    out.roots = found_;
    out.evaluations = evals_;
    out.noisy = noise_segments_ > 0;
    out.certified = !uncertain_ && static_cast<int>(found_.size()) == wanted;
    return out;
  }

 private:
  // Counts an evaluation against the budget, and looks at the stop request now and then.
  void spend(long n) {
    evals_ += n;
    check();
  }
  void check() {
    const long e = evals_;
    if (e > budget_) throw SearchEnd{false};
    if (e >= next_check_) {
      next_check_ = e + 64;
      if (stop_ && stop_()) throw SearchEnd{true};
    }
  }

  Sample at(cplx z) {
    Sample x{z, f_.log_value(z)};
    ++evals_;
    check();
    return x;
  }

  // The change of log F along the segment a..b, found as the change of log G, G = F e^(iX)
  // with X the part of the phase the function knows (Analytic::known_phase): the change of
  // arg F is that of arg G (by the shortest turn) minus that of Re X.
  struct Change {
    cplx g;     // change of log G, its argument by the shortest turn
    cplx pred;  // the same, predicted from the derivatives at both ends
    cplx x;     // change of X
    cplx log_f() const { return g - kI * x; }
  };
  Change change(const Sample& a, const Sample& b) const {
    const LogValue &u = a.v, &w = b.v;
    const auto [x, px] = f_.known_phase(a.z, b.z);
    Change c;
    c.x = x;
    c.g = {w.L.real() - u.L.real() - x.imag(), wrap(w.L.imag() - u.L.imag() + x.real())};
    c.pred = 0.5 * (u.gs + w.gs) * (b.z - a.z) + (u.c1 + w.c1) * (w.r1 - u.r1) +
             (u.c2 + w.c2) * (w.r2 - u.r2) + px;
    return c;
  }

  // Samples the segment a..b finely enough that the change of log G (above) between
  // neighbours is small and agrees with the one its derivative predicts (so no whole turn of
  // arg F can hide between two samples); appends every sample after a.
  void refine(const Sample& a, const Sample& b, int depth, Poly& out) {
    const Change c = change(a, b);
    const cplx &meas = c.g, &pred = c.pred;
    const bool ok = std::isfinite(meas.real()) && std::isfinite(pred.real()) &&
                    std::isfinite(pred.imag()) && std::fabs(meas.imag()) <= kTurnMax &&
                    std::abs(pred - meas) <= kPredictionMiss;
    // A segment within a few units of the last place of z cannot be halved any further.
    const double ulp = std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(a.z));
    const bool floor = std::abs(b.z - a.z) <= 2 * ulp;
    const bool noise = !ok && !floor && depth >= kNoiseDepth && noisy(a) && noisy(b);
    if (ok || floor || noise || depth >= kEdgeDepthMax) {
      if (!ok) uncertain_ = true;
      if (noise) ++noise_segments_;
      out.push_back(b);
      return;
    }
    const Sample m = at((a.z + b.z) / 2.0);
    refine(a, m, depth + 1, out);
    refine(m, b, depth + 1, out);
  }

  // True when f's rounding error at the sample exceeds kNoiseMax of |f| (two evaluations).
  bool noisy(const Sample& s) {
    const double e = f_.measured_noise(s.z);
    spend(2);
    return !(e <= kNoiseMax);
  }

  // The samples of an edge reflected in the real axis (a mirror-symmetric F only).
  static Poly mirrored(const Poly& p) {
    Poly q;
    q.reserve(p.size());
    for (const Sample& s : p) {
      LogValue v = s.v;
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
  bool symmetric(const Rect& r) const { return o_.polish.mirror && r.y0 == -r.y1; }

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
  void add_moments(const Poly& p, double sign, cplx c, double r, std::vector<cplx>& mom) const {
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      const Sample &a = p[i], &b = p[i + 1];
      const cplx dl = change(a, b).log_f();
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
    const Polished p = f_.polish(start, o_.polish);
    spend(p.evaluations);
    for (const Root& root : p.roots)
      if (!root.converged || !inside(r, root.z)) return false;
    found_.insert(found_.end(), p.roots.begin(), p.roots.end());
    return true;
  }

  // True when the zeros of r cannot be among the max_zeros of largest real part: as many
  // were found to its right.
  bool beyond_wanted(const Rect& r) const {
    if (o_.max_zeros <= 0) return false;
    const long right = std::count_if(found_.begin(), found_.end(),
                                     [&](const Root& x) { return x.z.real() > r.x1; });
    return right >= o_.max_zeros;
  }

  void locate(Rect& r, int n, int depth) {
    if (n <= 0 || beyond_wanted(r)) return;
    if (n <= kDirectMax && direct(r, n)) return;
    if (depth >= kRectDepthMax) {
      uncertain_ = true;
      return;
    }
    // Cut the longer side (in units of the region), a little off its middle.
    const long noise_before = noise_segments_;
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
    // A cut through rounding noise gives counts of no meaning: the rectangle is left there.
    if (noise_segments_ > noise_before) return;
    const int na = count(a), nb = count(b);
    if (na + nb != n) uncertain_ = true;
    if (o_.max_zeros > 0 && vertical) {
      // The right half first: its zeros are the larger ones.
      locate(b, nb, depth + 1);
      locate(a, na, depth + 1);
      return;
    }
    locate(a, na, depth + 1);
    locate(b, nb, depth + 1);
  }

  Analytic& f_;
  Rectangle lim_;
  ZeroOptions o_;
  std::function<bool()> stop_;
  long fixed_budget_ = 0;
  long budget_ = kBudgetBase;
  long next_check_ = 0;
  long evals_ = 0;
  bool uncertain_ = false;
  long noise_segments_ = 0;  // boundary segments left unsampled in rounding noise
  std::vector<Root> found_;
};
}  // namespace

SystemFunction::SystemFunction(const System& st) : st_(st) {
  // Lossless between open sides: F(conj z) = -conj F(z).
  mirror_ = st.first.open && st.last.open && st.kc.imag() == 0 && st.first.branch == cplx(1, 0) &&
            st.last.branch == cplx(1, 0);
  auto real = [](cplx z) { return z.imag() == 0; };
  mirror_ =
      mirror_ && real(st.first.qn) && real(st.first.yn) && real(st.last.qn) && real(st.last.yn);
  for (const System::Layer& y : st.layers)
    mirror_ = mirror_ && real(y.qn) && real(y.yn) && real(y.kap);
}

// A layer whose phase exceeds kThickPhase (radians) at an end of a segment, evanescent at both
// ends (imaginary part of its phase at least kEvanescent), whose branch cut (QZ - QN real and
// negative) the segment does not meet: X = i KAP sqrt(QZ - QN), the phase of its growing
// solution, turns arg F about |Re X| times along a wide region (a spacer of hundreds of um
// under the plasmons of a metal film), far too often to sample, while F e^(iX) turns slowly.
// Layers of smaller phase are left to the samples, as before.
std::pair<cplx, cplx> SystemFunction::known_phase(cplx a, cplx b) const {
  constexpr double kThickPhase = 400, kEvanescent = 2;
  constexpr double kThickPhase4 = kThickPhase * kThickPhase * kThickPhase * kThickPhase;
  auto meets_cut = [](cplx a, cplx b, cplx q) {
    const double ya = a.imag() - q.imag(), yb = b.imag() - q.imag();
    if (ya * yb > 0) return false;
    if (ya == yb) return std::min(a.real(), b.real()) <= q.real();
    const double t = ya / (ya - yb);
    return a.real() + t * (b.real() - a.real()) <= q.real();
  };
  cplx x = 0, dx = 0;
  for (const System::Layer& y : st_.layers) {
    // |KAP| sqrt(max |z - QN|) < kThickPhase, squared twice (no square root or hypot: this
    // runs for every layer at every segment of the boundary).
    const double k2 = std::norm(y.kap);
    if (k2 * k2 * std::max(std::norm(a - y.qn), std::norm(b - y.qn)) < kThickPhase4) continue;
    const cplx ra = std::sqrt(a - y.qn), rb = std::sqrt(b - y.qn);
    const cplx xa = kI * y.kap * ra, xb = kI * y.kap * rb;
    if (xa.imag() < kEvanescent || xb.imag() < kEvanescent || meets_cut(a, b, y.qn)) continue;
    x += xb - xa;
    dx += 0.25 * y.kap * (1.0 / ra + 1.0 / rb);  // trapezoid of -iX' = KAP / (2 sqrt)
  }
  return {x, -dx * (b - a)};
}

double SystemFunction::measured_noise(cplx z) {
  const Value<double> d = evaluate<double>(st_, z, Var::kZ);
  const Value<long double> w = evaluate<long double>(st_, std::complex<long double>(z), Var::kZ);
  const std::complex<long double> fw = w.f,
                                  fd =
                                      std::complex<long double>(d.f) *
                                      std::exp(static_cast<long double>(d.log_scale - w.log_scale));
  const long double m = std::abs(fw);
  if (!(m > 0) || !std::isfinite(static_cast<double>(m))) return HUGE_VAL;
  return static_cast<double>(std::abs(fd - fw) / m);
}

Polished SystemFunction::polish(const std::vector<cplx>& start, const PolishOptions& o) {
  PolishOptions p = o;
  p.mirror = mirror_;
  return polish_group(st_, start, p);
}

LogValue CallableFunction::log_value(cplx z) {
  LogValue v;
  const auto [f, df] = f_(z);
  const bool finite = std::isfinite(f.real()) && std::isfinite(f.imag());
  if (f == cplx(0, 0) || !finite) {
    v.L = {-std::numeric_limits<double>::infinity(), 0};
    return v;
  }
  v.L = {std::log(std::abs(f)), std::arg(f)};
  v.gs = df / f;
  return v;
}

Polished CallableFunction::polish(const std::vector<cplx>& start, const PolishOptions& o) {
  // Aberth steps in z until each step falls to the last bits of z or, once quadratic, stops
  // shrinking; the next step is the error estimate.
  Polished out;
  const std::size_t n = start.size();
  std::vector<cplx> z = start;
  std::vector<double> prev(n, HUGE_VAL), last(n, HUGE_VAL);
  std::vector<int> its(n, 0);
  std::vector<char> settled(n, 0), failed(n, 0), quadratic(n, 0);
  const double u = std::numeric_limits<double>::epsilon();
  auto correction = [&](std::size_t i, cplx& dz) {
    const auto [f, df] = f_(z[i]);
    ++out.evaluations;
    if (f == cplx(0, 0)) {
      dz = 0;
      return true;
    }
    cplx s(0, 0);
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && z[j] != z[i]) s += 1.0 / (z[i] - z[j]);
    dz = -f / (df - f * s);
    return std::isfinite(dz.real()) && std::isfinite(dz.imag());
  };
  for (int it = 1; it <= o.max_iterations; ++it) {
    bool all = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (settled[i] || failed[i]) continue;
      cplx dz;
      ++its[i];
      if (!correction(i, dz)) {
        failed[i] = 1;
        continue;
      }
      const double step = std::abs(dz);
      const bool tiny = step <= 4 * u * std::abs(z[i]);
      if (it > 1 && step < 0.1 * prev[i]) quadratic[i] = 1;
      const bool stalled = quadratic[i] && step >= prev[i];
      if (!stalled) z[i] += dz;
      prev[i] = step;
      if (tiny || stalled)
        settled[i] = 1;
      else
        all = false;
    }
    if (all) break;
  }
  for (std::size_t i = 0; i < n; ++i) {
    Root r;
    cplx dz;
    if (!failed[i] && correction(i, dz)) last[i] = 2 * std::abs(dz);
    r.z = z[i];
    r.zx = {z[i].real(), z[i].imag()};
    r.err = last[i] + 0.5 * u * std::abs(z[i]);
    r.iterations = its[i];
    r.converged =
        settled[i] && !failed[i] &&
        r.err * r.err <= (std::norm(r.z) * std::norm(r.z) + 1) * o.tolerance * o.tolerance;
    out.roots.push_back(r);
  }
  return out;
}

Zeros find_zeros(Analytic& f, const Rectangle& r, const ZeroOptions& o) {
  return Finder(f, r, o).run();
}

}  // namespace modes
