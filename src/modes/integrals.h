// Confinement integrals: |FY|^2 and FY^2 over each layer of a profile, in closed form.
#pragma once

#include <vector>

#include "modes/field.h"

namespace modes {

// Integral of |FY|^2 over segment s (to infinity for a tail).
double intensity_integral(const Segment& s);
// Integral of FY^2 over segment s.
cplx square_integral(const Segment& s);

// The integrals of one mode per layer (index = layer number 1..layers of the profile; 0 for a
// layer without field, and index 0 unused), and their sums over all layers.
struct LayerIntegrals {
  std::vector<double> intensity;
  std::vector<cplx> square;
  double total = 0;
  cplx total_square;
};

// The integrals of every layer; with_square adds those of FY^2.
LayerIntegrals layer_integrals(const Profile& p, bool with_square);

// Share of each layer: intensity / total, 0 when the total is 0 or not finite.
std::vector<double> shares(const LayerIntegrals& in);
// Complex shares: square / total_square, 0 when that total is 0; a real or imaginary part
// below the rounding of the sum (64 ulp of the sum of |square|) is 0.
std::vector<cplx> square_shares(const LayerIntegrals& in);
// Shares of a weighted quantity: weight[L] * intensity[L] over the sum of those products (the
// power flow along the guide when weight[L] is Re(Z_L) of the layer's longitudinal wave
// admittance or impedance factor). 0 when that sum is 0 or not finite; a layer without a
// weight (beyond the end of `weight`) weighs 0.
std::vector<double> weighted_shares(const LayerIntegrals& in, const std::vector<double>& weight);

}  // namespace modes
