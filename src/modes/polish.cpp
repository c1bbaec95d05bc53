// Simultaneous polishing of a group of roots, in double and, for close roots, long double.
#include "modes/polish.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modes/charfn.h"

namespace modes {

namespace {

template <class R>
using C = std::complex<R>;

// Working state of one group in the arithmetic of R, in the polishing variable t.
template <class R>
struct Group {
  std::vector<C<R>> t;
  std::vector<R> floor, last;  // rounding floor and last step of each root, in t
  std::vector<int> its;
  std::vector<char> settled, failed;
};

template <class R>
bool finite(C<R> z) {
  return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// Aberth steps until every root has settled (or failed): a step at the last bits of t, or,
// after the quadratic phase, a step that no longer shrinks (it moves in the rounding noise of
// F, and is not taken). Then
// the correction each root would take next is its error estimate. `real_only` keeps the
// steps on the real axis; a step below `accept` (the reach of an earlier estimate) settles.
template <class R>
void aberth(const System& st, Var var, Group<R>& g, int maxit, bool real_only,
            const std::vector<R>& accept, long& evals) {
  const std::size_t n = g.t.size();
  const R u = std::numeric_limits<R>::epsilon();
  auto correction = [&](std::size_t i, C<R>& dt) {
    const Value<R> v = evaluate<R>(st, g.t[i], var);
    ++evals;
    if (v.f == C<R>(0, 0)) {
      dt = 0;
      return true;
    }
    C<R> s(0, 0);
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && g.t[j] != g.t[i]) s += R(1) / (g.t[i] - g.t[j]);
    dt = -v.f / (v.df - v.f * s);
    if (real_only) dt = dt.real();
    return finite(dt);
  };
  std::vector<R> prev(n, std::numeric_limits<R>::infinity());
  std::vector<char> quadratic(n, 0);
  for (int it = 1; it <= maxit; ++it) {
    bool all = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (g.settled[i] || g.failed[i]) continue;
      C<R> dt;
      ++g.its[i];
      if (!correction(i, dt)) {
        g.failed[i] = 1;
        continue;
      }
      const R step = std::abs(dt);
      const bool tiny = step <= std::max(4 * u * std::abs(g.t[i]), accept[i]);
      // Once a step has fallen far below the one before (the quadratic phase), a step that
      // does not shrink is noise.
      if (it > 1 && step < R(0.1) * prev[i]) quadratic[i] = 1;
      const bool stalled =
          quadratic[i] && step >= prev[i] && step <= R(1e-6) * (1 + std::abs(g.t[i]));
      if (!stalled) g.t[i] += dt;
      prev[i] = step;
      if (tiny || stalled)
        g.settled[i] = 1;
      else
        all = false;
    }
    if (all) break;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (g.failed[i]) continue;
    C<R> dt;
    if (!correction(i, dt)) {
      g.failed[i] = 1;
      continue;
    }
    g.last[i] = 2 * std::abs(dt);
    g.floor[i] = 2 * u * std::abs(g.t[i]);
  }
}

// Error of root i in t.
template <class R>
R error_t(const Group<R>& g, std::size_t i) {
  return g.last[i] + g.floor[i];
}

// How far from root i its error and the rounding of t reach, with a margin.
template <class R>
R reach(const Group<R>& g, std::size_t i) {
  return 4 * error_t(g, i) + 64 * std::numeric_limits<R>::epsilon() * std::abs(g.t[i]);
}

// True when F (i times a real function on the real axis) changes sign across every root of
// the group, between points a few error estimates either side: each interval then holds a
// real root, and as they are disjoint, the group's roots are all real.
template <class R>
bool signs_change(const System& st, Var var, const Group<R>& g, long& evals) {
  std::vector<std::pair<R, R>> iv;
  for (std::size_t i = 0; i < g.t.size(); ++i) {
    const R d = reach(g, i);
    iv.emplace_back(g.t[i].real() - d, g.t[i].real() + d);
  }
  std::sort(iv.begin(), iv.end());
  for (std::size_t i = 0; i + 1 < iv.size(); ++i)
    if (!(iv[i].second < iv[i + 1].first)) return false;
  for (const auto& [lo, hi] : iv) {
    const Value<R> a = evaluate<R>(st, C<R>(lo, 0), var), b = evaluate<R>(st, C<R>(hi, 0), var);
    evals += 2;
    if (!(a.f.imag() * b.f.imag() < 0)) return false;
  }
  return true;
}

template <class R>
Group<R> start_group(const std::vector<C<R>>& t) {
  Group<R> g;
  g.t = t;
  const std::size_t n = t.size();
  g.floor.assign(n, 0);
  g.last.assign(n, 0);
  g.its.assign(n, 0);
  g.settled.assign(n, 0);
  g.failed.assign(n, 0);
  return g;
}

// Polishes in R: complex steps, then (mirror) steps on the real axis kept when the signs prove
// the roots real.
template <class R>
Group<R> polish_in(const System& st, Var var, const std::vector<C<R>>& t0, const PolishOptions& o,
                   long& evals, bool& real) {
  Group<R> g = start_group(t0);
  aberth(st, var, g, o.max_iterations, false, std::vector<R>(t0.size(), 0), evals);
  real = false;
  if (!o.mirror) return g;
  // The real axis is z > QN of both outer layers: there t is real in every variable.
  for (std::size_t i = 0; i < g.t.size(); ++i)
    if (g.failed[i] || !g.settled[i] || std::fabs(g.t[i].imag()) > reach(g, i) ||
        g.t[i].real() <= 0)
      return g;
  std::vector<C<R>> tr;
  std::vector<R> accept;
  for (std::size_t i = 0; i < g.t.size(); ++i) {
    tr.push_back(g.t[i].real());
    accept.push_back(reach(g, i));
  }
  Group<R> h = start_group(tr);
  aberth(st, var, h, o.max_iterations, true, accept, evals);
  for (std::size_t i = 0; i < h.t.size(); ++i) {
    if (h.failed[i] || !h.settled[i]) return g;
    h.its[i] += g.its[i];
  }
  if (!signs_change(st, var, h, evals)) return g;
  real = true;
  return h;
}

// The branch of the outer layer whose variable t is.
cplx branch_of(const System& st, Var var) {
  return var == Var::kFirst ? st.first.branch : st.last.branch;
}

// t turned so that its sheet is the half-plane Re > 0 (no arithmetic for the principal one).
template <class R>
C<R> on_sheet(C<R> t, cplx branch) {
  if (branch == cplx(1, 0)) return t;
  const cplx b = branch / std::abs(branch);
  return t * C<R>(static_cast<R>(b.real()), static_cast<R>(-b.imag()));
}

template <class R>
C<R> to_z(const System& st, Var var, C<R> t) {
  if (var == Var::kFirst) return C<R>(st.first.qn) + t * t;
  if (var == Var::kLast) return C<R>(st.last.qn) + t * t;
  return t;
}

template <class R>
std::vector<Root> results(const System& st, Var var, const Group<R>& g, bool real, bool extended,
                          double tol) {
  std::vector<Root> out;
  const double u = std::numeric_limits<double>::epsilon();
  for (std::size_t i = 0; i < g.t.size(); ++i) {
    Root r;
    const C<R> z = to_z(st, var, g.t[i]);
    r.zx = {static_cast<long double>(z.real()), static_cast<long double>(z.imag())};
    r.z = {static_cast<double>(z.real()), static_cast<double>(z.imag())};
    if (real) r.z.imag(0), r.zx.imag(0);
    const double e = static_cast<double>(error_t(g, i));
    const double dz = var == Var::kZ ? 1.0 : 2 * static_cast<double>(std::abs(g.t[i]));
    r.err = dz * e + (var == Var::kZ ? 0.0 : e * e) + 0.5 * u * std::abs(r.z);
    r.iterations = g.its[i];
    // The root finder's standard for a converged step, on the last correction.
    // A root outside its outer layer's sheet in that layer's variable (Re t < 0 on the
    // decaying sheet) is a root of the other sheet: not a root of this F.
    r.converged = g.settled[i] && !g.failed[i] &&
                  r.err * r.err <= (std::norm(r.z) * std::norm(r.z) + 1) * tol * tol &&
                  (var == Var::kZ || on_sheet(g.t[i], branch_of(st, var)).real() > 0);
    r.extended = extended;
    r.real = real;
    out.push_back(r);
  }
  return out;
}

// True when some root's double result cannot be trusted to separate it from its neighbours.
bool needs_extended(const Group<double>& g, double separation) {
  for (std::size_t i = 0; i < g.t.size(); ++i) {
    if (g.failed[i] || !g.settled[i]) return true;
    double d = HUGE_VAL;
    for (std::size_t j = 0; j < g.t.size(); ++j)
      if (j != i) d = std::min(d, std::abs(g.t[i] - g.t[j]));
    if (error_t(g, i) > separation * d) return true;
  }
  return false;
}

}  // namespace

Polished polish_group(const System& st, const std::vector<cplx>& start, const PolishOptions& o) {
  Polished out;
  if (start.empty()) return out;
  cplx mean = 0;
  for (const cplx& z : start) mean += z;
  mean /= static_cast<double>(start.size());
  Var var = Var::kZ;
  const double d1 = st.first.open ? std::abs(mean - st.first.qn) : HUGE_VAL;
  const double d2 = st.last.open ? std::abs(mean - st.last.qn) : HUGE_VAL;
  if (d1 < HUGE_VAL || d2 < HUGE_VAL) var = d1 <= d2 ? Var::kFirst : Var::kLast;
  const cplx qn = var == Var::kFirst ? st.first.qn : st.last.qn;
  const cplx br = branch_of(st, var);
  std::vector<cplx> t0;
  for (const cplx& z : start) {
    cplx t = var == Var::kZ ? z : sheet_root(z - qn, br);
    // On the decaying sheet, an estimate at or below the cut-off (it need not be better than
    // the contour's samples there) starts above it, on the real axis of t. On any other sheet
    // the roots lie below the cut-off (leaky modes), and the estimate stands as it is.
    if (var != Var::kZ && br == cplx(1, 0) && t.real() < std::fabs(t.imag())) t = std::abs(t);
    t0.push_back(t);
  }

  bool real = false;
  const Group<double> g = polish_in<double>(st, var, t0, o, out.evaluations, real);
  if (!needs_extended(g, o.separation)) {
    out.roots = results(st, var, g, real, false, o.tolerance);
    return out;
  }
  std::vector<C<long double>> tx;
  for (const cplx& t : g.t) tx.emplace_back(t.real(), t.imag());
  const Group<long double> h = polish_in<long double>(st, var, tx, o, out.evaluations, real);
  out.roots = results(st, var, h, real, true, o.tolerance);
  return out;
}

}  // namespace modes
