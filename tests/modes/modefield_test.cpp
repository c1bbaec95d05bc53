// The boundary fields of a mode against the symmetric slab's field in closed form.
#include "modes/modefield.h"

#include <gtest/gtest.h>

#include <cmath>

#include "modes/integrals.h"
#include "modes/solve.h"

namespace {

using modes::cplx;

// A slab of 3.476 (0.9 um) in 1.444 at 1.55 um, its upper cladding split by a boundary 3 um
// above the slab: across that spacer each mode's field falls by about e^-36, where a solution
// carried up from below alone would grow by as much.
TEST(ModeField, SlabWithASpacerIsTheClosedForm) {
  const double n1 = 3.476, n2 = 1.444, d = 0.9, k0 = 2 * M_PI / 1.55;
  for (const auto pol : {modes::Polarization::kTE, modes::Polarization::kTM}) {
    modes::Stack st;
    st.wavelength = 1.55;
    st.polarization = pol;
    st.layers = {modes::Layer::index(n2), modes::Layer::index(n1, d), modes::Layer::index(n2, 3.0),
                 modes::Layer::index(n2)};
    const modes::Result res = modes::solve(st);
    ASSERT_TRUE(res.certified());
    ASSERT_GE(res.found(), 3);
    for (const modes::Mode& m : res.modes) {
      const modes::StackField f = modes::mode_field(st, m.qz);
      ASSERT_EQ(f.layers, 4);
      EXPECT_EQ(f.x[1], 0);
      EXPECT_DOUBLE_EQ(f.x[2], d);
      EXPECT_DOUBLE_EQ(f.x[3], d + 3.0);
      const double g = k0 * std::sqrt(m.qz.real() - n2 * n2);
      // Even and odd modes: the same magnitude at both faces of the slab; then the decay.
      const double ratio = std::abs(f.fy[2] / f.fy[1]);
      EXPECT_NEAR(ratio, 1, 1e-9);
      EXPECT_NEAR(std::abs(f.fy[3] / f.fy[2]) / std::exp(-g * 3.0), 1, 1e-7);
      // FY' = i g FZ decays in the cladding: FY' = -g FY above the slab.
      for (int b = 2; b <= 3; ++b) {
        const cplx slope = cplx(0, 1) * f.g[4] * f.fz[b];
        EXPECT_NEAR(std::abs(slope + g * f.fy[b]), 0, 1e-8 * g * std::abs(f.fy[b])) << b;
      }
      // The closed-form field adds up: all of its layers' shares make 1.
      const auto in = modes::layer_integrals(modes::Profile(f), false);
      const auto share = modes::shares(in);
      ASSERT_EQ(share.size(), 5u);
      EXPECT_NEAR(share[1] + share[2] + share[3] + share[4], 1, 1e-13);
      EXPECT_NEAR(share[1], share[3] + share[4], 1e-9);  // symmetric
    }
  }
}

TEST(ModeField, WallsAndRefusals) {
  // TE between electric walls: FY = 0 at both walls.
  modes::Stack st;
  st.wavelength = 1.0;
  st.layers = {modes::Layer::index(1.0), modes::Layer::index(2.0, 1.5), modes::Layer::index(1.0)};
  st.first = st.last = modes::Boundary::electric_wall();
  const modes::Result res = modes::solve(st);
  ASSERT_EQ(res.found(), 5);
  const modes::StackField f = modes::mode_field(st, res.modes[2].qz);
  EXPECT_TRUE(f.wall_first && f.wall_last);
  EXPECT_LT(std::abs(f.fy[1]), 1e-12 * std::abs(f.fz[1]));
  EXPECT_LT(std::abs(f.fy[2]), 1e-9 * std::abs(f.fz[2]));
  // A stack check() refuses: no field.
  st.wavelength = -1;
  EXPECT_EQ(modes::mode_field(st, 3.0).layers, 0);
}

}  // namespace
