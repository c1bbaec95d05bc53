// The refractive-index models of the III-V alloy systems, each a closed formula of the
// wavelength and the composition, callable on their own: (model, composition, wavelength) ->
// complex index, with a range error as a value. Quantum-well and graded blocks as layers.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modes/stack.h"

namespace modes {

// Why a model gave no index.
enum class ModelRange {
  kOk,
  kEnergy,        // photon energy not strictly between 0 and a gap the formula divides by
  kPermittivity,  // permittivity not positive (or not finite)
  kUnknown,       // no model of that code or name
};

// The index of a model at one composition and wavelength. n is the real index the deck
// program uses; `index` the complex one (code 1, the full dielectric function, absorbs above
// its gap: Im index > 0; every other model is real).
struct Model {
  double n = 0;
  ModelRange range = ModelRange::kOk;
  cplx index{0, 0};
};

// One alloy model: its code (the deck's MATSYS times 10), a short name, the alloy and what
// its compositions x and y are.
struct AlloyModel {
  int code;
  const char* name;
  const char* alloy;
};

// The fourteen models, by code.
const std::vector<AlloyModel>& alloy_models();

// The code of a model by its short name (case does not matter), or by its code in digits.
std::optional<int> alloy_code(std::string_view name);

// The index of model `code` at compositions x, y and wavelength (um). An unknown code gives
// range kUnknown (the deck program falls back to code 0).
Model alloy_index(int code, double x, double y, double wavelength);

// A sentence saying why a model gave no index (empty for kOk).
std::string range_message(ModelRange range);

// Two-term dielectric shape: oscillators at E0 and ED = E0 + spin-orbit splitting.
Model two_term(double E, double A, double B, double E0, double ED);

Model SALGAAS1(double WVL, double X);             // code 0
Model SALGAAS2(double WVL, double X);             // code 1, full dielectric function
Model SALGAAS3(double WVL, double X);             // code 2
Model SINGAASP(double WVL, double Y);             // code 10
Model SALGAINAS(double WVL, double X, double Y);  // code 20
Model SALGAPSB(double WVL, double X, double Y);   // code 30
Model SALGAASSB(double WVL, double X, double Y);  // code 40
Model SALINASSB(double WVL, double X, double Y);  // code 50
Model SGAINPSB(double WVL, double X, double Y);   // code 60
Model SALASSB(double WVL, double X);              // code 70
Model SALGAINP(double WVL, double X);             // code 80, single oscillator
Model SINGAAS1(double WVL, double X);             // code 90
Model SINGAAS2(double WVL, double X);             // code 91
Model SGAINP(double WVL, double X);               // code 100

// A block of `wells` quantum wells (index, thickness in um) with a barrier between each two
// and one after the last: 2 wells layers.
std::vector<Layer> well_block(int wells, cplx n_well, double t_well, cplx n_barrier,
                              double t_barrier);

// The indices of a graded layer from n_from to n_to in `slices` steps: slices + 1 values, the
// ends included, each from the one before by a constant step (a running sum, as the deck
// program has always built them).
std::vector<double> graded_indices(double n_from, double n_to, int slices);

// A graded layer of total width `width` (um) as a staircase: half a slice of n_from, slices - 1
// slices of width / slices with the intermediate indices, half a slice of n_to.
std::vector<Layer> graded_layer(double n_from, double n_to, double width, int slices);

}  // namespace modes
