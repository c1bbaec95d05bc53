// The physics core through its own call, modes::solve: the 40-layer stack of the sweep
// benchmark and the four-film guide (against the deck program's in-process search), periodic
// stacks of 200 and 1000 layers, and a thick slab with more than a hundred modes, whole and in
// 998 slices. Processor
// time of this thread per solve, and that time per layer and mode (the cost is to grow
// linearly with both). Each solve must be certified with the modes it is known to have.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "modes/leaky.h"
#include "modes/solve.h"
#include "modes/threshold.h"

namespace {

modes::Stack periodic(int pairs) {
  // Pairs of 1.60 (0.12 um) and 1.50 (0.15 um) with a 0.4 um defect of 1.62, in 1.45.
  modes::Stack st;
  st.wavelength = 1.3;
  st.layers.push_back(modes::Layer::index(1.45));
  for (int p = 0; p < pairs; ++p) {
    st.layers.push_back(modes::Layer::index(1.60, 0.12));
    st.layers.push_back(modes::Layer::index(1.50, 0.15));
  }
  st.layers.push_back(modes::Layer::index(1.62, 0.4));
  st.layers.push_back(modes::Layer::index(1.45));
  return st;
}

// Times `reps` solves; false when one was not certified or found fewer modes than `least`.
bool time_solve(const char* name, const modes::Stack& st, int reps, int least) {
  modes::Result res;
  const double t0 = thread_seconds();
  for (int i = 0; i < reps; ++i) res = modes::solve(st);
  const double t = (thread_seconds() - t0) / reps;
  const int layers = static_cast<int>(st.layers.size()) - 2;
  const int n = res.found();
  std::printf("core solve, %-24s %4d layers %4d modes (count %d, %s), %.1f evaluations per mode, ",
              name, layers, n, res.counted, res.certified() ? "certified" : "NOT CERTIFIED",
              n ? static_cast<double>(res.evaluations) / n : 0.0);
  if (t < 1e-3)
    std::printf("%.1f us CPU", 1e6 * t);
  else
    std::printf("%.2f ms CPU", 1e3 * t);
  std::printf(", %.1f ns per layer and mode\n", n ? 1e9 * t / (layers * n) : 0.0);
  if (!res.certified() || n < least) {
    std::fprintf(stderr, "core solve of the %s: %s, %d modes where %d at least are known\n", name,
                 res.certified() ? "certified" : res.message.c_str(), n, least);
    return false;
  }
  return true;
}

// Thresholds of the 40-layer stack's fundamental mode with its highest-index layers (the
// wells) as gain layers, at the mirror loss of `points` cavity lengths from 200 to 2000 um;
// false when one did not converge.
bool time_thresholds(const modes::Stack& st, int points) {
  modes::ThresholdOptions o;
  double top = 0;
  for (std::size_t i = 1; i + 1 < st.layers.size(); ++i)
    top = std::max(top, st.layers[i].eps.real());
  for (std::size_t i = 1; i + 1 < st.layers.size(); ++i)
    if (st.layers[i].eps.real() == top) o.layers.push_back(static_cast<int>(i));
  long searches = 0;
  int converged = 0;
  double lo = 0, hi = 0;
  const double t0 = thread_seconds();
  for (int p = 0; p < points; ++p) {
    const double length = 200 + 1800.0 * p / std::max(points - 1, 1);
    o.target = modes::mirror_loss_per_cm(length, 0.32, 0.32);
    const modes::Threshold t = modes::threshold(st, o);
    searches += t.searches;
    if (!t.converged()) {
      std::fprintf(stderr, "threshold at L = %.1f um: %s\n", length, t.message.c_str());
      continue;
    }
    ++converged;
    lo = p == 0 ? t.gain : std::min(lo, t.gain);
    hi = std::max(hi, t.gain);
  }
  const double t = thread_seconds() - t0;
  std::printf(
      "core threshold, 40-layer stack, %zu gain layers: %d of %d converged (g_th %.1f to "
      "%.1f /cm), %.2f searches each, %.3f s CPU in all\n",
      o.layers.size(), converged, points, lo, hi, static_cast<double>(searches) / points, t);
  return converged == points && !o.layers.empty();
}

// The leaky search of 220 nm silicon on 1 um of oxide over silicon (TE, 1.55 um).
bool time_leaky(int reps) {
  modes::Stack st;
  st.wavelength = 1.55;
  st.layers = {modes::Layer::index(3.476), modes::Layer::index(1.444, 1.0),
               modes::Layer::index(3.476, 0.22), modes::Layer::index(1.444)};
  modes::Result res;
  const double t0 = thread_seconds();
  for (int i = 0; i < reps; ++i) res = modes::leaky_modes(st);
  const double t = (thread_seconds() - t0) / reps;
  std::printf(
      "core leaky search, silicon on 1 um of oxide: %d modes (count %d, %s), loss of the "
      "first %.3g dB/cm, %.1f us CPU\n",
      res.found(), res.counted, res.certified() ? "certified" : "NOT CERTIFIED",
      res.found() ? res.modes.front().loss_db_per_cm() : 0.0, 1e6 * t);
  return res.certified() && res.found() >= 1;
}

}  // namespace

bool bench_core(bool quick, const modes::Stack& forty) {
  const int r = quick ? 1 : 10;
  bool ok = time_solve("40-layer stack", forty, 200 * r, 10);
  modes::Stack four;
  four.wavelength = 0.6328;
  four.layers = {modes::Layer::index(1.50),      modes::Layer::index(1.66, 0.5),
                 modes::Layer::index(1.60, 0.5), modes::Layer::index(1.53, 0.5),
                 modes::Layer::index(1.66, 0.5), modes::Layer::index(1.00)};
  ok = time_solve("four-film guide (TE)", four, 2000 * r, 4) && ok;
  // Periodic stacks of 200 and 1000 layers (their mode counts grow with their thickness).
  ok = time_solve("periodic stack", periodic(99), 5 * r, 20) && ok;
  ok = time_solve("periodic stack", periodic(499), quick ? 1 : 3, 100) && ok;
  // A 30 um slab of 3.476 in 1.444 at 1.55 um (123 TE modes), in one layer and cut into 998
  // equal slices: the same modes, 998 times the layers.
  modes::Stack slab;
  slab.wavelength = 1.55;
  slab.layers = {modes::Layer::index(1.444), modes::Layer::index(3.476, 30.0),
                 modes::Layer::index(1.444)};
  ok = time_solve("thick slab", slab, 5 * r, 120) && ok;
  slab.layers.assign(1000, modes::Layer::index(3.476, 30.0 / 998));
  slab.layers.front() = slab.layers.back() = modes::Layer::index(1.444);
  ok = time_solve("thick slab in slices", slab, quick ? 1 : 3, 120) && ok;
  ok = time_thresholds(forty, quick ? 100 : 1000) && ok;
  ok = time_leaky(quick ? 20 : 200) && ok;
  if (!ok) std::fprintf(stderr, "a solve of the core's benchmark was not certified\n");
  return ok;
}
