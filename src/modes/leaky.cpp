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

LeakySearch search_leaky(const System& st, double neff_min, double im_max, const ZeroOptions& o) {
  LeakySearch out;
  out.zeros.certified = true;
  const bool open1 = st.first.open, open2 = st.last.open;
  const double e1 = open1 ? st.first.qn.real() : -HUGE_VAL;
  const double e2 = open2 ? st.last.qn.real() : -HUGE_VAL;
  if (!open1 && !open2) return out;
  const double high = std::max(e1, e2);
  const double low = open1 && open2 ? std::min(e1, e2) : 0;
  const double floor = neff_min > 0 ? neff_min * neff_min : low;
  const double margin = kBranchMargin * std::max(1.0, std::fabs(high));
  std::vector<Window> windows;
  // One side radiates: between the two outer indices (or from the floor up).
  const double top = high - margin, bottom = std::max(floor, low) + (floor > low ? 0 : margin);
  if (top > bottom) windows.push_back({bottom, top, e1 >= e2, e2 > e1});
  // Both radiate: below the lower outer index, down to the floor.
  if (open1 && open2 && floor < low - margin) windows.push_back({floor, low - margin, true, true});
  if (windows.empty()) return out;

  const double imq = 2 * std::sqrt(std::max(high, 0.0)) * im_max;
  out.any = true;
  out.r = {windows.back().lo, windows.front().hi, -imq, imq};
  for (const Window& w : windows) {
    System sys = st;
    if (w.first) sys.first.branch = cplx(0, -1);
    if (w.last) sys.last.branch = cplx(0, -1);
    SystemFunction f(sys);
    const Zeros part = find_zeros(f, {w.lo, w.hi, -imq, imq}, o);
    Zeros& z = out.zeros;
    z.count += part.count;
    z.evaluations += part.evaluations;
    z.roots.insert(z.roots.end(), part.roots.begin(), part.roots.end());
    z.certified = part.certified;
    z.exhausted = part.exhausted;
    z.stopped = part.stopped;
    z.noisy = part.noisy;
    if (!part.certified) break;
  }
  std::sort(out.zeros.roots.begin(), out.zeros.roots.end(),
            [](const Root& a, const Root& b) { return a.z.real() > b.z.real(); });
  return out;
}

Result leaky_modes(const Stack& stack, const LeakyOptions& options) {
  Result out;
  out.message = check(stack);
  if (out.message.empty() && (!(options.im_max > 0) || !std::isfinite(options.im_max)))
    out.message = "the largest imaginary part of n_eff must be a positive number";
  if (out.message.empty() && (!(options.neff_min >= 0) || !std::isfinite(options.neff_min)))
    out.message = "the lowest n_eff must be zero or a positive number";
  if (!out.message.empty()) return out;

  ZeroOptions zo;
  zo.polish.max_iterations = options.search.max_iterations;
  zo.polish.tolerance = options.search.tolerance;
  zo.budget = options.search.budget;
  zo.stop = options.search.stop;
  const LeakySearch ls = search_leaky(system_of(stack), options.neff_min, options.im_max, zo);
  detail::fill_result(out, ls.zeros, stack.wavelength, true);
  out.re_lo = ls.r.x0;
  out.re_hi = ls.r.x1;
  out.im_lo = ls.r.y0;
  out.im_hi = ls.r.y1;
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
