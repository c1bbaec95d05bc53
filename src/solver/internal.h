// Helpers shared by the solver's files: listing records and safe conversions.
#pragma once

#include <cmath>
#include <string>

#include "output/format.h"
#include "solver/solver.h"

namespace solver {

constexpr double kPi = 3.1415926535898;
constexpr double kPi2 = 6.2831853071796;
constexpr double kLn10 = 2.302585092294;

// Writes a complex value as two items joined by a comma: Fw.d,",",Fw.d.
inline output::Line& put_cf(output::Line& l, int w, int d, cplx z) {
  return l.F(w, d, z.real()).A(",").F(w, d, z.imag());
}
// The same with Ew.d items.
inline output::Line& put_ce(output::Line& l, int w, int d, cplx z) {
  return l.E(w, d, z.real()).A(",").E(w, d, z.imag());
}

// Fw.d where the value fits, Ew.(w-7) where Fw.d would overflow into asterisks.
inline output::Line& put_fe(output::Line& l, int w, int d, double v) {
  if (output::Line().F(w, d, v).str().find('*') == std::string::npos) return l.F(w, d, v);
  return l.E(w, w - 7, v);
}

// One listing record (written only when listing output is on).
inline void out(state::State& s, const output::Line& l) { state::listing(s, l.str()); }
inline void out(state::State& s, const std::string& text) { state::listing(s, text); }
inline void out_blank(state::State& s) { state::listing(s, ""); }

// A formatted record on the console (written as it stands, then the line end).
inline void screen(state::State& s, const std::string& text) { s.io.raw(text + "\n"); }

// Truncates toward zero into the int range; NaN gives 0.
using state::trunc_int;

// Phase integral of the latest SYSMAT call: (Re PHR / pi, Im PHI / ln 10).
inline cplx phase_integral(const state::State& s) {
  return {s.matsys.PHR.real() / kPi, s.matsys.PHI.imag() / kLn10};
}

}  // namespace solver
