// Refractive-index models of the III-V material systems, one routine per system.
//
// Every routine is a pure closed formula of the wavelength (um) and the composition
// fractions; NEFFSUB (structure.h) picks one by material system code and writes the
// range messages on the console.
#pragma once

namespace structure {

// Why a model gave no index.
enum class ModelRange {
  Ok,
  Chi,   // photon energy not strictly between 0 and a gap the formula divides by
  Epsi,  // permittivity not positive (or not finite)
};

struct ModelResult {
  double n = 0;
  ModelRange range = ModelRange::Ok;
};

// Two-term dielectric shape: oscillators at E0 and ED = E0 + spin-orbit splitting.
ModelResult two_term(double E, double A, double B, double E0, double ED);

ModelResult SALGAAS1(double WVL, double X);             // code 0 (and the fallback)
ModelResult SALGAAS2(double WVL, double X);             // code 1, full dielectric function
ModelResult SALGAAS3(double WVL, double X);             // code 2
ModelResult SINGAASP(double WVL, double Y);             // code 10
ModelResult SALGAINAS(double WVL, double X, double Y);  // code 20
ModelResult SALGAPSB(double WVL, double X, double Y);   // code 30
ModelResult SALGAASSB(double WVL, double X, double Y);  // code 40
ModelResult SALINASSB(double WVL, double X, double Y);  // code 50
ModelResult SGAINPSB(double WVL, double X, double Y);   // code 60
ModelResult SALASSB(double WVL, double X);              // code 70
ModelResult SALGAINP(double WVL, double X);             // code 80, single oscillator
ModelResult SINGAAS1(double WVL, double X);             // code 90
ModelResult SINGAAS2(double WVL, double X);             // code 91
ModelResult SGAINP(double WVL, double X);               // code 100

// True for the codes NEFFSUB knows; any other code falls back to code 0.
bool known_material(int MSYSTEM);

}  // namespace structure
