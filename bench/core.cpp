// The physics core through its own call, modes::solve: the 40-layer stack of the sweep
// benchmark and the four-film guide (against the deck program's in-process search), periodic
// stacks of 200 and 1000 layers, and a thick slab with more than a hundred modes, whole and in
// 998 slices. Processor
// time of this thread per solve, and that time per layer and mode (the cost is to grow
// linearly with both). Each solve must be certified with the modes it is known to have.
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "modes/solve.h"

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
  if (!ok) std::fprintf(stderr, "a solve of the core's benchmark was not certified\n");
  return ok;
}
