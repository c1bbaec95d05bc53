// Checking a stack before it is solved.
#include "modes/stack.h"

#include <cmath>
#include <string>

namespace modes {

namespace {

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

std::string layer_text(std::size_t i) { return "layer " + std::to_string(i); }

std::string boundary_problem(const Boundary& b, const char* side) {
  if (b.kind == Boundary::Kind::kImpedanceWall && !finite(b.impedance))
    return std::string("the ") + side + " wall's impedance is not finite";
  if (b.kind == Boundary::Kind::kOpen && (!finite(b.branch) || b.branch == cplx(0, 0)))
    return std::string("the ") + side + " side's branch is not a finite, nonzero direction";
  return "";
}

}  // namespace

std::string check(const Stack& st) {
  // Problems are checked in a fixed order and only the first one found is returned; !(x > 0) is
  // also true for NaN, so a NaN wavelength fails here.
  if (!(st.wavelength > 0) || !std::isfinite(st.wavelength))
    return "the wavelength is not a positive number";
  if (st.layers.size() < 2) return "a stack needs at least two layers (the outer ones)";
  const bool tm = st.polarization == Polarization::kTM;
  for (std::size_t i = 0; i < st.layers.size(); ++i) {
    const Layer& y = st.layers[i];
    const bool outer = i == 0 || i + 1 == st.layers.size();
    const Boundary& side = i == 0 ? st.first : st.last;
    // An outer layer beyond a wall is skipped entirely, so even a NaN or zero permittivity there
    // passes.
    if (outer && side.kind != Boundary::Kind::kOpen) continue;  // a wall replaces it
    // Open outer layers skip the thickness test because their thickness is never used.
    if (!outer && (!(y.thickness >= 0) || !std::isfinite(y.thickness)))
      return layer_text(i) + ": the thickness is negative or not a number";
    if (!finite(y.eps)) return layer_text(i) + ": the permittivity is not a finite number";
    // This is TM only, since YN is 1 / eps there; a zero eps is allowed in TE.
    if (tm && y.eps == cplx(0, 0))
      return layer_text(i) + ": a zero permittivity has no wave impedance (TM)";
  }
  // The sides are checked only after every layer passes, the first side before the last.
  std::string why = boundary_problem(st.first, "first");
  if (why.empty()) why = boundary_problem(st.last, "last");
  return why;
}

}  // namespace modes
