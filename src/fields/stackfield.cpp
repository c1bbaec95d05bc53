// The boundary fields of a solution, handed to the closed-form core.
#include "fields/internal.h"

namespace fields {

modes::StackField stack_field(const state::State& s, const state::Array<state::cplx>& FY,
                              const state::Array<state::cplx>& FZ) {
  modes::StackField f;
  const int L1 = s.bdycon.L1, L2 = s.bdycon.L2;
  if (L1 < 1 || L2 < L1 || L2 > FY.size() || L2 > FZ.size()) return f;
  const state::cplx kc = s.laycom.KO * s.strct.KCC;
  f.resize(L2 - L1 + 2);
  const double ko = s.laycom.KO;
  for (int j = 1; j <= f.layers; ++j) {
    const int L = L1 - 1 + j;
    f.k[j] = kc * s.matsys.WX(L);
    f.g[j] = kc / s.strct.YN(L);
    if (j < f.layers) {
      // The thicknesses the layer matrices were formed with (the normalized thickness TR is
      // kept in single precision), so that each layer's field fits its boundary fields exactly.
      f.x[j] = j == 1 || ko == 0 ? s.laycom.XL(L) : f.x[j - 1] + s.strct.TR(L).real() / ko;
      f.fy[j] = FY(L);
      f.fz[j] = FZ(L);
    }
  }
  f.wall_first = s.bdycon.KBC1 >= 2;
  f.wall_last = s.bdycon.KBC2 >= 2;
  f.reach_first = s.cfint.F1;
  f.reach_last = s.cfint.F2;
  return f;
}

state::ModeShape mode_shape(const modes::StackField& f, int pol) {
  state::ModeShape m;
  if (f.layers < 2) return m;
  m.pol = pol == 2 ? 2 : 1;
  m.layers = f.layers;
  m.x = f.x;
  m.k = f.k;
  m.g = f.g;
  m.fy = f.fy;
  m.fz = f.fz;
  m.wall_first = f.wall_first;
  m.wall_last = f.wall_last;
  m.reach_first = f.reach_first;
  m.reach_last = f.reach_last;
  return m;
}

}  // namespace fields
