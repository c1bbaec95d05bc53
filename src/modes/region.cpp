// The guided region of a system, from the energy identity of its field.
#include "modes/region.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace modes {

namespace {

constexpr double kPi2 = 6.2831853071796;
// The zone left out above the cut-off, in units of the last place of QZ there.
constexpr double kCutoffUlps = 64;

}  // namespace

GuidedRegion guided_region(const System& st) {
  const bool open1 = st.first.open, open2 = st.last.open;
  const bool tm = st.tm;
  std::vector<cplx> qn;  // every layer the field lives in
  if (open1) qn.push_back(st.first.qn);
  for (const System::Layer& y : st.layers) qn.push_back(y.qn);
  if (open2) qn.push_back(st.last.qn);

  GuidedRegion out;
  Rectangle& r = out.r;
  r.x0 = 0;
  if (open1) r.x0 = std::max(r.x0, st.first.qn.real());
  if (open2) r.x0 = std::max(r.x0, st.last.qn.real());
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
    for (std::size_t l = 0; l < st.layers.size(); ++l) {
      const cplx m = st.layers[l].qn;
      const int i = static_cast<int>(l) + 1 + first;  // index of layer l in qn
      cplx ratio = 1;
      bool opposite = false;
      for (const int j : {i - 1, i + 1}) {
        if (j < 0 || j >= n) continue;
        const cplx p = qn[static_cast<std::size_t>(j)];
        opposite = opposite || p.real() * m.real() < 0;
        ratio *= (m + p) / (m - p);
      }
      if (!opposite) continue;
      // The normalized thickness times |KC| (KC is real and positive here).
      const double t = st.layers[l].kap.real();
      if (t <= 0) continue;
      double lr = std::fabs(std::log(std::abs(ratio)));
      if (!std::isfinite(lr)) lr = -std::log(eps);
      const double kappa = (lr + kPi2) / (2 * t);
      plasmon = std::max(plasmon, kappa * kappa);
    }
  }

  // Closed walls: the boundary term of the energy identity.
  const double k = st.kc.real();
  double g = 0, t = 0, ynmax = 0, ynmin = HUGE_VAL;
  for (const System::Layer& y : st.layers) {
    t += y.kap.real();
    ynmax = std::max(ynmax, std::abs(y.yn));
    ynmin = std::min(ynmin, std::abs(y.yn));
  }
  // |FZ / FY| at a wall is |v / u| for the first side's (FY, FZ) = (u, v) = (a, b), and for
  // the last side's a FY + b FZ = 0 with (u, v) = (b, a); a wall where FY = 0 adds nothing.
  auto wall = [&](const Side& side, cplx u, cplx v, const System::Layer* next) {
    if (side.open || next == nullptr) return 0.0;
    const double yn = std::abs(next->yn);
    if (u == cplx(1, 0)) return k * std::abs(v) / yn;
    if (std::abs(v) == 1) return std::abs(u) == 0 ? 0.0 : k / (std::abs(u) * yn);
    return std::abs(u) == 0 ? 0.0 : k * std::abs(v) / (std::abs(u) * yn);
  };
  const System::Layer* f1 = st.layers.empty() ? nullptr : &st.layers.front();
  const System::Layer* f2 = st.layers.empty() ? nullptr : &st.layers.back();
  g = wall(st.first, st.first.a, st.first.b, f1) + wall(st.last, st.last.b, st.last.a, f2);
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
    out.empty = true;
    return out;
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
  return out;
}

}  // namespace modes
