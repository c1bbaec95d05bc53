// Polishing the roots of a stack's characteristic function to what the arithmetic resolves,
// with an estimate of each root's error.
#pragma once

#include <complex>
#include <vector>

#include "modes/system.h"

namespace modes {

struct Root {
  cplx z;                        // the root, rounded to double
  std::complex<long double> zx;  // the root as polished
  double err = 0;                // estimated distance to the true root (rounding of z included)
  int iterations = 0;            // polishing steps, in double and then in extended precision
  bool converged = false;        // the last step fell to the rounding floor of F
  bool extended = false;         // polished again in extended precision
  bool real = false;             // shown real: F changes sign across it on the real axis
};

struct PolishOptions {
  int max_iterations = 60;  // steps of each precision
  // A root is converged when its error estimate e meets e^2 <= (|z|^4 + 1) tolerance^2.
  double tolerance = 1e-8;
  // F(conj z) = -conj F(z) (a lossless stack between open sides): a root within its error of
  // the real axis is polished on the axis, and kept there when F changes sign across it.
  bool mirror = false;
  // Extended precision when a root's error exceeds this share of the distance to the
  // nearest other root of the group (or the double steps did not reach the floor).
  double separation = 1e-4;
};

struct Polished {
  std::vector<Root> roots;  // in the order of the estimates
  long evaluations = 0;
};

// Polishes estimates of a group of nearby roots together: simultaneous Newton steps, each root
// deflated by the others (Aberth's method), in the variable regular at the nearer open side's
// cut-off. Steps go on until they fall to the rounding floor of F (its error bound over the
// deflated derivative). A group whose roots lie closer than double arithmetic resolves is
// polished again in long double (64-bit significand) from the double results.
Polished polish_group(const System& st, const std::vector<cplx>& start, const PolishOptions& o);

}  // namespace modes
