// solve(): every guided mode of a stack through the core's API, each checked against an
// independent reference (published values, closed-form slab and wall relations, or a dense
// scan of the lossless field-matching function followed by continuation in the losses).
#include "modes/solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/reference.h"

namespace {

using modes::Boundary;
using modes::cplx;
using modes::Layer;
using modes::Polarization;
using modes::Stack;

constexpr double kPi = 3.14159265358979323846;

// One layer: thickness (um; 0 for the outer ones), complex index n + i kappa.
struct Film {
  double t;
  cplx n;
};

Stack stack_of(const std::vector<Film>& films, double wvl, Polarization pol) {
  Stack st;
  st.wavelength = wvl;
  st.polarization = pol;
  for (const Film& f : films) st.layers.push_back(Layer::index(f.n, f.t));
  return st;
}

// The stack as the reference sees it: permittivities and normalized thicknesses.
solvertest::Stack reference(const Stack& st) {
  solvertest::Stack r;
  const double k0 = 2 * kPi / st.wavelength;
  for (const Layer& y : st.layers) r.eps.push_back(y.eps);
  for (std::size_t i = 1; i + 1 < st.layers.size(); ++i) r.t.push_back(k0 * st.layers[i].thickness);
  r.tm = st.polarization == Polarization::kTM;
  return r;
}

// The modes of a certified search compared with reference roots, in order.
void expect_modes(const modes::Result& res, const std::vector<cplx>& ref, double tol) {
  EXPECT_EQ(res.status, modes::Status::kCertified) << res.message;
  EXPECT_EQ(res.counted, res.found());
  ASSERT_EQ(res.modes.size(), ref.size());
  for (std::size_t i = 0; i < ref.size(); ++i) {
    EXPECT_LT(std::abs(res.modes[i].qz - ref[i]), tol * std::abs(ref[i]))
        << "mode " << i << ": " << res.modes[i].qz << " vs " << ref[i];
    EXPECT_TRUE(res.modes[i].converged) << i;
  }
}

// Four films on glass (1.50 | 1.66, 1.60, 1.53, 1.66 of 0.5 um | air, 0.6328 um).
std::vector<Film> four_films(cplx n3 = 1.53, cplx n4 = 1.66) {
  return {{0, 1.50}, {0.5, 1.66}, {0.5, 1.60}, {0.5, n3}, {0.5, n4}, {0, 1.0}};
}

TEST(Solve, FourFilmGuideHasExactlyThePublishedModes) {
  const modes::Result res = modes::solve(stack_of(four_films(), 0.6328, Polarization::kTE));
  ASSERT_EQ(res.status, modes::Status::kCertified);
  const double neff[] = {1.622729, 1.605276, 1.557136, 1.503587};
  ASSERT_EQ(res.found(), 4);
  for (int m = 0; m < 4; ++m) {
    EXPECT_NEAR(res.modes[m].neff.real(), neff[m], 1e-6) << m;
    EXPECT_EQ(res.modes[m].neff.imag(), 0) << m;  // shown real
    EXPECT_TRUE(res.modes[m].real) << m;
    EXPECT_EQ(res.modes[m].loss_per_cm(), 0);
  }
}

// Each row: a structure, its polarization and its independent reference.
TEST(Solve, EveryGuidedModeOfEachStructure) {
  struct Case {
    std::string name;
    std::vector<Film> films;
    double wvl;
    Polarization pol;
    double tol;
  };
  const cplx silver(0.065, 4.0);
  const Polarization te = Polarization::kTE, tm = Polarization::kTM;
  const std::vector<Case> cases = {
      {"four films, TM", four_films(), 0.6328, tm, 1e-9},
      {"four films with losses in films 3 and 4, TE", four_films({1.53, 2e-3}, {1.66, 1e-3}),
       0.6328, te, 1e-9},
      {"four films with losses in films 3 and 4, TM", four_films({1.53, 2e-3}, {1.66, 1e-3}),
       0.6328, tm, 1e-9},
      {"glass film on silver under air, TE",
       {{0, silver}, {1.81, 1.5835}, {0, 1.0}},
       0.6328,
       te,
       1e-9},
      {"glass film on silver under air, TM (with the surface plasmon)",
       {{0, silver}, {1.81, 1.5835}, {0, 1.0}},
       0.6328,
       tm,
       1e-9},
      {"silver film between glass, TM (long- and short-range surface plasmons)",
       {{0, 1.5}, {0.02, silver}, {0, 1.5}},
       0.6328,
       tm,
       1e-9},
      {"air gap between silver, TM (gap plasmon)",
       {{0, silver}, {0.1, 1.0}, {0, silver}},
       0.6328,
       tm,
       1e-9},
      {"core below its claddings: no guided mode", {{0, 1.5}, {2.0, 1.45}, {0, 1.5}}, 1.0, te, 0},
      {"separate-confinement laser with a gain well",
       {{0, {3.25, 2e-4}}, {0.1, 3.35}, {0.008, {3.6, -3e-3}}, {0.1, 3.35}, {1.5, 3.25}, {0, 1.0}},
       0.85,
       te,
       1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stack st = stack_of(c.films, c.wvl, c.pol);
    expect_modes(modes::solve(st), solvertest::guided_roots(reference(st)), c.tol);
  }
}

TEST(Solve, SilverCladFilmHasSevenTeModes) {
  const modes::Result res = modes::solve(
      stack_of({{0, {0.065, 4.0}}, {1.81, 1.5835}, {0, 1.0}}, 0.6328, Polarization::kTE));
  EXPECT_EQ(res.status, modes::Status::kCertified);
  ASSERT_EQ(res.found(), 7);
  for (const modes::Mode& m : res.modes) {
    EXPECT_GT(m.qz.real(), 1.0);
    EXPECT_GT(m.loss_per_cm(), 0);  // the metal absorbs
  }
}

// Closed form: k d = m pi + 2 atan(eta g / k), k^2 + g^2 = V^2; the slab is chosen so that it
// holds exactly `count` modes (count 0: the core equals its cladding).
std::vector<cplx> slab_roots(double n1, double ncore, double t, bool tm) {
  const double v = t * std::sqrt(ncore * ncore - n1 * n1);
  const double eta = tm ? (ncore * ncore) / (n1 * n1) : 1.0;
  std::vector<cplx> ref;
  for (int m = 0; v > 0 && m * kPi < v; ++m) {
    double lo = m * kPi / t, hi = std::min((m + 1) * kPi / t, v / t);
    auto g = [&](double k) {
      const double gm = std::sqrt(std::max(v * v / (t * t) - k * k, 0.0));
      return k * t - m * kPi - 2 * std::atan(eta * gm / k);
    };
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      (g(mid) < 0 ? lo : hi) = mid;
    }
    ref.push_back(ncore * ncore - lo * lo);
  }
  return ref;
}

TEST(Solve, SymmetricSlabForEveryModeCount) {
  const double n1 = 1.45, n2 = 1.50, wvl = 1.0, k0 = 2 * kPi / wvl;
  for (Polarization pol : {Polarization::kTE, Polarization::kTM}) {
    for (int count = 0; count <= 10; ++count) {
      SCOPED_TRACE(testing::Message() << "TM=" << (pol == Polarization::kTM) << " modes=" << count);
      const double ncore = count == 0 ? n1 : n2;
      const double na = std::sqrt(n2 * n2 - n1 * n1);
      const double d = count == 0 ? 1.0 : (count - 0.5) * kPi / (k0 * na);
      const std::vector<cplx> ref = slab_roots(n1, ncore, k0 * d, pol == Polarization::kTM);
      ASSERT_EQ(static_cast<int>(ref.size()), count);
      expect_modes(modes::solve(stack_of({{0, n1}, {d, ncore}, {0, n1}}, wvl, pol)), ref, 1e-12);
    }
  }
}

// A thick slab with over a hundred modes, whole and cut into a thousand layers of the same
// index: every mode found and certified, each on its closed form.
TEST(Solve, ThickSlabWithMoreThanAHundredModesInAThousandLayers) {
  const double wvl = 1.55, k0 = 2 * kPi / wvl, d = 30.0;
  const std::vector<cplx> ref = slab_roots(1.444, 3.476, k0 * d, false);
  ASSERT_GT(ref.size(), 100u);
  for (const int slices : {1, 998}) {
    SCOPED_TRACE(testing::Message() << slices << " slices");
    std::vector<Film> f{{0, 1.444}};
    for (int i = 0; i < slices; ++i) f.push_back({d / slices, 3.476});
    f.push_back({0, 1.444});
    expect_modes(modes::solve(stack_of(f, wvl, Polarization::kTE)), ref, 1e-10);
  }
}

// Between walls the modes are standing waves, QZ = eps - (m pi / k0 d)^2 for QZ > 0: from
// m = 0 where the wall holds the field's slope at zero, from m = 1 where it holds the field
// itself (Ey in TE, Hy in TM) at zero.
TEST(Solve, WallsGiveTheStandingWaves) {
  const struct {
    Boundary wall;
    Polarization pol;
    int first_order;
  } cases[] = {
      {Boundary::electric_wall(), Polarization::kTE, 1},
      {Boundary::magnetic_wall(), Polarization::kTE, 0},
      {Boundary::electric_wall(), Polarization::kTM, 0},
      {Boundary::magnetic_wall(), Polarization::kTM, 1},
      {Boundary::impedance_wall(0), Polarization::kTE, 1},
      {Boundary::impedance_wall(0), Polarization::kTM, 0},
  };
  const double wvl = 1.0, d = 2.1, t = 2 * kPi / wvl * d;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.wall.kind) << " TM "
                                    << (c.pol == Polarization::kTM));
    Stack st = stack_of({{0, 1.0}, {d, 1.5}, {0, 1.0}}, wvl, c.pol);
    st.first = st.last = c.wall;
    std::vector<cplx> ref;
    for (int m = c.first_order; 2.25 - std::pow(m * kPi / t, 2) > 0; ++m)
      ref.push_back(2.25 - std::pow(m * kPi / t, 2));
    expect_modes(modes::solve(st), ref, 1e-11);
  }
}

// A guide under an impedance wall: each mode against field matching written in the test
// (the wall's condition on Ey and Ey' in TE, on Hy and Hy' in TM), continued from a reactive
// (lossless) wall; a wall that takes power (Re zs > 0) makes every mode lossy.
TEST(Solve, ImpedanceWallAgainstFieldMatching) {
  const double wvl = 1.0, d = 1.2, k0 = 2 * kPi / wvl;
  const cplx eps_sub = 2.1025, eps_core = 2.56;
  for (Polarization pol : {Polarization::kTE, Polarization::kTM}) {
    const bool tm = pol == Polarization::kTM;
    SCOPED_TRACE(tm ? "TM" : "TE");
    // The wall on top: E = zs Z0 (H x x). TE: Ey = zs Z0 Hz with Z0 Hz = Ey' / (i k0);
    // TM: Ez = -zs Z0 Hy with Ez = i Z0 Hy' / (k0 eps). In k0 x, with f the field and f' its
    // slope at the wall: TE f + i zs f' = 0; TM zs eps f + i f' = 0.
    auto residual = [&](cplx qz, cplx zs) {
      const cplx g1 = std::sqrt(qz - eps_sub);
      const cplx p = tm ? eps_core : 1.0, p1 = tm ? eps_sub : 1.0;
      cplx f = 1, dp = g1 / p1;  // f' / p at the bottom of the core
      const cplx k = std::sqrt(eps_core - qz), t = k0 * d;
      const cplx f2 = f * std::cos(k * t) + dp * p * std::sin(k * t) / k;
      const cplx d2 = -f * k * std::sin(k * t) / p + dp * std::cos(k * t);
      const cplx slope = d2 * p;
      return tm ? zs * eps_core * f2 + cplx(0, 1) * slope : f2 + cplx(0, 1) * zs * slope;
    };
    const cplx zs(0.3, 0.2);
    // The reactive wall i Im zs is lossless: its roots are real.
    std::vector<cplx> ref;
    // (TE: real on the real axis; TM: i times a real function.) A wall can bind a surface
    // wave above the core's permittivity: the scan goes beyond it.
    auto lossless = [&](double q) {
      const cplx v = residual(q, cplx(0, zs.imag()));
      return tm ? v.imag() : v.real();
    };
    for (double r : solvertest::real_roots(lossless, 2.1025 + 1e-10, 6.0, 40000)) ref.push_back(r);
    ASSERT_FALSE(ref.empty());
    for (int step = 1; step <= 40; ++step) {
      const cplx z(zs.real() * step / 40.0, zs.imag());
      for (cplx& r : ref) r = solvertest::newton([&](cplx q) { return residual(q, z); }, r);
    }
    std::sort(ref.begin(), ref.end(), [](cplx a, cplx b) { return a.real() > b.real(); });
    Stack st = stack_of({{0, std::sqrt(eps_sub)}, {d, 1.6}, {0, 1.0}}, wvl, pol);
    st.last = Boundary::impedance_wall(zs);
    const modes::Result res = modes::solve(st);
    expect_modes(res, ref, 1e-10);
    for (const modes::Mode& m : res.modes) EXPECT_GT(m.neff.imag(), 0) << m.qz;
  }
}

TEST(Solve, TwoIdenticalGuidesFarApartGiveBothOfEachPair) {
  // Symmetric about the middle of the gap: even and odd modes from the half stack with a
  // mirror plane (F' = 0 or F = 0 there), each scanned separately.
  const double gap = 5.0, k0 = 2 * kPi;
  const Stack st =
      stack_of({{0, 1.5}, {1.0, 1.6}, {gap, 1.5}, {1.0, 1.6}, {0, 1.5}}, 1.0, Polarization::kTE);
  std::vector<cplx> ref;
  for (bool odd : {false, true}) {
    auto half = [&](double q) {
      cplx f = odd ? 0.0 : 1.0, dp = odd ? 1.0 : 0.0;
      const double ts[] = {k0 * gap / 2, k0 * 1.0};
      const cplx es[] = {2.25, 2.56};
      for (int j = 0; j < 2; ++j) {
        const cplx k = std::sqrt(es[j] - q);
        const cplx c = std::cos(k * ts[j]), sk = std::sin(k * ts[j]) / k;
        const cplx ks = k * std::sin(k * ts[j]);
        const cplx f2 = f * c + dp * sk, d2 = -f * ks + dp * c;
        f = f2;
        dp = d2;
      }
      return (dp + std::sqrt(q - 2.25) * f).real();
    };
    for (double r : solvertest::real_roots(half, 2.25 + 1e-12, 2.56, 20000)) ref.push_back(r);
  }
  std::sort(ref.begin(), ref.end(), [](cplx a, cplx b) { return a.real() > b.real(); });
  ASSERT_EQ(ref.size(), 4u);
  // Nearly degenerate pairs, split far more than the tolerance.
  EXPECT_LT(std::abs(ref[0] - ref[1]), 1e-6);
  EXPECT_GT(std::abs(ref[0] - ref[1]), 1e-8);
  expect_modes(modes::solve(st), ref, 1e-12);
}

TEST(Solve, RandomStacksFoundAndCountedAgree) {
  std::mt19937 rng(1398);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 60; ++trial) {
    const int ln = 2 + static_cast<int>(u(rng) * 39);
    std::vector<Film> f;
    for (int l = 0; l < ln; ++l) {
      const bool outer = l == 0 || l == ln - 1;
      const double n = outer ? 1.0 + 0.5 * u(rng) : 1.45 + 0.45 * u(rng);
      const double kappa = (u(rng) - 0.4) * 4e-3;  // loss and gain
      f.push_back({outer ? 0 : 0.05 + 0.6 * u(rng), {n, kappa}});
    }
    const Polarization pol = trial % 2 ? Polarization::kTM : Polarization::kTE;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " layers " << ln);
    const Stack st = stack_of(f, 1.0, pol);
    const modes::Result res = modes::solve(st);
    EXPECT_EQ(res.status, modes::Status::kCertified) << res.message;
    EXPECT_EQ(res.counted, res.found());
    // Every reference root clear of the cut-off line is among the modes found.
    for (const cplx& r : solvertest::guided_roots(reference(st), 3000, 8)) {
      if (r.real() < res.re_lo + 1e-4) continue;
      const bool hit = std::any_of(res.modes.begin(), res.modes.end(), [&](const modes::Mode& m) {
        return std::abs(m.qz - r) < 1e-8 * std::abs(r);
      });
      EXPECT_TRUE(hit) << r;
    }
  }
}

// A thousand layers of a periodic stack with a defect: certified, every mode converged.
TEST(Solve, AThousandLayersOfAPeriodicStack) {
  std::vector<Film> f{{0, 1.45}};
  for (int p = 0; p < 499; ++p) {
    f.push_back({0.12, 1.60});
    f.push_back({0.15, 1.50});
  }
  f.push_back({0.4, 1.62});  // the defect
  f.push_back({0, 1.45});
  ASSERT_EQ(f.size(), 1001u);
  const modes::Result res = modes::solve(stack_of(f, 1.3, Polarization::kTE));
  EXPECT_EQ(res.status, modes::Status::kCertified) << res.message;
  EXPECT_EQ(res.counted, res.found());
  EXPECT_GT(res.found(), 10);
  for (const modes::Mode& m : res.modes) EXPECT_TRUE(m.converged) << m.qz;
}

TEST(Solve, OptionsLimitTheSearch) {
  const Stack st = stack_of({{0, 1.444}, {6.0, 3.476}, {0, 1.444}}, 1.55, Polarization::kTE);
  const modes::Result all = modes::solve(st);
  ASSERT_EQ(all.status, modes::Status::kCertified);
  ASSERT_GT(all.found(), 10);

  // The highest few: the same modes as the first of all, fewer evaluations.
  modes::Options o;
  o.max_modes = 3;
  const modes::Result top = modes::solve(st, o);
  EXPECT_EQ(top.status, modes::Status::kCertified) << top.message;
  EXPECT_EQ(top.counted, all.counted);
  ASSERT_EQ(top.found(), 3);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(top.modes[m].qz, all.modes[m].qz);
  EXPECT_LT(top.evaluations, all.evaluations);

  // A window of n_eff: the modes of all within it.
  o = {};
  o.neff_min = 3.0;
  o.neff_max = 3.4;
  const modes::Result win = modes::solve(st, o);
  EXPECT_EQ(win.status, modes::Status::kCertified);
  std::vector<cplx> inside;
  for (const modes::Mode& m : all.modes)
    if (m.neff.real() > 3.0 && m.neff.real() < 3.4) inside.push_back(m.qz);
  ASSERT_EQ(win.found(), static_cast<int>(inside.size()));
  for (std::size_t i = 0; i < inside.size(); ++i)
    EXPECT_NEAR(std::abs(win.modes[i].qz - inside[i]), 0, 1e-12);

  // A budget too small, a stop request, a stack that cannot be solved: statuses, not faults.
  o = {};
  o.budget = 50;
  const modes::Result poor = modes::solve(st, o);
  EXPECT_EQ(poor.status, modes::Status::kBudget);
  EXPECT_NE(poor.message.find("budget"), std::string::npos);
  o = {};
  o.stop = [] { return true; };
  EXPECT_EQ(modes::solve(st, o).status, modes::Status::kStopped);
  Stack bad = st;
  bad.wavelength = -1;
  const modes::Result invalid = modes::solve(bad);
  EXPECT_EQ(invalid.status, modes::Status::kInvalid);
  EXPECT_NE(invalid.message.find("wavelength"), std::string::npos);
  o = {};
  o.neff_min = 3;
  o.neff_max = 2;
  EXPECT_EQ(modes::solve(st, o).status, modes::Status::kInvalid);
}

// The core keeps no state between calls: stacks solved on many threads at once give the
// numbers a plain loop gives, bit for bit.
TEST(Solve, ThreadsGiveThePlainLoopsNumbers) {
  std::vector<Stack> stacks;
  for (int i = 0; i < 8; ++i)
    stacks.push_back(stack_of(four_films({1.53, 1e-3 * i}, {1.66 + 0.01 * i, 0}), 0.6328,
                              i % 2 ? Polarization::kTM : Polarization::kTE));
  std::vector<modes::Result> plain, threaded(stacks.size());
  for (const Stack& st : stacks) plain.push_back(modes::solve(st));
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < stacks.size(); ++i)
    workers.emplace_back([&, i] { threaded[i] = modes::solve(stacks[i]); });
  for (std::thread& w : workers) w.join();
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    ASSERT_EQ(threaded[i].found(), plain[i].found()) << i;
    for (int m = 0; m < plain[i].found(); ++m)
      EXPECT_EQ(threaded[i].modes[m].qz, plain[i].modes[m].qz);
  }
}

}  // namespace
