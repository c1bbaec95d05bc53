// Every zero of an analytic function in a rectangle, certified: the zeros are counted by the
// argument principle on the boundary, located by recursive subdivision with contour moments,
// and polished together; the count of the whole rectangle must equal the zeros found. The
// function is any `Analytic`: the characteristic function of a stack on either sheet of its
// outer square roots, a function of gain, anything regular in the rectangle.
#pragma once

#include <complex>
#include <functional>
#include <utility>
#include <vector>

#include "modes/charfn.h"
#include "modes/polish.h"

namespace modes {

// A function as the zero search needs it.
class Analytic {
 public:
  virtual ~Analytic() = default;
  // log f at z with the parts of f'/f (a function with branch points of the kind
  // c / sqrt(z - q) fills c1, c2 and r1, r2; any other puts f'/f in gs). L has real part -inf
  // where f is 0 or not finite.
  virtual LogValue log_value(cplx z) = 0;
  // Polishes estimates of a group of nearby zeros together; each must come back converged
  // for the search to take it.
  virtual Polished polish(const std::vector<cplx>& start, const PolishOptions& o) = 0;
  // True when f(conj z) = -conj f(z) (f is i times a real function on the real axis): a
  // rectangle symmetric about the axis is then sampled on one half.
  virtual bool mirror() const { return false; }
  // The rounding error of f at z relative to |f|, measured against an evaluation in a wider
  // precision (0: the function has none). Asked only where the boundary's sampling does not
  // settle after many halvings, to tell rounding noise from a function that turns fast.
  virtual double measured_noise(cplx z) {
    (void)z;
    return 0;
  }
  // A part of the phase of f known in closed form along the segment a..b: f = g e^(-iX) with
  // X continuous along the segment, so that the search need only follow g. Returns X(b) -
  // X(a) and the change of log e^(iX) by the trapezoid rule, (b - a)(iX'(a) + iX'(b)) / 2;
  // zero where nothing is known.
  virtual std::pair<cplx, cplx> known_phase(cplx a, cplx b) const {
    (void)a, (void)b;
    return {0, 0};
  }
};

// The characteristic function of a System on its sides' sheets, polished by polish_group.
class SystemFunction : public Analytic {
 public:
  explicit SystemFunction(const System& st);
  LogValue log_value(cplx z) override { return modes::log_value(st_, z); }
  Polished polish(const std::vector<cplx>& start, const PolishOptions& o) override;
  bool mirror() const override { return mirror_; }
  // F in double against F in long double.
  double measured_noise(cplx z) override;
  // The phase of the growing solutions of the thick layers evanescent along the segment.
  std::pair<cplx, cplx> known_phase(cplx a, cplx b) const override;

 private:
  const System& st_;
  bool mirror_ = false;
};

// Any callable giving f and f' at z: polished by simultaneous Newton (Aberth) steps in z.
class CallableFunction : public Analytic {
 public:
  using F = std::function<std::pair<cplx, cplx>(cplx z)>;
  explicit CallableFunction(F f) : f_(std::move(f)) {}
  LogValue log_value(cplx z) override;
  Polished polish(const std::vector<cplx>& start, const PolishOptions& o) override;

 private:
  F f_;
};

struct Rectangle {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // Re z from x0 to x1, Im z from y0 to y1
};

struct ZeroOptions {
  PolishOptions polish;  // steps and tolerance of each zero (`mirror` is the function's)
  // Evaluations the search may spend; 0: 500 000 plus 300 per zero counted, at most 4 000 000
  // (each sample kept costs about 112 bytes, so this also bounds the memory).
  long budget = 0;
  std::function<bool()> stop;  // asked every 64 evaluations; true ends the search
  int max_zeros = 0;           // locate only the zeros of largest real part (0: all)
};

struct Zeros {
  int count = 0;            // zeros in the rectangle, by the argument principle
  std::vector<Root> roots;  // the zeros found, by falling real part
  long evaluations = 0;
  bool certified = false;  // the sampling was sound and every zero counted (or asked) found
  bool exhausted = false;  // the budget ran out
  bool stopped = false;    // the stop request ended the search
  // Part of the boundary could not be sampled: after many halvings arg f was still lost in
  // rounding noise at both ends of a segment (Analytic::measured_noise). Not certified; a
  // rectangle whose cut met the noise is not searched further.
  bool noisy = false;
};

// Finds every zero of f in r (with max_zeros, the max_zeros of largest real part; the whole
// rectangle is still counted).
Zeros find_zeros(Analytic& f, const Rectangle& r, const ZeroOptions& o);

}  // namespace modes
