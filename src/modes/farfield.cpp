// The exact Fourier integral of a mode's field, piece by piece.
#include "modes/farfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "modes/quadrature.h"

namespace modes {

namespace {

const cplx kI(0, 1);

// The ends-only formula of a finite piece is used while its rounding, about
// eps (|FY'| + |q| |FY|) / |q^2 - k^2| at the ends, stays below 1e-13 of the field's own scale
// (the integral of |FY| over the profile, which bounds every T(q)).
constexpr double kRounding = 4 * std::numeric_limits<double>::epsilon() / 1e-13;

// a / b without the checks for infinities of the library's complex division (b is not 0).
inline cplx divide(cplx a, cplx b) { return a * std::conj(b) / std::norm(b); }

// e^{iq(x - xc)}.
inline cplx phase(double q, double x, double xc) { return std::polar(1.0, q * (x - xc)); }

}  // namespace

Transform::Transform(const Profile& p, double xc) : xc_(xc) {
  double scale = 0;
  for (int i = 0; i < p.size(); ++i) {
    const Segment& s = p.segment(i);
    Piece c;
    c.s = s;
    c.k2 = s.k * s.k;
    c.err_u = std::abs(s.ua) + std::abs(s.ub);
    c.err_v = std::abs(s.va) + std::abs(s.vb);
    switch (s.form) {
      case Segment::Form::kTailLeft:
      case Segment::Form::kTailRight:
        scale += std::abs(s.A) / s.k.imag();
        break;
      default:
        scale += 0.5 * c.err_v * (s.b - s.a);
        break;
    }
    pieces_.push_back(c);
  }
  for (Piece& c : pieces_) {
    c.err_u *= kRounding;
    c.err_v *= kRounding;
  }
  scale2_ = scale * scale;
}

// The integral over one piece at q (either sign); ea = e^{iq(a - xc)}, eb = e^{iq(b - xc)}
// (unused at an infinite end).
cplx Transform::piece(const Piece& c, double q, cplx ea, cplx eb) const {
  const Segment& s = c.s;
  switch (s.form) {
    case Segment::Form::kTailLeft:
      return kI * divide(s.A * eb, s.k - q);
    case Segment::Form::kTailRight:
      return kI * divide(s.A * ea, s.k + q);
    default:
      break;
  }
  const cplx d = q * q - c.k2;
  const double err = c.err_u + std::fabs(q) * c.err_v;
  if (std::norm(d) * scale2_ >= err * err)
    return divide(eb * (s.ub - kI * q * s.vb) - ea * (s.ua - kI * q * s.va), d);
  // Near q^2 = k^2: from the exponentials of a thick piece, or by the Gauss rule on a thin one
  // (where |q| h is small too).
  const double h = s.b - s.a;
  if (s.form == Segment::Form::kSeries) {
    return ea * gauss10([&](double x) { return value(s, x) * std::polar(1.0, q * (x - s.a)); }, s.a,
                        s.b);
  }
  return ea * s.A * h * expm1_over(kI * (s.k + q) * h) +
         eb * s.B * h * expm1_over(kI * (s.k - q) * h);
}

cplx Transform::operator()(double q) const {
  cplx sum = 0;
  double last_x = std::numeric_limits<double>::quiet_NaN();
  cplx last_e = 1.0;
  for (const Piece& c : pieces_) {
    const Segment& s = c.s;
    // A piece starts where the one before ended: its phase is reused.
    const cplx ea = !std::isfinite(s.a) ? cplx(1.0) : s.a == last_x ? last_e : phase(q, s.a, xc_);
    const cplx eb = std::isfinite(s.b) ? phase(q, s.b, xc_) : cplx(1.0);
    sum += piece(c, q, ea, eb);
    last_x = s.b;
    last_e = eb;
  }
  return sum;
}

namespace {

// The parts of many(): loops over the angles in plain arithmetic on separate real and
// imaginary arrays, for the compiler to vectorize. A tail: i A e / (k + sg q) at +q, and with
// the conjugate phase at -q.
void tail_sums(int m, const double* __restrict q, const double* __restrict ec,
               const double* __restrict es, cplx A, cplx k, double sg, double* __restrict pr,
               double* __restrict pi, double* __restrict nr, double* __restrict ni) {
  const double ar = A.real(), ai = A.imag(), kr = k.real(), ki = k.imag();
  for (int i = 0; i < m; ++i) {
    const double er = ec[i], ei = es[i];
    const double tr = -(ar * ei + ai * er), ti = ar * er - ai * ei;
    const double ur = -(ai * er - ar * ei), ui = ar * er + ai * ei;
    const double dp = kr + sg * q[i], dm = kr - sg * q[i];
    const double ip = 1.0 / (dp * dp + ki * ki), im = 1.0 / (dm * dm + ki * ki);
    pr[i] += (tr * dp + ti * ki) * ip;
    pi[i] += (ti * dp - tr * ki) * ip;
    nr[i] += (ur * dm + ui * ki) * im;
    ni[i] += (ui * dm - ur * ki) * im;
  }
}

// A finite piece by its ends: N / (q^2 - k^2) with N = P - iqQ at +q, P = eb ub - ea ua,
// Q = eb vb - ea va; at -q the phases are conjugated and N = P' + iqQ'. Angles where that
// quotient cancels (|q^2 - k^2| scale < eu + |q| ev) are left out. Written for one angle of
// type T = double, or two at once in the lanes of a vector of two doubles (GCC's vector
// extension; the compiler does not vectorize the masked loop by itself).
using v2 = double __attribute__((vector_size(16)));

inline double mask(double ok, double v) { return ok ? v : 0.0; }
inline v2 mask(long __attribute__((vector_size(16))) ok, v2 v) { return ok ? v : v2{0.0, 0.0}; }

struct FiniteEnds {
  double ur, ui, Ur, Ui, vr, vi, Vr, Vi, k2r, k2i, eu, ev, scale2;
};

template <class T>
inline void finite_step(const FiniteEnds& c, T x, T ar, T ai, T br, T bi, T& pr, T& pi, T& nr,
                        T& ni) {
  const T dr = x * x - c.k2r, di = T{} - c.k2i;
  const T nd = dr * dr + di * di;
  const T err = c.eu + x * c.ev;
  const T inv = mask(nd * c.scale2 >= err * err, 1.0 / nd);  // 1/0 at q^2 = k^2 is masked
  const T Pr = (br * c.Ur - bi * c.Ui) - (ar * c.ur - ai * c.ui);
  const T Pi = (br * c.Ui + bi * c.Ur) - (ar * c.ui + ai * c.ur);
  const T Qr = (br * c.Vr - bi * c.Vi) - (ar * c.vr - ai * c.vi);
  const T Qi = (br * c.Vi + bi * c.Vr) - (ar * c.vi + ai * c.vr);
  const T Nr = Pr + x * Qi, Ni = Pi - x * Qr;
  pr += (Nr * dr + Ni * di) * inv;
  pi += (Ni * dr - Nr * di) * inv;
  const T Pr2 = (br * c.Ur + bi * c.Ui) - (ar * c.ur + ai * c.ui);
  const T Pi2 = (br * c.Ui - bi * c.Ur) - (ar * c.ui - ai * c.ur);
  const T Qr2 = (br * c.Vr + bi * c.Vi) - (ar * c.vr + ai * c.vi);
  const T Qi2 = (br * c.Vi - bi * c.Vr) - (ar * c.vi - ai * c.vr);
  const T Nr2 = Pr2 - x * Qi2, Ni2 = Pi2 + x * Qr2;
  nr += (Nr2 * dr + Ni2 * di) * inv;
  ni += (Ni2 * dr - Nr2 * di) * inv;
}

inline v2 load2(const double* p) {
  v2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store2(double* p, v2 v) { std::memcpy(p, &v, sizeof v); }

void finite_sums(int m, const double* q, const double* ac, const double* as, const double* bc,
                 const double* bs, const FiniteEnds& c, double* pr, double* pi, double* nr,
                 double* ni) {
  int i = 0;
  for (; i + 2 <= m; i += 2) {
    v2 a = load2(pr + i), b = load2(pi + i), e = load2(nr + i), f = load2(ni + i);
    finite_step<v2>(c, load2(q + i), load2(ac + i), load2(as + i), load2(bc + i), load2(bs + i), a,
                    b, e, f);
    store2(pr + i, a);
    store2(pi + i, b);
    store2(nr + i, e);
    store2(ni + i, f);
  }
  for (; i < m; ++i)
    finite_step<double>(c, q[i], ac[i], as[i], bc[i], bs[i], pr[i], pi[i], nr[i], ni[i]);
}

}  // namespace

void Transform::many(Phases& ph, cplx* plus, cplx* minus) const {
  const int m = ph.size();
  const double* q = ph.q();
  std::vector<double> sums(4 * static_cast<std::size_t>(m), 0.0);
  double* pr = sums.data();
  double* pi = pr + m;
  double* nr = pi + m;
  double* ni = nr + m;
  for (const Piece& c : pieces_) {
    const Segment& s = c.s;
    const double* ea = std::isfinite(s.a) ? ph.at(s.a) : nullptr;
    const double* eb = std::isfinite(s.b) ? ph.at(s.b) : nullptr;
    if (s.form == Segment::Form::kTailLeft) {
      tail_sums(m, q, eb, eb + m, s.A, s.k, -1.0, pr, pi, nr, ni);
      continue;
    }
    if (s.form == Segment::Form::kTailRight) {
      tail_sums(m, q, ea, ea + m, s.A, s.k, 1.0, pr, pi, nr, ni);
      continue;
    }
    const FiniteEnds ends{s.ua.real(), s.ua.imag(), s.ub.real(), s.ub.imag(), s.va.real(),
                          s.va.imag(), s.vb.real(), s.vb.imag(), c.k2.real(), c.k2.imag(),
                          c.err_u,     c.err_v,     scale2_};
    finite_sums(m, q, ea, ea + m, eb, eb + m, ends, pr, pi, nr, ni);
    // The angles the ends-only formula left out: the piece's direct integral.
    for (int i = 0; i < m; ++i) {
      const double x = q[i];
      const cplx d = x * x - c.k2;
      const double err = c.err_u + x * c.err_v;
      if (std::norm(d) * scale2_ >= err * err) continue;
      const cplx a(ea[i], ea[m + i]), b(eb[i], eb[m + i]);
      const cplx t = piece(c, x, a, b), u = piece(c, -x, std::conj(a), std::conj(b));
      pr[i] += t.real();
      pi[i] += t.imag();
      nr[i] += u.real();
      ni[i] += u.imag();
    }
  }
  for (int i = 0; i < m; ++i) {
    plus[i] = cplx(pr[i], pi[i]);
    minus[i] = cplx(nr[i], ni[i]);
  }
}

double Transform::extent(bool tails) const {
  double w = 0;
  for (const Piece& c : pieces_) {
    const Segment& s = c.s;
    const bool tail = s.form == Segment::Form::kTailLeft || s.form == Segment::Form::kTailRight;
    const double reach = tail && tails ? 1.0 / s.k.imag() : 0.0;
    if (std::isfinite(s.a)) w = std::max(w, std::fabs(s.a - xc_) + reach);
    if (std::isfinite(s.b)) w = std::max(w, std::fabs(s.b - xc_) + reach);
  }
  return w;
}

std::vector<cplx> Transform::tails() const {
  std::vector<cplx> k;
  for (const Piece& c : pieces_)
    if (c.s.form == Segment::Form::kTailLeft || c.s.form == Segment::Form::kTailRight)
      k.push_back(c.s.form == Segment::Form::kTailLeft ? c.s.k : -std::conj(c.s.k));
  return k;
}

cplx transform(const Profile& p, double q, double xc) { return Transform(p, xc)(q); }

const double* Phases::at(double x) {
  for (std::size_t i = 0; i < x_.size(); ++i)
    if (x_[i] == x) return rows_[i].data();
  const std::size_t m = q_.size();
  x_.push_back(x);
  std::vector<double>& row = rows_.emplace_back(2 * m);
  for (std::size_t i = 0; i < m; ++i) {
    const cplx e = phase(q_[i], x, xc_);
    row[i] = e.real();
    row[m + i] = e.imag();
  }
  return row.data();
}

void transforms(const Profile& p, Phases& ph, cplx* plus, cplx* minus) {
  Transform(p, ph.xc()).many(ph, plus, minus);
}

double obliquity2(double nbar, double beta_n, double cos_t, double sin_t) {
  if (!(nbar > 0)) return 1.0;
  const cplx root = std::sqrt(cplx(nbar * nbar - sin_t * sin_t, 0));
  const cplx den = cos_t + root;
  if (den == 0.0) return 0.0;
  return std::norm(2 * cos_t * (root + beta_n) / den);
}

FarPattern far_pattern(const Profile& p, double k0, int n, double step, double xc, double nbar,
                       double beta_n, Phases* phases) {
  constexpr double kRtoDeg = 57.29577950560105;
  FarPattern out;
  if (n < 0) return out;
  const auto m = static_cast<std::size_t>(n);
  std::vector<double> q(m + 1), sines(m + 1), cosines(m + 1);
  double theta = 0;
  cosines[0] = 1;
  for (std::size_t i = 1; i <= m; ++i) {
    theta += step;
    sines[i] = std::sin(theta);
    cosines[i] = std::cos(theta);
    q[i] = k0 * sines[i];
  }
  Phases local;
  Phases& ph = phases != nullptr ? *phases : local;
  if (!ph.same(q, xc)) ph = Phases(q, xc);
  std::vector<cplx> plus(m + 1), minus(m + 1);
  transforms(p, ph, plus.data(), minus.data());
  out.intensity.assign(2 * m + 1, 0.0);
  out.phase_deg.assign(2 * m + 1, 0.0);
  auto put = [&](std::size_t at, cplx t, double gsq) {
    out.intensity[at] = std::norm(t) * gsq;
    out.phase_deg[at] = t == 0.0 ? 0 : std::atan2(t.imag(), t.real()) * kRtoDeg;
    out.largest = std::max(out.largest, out.intensity[at]);
  };
  put(m, plus[0], obliquity2(nbar, beta_n, 1, 0));
  for (std::size_t i = 1; i <= m; ++i) {
    const double gsq = obliquity2(nbar, beta_n, cosines[i], sines[i]);
    put(m + i, plus[i], gsq);
    put(m - i, minus[i], gsq);
  }
  return out;
}

double FarField::intensity(double theta) const {
  const double c = std::cos(theta), sn = std::sin(theta);
  return obliquity2(nbar_, beta_n_, c, sn) * std::norm(t_(k0_ * sn));
}

std::vector<double> FarField::extra_scan(double top, double step) const {
  std::vector<double> q;
  const double qtop = k0_ * std::sin(std::min(top, 1.5707963267948966));
  if (!(qtop > 0)) return {};
  const double w = std::max(t_.extent(false), 1e-6);
  const double dq = 3.141592653589793 / (8 * w);
  // The scan's spacing in q is at most k0 sin(step) (at the normal).
  const double coarse = k0_ * std::sin(std::min(step, 1.5707963267948966));
  if (coarse > dq) {
    const int parts = static_cast<int>(std::min(std::ceil(2 * qtop / dq), 4000.0));
    for (int i = 0; i <= parts; ++i) q.push_back(-qtop + 2 * qtop * i / parts);
  }
  const double base = std::min(coarse, dq);
  for (const cplx& t : t_.tails()) {
    const double at = t.real(), width = std::max(t.imag(), 1e-12 * k0_);
    for (double d = width / 4; d < base; d *= 2) {
      for (double v : {at - d, at, at + d})
        if (v > -qtop && v < qtop) q.push_back(v);
    }
  }
  std::sort(q.begin(), q.end());
  q.erase(std::unique(q.begin(), q.end()), q.end());
  std::vector<double> theta;
  for (double v : q) theta.push_back(std::asin(std::clamp(v / k0_, -1.0, 1.0)));
  return theta;
}

}  // namespace modes
