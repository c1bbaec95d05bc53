// The transverse field of one mode through a planar layer stack, in closed form.
//
// Inside a layer the field obeys FY'' = -k^2 FY with the layer's transverse wave number k, so
// it is a sum of two exponentials there. The field is rebuilt from what the transfer-matrix
// march leaves at the boundaries (FY and FZ, with FY' = i g FZ in each layer), layer by layer:
// nothing is carried across a layer, so no growing exponential amplifies rounding. Everything
// here takes values and returns values.
#pragma once

#include <complex>
#include <vector>

namespace modes {

using cplx = std::complex<double>;

// What the field of one mode is made of. Layers are numbered 1..layers; layer 1 and layer
// `layers` are the outer (semi-infinite) layers, boundary m (1..layers-1) lies at x[m] between
// layer m and layer m+1. Index 0 of the arrays is unused. Any number of layers.
struct StackField {
  StackField() = default;
  explicit StackField(int n) { resize(n); }
  // Sets the number of layers; the arrays then hold indices 0..n, new entries 0.
  void resize(int n);

  int layers = 0;
  std::vector<double> x{0.0};                // boundary positions, increasing (length unit)
  std::vector<cplx> k{cplx()};               // transverse wave number of each layer (1/length)
  std::vector<cplx> g{cplx()};               // FY' = i g FZ in each layer (1/length)
  std::vector<cplx> fy{cplx()}, fz{cplx()};  // tangential fields at each boundary
  // A wall at the first (last) boundary ends the field there: the outer layer beyond it holds
  // no field.
  bool wall_first = false, wall_last = false;
  // How many decay lengths 1/(|k| + 1e-4) of an outer layer hold its field when that field does
  // not decay away from the stack (a leaky or radiating solution): it cannot be integrated to
  // infinity, and the field is taken over this range only.
  double reach_first = 6, reach_last = 6;
};

// The field on one layer (or the part of it a window leaves).
struct Segment {
  enum class Form {
    kSeries,     // FY = va cos(k t) + ua t sinc(k t), t = x - a (a thin layer: |k| (b - a) <= 1)
    kExp,        // FY = A e^{ik(x - a)} + B e^{ik(b - x)}, Im k >= 0 (both terms bounded)
    kTailLeft,   // x <= b: FY = A e^{ik(b - x)}, Im k > 0, a = -infinity
    kTailRight,  // x >= a: FY = A e^{ik(x - a)}, Im k > 0, b = +infinity
  };
  int layer = 0;
  Form form = Form::kSeries;
  double a = 0, b = 0;
  cplx k;       // Im k >= 0 for kExp and the tails; either sign for kSeries
  cplx va, ua;  // FY and FY' at a (when a is finite)
  cplx vb, ub;  // FY and FY' at b (when b is finite)
  cplx A, B;    // coefficients of kExp and of the tails
};

// The field of one mode as closed-form pieces, one per layer that holds field, in increasing x.
class Profile {
 public:
  Profile() = default;
  // Builds the pieces. An outer layer whose field decays away from the stack (its decaying part
  // is the larger one at the boundary) becomes a tail to infinity with the boundary value as
  // amplitude; any other outer field is kept over its reach. A wall leaves out the layer beyond.
  explicit Profile(const StackField& f);

  int size() const { return static_cast<int>(seg_.size()); }
  const Segment& segment(int i) const { return seg_[static_cast<std::size_t>(i)]; }
  // The number of layers of the stack the profile was built for (pieces name layers 1..this).
  int layers() const { return layers_; }
  // The range that holds the field (infinite where a tail goes on).
  double lo() const;
  double hi() const;
  // FY at x; 0 outside lo()..hi().
  cplx value(double x) const;
  // The same profile over [lo, hi] only (a window): pieces outside are dropped, pieces cut
  // by it end at the cut.
  Profile window(double lo, double hi) const;
  // The same field moved by dx along x: FY(x - dx). Every piece is referred to its ends, so
  // moving the ends moves the field exactly.
  Profile shifted(double dx) const;

 private:
  std::vector<Segment> seg_;
  int layers_ = 0;
};

// FY and FY' at distance t from a point where they are (v, u), in a layer of wave number k.
void carry(cplx k, cplx v, cplx u, double t, cplx& vt, cplx& ut);

// FY at x within segment s (no range check).
cplx value(const Segment& s, double x);
// FY and FY' at x within segment s (no range check).
void field_at(const Segment& s, double x, cplx& v, cplx& u);

// sin(z)/z, 1 at z = 0.
cplx sinc(cplx z);
// cos(z) and sin(z)/z together (by their series for |z| <= 1).
void cos_sinc(cplx z, cplx& c, cplx& sn);
// (e^z - 1)/z for Re z <= 0, 1 at z = 0.
cplx expm1_over(cplx z);

}  // namespace modes
