// The database's dispersion formulas 1 to 9 (its document "Dispersion formulas").
#pragma once

#include <vector>

namespace materials {

// The most coefficients formula `type` (1..9) uses; 0 for an unknown type.
int formula_coefficients(int type);

// n at a wavelength (um) from formula `type` with coefficients C1, C2, ... (missing ones
// count as 0). NaN where the formula gives no real index (n^2 below 0, a pole).
double formula_index(int type, const std::vector<double>& C, double um);

}  // namespace materials
