// The far field of a mode from the exact Fourier integral of its whole field.
//
// T(q) = integral of FY(x) e^{iq(x - xc)} dx over every piece of the profile, the tails to
// infinity included. Within a piece FY'' = -k^2 FY, so two integrations by parts give
//   integral over [a, b] = [e^{iq(x - xc)} (FY'(x) - iq FY(x))] from a to b / (q^2 - k^2),
// which needs only the values at the ends. Near q^2 = k^2 (and for a thin piece near q = 0)
// that quotient cancels; there the piece is integrated from its two exponentials, or by the
// Gauss rule on a thin piece. A tail gives A e^{iq(x_b - xc)} i / (k -+ q) exactly.
#pragma once

#include <cmath>
#include <vector>

#include "modes/field.h"

namespace modes {

// The phases e^{iq(x - xc)} of a fixed set of q at the positions asked for, each position
// evaluated once: the modes of one stack share their boundaries.
class Phases {
 public:
  Phases() = default;
  Phases(std::vector<double> q, double xc) : q_(std::move(q)), xc_(xc) {}
  int size() const { return static_cast<int>(q_.size()); }
  const double* q() const { return q_.data(); }
  double xc() const { return xc_; }
  // True when these are the phases of q about xc.
  bool same(const std::vector<double>& q, double xc) const { return q == q_ && xc == xc_; }
  // The phases of every q at position x (valid as long as this object): cos(q (x - xc)) in
  // [0, size) and sin(q (x - xc)) in [size, 2 size).
  const double* at(double x);

 private:
  std::vector<double> q_;
  double xc_ = 0;
  std::vector<double> x_;
  std::vector<std::vector<double>> rows_;
};

// The Fourier integral of one profile about xc, prepared once for many q.
class Transform {
 public:
  Transform(const Profile& p, double xc);
  // T(q).
  cplx operator()(double q) const;
  // T(q) and T(-q) for every q >= 0 of ph at once (the far field at +-theta); ph about xc.
  void many(Phases& ph, cplx* plus, cplx* minus) const;
  // The largest distance from xc of a finite end of a piece, plus the decay length of a tail
  // there when `tails`.
  double extent(bool tails) const;
  // Where each tail's part of the pattern peaks, and how narrow it is: a tail contributes
  // A i/(k - q) (left) or A i/(k + q) (right), a peak at q = Re k (or -Re k) of width Im k.
  // Returned as (peak, width).
  std::vector<cplx> tails() const;

 private:
  struct Piece {
    Segment s;
    cplx k2;
    double err_u = 0, err_v = 0;  // the ends-only formula's rounding, times the allowed ratio
  };
  cplx piece(const Piece& c, double q, cplx ea, cplx eb) const;
  std::vector<Piece> pieces_;
  double xc_;
  double scale2_ = 0;  // the field's scale, squared
};

// T(q) of the whole profile.
cplx transform(const Profile& p, double q, double xc);

// T(q) and T(-q) for every q >= 0 of ph at once (the far field at +-theta), about ph.xc().
void transforms(const Profile& p, Phases& ph, cplx* plus, cplx* minus);

// The obliquity factor of the far field: |G|^2 with G(theta) = 2 cos(theta) (r + t) /
// (cos(theta) + r), r = sqrt(nbar^2 - sin^2(theta)) (principal root), t = beta_n. With nbar <= 0
// the factor is left out (1); where cos(theta) + r is 0 it is 0.
double obliquity2(double nbar, double beta_n, double cos_t, double sin_t);

// The far field of a profile on the angles of a pattern, theta = -n step .. n step (radians;
// the angle is stepped, theta_i = theta_{i-1} + step), 2n + 1 values from the most negative
// angle up: each angle's intensity |G|^2 |T(k0 sin theta)|^2, T about xc and G the obliquity
// factor of nbar and beta_n (obliquity2; nbar <= 0: none), and the phase of T in degrees (0
// where T is 0; by the program's historic 57.29577950560105 degrees per radian). `phases`, when
// given, is used if it holds the phases of these q about xc and replaced otherwise: the modes of
// one stack share them.
struct FarPattern {
  std::vector<double> intensity, phase_deg;
  double largest = 0;  // the largest intensity
};
FarPattern far_pattern(const Profile& p, double k0, int n, double step, double xc, double nbar,
                       double beta_n, Phases* phases = nullptr);

// The far-field intensity |G(theta)|^2 |T(k0 sin theta)|^2 of a profile, at any angle (radians).
class FarField {
 public:
  FarField(const Profile& p, double k0, double xc, double nbar, double beta_n)
      : t_(p, xc), k0_(k0), nbar_(nbar), beta_n_(beta_n) {}
  double intensity(double theta) const;
  // The angles (radians, within -top..top) to add to a scan of angles `step` apart so that
  // the pattern rises or falls at most once between neighbours: where the step is coarser
  // than a quarter of the pattern's scale in q (pi / (2 W), W the extent of the finite pieces
  // about xc), a finer uniform scan in q; and points approaching each tail's narrow peak.
  std::vector<double> extra_scan(double top, double step) const;
  // The extent of the field about xc (tails to a decay length): the pattern changes on a
  // scale of 1 / extent in q.
  double extent() const { return t_.extent(true); }
  const Transform& transform() const { return t_; }

 private:
  Transform t_;
  double k0_, nbar_, beta_n_;
};

}  // namespace modes
