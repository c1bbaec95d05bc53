// The field of one mode as closed-form pieces, one per layer.
#include "modes/field.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modes {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const cplx kI(0, 1);

// The transverse wave number with Im k >= 0 (the sign of k is free: the field of a layer is
// even in k).
cplx upper(cplx k) { return k.imag() < 0 || (k.imag() == 0 && k.real() < 0) ? -k : k; }

// A finite piece [a, b] with FY and FY' at both ends. A thin piece (|k| h <= 1) keeps the
// series form from its left end; a thicker one the two exponentials, each coefficient taken
// at the end where its exponential is largest.
Segment finite(int layer, cplx k, double a, double b, cplx va, cplx ua, cplx vb, cplx ub) {
  Segment s;
  s.layer = layer;
  s.a = a;
  s.b = b;
  s.va = va;
  s.ua = ua;
  s.vb = vb;
  s.ub = ub;
  const double h = b - a;
  if (std::abs(k) * h <= 1) {
    s.form = Segment::Form::kSeries;
    s.k = k;
    return s;
  }
  s.form = Segment::Form::kExp;
  s.k = upper(k);
  const cplx ik = kI * s.k;
  s.A = 0.5 * (va + ua / ik);
  s.B = 0.5 * (vb - ub / ik);
  return s;
}

}  // namespace

void field_at(const Segment& s, double x, cplx& v, cplx& u) {
  const cplx ik = kI * s.k;
  switch (s.form) {
    case Segment::Form::kSeries:
      carry(s.k, s.va, s.ua, x - s.a, v, u);
      return;
    case Segment::Form::kExp: {
      const cplx p = s.A * std::exp(ik * (x - s.a)), m = s.B * std::exp(ik * (s.b - x));
      v = p + m;
      u = ik * (p - m);
      return;
    }
    case Segment::Form::kTailLeft:
      v = s.A * std::exp(ik * (s.b - x));
      u = -ik * v;
      return;
    case Segment::Form::kTailRight:
      v = s.A * std::exp(ik * (x - s.a));
      u = ik * v;
      return;
  }
}

void cos_sinc(cplx z, cplx& c, cplx& sn) {
  const cplx z2 = z * z;
  if (std::norm(z) <= 1) {
    // Taylor series in z^2, both from the same powers; the first terms left out are below
    // 1e-17 for |z| <= 1 (1/20! and 1/21!).
    constexpr int kTerms = 10;
    cplx ct = 1.0, st = 1.0;
    for (int n = kTerms; n >= 1; --n) {
      ct = 1.0 - z2 * ct / static_cast<double>((2 * n - 1) * (2 * n));
      st = 1.0 - z2 * st / static_cast<double>((2 * n) * (2 * n + 1));
    }
    c = ct;
    sn = st;
    return;
  }
  c = std::cos(z);
  sn = std::sin(z) / z;
}

cplx sinc(cplx z) {
  cplx c, sn;
  cos_sinc(z, c, sn);
  return sn;
}

cplx expm1_over(cplx z) {
  if (std::norm(z) < 0.25) {
    // 1 + z/2! + z^2/3! + ... up to z^14/15!: the rest is below 1e-16 for |z| < 0.5.
    cplx sum = 1.0;
    for (int n = 15; n >= 2; --n) sum = 1.0 + z * sum / static_cast<double>(n);
    return sum;
  }
  return (std::exp(z) - 1.0) / z;
}

void carry(cplx k, cplx v, cplx u, double t, cplx& vt, cplx& ut) {
  cplx c, sn;
  cos_sinc(k * t, c, sn);
  sn *= t;
  vt = v * c + u * sn;
  ut = u * c - v * k * k * sn;
}

cplx value(const Segment& s, double x) {
  cplx v, u;
  field_at(s, x, v, u);
  return v;
}

void StackField::resize(int n) {
  layers = std::max(n, 0);
  const auto size = static_cast<std::size_t>(layers) + 1;
  x.resize(size);
  k.resize(size);
  g.resize(size);
  fy.resize(size);
  fz.resize(size);
}

Profile::Profile(const StackField& f) {
  // The layers the arrays hold, however `layers` was set.
  const std::size_t held = std::min({f.x.size(), f.k.size(), f.g.size(), f.fy.size(), f.fz.size()});
  const int n = held == 0 ? 0 : std::min(f.layers, static_cast<int>(held - 1));
  if (n < 2) return;
  layers_ = n;
  seg_.reserve(static_cast<std::size_t>(n));
  auto deriv = [&](int layer, int m) { return kI * f.g[layer] * f.fz[m]; };
  auto add = [&](const Segment& s) {
    if (s.b >= s.a) seg_.push_back(s);
  };
  // An outer layer: a tail when its field decays away from the stack, else its reach.
  auto outer = [&](int layer, int m, bool left) {
    const cplx k = upper(f.k[layer]);
    const cplx v = f.fy[m], u = deriv(layer, m);
    const double xb = f.x[m];
    bool decays = false;
    if (k.imag() > 1e-9 * std::abs(k)) {
      // The part that decays away from the stack and the part that grows.
      const cplx ik = kI * k;
      const cplx away = 0.5 * (left ? v - u / ik : v + u / ik);
      const cplx toward = 0.5 * (left ? v + u / ik : v - u / ik);
      decays = std::abs(toward) <= std::abs(away);
    }
    if (decays) {
      Segment s;
      s.layer = layer;
      s.k = k;
      s.A = v;
      if (left) {
        s.form = Segment::Form::kTailLeft;
        s.a = -kInf;
        s.b = xb;
        s.vb = v;
        s.ub = -kI * k * v;
      } else {
        s.form = Segment::Form::kTailRight;
        s.a = xb;
        s.b = kInf;
        s.va = v;
        s.ua = kI * k * v;
      }
      add(s);
      return;
    }
    const double reach = (left ? f.reach_first : f.reach_last) / (std::abs(k) + 0.0001);
    cplx ve, ue;
    carry(k, v, u, left ? -reach : reach, ve, ue);
    if (left) {
      add(finite(layer, k, xb - reach, xb, ve, ue, v, u));
    } else {
      add(finite(layer, k, xb, xb + reach, v, u, ve, ue));
    }
  };
  if (!f.wall_first) outer(1, 1, true);
  for (int j = 2; j <= n - 1; ++j)
    add(finite(j, f.k[j], f.x[j - 1], f.x[j], f.fy[j - 1], deriv(j, j - 1), f.fy[j], deriv(j, j)));
  if (!f.wall_last) outer(n, n - 1, false);
}

double Profile::lo() const { return seg_.empty() ? 0.0 : seg_.front().a; }

double Profile::hi() const { return seg_.empty() ? 0.0 : seg_.back().b; }

cplx Profile::value(double x) const {
  if (seg_.empty() || !(x >= lo() && x <= hi())) return 0.0;
  // The first piece that reaches x.
  int lo_i = 0, hi_i = size() - 1;
  while (lo_i < hi_i) {
    const int mid = (lo_i + hi_i) / 2;
    if (seg_[static_cast<std::size_t>(mid)].b < x)
      lo_i = mid + 1;
    else
      hi_i = mid;
  }
  return modes::value(seg_[static_cast<std::size_t>(lo_i)], x);
}

Profile Profile::shifted(double dx) const {
  Profile p = *this;
  for (Segment& s : p.seg_) {
    s.a += dx;  // an infinite end stays infinite
    s.b += dx;
  }
  return p;
}

Profile Profile::window(double lo, double hi) const {
  Profile w;
  w.layers_ = layers_;
  // A tail is cut only where its field is still a number: beyond 745 decay lengths it is 0 in
  // double precision, and a window that far out changes nothing.
  constexpr double kUnderflow = 745;
  for (const Segment& s : seg_) {
    double a = std::max(s.a, lo), b = std::min(s.b, hi);
    if (s.form == Segment::Form::kTailLeft && (s.b - a) * s.k.imag() > kUnderflow) a = s.a;
    if (s.form == Segment::Form::kTailRight && (b - s.a) * s.k.imag() > kUnderflow) b = s.b;
    if (!(a <= b)) continue;
    Segment c = s;
    if (a > s.a) {
      c.a = a;
      field_at(s, a, c.va, c.ua);
    }
    if (b < s.b) {
      c.b = b;
      field_at(s, b, c.vb, c.ub);
    }
    const cplx ik = kI * s.k;
    switch (s.form) {
      case Segment::Form::kSeries:
        break;  // referred to its (new) left end through va, ua
      case Segment::Form::kExp:
        // Each exponential referred to its new end: a factor of at most 1.
        c.A = s.A * std::exp(ik * (c.a - s.a));
        c.B = s.B * std::exp(ik * (s.b - c.b));
        break;
      case Segment::Form::kTailLeft:
        // Referred to its new right end; a cut on the left leaves two finite ends.
        c.A = s.A * std::exp(ik * (s.b - c.b));
        if (c.a > s.a) {
          c.form = Segment::Form::kExp;
          c.B = c.A;
          c.A = 0.0;
        }
        break;
      case Segment::Form::kTailRight:
        c.A = s.A * std::exp(ik * (c.a - s.a));
        if (c.b < s.b) {
          c.form = Segment::Form::kExp;
          c.B = 0.0;
        }
        break;
    }
    w.seg_.push_back(c);
  }
  return w;
}

}  // namespace modes
