// A stack that cannot be solved is refused with a reason, before any arithmetic.
#include "modes/stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using modes::Boundary;
using modes::cplx;
using modes::Layer;
using modes::Stack;

// The one stack every case starts from; the first case expects check to accept it unchanged.
Stack slab() {
  Stack st;
  st.wavelength = 1.55;
  st.layers = {Layer::index(1.444), Layer::index(3.476, 0.22), Layer::index(1.444)};
  return st;
}

// Each case changes one thing in a fresh slab and names a fragment the reason must contain, or
// expects no reason at all, so one case cannot leak into the next.
TEST(StackCheck, RefusesWhatCannotBeSolved) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    // NaN and infinity come in as arguments because the lambdas must stay captureless to convert
    // to this function pointer.
    void (*change)(Stack&, double, double);
    const char* reason;  // part of the message; empty: accepted
  } cases[] = {
      {"the slab", [](Stack&, double, double) {}, ""},
      {"zero wavelength", [](Stack& s, double, double) { s.wavelength = 0; }, "wavelength"},
      {"NaN wavelength", [](Stack& s, double n, double) { s.wavelength = n; }, "wavelength"},
      {"one layer", [](Stack& s, double, double) { s.layers.resize(1); }, "two layers"},
      {"negative thickness", [](Stack& s, double, double) { s.layers[1].thickness = -0.1; },
       "layer 1: the thickness"},
      {"infinite thickness", [](Stack& s, double, double i) { s.layers[1].thickness = i; },
       "layer 1: the thickness"},
      {"outer thickness is not used", [](Stack& s, double n, double) { s.layers[0].thickness = n; },
       ""},
      {"NaN permittivity",
       [](Stack& s, double n, double) {
         // Only the imaginary part is NaN, so the check has to look at both parts of the complex
         // permittivity.
         s.layers[2].eps = {2.0, n};
       },
       "layer 2: the permittivity"},
      {"zero permittivity, TE", [](Stack& s, double, double) { s.layers[1].eps = 0; }, ""},
      {"zero permittivity, TM",
       [](Stack& s, double, double) {
         // The same zero permittivity is accepted under TE in the case before; only TM refuses it.
         s.polarization = modes::Polarization::kTM;
         s.layers[1].eps = 0;
       },
       "layer 1: a zero permittivity"},
      {"NaN beyond a wall is not used",
       [](Stack& s, double n, double) {
         // With an electric wall as the last boundary the outer layer beyond it is not used, so
         // its NaN is accepted.
         s.last = Boundary::electric_wall();
         s.layers[2].eps = n;
       },
       ""},
      {"infinite wall impedance",
       [](Stack& s, double, double i) {
         s.first = Boundary::impedance_wall({i, 0});
       },
       "first wall's impedance"},
      {"zero branch", [](Stack& s, double, double) { s.last.branch = 0; }, "last side's branch"},
  };
  for (const auto& c : cases) {
    Stack st = slab();
    c.change(st, nan, inf);
    const std::string why = modes::check(st);
    // Matching a fragment rather than the whole message leaves the wording around it free; an
    // empty fragment demands an empty reason.
    if (*c.reason == 0)
      EXPECT_EQ(why, "") << c.name;
    else
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

}  // namespace
