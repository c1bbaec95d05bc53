// Shared set-up for the field tests: a symmetric slab whose guided TE mode is known in
// closed form, put into the case state the way the case set-up leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "solver/solver.h"
#include "state/state.h"
#include "support/testutil.h"

namespace fieldstest {

using cplx = std::complex<double>;

// Fundamental TE mode of a symmetric slab: core index n1 of thickness d, cladding n2.
// The field is cos(kx x) in the core and decays as exp(-g (|x| - d/2)) outside (x from the centre).
struct SlabMode {
  double n1, n2, d, k0;
  double neff = 0, kx = 0, g = 0;

  SlabMode(double n1_, double n2_, double d_, double k0_) : n1(n1_), n2(n2_), d(d_), k0(k0_) {
    // Bisection on kx tan(kx d/2) = g, with kx d/2 in (0, pi/2).
    double lo = n2, hi = n1;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      set(mid);
      const double f = kx * std::tan(kx * d / 2) - g;
      const bool below_pi = kx * d / 2 < M_PI / 2;
      if (f > 0 || !below_pi)
        lo = mid;
      else
        hi = mid;
    }
    set(0.5 * (lo + hi));
  }
  void set(double ne) {
    neff = ne;
    kx = k0 * std::sqrt(n1 * n1 - ne * ne);
    g = k0 * std::sqrt(ne * ne - n2 * n2);
  }
  double field(double x) const {  // x from the slab centre
    const double a = d / 2;
    if (std::fabs(x) <= a) return std::cos(kx * x);
    return std::cos(kx * a) * std::exp(-g * (std::fabs(x) - a));
  }
  double core_power() const { return d / 2 + std::sin(kx * d) / (2 * kx); }
  double clad_power() const { return std::pow(std::cos(kx * d / 2), 2) / g; }  // both sides
  double confinement() const { return core_power() / (core_power() + clad_power()); }
  // Fourier integral of the field, integral of E(x) exp(i q x) dx (real: the field is even).
  double transform(double q) const {
    const double a = d / 2;
    auto sinc_part = [&](double k) { return std::fabs(k) < 1e-12 ? a : std::sin(k * a) / k; };
    const double core = sinc_part(kx - q) + sinc_part(kx + q);
    const double clad =
        2 * std::cos(kx * a) * (g * std::cos(q * a) - q * std::sin(q * a)) / (g * g + q * q);
    return core + clad;
  }
};

class FieldsTest : public ::testing::Test {
 protected:
  FieldsTest() { fresh(); }

  // Starts again from the defaults.
  void fresh() {
    s = std::make_unique<state::State>();
    state::INITIALV(*s);
    s->io.set_console(con);
  }

  // A three-layer slab (n2 | n1, d | n2) with its TE0 eigenvalue set as mode 1 (converged).
  // The case set-up rounds the normalized thickness to single precision; the closed form
  // uses that thickness so that the eigenvalue is exact.
  SlabMode slab(double n1 = 3.6, double n2 = 3.2, double d = 0.3, double wvl = 0.9) {
    auto& lc = s->laycom;
    lc.LN = 3;
    lc.WVL = wvl;
    lc.TL(2) = d;
    s->qeffir.NREAL(1) = n2;
    s->qeffir.NREAL(2) = n1;
    s->qeffir.NREAL(3) = n2;
    solver::PUTSIN(*s);
    const double k0 = lc.KO;
    const double d_eff = static_cast<double>(s->strct.TR(2).real()) / k0;
    SlabMode m(n1, n2, d_eff, k0);
    s->modset.QZM(1) = m.neff * m.neff;
    s->modset.KM(1) = 5;
    s->modset.NM = 1;
    return m;
  }

  // Opens the listing, near-field and far-field units in a scratch directory.
  void open_units(bool listing = true, bool nf = true, bool ff = true) {
    if (!dir) dir = std::make_unique<testutil::TempDir>();
    if (listing) {
      ASSERT_TRUE(s->io.unit(4).open_replace("case.ot"));
    }
    if (nf) {
      ASSERT_TRUE(s->io.unit(5).open_replace("case.nf"));
    }
    if (ff) {
      ASSERT_TRUE(s->io.unit(6).open_replace("case.ff"));
    }
  }
  // A far field over 181 angles of samples centred at 0 (a wavelength of 0.9).
  void far_field_case() {
    auto& lc = s->laycom;
    lc.LN = 3;
    lc.KO = 2 * M_PI / 0.9;
    lc.KXTL = 1;
    lc.TL(2) = 0;  // centre at 0
    s->matsys.WZ = 3.4;
    s->plot.IFFPLT = 1;
    s->fourtr.NTHETA = 90;
  }
  // Closes unit n and returns the lines of its file.
  std::vector<std::string> lines_of(int n) {
    auto& u = s->io.unit(n);
    const std::string name = u.name();
    u.close();
    std::vector<std::string> lines;
    state::read_lines(name, lines);
    return lines;
  }

  std::unique_ptr<state::State> s;
  state::ScriptConsole con;
  std::unique_ptr<testutil::TempDir> dir;
};

// Splits a TAB-separated file line into its numbers.
inline std::vector<double> numbers(const std::string& line) {
  std::vector<double> v;
  std::size_t p = 0;
  while (p <= line.size()) {
    std::size_t q = line.find('\t', p);
    if (q == std::string::npos) q = line.size();
    v.push_back(std::stod(line.substr(p, q - p)));
    p = q + 1;
  }
  return v;
}

}  // namespace fieldstest
