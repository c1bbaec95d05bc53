// Every guided mode of a case: the case records as the core's System, searched by the core's
// complete search (modes::search_guided: the guided region, the zero count by the argument
// principle, subdivision and polishing). Reads the case state only, so independent cases can be
// searched at the same time.
#include <algorithm>
#include <functional>
#include <vector>

#include "modes/leaky.h"
#include "modes/solve.h"
#include "solver/solver.h"

namespace solver {

namespace {

// The stack of the case as values: the finite layers and the two sides' conditions (the
// sign each closed side's condition takes is the characteristic value selected by KBD); an
// open side always takes its decaying outer solution.
modes::System stack_of(const state::State& s) {
  const state::STRUCT& st = s.strct;
  const state::BDYCON& b = s.bdycon;
  const cplx kc = st.KCC;
  modes::System k;
  for (int l = b.L1 + 1; l <= b.L2; ++l)
    k.layers.push_back({st.QN(l), st.YN(l), kc * cplx(st.TR(l))});
  k.first.open = b.KBC1 < 2;
  k.last.open = b.KBC2 < 2;
  const double sg1 = std::clamp(b.KBD2, 1, 2) == 2 ? -1.0 : 1.0;
  const double sg2 = std::clamp(b.KBD1, 1, 2) == 2 ? -1.0 : 1.0;
  if (k.first.open) {
    k.first.qn = st.QN(b.L1);
    k.first.yn = st.YN(b.L1);
  } else if (b.KBC1 == 2) {
    k.first.a = 1;
    k.first.b = sg1 * b.YB1;
  } else {
    k.first.a = b.ZB1;
    k.first.b = sg1;
  }
  if (k.last.open) {
    k.last.qn = st.QN(b.L2 + 1);
    k.last.yn = st.YN(b.L2 + 1);
  } else if (b.KBC2 == 2) {
    k.last.a = sg2 * b.YB2;
    k.last.b = 1;
  } else {
    k.last.a = sg2;
    k.last.b = b.ZB2;
  }
  k.tm = b.KPOL >= 2;
  k.kc = kc;
  return k;
}

modes::ZeroOptions zero_options(const state::State& s, long budget,
                                const std::function<bool()>& stop) {
  modes::ZeroOptions o;
  o.polish.max_iterations = s.kasets.IL;
  o.polish.tolerance = s.kasets.EPS1;
  o.budget = budget;
  o.stop = stop;
  return o;
}

// The zeros of a search and their rectangle as the search driver takes them.
GuidedModes modes_of(const modes::Zeros& z, const modes::Rectangle& r) {
  GuidedModes out;
  out.re_lo = r.x0;
  out.re_hi = r.x1;
  out.im_lo = r.y0;
  out.im_hi = r.y1;
  out.count = z.count;
  for (const modes::Root& x : z.roots) {
    out.roots.push_back(x.z);
    out.iterations.push_back(x.iterations);
    out.errors.push_back(x.err);
    out.precise.push_back(x.zx);
  }
  out.evaluations = z.evaluations;
  out.certified = z.certified;
  out.exhausted = z.exhausted;
  out.noisy = z.noisy;
  out.stopped = z.stopped;
  return out;
}

}  // namespace

GuidedModes guided_modes(const state::State& s, long budget, const std::function<bool()>& stop) {
  const modes::Guided g = modes::search_guided(stack_of(s), zero_options(s, budget, stop));
  GuidedModes out;
  out.supported = g.supported;
  if (!g.supported) return out;
  const modes::Rectangle& r = g.region.r;
  if (g.region.empty) {
    out.re_lo = out.re_hi = r.x0;
    out.certified = true;
    return out;
  }
  return modes_of(g.zeros, r);
}

GuidedModes leaky_window(const state::State& s, long budget, const std::function<bool()>& stop) {
  const modes::LeakySearch l =
      modes::search_leaky(stack_of(s), 0, s.kasets.LEAKIM, zero_options(s, budget, stop));
  return modes_of(l.zeros, l.r);
}

}  // namespace solver
