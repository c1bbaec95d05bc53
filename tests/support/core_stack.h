// A stack of the physics core from a wavelength, a polarisation and (index, thickness) pairs.
#pragma once

#include <complex>
#include <utility>
#include <vector>

#include "modes/stack.h"

namespace solvertest {

// Layers as (complex index, thickness in um); the outer layers' thicknesses are not used.
inline modes::Stack core_stack(double wavelength, bool tm,
                               const std::vector<std::pair<std::complex<double>, double>>& layers) {
  modes::Stack s;
  s.wavelength = wavelength;
  s.polarization = tm ? modes::Polarization::kTM : modes::Polarization::kTE;
  for (const auto& [n, d] : layers) s.layers.push_back(modes::Layer::index(n, d));
  return s;
}

}  // namespace solvertest
