// Complex roots of any function, one after the other, by Muller steps on the function deflated
// by the roots already found: the root finder of the guess methods, as a function of values.
#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace modes {

using cplx = std::complex<double>;

// One root of the table the finder works through. Codes: on entry, 0 starts at z = 1, 1 near
// z, k > 1 within 0.1^k of z; outside 0..7 the entry is not searched (only evaluated). On
// return, 4 not converged, 5 the deflated function is small, 6 the function is small, 7 the
// step is small; an entry that starts on (or falls onto) a root already found takes that
// root's code. Entries of code 4 or more deflate the later ones.
struct MullerRoot {
  cplx z;              // the guess; the root
  int code = 1;        // how to start; how it ended
  int iterations = 0;  // Muller steps taken (0: taken over at a start point, or not searched)
  double fm = 0;       // |F| at z (infinite: the function had no finite value there)
};

struct MullerOptions {
  double epsz = 1e-8;       // step tolerance (code 7); at least 1e-12
  double epsf = 1e-8;       // function tolerance (codes 5 and 6); at least 1e-12
  int max_iterations = 30;  // Muller steps per root
};

// What the finder reports along the way (each optional).
struct MullerStep {
  int entry = 0;      // 1-based
  int code = 0;       // the entry's code at this point
  int iteration = 0;  // 0 at a start point
  cplx dz, z, f, f_deflated;
  double f_deflated_sq = 0;
};
struct MullerHooks {
  std::function<void(const MullerStep&)> start_point;  // each of the four start points
  std::function<void(const MullerStep&)> step;         // each step that does not converge (or fall)
  // After each entry, with its final values (for an entry not searched, z is its guess and
  // dz, f_deflated stay what they were), and the number of entries since the last converged
  // one that failed. False ends the finder.
  std::function<bool(const MullerStep&, int failures)> entry_done;
  // Asked before every step; true ends the finder at once (the entry keeps code 4).
  std::function<bool()> stop;
};

// The function whose roots are sought, at z, for entry `entry` (1-based).
using MullerFunction = std::function<cplx(cplx z, int entry)>;

// Finds the roots of the table in order. Without a function, every entry that would be
// searched ends not converged (code 4, no step). Unless entry_done says otherwise, two
// failed entries in a row end the finder. Returns the number of entries treated.
int muller(const MullerFunction& f, std::vector<MullerRoot>& roots, const MullerOptions& o,
           const MullerHooks& hooks = {});

}  // namespace modes
