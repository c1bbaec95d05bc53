// The guided modes of the four-film guide (four films of 0.5 um on glass under air, 0.6328 um),
// both polarizations, through the installed core.
#include <cstdio>

#include "modes/solve.h"

int main() {
  modes::Stack st;
  st.wavelength = 0.6328;  // um
  st.layers = {modes::Layer::index(1.50),      modes::Layer::index(1.66, 0.5),
               modes::Layer::index(1.60, 0.5), modes::Layer::index(1.53, 0.5),
               modes::Layer::index(1.66, 0.5), modes::Layer::index(1.00)};
  int status = 0;
  for (const auto pol : {modes::Polarization::kTE, modes::Polarization::kTM}) {
    st.polarization = pol;
    const modes::Result res = modes::solve(st);
    const char* name = pol == modes::Polarization::kTE ? "TE" : "TM";
    std::printf("%s: %d modes counted, %d found, %s\n", name, res.counted, res.found(),
                res.certified() ? "certified" : res.message.c_str());
    for (int m = 0; m < res.found(); ++m)
      std::printf("  %s%d  n_eff = %.6f %+.3e i  (%d steps)\n", name, m, res.modes[m].neff.real(),
                  res.modes[m].neff.imag(), res.modes[m].iterations);
    if (!res.certified()) status = 1;
  }
  return status;
}
