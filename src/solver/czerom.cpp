// CZEROM: the roots of the eigen-equation set up in CZECOM, found by the core's Muller
// iteration (modes/muller.h) on EIGEQF, with the iteration table on the listing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "modes/muller.h"
#include "solver/internal.h"

namespace solver {

namespace {

using output::Line;

// One row of the iteration table: entry, code, iteration, step, point, value, deflated value
// and its squared magnitude.
void row(state::State& s, const modes::MullerStep& t) {
  Line l;
  l.Ifit(2, t.entry).I(2, t.code).I(3, t.iteration);
  for (const cplx& z : {t.dz, t.z, t.f, t.f_deflated}) put_ce(l.A(" ("), 10, 3, z).A(") ");
  l.G(10, 3, t.f_deflated_sq);
  out(s, l);
}

}  // namespace

void CZEROM(state::State& s, int CFCN) {
  state::CZECOM& c = s.czecom;
  c.NN = std::min(c.NN, state::mode_capacity(s));
  c.NT = 0;
  if (c.NN <= 0) return;
  c.EPSZ = std::max(c.EPSZ, 1e-12);
  c.EPSF = std::max(c.EPSF, 1e-12);
  const bool listing = s.fileflag.MODOUT > 0 && s.qeffir.LXYOPT <= 0;
  const int ktuo = c.KTUO;

  if (listing && ktuo > 0) {
    out_blank(s);
    out(s, " SUBROUTINE CZEROM ITERATIONS.");
  }
  if (listing && ktuo >= 3) {
    out(s, Line()
               .X(1)
               .A("N")
               .X(1)
               .A("KR")
               .X(1)
               .A("I")
               .T(19)
               .A("DZ(I)")
               .T(45)
               .A("Z(I)")
               .T(70)
               .A("F(Z)")
               .T(91)
               .A("F(Z)-REDUCED")
               .T(111)
               .A("F-SQD"));
  }

  std::vector<modes::MullerRoot> roots;
  for (int n = 1; n <= c.NN; ++n) roots.push_back({c.Z0(n), c.KR(n), c.IT(n), c.FM(n)});
  const std::vector<modes::MullerRoot> given = roots;
  const modes::MullerOptions o{c.EPSZ, c.EPSF, c.II};
  modes::MullerHooks hooks;
  if (listing && ktuo >= 4)
    hooks.start_point = hooks.step = [&](const modes::MullerStep& t) { row(s, t); };
  // A stop request abandons the point at once, before the next step.
  hooks.stop = [&s] { return s.io.run().stop_signal() != 0; };
  bool fatal = false;
  hooks.entry_done = [&](const modes::MullerStep& t, int kant) {
    const int n = t.entry;
    // The code the entry ends with; without a function, the code it came with.
    int ks = t.code;
    if (CFCN != 1) {
      // An unknown function selector gives no values to work with: the entry is reported and,
      // unless it was to be skipped anyway, counts as not converged.
      ks = given[static_cast<std::size_t>(n - 1)].code;
      s.io.say(ks < 0 || ks > 7 ? "1.Big Error Selecting Function in CZEROM"
                                : "2.BIG Error Selecting Function in CZEROM");
    }
    if (s.qeffir.LXYOPT > 0) {
      if (kant <= 0) return true;
      const int iy = s.qeffir.IY;
      const double y = state::Fixed<double, 40>::in_range(iy) ? s.qeffir.Y(iy) : 0.0;
      Line l;
      l.A(" *** WARNING ...  ROOT FAILED TO CONVERGE FOR MODE ")
          .I(2, n)
          .A(",    Y(")
          .I(2, iy)
          .A(") = ")
          .F(8, 3, y)
          .A("   IT = ")
          .I(3, t.iteration)
          .A("   KR = ")
          .I(3, ks);
      screen(s, l);
      state::listing(s, l.str());
      fatal = n == 1;
      return !fatal;
    }
    if (listing && ktuo >= 3) row(s, t);
    return kant < 2;
  };
  modes::MullerFunction f;
  if (CFCN == 1) f = [&s](cplx z, int n) { return EIGEQF(s, z, n); };
  c.NT = modes::muller(f, roots, o, hooks);
  for (int n = 1; n <= c.NN; ++n) {
    const modes::MullerRoot& r = roots[static_cast<std::size_t>(n - 1)];
    c.Z0(n) = r.z;
    c.KR(n) = r.code;
    c.IT(n) = r.iterations;
    c.FM(n) = r.fm;
  }
  if (fatal) throw state::ProgramEnd{1};
}

}  // namespace solver
