// The alloy index models, and quantum-well and graded blocks.
//
// Coefficients are single-precision decimals widened to double (sp(...f)), as the models
// were fitted and have always been evaluated; the arithmetic itself is double.
#include "modes/materials.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>

namespace modes {

namespace {

// Widening a float to double keeps the float's rounding, so sp(1.24f) is the single-precision
// neighbour of 1.24 rather than 1.24 itself. Every coefficient wrapped in sp(...f) therefore
// carries that rounding into the double arithmetic.
constexpr double sp(float v) { return static_cast<double>(v); }

// Photon energy (eV) for the codes that use 1.24 eV um as a single-precision constant.
double photon_energy(double WVL) { return sp(1.24f) / WVL; }

// chi^-2 (2 - sqrt(1 + chi) - sqrt(1 - chi)), for 0 < chi < 1.
double f_chi(double chi) {
  // The numerator cancels as chi falls: it is about chi^2/4, so the quotient tends to 1/4.
  // Example: chi = 0.5 gives (2 - 1.22474 - 0.70711) / 0.25 = 0.2726. two_term passes only chi
  // strictly inside (0, 1).
  return (2.0 - std::sqrt(1.0 + chi) - std::sqrt(1.0 - chi)) / (chi * chi);
}

// A quaternary parameter interpolated over the four corners of the (x, y) square.
double corners(double x, double y, float xy, float x1y, float xy1, float x1y1) {
  // Each corner coefficient is weighted by the product of x or 1 - x with y or 1 - y. At x = y = 1
  // only xy remains, and at x = y = 0 only x1y1. At x = y = 0.5 each corner weighs 0.25, giving
  // their mean.
  return sp(xy) * x * y + sp(x1y) * x * (1.0 - y) + sp(xy1) * (1.0 - x) * y +
         sp(x1y1) * (1.0 - x) * (1.0 - y);
}

// The four corner coefficients, in the order corners() takes them; they are kept as floats so that
// sp widens them like every other constant.
struct Corners {
  float xy, x1y, xy1, x1y1;
};

// The quaternary systems: A, B and the spin-orbit splitting from the corners, E0 from x.
Model quaternary(double WVL, double X, double Y, Corners a, Corners b, Corners d0, double E0) {
  // A, B and D0 are interpolated the same way; E0 comes from the caller's fit in x, and the second
  // energy handed to two_term is E0 + D0.
  const double A = corners(X, Y, a.xy, a.x1y, a.xy1, a.x1y1);
  const double B = corners(X, Y, b.xy, b.x1y, b.xy1, b.x1y1);
  const double D0 = corners(X, Y, d0.xy, d0.x1y, d0.xy1, d0.x1y1);
  return two_term(photon_energy(WVL), A, B, E0, E0 + D0);
}

// A quadratic in u, as the code-1 parameters are given.
double quad(double u, float c0, float c1, float c2) { return sp(c0) + sp(c1) * u + sp(c2) * u * u; }

// Re(2 - sqrt(1 + chi) - sqrt(1 - chi)) with principal square roots.
double re_two_roots(double chi) {
  // Above the gap (chi > 1) the second root is imaginary and its real part is 0, so the result is
  // 2 - sqrt(1 + chi). Example: chi = 2 gives 2 - 1.732 = 0.268. This lets SALGAAS2 go on past E0,
  // where two_term refuses.
  return 2.0 - std::sqrt(1.0 + chi) - std::sqrt(cplx(1.0 - chi, 0.0)).real();
}

// Rejects NaN, infinity and non-positive energies; WVL = 0 gives an infinite E and a negative WVL
// a negative one.
bool usable_energy(double E) { return std::isfinite(E) && E > 0.0; }

}  // namespace

// Returns only n. The index member is left for alloy_index to fill from n.
Model two_term(double E, double A, double B, double E0, double ED) {
  const double chi0 = E / E0;
  const double chis = E / ED;
  // Both ratios must lie strictly inside (0, 1): at 1 the square roots turn imaginary,
  // at or below 0 the energy or a gap is not physical.
  if (!(chi0 > 0.0 && chi0 < 1.0 && chis > 0.0 && chis < 1.0)) return {0, ModelRange::kEnergy};
  // The spin-orbit term is weighted by (E0/ED)^1.5 and half of its f_chi, and B is added as a
  // constant background.
  const double eps = A * (f_chi(chi0) + 0.5 * std::pow(E0 / ED, 1.5) * f_chi(chis)) + B;
  // The negated test also catches a NaN eps, which compares false with everything.
  if (!(eps > 0.0) || !std::isfinite(eps)) return {0, ModelRange::kPermittivity};
  return {std::sqrt(eps), ModelRange::kOk};
}

// The 2 pi of hbar and of omega cancel up to rounding, so E is sp(4.14e-15f) * sp(3e14f) / WVL,
// about 1.242 / WVL. photon_energy uses sp(1.24f) / WVL instead.
Model SALGAAS1(double WVL, double X) {
  // E = hbar * omega, with pi taken in single precision.
  const double pi = sp(4.0f * std::atan(1.0f));
  const double hbar = sp(4.14e-15f) / (2.0 * pi);
  const double omega = 2.0 * pi * sp(3e14f) / WVL;
  const double E = hbar * omega;
  const double A = sp(6.3f) + sp(19.0f) * X;
  const double B = sp(9.4f) - sp(10.2f) * X;
  const double E0 = sp(1.425f) + sp(1.155f) * X + sp(0.37f) * X * X;
  const double ED = sp(1.765f) + sp(1.115f) * X + sp(0.37f) * X * X;
  return two_term(E, A, B, E0, ED);
}

// Past X = 0.45 E0 gains a quadratic term, whose value and slope are both 0 at 0.45, so E0 stays
// smooth there. The splitting shrinks with X.
Model SALGAAS3(double WVL, double X) {
  const double A = sp(6.64f) + sp(16.92f) * X;
  const double B = sp(9.2f) - sp(9.22f) * X;
  double E0 = sp(1.424f) + sp(1.247f) * X;
  if (X > sp(0.45f)) E0 += sp(1.147f) * (X - sp(0.45f)) * (X - sp(0.45f));
  const double ED = E0 + sp(0.34f) - sp(0.5f) * X;
  return two_term(photon_energy(WVL), A, B, E0, ED);
}

// Depends on Y only; alloy_index passes its y here.
Model SINGAASP(double WVL, double Y) {
  const double A = sp(8.4f) - sp(3.4f) * Y;
  const double B = sp(6.6f) + sp(3.4f) * Y;
  const double E0 = sp(1.35f) - sp(0.72f) * Y + sp(0.12f) * Y * Y;
  const double ED = sp(1.466f) - sp(0.557f) * Y + sp(0.129f) * Y * Y;
  return two_term(photon_energy(WVL), A, B, E0, ED);
}

// Z = 1 - X - Y is the third fraction, so the caller keeps X + Y <= 1. The photon energy is 1.24 /
// WVL in double, not photon_energy's widened float.
Model SALGAINAS(double WVL, double X, double Y) {
  const double Z = 1.0 - X - Y;
  const double A = sp(25.3f) * X + sp(6.3f) * Y + sp(5.14f) * Z;
  const double B = -sp(0.8f) * X + sp(9.4f) * Y + sp(10.15f) * Z;
  const double E0 = 0.75 + 1.548 * X;  // this system's fit uses double constants
  const double ED = E0 + sp(0.28f) * X + sp(0.34f) * Y + sp(0.38f) * Z;
  return two_term(1.24 / WVL, A, B, E0, ED);
}

// Each Corners list follows the weights x y, x (1 - y), (1 - x) y, (1 - x)(1 - y); only E0 is a
// fit in X alone.
Model SALGAPSB(double WVL, double X, double Y) {
  const double E0 = sp(0.885f) + sp(2.33f) * X - sp(1.231f) * X * X;
  return quaternary(WVL, X, Y, {24.1f, 59.68f, 22.25f, 4.05f}, {-2.0f, -9.53f, 0.9f, 12.66f},
                    {0.07f, 0.65f, 0.08f, 0.82f}, E0);
}

Model SALGAASSB(double WVL, double X, double Y) {
  const double E0 = sp(0.829f) + sp(1.822f) * X - sp(0.22f) * X * X;
  return quaternary(WVL, X, Y, {25.3f, 59.68f, 6.3f, 4.05f}, {-0.8f, -9.53f, 9.4f, 12.66f},
                    {0.28f, 0.65f, 0.34f, 0.82f}, E0);
}

Model SALINASSB(double WVL, double X, double Y) {
  const double E0 = -sp(0.173f) + sp(4.014f) * X - sp(1.418f) * X * X;
  return quaternary(WVL, X, Y, {25.3f, 59.68f, 5.14f, 7.91f}, {-0.8f, -9.53f, 10.15f, 13.07f},
                    {0.28f, 0.65f, 0.38f, 0.81f}, E0);
}

Model SGAINPSB(double WVL, double X, double Y) {
  const double E0 = sp(1.326f) - sp(0.018f) * X - sp(0.34f) * X * X;
  return quaternary(WVL, X, Y, {22.25f, 4.05f, 8.4f, 7.91f}, {0.9f, 12.66f, 6.6f, 13.07f},
                    {0.08f, 0.82f, 0.11f, 0.81f}, E0);
}

// A binary: every parameter is a linear mix of its two end values in X.
Model SALASSB(double WVL, double X) {
  const double A = sp(25.3f) * X + sp(59.68f) * (1.0 - X);
  const double B = -sp(0.8f) * X - sp(9.53f) * (1.0 - X);
  const double E0 = sp(1.7f) + sp(0.53f) * X;
  const double ED = E0 + sp(0.28f) * X + sp(0.65f) * (1.0 - X);
  return two_term(photon_energy(WVL), A, B, E0, ED);
}

// A single-oscillator form. The energy test keeps E below E0, so the denominator E0^2 - E^2 stays
// positive.
Model SALGAINP(double WVL, double X) {
  const double E = photon_energy(WVL);
  const double E0 = sp(3.39f) + sp(0.62f) * X;
  const double Ed = sp(28.07f) + sp(1.72f) * X;
  const double chi = E / E0;
  if (!(chi > 0.0 && chi < 1.0)) return {0, ModelRange::kEnergy};
  const double eps = 1.0 + E0 * Ed / (E0 * E0 - E * E);
  if (!(eps > 0.0) || !std::isfinite(eps)) return {0, ModelRange::kPermittivity};
  return {std::sqrt(eps), ModelRange::kOk};
}

// InGaAs: both fits share A, B and the splitting and differ in E0.
static Model ingaas(double WVL, double X, double E0) {
  const double A = sp(6.3f) * X + sp(5.14f) * (1.0 - X);
  const double B = sp(9.4f) * X + sp(10.15f) * (1.0 - X);
  const double ED = E0 + sp(0.34f) * X + sp(0.38f) * (1.0 - X);
  return two_term(photon_energy(WVL), A, B, E0, ED);
}

Model SINGAAS1(double WVL, double X) {
  return ingaas(WVL, X, sp(0.324f) + sp(0.7f) * X + sp(0.4f) * X * X);
}

Model SINGAAS2(double WVL, double X) {
  return ingaas(WVL, X, sp(0.36f) + sp(0.509f) * X + sp(0.555f) * X * X);
}

Model SGAINP(double WVL, double X) {
  const double A = sp(22.25f) * X + sp(8.4f) * (1.0 - X);
  const double B = sp(0.9f) * X + sp(6.6f) * (1.0 - X);
  const double E0 = sp(2.74f) * X + sp(1.35f) * (1.0 - X);
  const double ED = E0 + sp(0.08f) * X + sp(0.11f) * (1.0 - X);
  return two_term(photon_energy(WVL), A, B, E0, ED);
}

// Every fitted parameter is a quadratic in u = X - 0.5. This model builds a complex permittivity,
// and it alone returns the complex index.
Model SALGAAS2(double WVL, double X) {
  const double pi = 3.1415926535898;
  const double u = X - 0.5;
  const double A = quad(u, 4.264374f, 4.402701f, 9.160232f);
  const double B1 = quad(u, 8.256268f, -0.58535f, -1.90185f);
  const double B2 = quad(u, 0.462866f, 0.012206f, 1.047697f);
  const double B11 = quad(u, 19.788258f, -3.706511f, 2.990894f);
  const double B22 = quad(u, 0.539077f, -0.172307f, 1.031416f);
  const double C = quad(u, 3.078636f, -1.598544f, -0.742071f);
  const double D = quad(u, 29.803617f, -22.124037f, -57.863106f);
  const double E1 = quad(u, 3.212414f, 0.804397f, 0.228317f);
  const double EC = quad(u, 4.724383f, 0.024499f, 0.030653f);
  const double EIC = quad(u, 3.160138f, 0.138046f, 1.066214f);
  const double EINF = quad(u, -0.494941f, -0.030802f, 0.486201f);
  const double E1C = quad(u, 6.413109f, 0.571119f, -0.73561f);
  const double T = quad(u, 0.263476f, 0.090532f, -0.254099f);
  const double G = quad(u, 0.147517f, -0.068764f, 0.047345f);
  const double F = quad(u, 1.628226f, -1.682422f, -2.081273f);
  const double FI = quad(u, 0.507707f, -0.070165f, -0.122169f);
  const double E0 = sp(1.425f) + sp(1.155f) * X + sp(0.37f) * X * X;
  const double EI = sp(1.734f) + sp(0.574f) * X + sp(0.055f) * X * X;
  const double D0 = sp(0.34f);
  const double D1 = sp(0.23f) - sp(0.03f) * X;

  // Uses its own double constant for the photon energy, not photon_energy.
  const double E = 1.2398520663751917 / WVL;
  if (!usable_energy(E)) return {0, ModelRange::kEnergy};
  const double E2 = E * E;

  // Fundamental gap E0 and its spin-orbit partner.
  const double e10 = (A / E2) * (std::sqrt(E0) * re_two_roots(E / E0) +
                                 0.5 * std::sqrt(E0 + D0) * re_two_roots(E / (E0 + D0)));
  // The square roots of negative numbers are imaginary, with real part 0, so each root adds only
  // once E passes its edge. The whole term is also cleared below E0 further on.
  double e20 = (A / (3.0 * E2)) *
               (2.0 * std::sqrt(cplx(E - E0, 0.0)) + std::sqrt(cplx(E - E0 - D0, 0.0))).real();

  // E1 and E1 + D1 critical points, broadened by T and cut off at E1C.
  const cplx w(E, T);
  const cplx chi1 = w / E1;
  const cplx chi1s = w / (E1 + D1);
  const cplx chic = w / E1C;
  // Capped at 1, so this factor can only reduce each critical point's weight.
  const double d1 = std::min(1.0, std::exp(-F * (E - E1)));
  const double d1s = std::min(1.0, std::exp(-F * (E - E1 - D1)));
  const cplx K1 = d1 / (chi1 * chi1);
  const cplx K1s = d1s / (chi1s * chi1s);
  // Both E1 logarithms are taken over the same cut-off factor at E1C.
  const cplx cut = 1.0 - chic * chic;
  const double e11 = -B1 * (K1 * std::log((1.0 - chi1 * chi1) / cut)).real() -
                     B2 * (K1s * std::log((1.0 - chi1s * chi1s) / cut)).real();
  // Each branch's contribution, and then their sum, is clamped at 0, so this absorption term is
  // never negative.
  double e21 =
      std::max(0.0, pi * std::max(0.0, (K1 * (B1 - B11 * std::sqrt(E1 - w))).real()) +
                        pi * std::max(0.0, (K1s * (B2 - B22 * std::sqrt(E1 + D1 - w))).real()));

  // E2 oscillator.
  const double r = E / EC;
  // The damped-oscillator denominator; G r keeps it positive at r = 1 whenever G is not 0.
  const double q = (1.0 - r * r) * (1.0 - r * r) + (G * r) * (G * r);
  const double e12 = C * (1.0 - r * r) / q;
  double e22 = C * G * r / q;

  // Indirect gap.
  double e2i = D * (E - EI) * (E - EI) / E2 * std::min(1.0, std::exp(-FI * (E - EIC)));

  // Below the fundamal gap every absorption term is cleared, and the E1 term also below E1,
  // whatever the fitted forms give there.
  if (E < E0) e20 = e21 = e22 = e2i = 0.0;
  if (E < E1) e21 = 0.0;

  const double eps1 = EINF + e10 + e11 + e12;
  const double eps2 = e20 + e21 + e22 + e2i;
  // The principal root gives Re n >= 0; n is its real part and index the whole root.
  const cplx index = std::sqrt(cplx(eps1, eps2));
  const double n = index.real();
  // A NaN or infinite part of the permittivity is reported as a permittivity out of range.
  if (!std::isfinite(n)) return {0, ModelRange::kPermittivity};
  return {n, ModelRange::kOk, index};
}

// Built once, on the first call. The codes are those alloy_index accepts.
const std::vector<AlloyModel>& alloy_models() {
  static const std::vector<AlloyModel> models = {
      {0, "AlGaAs", "Al(x) Ga(1-x) As"},
      {1, "AlGaAs-2", "Al(x) Ga(1-x) As, full dielectric function (absorbs above the gap)"},
      {2, "AlGaAs-3", "Al(x) Ga(1-x) As, third fit"},
      {10, "InGaAsP", "In(1-x) Ga(x) As(y) P(1-y) on InP, by y"},
      {20, "AlGaInAs", "Al(x) Ga(y) In(1-x-y) As"},
      {30, "AlGaPSb", "Al(x) Ga(1-x) P(y) Sb(1-y)"},
      {40, "AlGaAsSb", "Al(x) Ga(1-x) As(y) Sb(1-y)"},
      {50, "AlInAsSb", "Al(x) In(1-x) As(y) Sb(1-y)"},
      {60, "GaInPSb", "Ga(x) In(1-x) P(y) Sb(1-y)"},
      {70, "AlAsSb", "Al As(x) Sb(1-x)"},
      {80, "AlGaInP", "(Al(x) Ga(1-x)) In P, single oscillator"},
      {90, "InGaAs", "In(1-x) Ga(x) As"},
      {91, "InGaAs-2", "In(1-x) Ga(x) As, second fit"},
      {100, "GaInP", "Ga(x) In(1-x) P"},
  };
  return models;
}

// Matches a name case-insensitively or the code written in decimal, so "algaas-2" and "1" both
// give 1. Surrounding spaces do not match, and the first listed match wins.
std::optional<int> alloy_code(std::string_view name) {
  auto lower = [](std::string_view v) {
    std::string r(v);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
  };
  const std::string key = lower(name);
  for (const AlloyModel& m : alloy_models())
    if (lower(m.name) == key || std::to_string(m.code) == key) return m.code;
  return std::nullopt;
}

// x and y are passed on as each model reads them: code 10 uses only y, and codes 0, 1, 2, 70, 80,
// 90, 91 and 100 use only x.
Model alloy_index(int code, double x, double y, double wvl) {
  Model r;
  switch (code) {
    case 0:
      r = SALGAAS1(wvl, x);
      break;
    case 1:
      r = SALGAAS2(wvl, x);
      break;
    case 2:
      r = SALGAAS3(wvl, x);
      break;
    case 10:
      r = SINGAASP(wvl, y);
      break;
    case 20:
      r = SALGAINAS(wvl, x, y);
      break;
    case 30:
      r = SALGAPSB(wvl, x, y);
      break;
    case 40:
      r = SALGAASSB(wvl, x, y);
      break;
    case 50:
      r = SALINASSB(wvl, x, y);
      break;
    case 60:
      r = SGAINPSB(wvl, x, y);
      break;
    case 70:
      r = SALASSB(wvl, x);
      break;
    case 80:
      r = SALGAINP(wvl, x);
      break;
    case 90:
      r = SINGAAS1(wvl, x);
      break;
    case 91:
      r = SINGAAS2(wvl, x);
      break;
    case 100:
      r = SGAINP(wvl, x);
      break;
    default:
      return {0, ModelRange::kUnknown, {0, 0}};
  }
  // A model that left its index at zero while in range gets its real n as the index, so callers
  // can always read index.
  if (r.range == ModelRange::kOk && r.index == cplx(0, 0)) r.index = r.n;
  return r;
}

// The empty string for kOk; the trailing return covers values outside the enumeration.
std::string range_message(ModelRange range) {
  switch (range) {
    case ModelRange::kOk:
      return "";
    case ModelRange::kEnergy:
      return "the photon energy is not below the model's gap (or not positive)";
    case ModelRange::kPermittivity:
      return "the model's permittivity is not positive at this composition";
    case ModelRange::kUnknown:
      return "no such alloy model";
  }
  return "";
}

// Gives 2 * wells layers, alternating well and barrier and ending on a barrier; zero or negative
// wells gives none.
std::vector<Layer> well_block(int wells, cplx n_well, double t_well, cplx n_barrier,
                              double t_barrier) {
  std::vector<Layer> out;
  for (int i = 0; i < wells; ++i) {
    out.push_back(Layer::index(n_well, t_well));
    out.push_back(Layer::index(n_barrier, t_barrier));
  }
  return out;
}

// Gives slices + 1 values. The last is set to n_to itself rather than the accumulated sum, so
// rounding cannot move the end. Example: 3.0 to 3.4 in 4 slices gives 3.0, 3.1, 3.2, 3.3, 3.4.
// With slices < 1 only n_from is returned.
std::vector<double> graded_indices(double n_from, double n_to, int slices) {
  std::vector<double> n{n_from};
  if (slices < 1) return n;
  const double step = (n_to - n_from) / slices;
  for (int i = 1; i < slices; ++i) n.push_back(n.back() + step);
  n.push_back(n_to);
  return n;
}

// The slices + 1 indices become layers whose end ones are half as thick, so the widths add up to
// width. Example: width 0.4 in 4 slices gives 0.05, 0.1, 0.1, 0.1, 0.05. With slices < 1 no layer
// is made.
std::vector<Layer> graded_layer(double n_from, double n_to, double width, int slices) {
  std::vector<Layer> out;
  if (slices < 1) return out;
  const double w = width / slices;
  const std::vector<double> n = graded_indices(n_from, n_to, slices);
  for (std::size_t i = 0; i < n.size(); ++i)
    out.push_back(Layer::index(n[i], i == 0 || i + 1 == n.size() ? w / 2 : w));
  return out;
}

}  // namespace modes
