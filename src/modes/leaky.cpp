// The leaky windows. On the leaky side the outer square root r = sqrt(QZ - eps) is taken on
// the sheet Im r <= 0 (branch -i): below the layer's index this is the field e^(r x) that
// grows away from the stack when the mode loses power, and its cut runs from the branch
// point to the right, parallel to the real axis, outside every window below that index. The
// decaying side keeps the principal root, whose cut runs to the left, outside the window
// above its index.
#include "modes/leaky.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace modes {

namespace {

// Windows keep this far (relative) from the outer layers' branch points: a mode at its
// cut-off sits on the branch point itself.
constexpr double kBranchMargin = 1e-9;

struct Window {
  double lo, hi;     // Re QZ
  bool first, last;  // the side radiates in this window
};

}  // namespace

Result leaky_modes(const Stack& stack, const LeakyOptions& options) {
  Result out;
  out.message = check(stack);
  if (out.message.empty() && (!(options.im_max > 0) || !std::isfinite(options.im_max)))
    out.message = "the largest imaginary part of n_eff must be a positive number";
  if (out.message.empty() && (!(options.neff_min >= 0) || !std::isfinite(options.neff_min)))
    out.message = "the lowest n_eff must be zero or a positive number";
  if (!out.message.empty()) return out;

  const bool open1 = stack.first.kind == Boundary::Kind::kOpen;
  const bool open2 = stack.last.kind == Boundary::Kind::kOpen;
  const double e1 = open1 ? stack.layers.front().eps.real() : -HUGE_VAL;
  const double e2 = open2 ? stack.layers.back().eps.real() : -HUGE_VAL;
  const double high = std::max(e1, e2);
  const double low = open1 && open2 ? std::min(e1, e2) : 0;
  out.status = Status::kCertified;
  if (!open1 && !open2) return out;

  const double floor = options.neff_min > 0 ? options.neff_min * options.neff_min : low;
  const double margin = kBranchMargin * std::max(1.0, std::fabs(high));
  std::vector<Window> windows;
  // One side radiates: between the two outer indices (or from the floor up).
  const double top = high - margin, bottom = std::max(floor, low) + (floor > low ? 0 : margin);
  if (top > bottom) windows.push_back({bottom, top, e1 >= e2, e2 > e1});
  // Both radiate: below the lower outer index, down to the floor.
  if (open1 && open2 && floor < low - margin) windows.push_back({floor, low - margin, true, true});

  const double imq = 2 * std::sqrt(std::max(high, 0.0)) * options.im_max;
  out.re_lo = windows.empty() ? 0 : windows.back().lo;
  out.re_hi = windows.empty() ? 0 : windows.front().hi;
  out.im_lo = -imq;
  out.im_hi = imq;
  std::vector<Mode> all;
  int counted = 0;
  long evaluations = 0;
  for (const Window& w : windows) {
    Stack s = stack;
    if (w.first) s.first.branch = cplx(0, -1);
    if (w.last) s.last.branch = cplx(0, -1);
    const System sys = system_of(s);
    SystemFunction f(sys);
    ZeroOptions zo;
    zo.polish.max_iterations = options.search.max_iterations;
    zo.polish.tolerance = options.search.tolerance;
    zo.budget = options.search.budget;
    zo.stop = options.search.stop;
    Result part;
    detail::fill_result(part, find_zeros(f, {w.lo, w.hi, -imq, imq}, zo), stack.wavelength, true);
    counted += part.counted;
    evaluations += part.evaluations;
    all.insert(all.end(), part.modes.begin(), part.modes.end());
    if (!part.certified()) {
      out.status = part.status;
      out.message = part.message;
      break;
    }
  }
  std::sort(all.begin(), all.end(),
            [](const Mode& a, const Mode& b) { return a.neff.real() > b.neff.real(); });
  out.modes = all;
  out.counted = counted;
  out.evaluations = evaluations;
  return out;
}

Stack on_sheet(const Stack& stack, const Mode& mode) {
  Stack s = stack;
  if (!mode.leaky || s.layers.empty()) return s;
  const double q = mode.qz.real();
  if (s.first.kind == Boundary::Kind::kOpen && q < s.layers.front().eps.real())
    s.first.branch = cplx(0, -1);
  if (s.last.kind == Boundary::Kind::kOpen && q < s.layers.back().eps.real())
    s.last.branch = cplx(0, -1);
  return s;
}

Result solve_with_leaky(const Stack& stack, const Options& guided, const LeakyOptions& leaky) {
  Result out = solve(stack, guided);
  if (out.status == Status::kStopped || out.status == Status::kInvalid) return out;
  const Result lk = leaky_modes(stack, leaky);
  out.modes.insert(out.modes.end(), lk.modes.begin(), lk.modes.end());
  out.counted += lk.counted;
  out.evaluations += lk.evaluations;
  if (out.certified() && !lk.certified()) {
    out.status = lk.status;
    out.message = "leaky window: " + lk.message;
  }
  return out;
}

}  // namespace modes
