// Half-power widths: the peak refined by Brent's minimization, the edges by Brent's root
// finder, both on the exact pattern.
#include "modes/width.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modes {

namespace {

using Fn = double (*)(const void*, double);

constexpr double kEps = std::numeric_limits<double>::epsilon();

// The root of g = f - level between a and b, where g(a) and g(b) differ in sign (or one is 0).
double root(Fn f, const void* d, double level, double a, double b, double fa, double fb,
            double xtol) {
  fa -= level;
  fb -= level;
  if (fa == 0) return a;
  if (fb == 0) return b;
  double c = b, fc = fb, e = 0, dd = 0;
  for (int it = 0; it < 200; ++it) {
    if ((fb > 0) == (fc > 0)) {
      c = a;
      fc = fa;
      dd = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol = 2 * kEps * std::fabs(b) + 0.5 * xtol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol || fb == 0) return b;
    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic (or secant) step, taken when it stays well inside the bracket.
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2 * xm * s;
        q = 1 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2 * xm * qa * (qa - r) - (b - a) * (r - 1));
        q = (qa - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) q = -q;
      p = std::fabs(p);
      if (2 * p < std::min(3 * xm * q - std::fabs(tol * q), std::fabs(e * q))) {
        e = dd;
        dd = p / q;
      } else {
        dd = xm;
        e = dd;
      }
    } else {
      dd = xm;
      e = dd;
    }
    a = b;
    fa = fb;
    b += std::fabs(dd) > tol ? dd : std::copysign(tol, xm);
    fb = f(d, b) - level;
  }
  return b;
}

// The largest value of f on [a, b] from the start point x (a < x < b) of value fx: golden
// sections and parabolic steps. Returns the point, its value in fbest.
double maximum(Fn f, const void* d, double a, double b, double x, double fx, double xtol,
               double& fbest) {
  constexpr double kGold = 0.3819660112501051;
  double w = x, v = x, fw = fx, fv = fx, dd = 0, e = 0;
  for (int it = 0; it < 100; ++it) {
    const double xm = 0.5 * (a + b);
    const double tol1 = kEps * std::fabs(x) + xtol / 3, tol2 = 2 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fv - fx), qq = (x - v) * (fw - fx);
      double p = (x - v) * qq - (x - w) * r, q = 2 * (qq - r);
      // The fit is to -f; the signs are those of a minimization of -f.
      if (q > 0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = dd;
      if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x))) {
        dd = p / q;
        const double u = x + dd;
        if (u - a < tol2 || b - u < tol2) dd = std::copysign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? a - x : b - x;
      dd = kGold * e;
    }
    const double u = std::fabs(dd) >= tol1 ? x + dd : x + std::copysign(tol1, dd);
    const double fu = f(d, u);
    if (fu >= fx) {
      (u >= x ? a : b) = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      (u < x ? a : b) = u;
      if (fu >= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu >= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  fbest = fx;
  return x;
}

}  // namespace

Width half_power_width(Fn f, const void* d, std::vector<double> x, std::vector<double> y,
                       double xtol) {
  Width r;
  r.width = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = x.size();
  if (n < 2) return r;
  const bool known = y.size() == n;
  y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!known) y[i] = f(d, x[i]);
    if (!std::isfinite(y[i]) || !std::isfinite(x[i])) {
      r.status = WidthStatus::kNotFinite;
      return r;
    }
  }
  // The peak: the largest scan value, refined between its neighbours.
  const std::size_t top =
      static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
  r.peak_at = x[top];
  r.peak = y[top];
  double ptol = xtol;
  {
    const std::size_t lo = top > 0 ? top - 1 : 0, hi = std::min(top + 1, n - 1);
    double start = x[top], fstart = y[top];
    if (top == 0 || top == n - 1) {  // at an end: search the interval beside it
      start = 0.5 * (x[lo] + x[hi]);
      fstart = f(d, start);
    }
    // The value at the peak is flat in its position: a position to 1e-6 of the scan spacing
    // gives the peak to about 1e-12 where the spacing is the curve's scale (see below for a
    // curve narrower than its scan).
    double best = 0;
    ptol = std::max(xtol, 1e-6 * (x[hi] - x[lo]));
    const double at = maximum(f, d, x[lo], x[hi], start, fstart, ptol, best);
    if (best > r.peak && std::isfinite(best)) {
      r.peak = best;
      r.peak_at = at;
      // The refined peak joins the scan, so a lobe that rose above half only between two scan
      // points is seen.
      const auto pos = std::lower_bound(x.begin(), x.end(), at) - x.begin();
      x.insert(x.begin() + pos, at);
      y.insert(y.begin() + pos, best);
    }
  }
  if (!(r.peak > 0)) return r;
  const double half = 0.5 * r.peak;
  std::size_t up = 0;
  while (up < x.size() && !(y[up] > half)) ++up;
  if (up == 0 || up == x.size()) return r;  // starts above half
  std::size_t down = up;
  while (down < x.size() && !(y[down] < half)) ++down;
  if (down == x.size()) return r;  // does not fall below half again
  r.rise = root(f, d, half, x[up - 1], x[up], y[up - 1], y[up], xtol);
  r.fall = root(f, d, half, x[down - 1], x[down], y[down - 1], y[down], xtol);
  if (!(r.fall >= r.rise)) return r;
  // A peak much narrower than the scan spacing: its position again to 1e-7 of the width, and
  // the edges at half of that peak.
  const double w = r.fall - r.rise;
  if (ptol > 1e-7 * w && r.peak_at > r.rise && r.peak_at < r.fall) {
    double best = 0;
    const double at = maximum(f, d, r.rise, r.fall, r.peak_at, r.peak, 1e-7 * w, best);
    if (best > r.peak && std::isfinite(best)) {
      r.peak = best;
      r.peak_at = at;
      const double h2 = 0.5 * best;
      // The scan points that bracketed the edges still do: the level rose by little.
      if (y[up - 1] <= h2 && y[up] > h2 && y[down - 1] >= h2 && y[down] < h2) {
        r.rise = root(f, d, h2, x[up - 1], x[up], y[up - 1], y[up], xtol);
        r.fall = root(f, d, h2, x[down - 1], x[down], y[down - 1], y[down], xtol);
      }
    }
  }
  r.width = r.fall - r.rise;
  r.status = WidthStatus::kMeasured;
  return r;
}

std::vector<double> near_scan(const Profile& p) {
  std::vector<double> x;
  auto push = [&](double v) {
    if (x.empty() || v > x.back()) x.push_back(v);
  };
  constexpr double kTailReach = 9.2103403719761836;  // ln(1e8): the intensity falls to 1e-8
  constexpr double kTail[] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0};
  for (int i = 0; i < p.size(); ++i) {
    const Segment& s = p.segment(i);
    const double beta = std::fabs(s.k.imag());
    if (s.form == Segment::Form::kTailLeft) {
      for (int j = 4; j >= 0; --j) push(s.b - kTail[j] * kTailReach / (2 * beta));
      push(s.b);
      continue;
    }
    if (s.form == Segment::Form::kTailRight) {
      push(s.a);
      for (double t : kTail) push(s.a + t * kTailReach / (2 * beta));
      continue;
    }
    // About six points per period of the oscillating part of |FY|^2 (period pi / |Re k|).
    const double h = s.b - s.a;
    const double count = std::ceil(2 * std::fabs(s.k.real()) * h + 0.5 * beta * h);
    const int parts = static_cast<int>(std::clamp(count, 1.0, 4000.0));
    push(s.a);
    for (int j = 1; j < parts; ++j) push(s.a + h * j / parts);
    push(s.b);
  }
  return x;
}

Width near_width(const Profile& p, double xtol) {
  auto f = [&](double x) { return std::norm(p.value(x)); };
  return half_power_width(f, near_scan(p), xtol);
}

}  // namespace modes
