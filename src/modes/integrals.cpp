// Confinement integrals in closed form: a thin layer by a Gauss rule that is exact to rounding
// there, a thicker one from its two exponentials, a tail to infinity.
#include "modes/integrals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modes/quadrature.h"

namespace modes {

namespace {

const cplx kI(0, 1);

// (1 - e^{-u}) / u for u >= 0, 1 at u = 0.
double decay_mean(double u) { return u > 1e-300 ? -std::expm1(-u) / u : 1.0; }

// sin(v)/v, 1 at v = 0.
double sinc_real(double v) {
  if (std::fabs(v) < 1e-4) return 1.0 - v * v / 6.0;
  return std::sin(v) / v;
}

}  // namespace

double intensity_integral(const Segment& s) {
  const double beta = s.k.imag();
  switch (s.form) {
    case Segment::Form::kSeries:
      return gauss10([&](double x) { return std::norm(value(s, x)); }, s.a, s.b);
    case Segment::Form::kExp: {
      // |A|^2 and |B|^2 over their decays, and the cross term e^{-beta h} e^{i alpha (2x-a-b)}.
      const double h = s.b - s.a;
      const double own = (std::norm(s.A) + std::norm(s.B)) * h * decay_mean(2 * beta * h);
      const double cross =
          2 * (s.A * std::conj(s.B)).real() * std::exp(-beta * h) * h * sinc_real(s.k.real() * h);
      return own + cross;
    }
    case Segment::Form::kTailLeft:
    case Segment::Form::kTailRight:
      return std::norm(s.A) / (2 * beta);
  }
  return 0;
}

cplx square_integral(const Segment& s) {
  switch (s.form) {
    case Segment::Form::kSeries:
      return gauss10(
          [&](double x) {
            const cplx v = value(s, x);
            return v * v;
          },
          s.a, s.b);
    case Segment::Form::kExp: {
      const double h = s.b - s.a;
      const cplx e = std::exp(kI * s.k * h);
      return (s.A * s.A + s.B * s.B) * h * expm1_over(2.0 * kI * s.k * h) + 2.0 * s.A * s.B * e * h;
    }
    case Segment::Form::kTailLeft:
    case Segment::Form::kTailRight:
      return s.A * s.A * kI / (2.0 * s.k);
  }
  return 0;
}

LayerIntegrals layer_integrals(const Profile& p, bool with_square) {
  LayerIntegrals in;
  const auto size = static_cast<std::size_t>(p.layers()) + 1;
  in.intensity.assign(size, 0.0);
  in.square.assign(size, cplx());
  for (int i = 0; i < p.size(); ++i) {
    const Segment& s = p.segment(i);
    const double v = intensity_integral(s);
    in.intensity[static_cast<std::size_t>(s.layer)] += v;
    in.total += v;
    if (with_square) {
      const cplx c = square_integral(s);
      in.square[static_cast<std::size_t>(s.layer)] += c;
      in.total_square += c;
    }
  }
  return in;
}

std::vector<double> shares(const LayerIntegrals& in) {
  std::vector<double> r(in.intensity.size());
  if (!(in.total > 0) || !std::isfinite(in.total)) return r;
  for (std::size_t l = 0; l < r.size(); ++l) r[l] = in.intensity[l] / in.total;
  return r;
}

std::vector<cplx> square_shares(const LayerIntegrals& in) {
  std::vector<cplx> r(in.square.size());
  if (in.total_square == 0.0) return r;
  // A part below the rounding of the layers' sum is no result (the imaginary part of a
  // lossless mode's shares): it is 0.
  double scale = 0;
  for (const cplx& v : in.square) scale += std::abs(v);
  const double noise =
      64 * std::numeric_limits<double>::epsilon() * scale / std::abs(in.total_square);
  auto chop = [&](double v) { return std::fabs(v) < noise ? 0.0 : v; };
  for (std::size_t l = 0; l < r.size(); ++l) {
    const cplx v = in.square[l] / in.total_square;
    r[l] = cplx(chop(v.real()), chop(v.imag()));
  }
  return r;
}

std::vector<double> weighted_shares(const LayerIntegrals& in, const std::vector<double>& weight) {
  std::vector<double> r(in.intensity.size());
  const std::size_t n = std::min(r.size(), weight.size());
  double total = 0;
  for (std::size_t l = 0; l < n; ++l) total += weight[l] * in.intensity[l];
  if (total == 0 || !std::isfinite(total)) return r;
  for (std::size_t l = 0; l < n; ++l) r[l] = weight[l] * in.intensity[l] / total;
  return r;
}

}  // namespace modes
