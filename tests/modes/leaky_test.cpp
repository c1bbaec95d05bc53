// Leaky modes against a reference written here: the field-matching function with each outer
// decay constant taken by hand on its sheet (the radiating side with Im r <= 0), its zeros
// counted by a dense winding number on the window's boundary and polished by Newton's method.
#include "modes/leaky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modes/field.h"
#include "modes/modefield.h"
#include "support/core_stack.h"
#include "support/reference.h"

namespace {

using modes::cplx;

constexpr double kPi = 3.14159265358979323846;

using solvertest::mismatch;
using solvertest::side_root;

int winding(const std::function<cplx(cplx)>& f, double x0, double x1, double y0, double y1, int n) {
  const cplx c[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  double turn = 0, last = std::arg(f(c[0]));
  for (int e = 0; e < 4; ++e)
    for (int i = 1; i <= n; ++i) {
      const double a = std::arg(f(c[e] + (c[e + 1] - c[e]) * (static_cast<double>(i) / n)));
      turn += std::remainder(a - last, 2 * kPi);
      last = a;
    }
  return static_cast<int>(std::lround(turn / (2 * kPi)));
}

struct Film {
  double wavelength;
  bool tm;
  std::vector<std::pair<double, double>> layers;  // index, thickness (um)
};

modes::Stack stack_of(const Film& c) {
  std::vector<std::pair<cplx, double>> layers(c.layers.begin(), c.layers.end());
  return solvertest::core_stack(c.wavelength, c.tm, layers);
}

solvertest::Stack reference_of(const Film& c) {
  solvertest::Stack r;
  r.tm = c.tm;
  for (std::size_t i = 0; i < c.layers.size(); ++i) {
    r.eps.push_back(c.layers[i].first * c.layers[i].first);
    if (i > 0 && i + 1 < c.layers.size())
      r.t.push_back(2 * kPi / c.wavelength * c.layers[i].second);
  }
  return r;
}

// Every mode of the result is a zero of the reference on its sheets (the side above Re QZ
// radiates), and each window holds as many as the reference's winding number says.
void expect_reference(const Film& c, const modes::Result& res) {
  ASSERT_TRUE(res.certified()) << res.message;
  const solvertest::Stack ref = reference_of(c);
  const double e1 = ref.eps.front().real(), e2 = ref.eps.back().real();
  for (const modes::Mode& m : res.modes) {
    EXPECT_TRUE(m.leaky);
    const bool l1 = m.qz.real() < e1, l2 = m.qz.real() < e2;
    const cplx z = solvertest::newton([&](cplx q) { return mismatch(ref, q, l1, l2); }, m.qz);
    EXPECT_LT(std::abs(z - m.qz), 1e-9 * std::abs(z)) << m.qz;
  }
  // The windows as the search cuts them, each counted by the reference.
  const double lo = std::min(e1, e2), hi = std::max(e1, e2);
  const double m = 1e-9 * std::max(1.0, hi);
  int want = winding([&](cplx q) { return mismatch(ref, q, e1 >= e2, e2 > e1); }, lo + m, hi - m,
                     res.im_lo, res.im_hi, 40000);
  if (res.re_lo < lo - m)
    want += winding([&](cplx q) { return mismatch(ref, q, true, true); }, res.re_lo, lo - m,
                    res.im_lo, res.im_hi, 40000);
  EXPECT_EQ(res.counted, want);
  EXPECT_EQ(res.found(), want);
}

TEST(Leaky, ModesOfFilmsMatchTheReferenceOnEachSheet) {
  const std::vector<Film> films = {
      // A film of 1.5 on a substrate of 1.7 under air: no guided mode, every mode leaks.
      {1.0, false, {{1.7, 0}, {1.5, 2.0}, {1.0, 0}}},
      {1.0, true, {{1.7, 0}, {1.5, 2.0}, {1.0, 0}}},
      // The four-film glass guide on a substrate raised above its films' modes.
      {0.6328, false, {{1.70, 0}, {1.66, 0.5}, {1.60, 0.5}, {1.53, 0.5}, {1.66, 0.5}, {1.0, 0}}},
      // A laser stack whose thin lower cladding sits on a higher-index substrate.
      {0.98, false, {{3.52, 0}, {3.20, 0.6}, {3.45, 0.3}, {3.20, 1.2}, {1.0, 0}}},
      // An anti-resonant guide: a low-index core over two high-index reflecting layers.
      {0.6328, false, {{3.85, 0}, {1.46, 2.0}, {2.0, 0.1}, {1.46, 4.0}, {1.0, 0}}},
  };
  for (std::size_t i = 0; i < films.size(); ++i) {
    SCOPED_TRACE("film " + std::to_string(i));
    const modes::Result res = modes::leaky_modes(stack_of(films[i]));
    EXPECT_GT(res.found(), 0);
    expect_reference(films[i], res);
  }
}

TEST(Leaky, BothOuterFieldsRadiateBelowTheLowerIndex) {
  const Film c{1.0, false, {{1.7, 0}, {1.5, 1.5}, {1.6, 0}}};
  modes::LeakyOptions o;
  o.neff_min = 1.2;
  o.im_max = 0.05;
  const modes::Result res = modes::leaky_modes(stack_of(c), o);
  EXPECT_LT(res.re_lo, 1.6 * 1.6);
  expect_reference(c, res);
  EXPECT_TRUE(std::any_of(res.modes.begin(), res.modes.end(),
                          [](const modes::Mode& m) { return m.neff.real() < 1.6; }));
}

TEST(Leaky, SubstrateLeakageOfSiliconOnInsulatorFallsWithTheOxide) {
  // 220 nm of silicon on buried oxide over a silicon substrate, under oxide, at 1.55 um: the
  // fundamental modes leak through the oxide, so their loss falls as exp(-2 gamma t) with
  // gamma = k0 sqrt(n_eff^2 - n_ox^2) the decay constant of the field in the oxide. Past a
  // few um the leakage (Im QZ below 1e-15 |QZ|) is below what double precision resolves:
  // there the loss must lie within the mode's error estimate, not be a number of any sign.
  const double nsi = 3.476, nox = 1.444, k0 = 2 * kPi / 1.55;
  for (bool tm : {false, true}) {
    SCOPED_TRACE(tm ? "TM0" : "TE0");
    std::vector<double> t, loss, gamma;
    for (double box : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0}) {
      const Film c{1.55, tm, {{nsi, 0}, {nox, box}, {nsi, 0.22}, {nox, 0}}};
      const modes::Result res = modes::leaky_modes(stack_of(c), {});
      ASSERT_TRUE(res.certified()) << res.message;
      ASSERT_GT(res.found(), 0);
      const modes::Mode& m = res.modes.front();  // the film's mode: the largest Re n_eff
      const solvertest::Stack ref = reference_of(c);
      const cplx z =
          solvertest::newton([&](cplx q) { return mismatch(ref, q, true, false); }, m.qz);
      EXPECT_LT(std::abs(z.real() - m.qz.real()), 1e-12 * z.real());
      if (std::fabs(m.qz.imag()) < 10 * m.error) {
        EXPECT_LT(std::fabs(m.qz.imag()), 4 * m.error) << "oxide " << box << " um";
        continue;
      }
      EXPECT_NEAR(z.imag(), m.qz.imag(), 1e-3 * z.imag() + 4 * m.error);
      t.push_back(box);
      loss.push_back(m.loss_db_per_cm());
      gamma.push_back(k0 * std::sqrt(m.neff.real() * m.neff.real() - nox * nox));
    }
    ASSERT_GE(t.size(), 4u);  // resolved from 0.5 um up to at least 1.25 um
    EXPECT_GT(loss.back(), 0);
    for (std::size_t i = 1; i < t.size(); ++i) {
      const double slope = std::log(loss[i] / loss[i - 1]) / (t[i] - t[i - 1]);
      EXPECT_NEAR(slope / (-2 * gamma[i]), 1.0, 0.05) << "oxide " << t[i] << " um";
    }
  }
}

TEST(Leaky, WallsAndBadOptions) {
  modes::Stack s = stack_of({1.0, false, {{1.7, 0}, {1.5, 2.0}, {1.0, 0}}});
  s.first = modes::Boundary::electric_wall();
  s.last = modes::Boundary::electric_wall();
  const modes::Result walled = modes::leaky_modes(s);
  EXPECT_TRUE(walled.certified());
  EXPECT_EQ(walled.found(), 0);

  s = stack_of({1.0, false, {{1.7, 0}, {1.5, 2.0}, {1.0, 0}}});
  modes::LeakyOptions o;
  o.im_max = 0;
  EXPECT_EQ(modes::leaky_modes(s, o).status, modes::Status::kInvalid);
  o = {};
  o.neff_min = NAN;
  EXPECT_EQ(modes::leaky_modes(s, o).status, modes::Status::kInvalid);
}

TEST(Leaky, GuidedModesThenLeakyOnesInOneResult) {
  // A film of 1.6 on a substrate of 1.55 under air: guided modes above 1.55, leaky ones below.
  const modes::Stack s = stack_of({1.0, false, {{1.55, 0}, {1.6, 3.0}, {1.0, 0}}});
  const modes::Result guided = modes::solve(s), leaky = modes::leaky_modes(s);
  ASSERT_GT(guided.found(), 0);
  ASSERT_GT(leaky.found(), 0);
  const modes::Result both = modes::solve_with_leaky(s, {}, {});
  EXPECT_TRUE(both.certified()) << both.message;
  EXPECT_EQ(both.counted, guided.counted + leaky.counted);
  ASSERT_EQ(both.found(), guided.found() + leaky.found());
  for (int i = 0; i < both.found(); ++i) {
    const bool is_leaky = i >= guided.found();
    const modes::Mode& want = is_leaky ? leaky.modes[i - guided.found()] : guided.modes[i];
    EXPECT_EQ(both.modes[i].leaky, is_leaky);
    EXPECT_EQ(both.modes[i].qz, want.qz);
  }
  // A leaky window that cannot be searched keeps the guided modes and says why it failed.
  modes::LeakyOptions bad;
  bad.im_max = -1;
  const modes::Result failed = modes::solve_with_leaky(s, {}, bad);
  EXPECT_EQ(failed.status, modes::Status::kInvalid);
  EXPECT_EQ(failed.message.rfind("leaky window: ", 0), 0u) << failed.message;
  EXPECT_EQ(failed.found(), guided.found());
}

TEST(Leaky, FieldOfALeakyModeIsTheRadiatingWave) {
  // Silicon on 1 um of oxide over a silicon substrate: below x = 0 the field of the film's
  // leaky mode is the single wave e^(g x) of the radiating sheet (Re g < 0, growing downwards).
  const modes::Stack s =
      stack_of({1.55, false, {{3.476, 0}, {1.444, 1.0}, {3.476, 0.22}, {1.444, 0}}});
  const modes::Result res = modes::leaky_modes(s);
  ASSERT_TRUE(res.certified()) << res.message;
  const modes::Mode& m = res.modes.front();
  const modes::Stack sheet = modes::on_sheet(s, m);
  EXPECT_EQ(sheet.first.branch, cplx(0, -1));
  EXPECT_EQ(sheet.last.branch, cplx(1, 0));
  const modes::Profile p(modes::mode_field(sheet, m.qz));
  const cplx g = 2 * kPi / 1.55 * side_root(m.qz - 3.476 * 3.476, true);
  ASSERT_LT(g.real(), 0);
  const double x0 = -0.1;
  ASSERT_LT(p.lo(), -0.5);
  for (double x : {-0.5, -0.3})
    EXPECT_LT(std::abs(p.value(x) / p.value(x0) - std::exp(g * (x - x0))), 1e-9) << x;
  // The guided sheet's field at the same QZ is no solution: it is not the wave.
  const modes::Profile wrong(modes::mode_field(s, m.qz));
  EXPECT_GT(std::abs(wrong.value(-0.5) / wrong.value(x0) - std::exp(g * (-0.5 - x0))), 1e-3);
}

}  // namespace
