// The complete mode search (CASE KGSS=4): every guided mode of a stack, each checked against
// an independent reference (published values, closed-form slab relations, or a dense scan of
// the lossless field-matching function followed by continuation in the losses and gains).
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "reference.h"
#include "solver_fixture.h"

namespace solvertest {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One layer: thickness (um), complex index n + i kappa.
struct Film {
  double tl;
  cplx n;
};

class AllModes : public SolverTest {
 protected:
  // Sets up a stack given by complex indices (first and last entries are the outer layers).
  void films(const std::vector<Film>& f, double wvl, int kpol) {
    s = std::make_unique<state::State>();
    state::INITIALV(*s);
    s->io.set_console(con);
    std::vector<Layer> layers;
    const double ko = 2 * kPi / wvl;
    for (const Film& x : f) layers.push_back({x.tl, x.n.real(), x.n.imag() * ko});
    stack(layers, wvl);
    s->bdycon.KPOL = kpol;
    s->kasets.KGSS = 4;
  }

  // The stack as the reference sees it: permittivities and normalized thicknesses, taken
  // from the set-up so that both work on the same numbers.
  Stack reference_stack() const {
    Stack st;
    const int ln = s->laycom.LN;
    for (int l = 1; l <= ln; ++l) st.eps.push_back(s->strct.QN(l));
    for (int l = 2; l < ln; ++l) st.t.push_back(static_cast<double>(s->strct.TR(l).real()));
    st.tm = s->bdycon.KPOL >= 2;
    return st;
  }

  // Reference roots: the lossless stack (imaginary parts dropped) scanned along the guided
  // range of the real axis, then each root followed by Newton steps while the imaginary parts
  // are switched on step by step. Descending Re QZ.
  std::vector<cplx> reference_roots(int scan = 20000, int steps = 40) const {
    const Stack full = reference_stack();
    Stack st = full;
    for (cplx& e : st.eps) e = e.real();
    const double lo = std::max({st.eps.front().real(), st.eps.back().real(), 0.0});
    double hi = lo;
    for (const cplx& e : st.eps) hi = std::max(hi, e.real());
    // Surface plasmons (TM next to a negative permittivity) lie higher: scan far up.
    if (st.tm)
      for (const cplx& e : st.eps)
        if (e.real() < 0) hi = std::max(hi, 60.0);
    std::vector<cplx> roots;
    if (hi <= lo) return roots;
    auto f = [&](double q) { return mismatch(st, q).real(); };
    for (double r : real_roots(f, lo + 1e-12 * hi, hi, scan)) roots.push_back(r);
    for (int step = 1; step <= steps; ++step) {
      const double t = static_cast<double>(step) / steps;
      for (std::size_t i = 0; i < st.eps.size(); ++i)
        st.eps[i] = cplx(full.eps[i].real(), t * full.eps[i].imag());
      for (cplx& r : roots) r = newton([&](cplx q) { return mismatch(st, q); }, r);
    }
    std::sort(roots.begin(), roots.end(), [](cplx a, cplx b) { return a.real() > b.real(); });
    return roots;
  }

  void run() {
    solver::PUTSIN(*s);
    solver::SEARCH(*s);
  }
};

// Roots of the search compared with reference roots, in order, and nothing else converged.
void expect_roots(const solver::GuidedModes& g, const std::vector<cplx>& ref, double tol) {
  EXPECT_TRUE(g.certified);
  EXPECT_EQ(g.count, static_cast<int>(g.roots.size()));
  ASSERT_EQ(g.roots.size(), ref.size());
  for (std::size_t i = 0; i < ref.size(); ++i)
    EXPECT_LT(std::abs(g.roots[i] - ref[i]), tol * std::abs(ref[i]))
        << "mode " << i << ": " << g.roots[i] << " vs " << ref[i];
}

// Four films on glass (1.50 | 1.66, 1.60, 1.53, 1.66 of 0.5 um | air, 0.6328 um).
std::vector<Film> four_films(cplx n3 = 1.53, cplx n4 = 1.66) {
  return {{0, 1.50}, {0.5, 1.66}, {0.5, 1.60}, {0.5, n3}, {0.5, n4}, {0, 1.0}};
}

TEST_F(AllModes, FourFilmGuideHasExactlyThePublishedModes) {
  films(four_films(), 0.6328, 1);
  s->kasets.MN = 6;  // more than exist
  run();
  const double neff[] = {1.622729, 1.605276, 1.557136, 1.503587};
  for (int m = 1; m <= 4; ++m) {
    EXPECT_GE(s->modset.KM(m), 5) << m;
    EXPECT_NEAR(std::sqrt(s->modset.QZM(m)).real(), neff[m - 1], 1e-6) << m;
    EXPECT_NEAR(s->modset.QZM(m).imag(), 0, 1e-9) << m;
  }
  for (int m = 5; m <= 6; ++m) EXPECT_LT(s->modset.KM(m), s->kasets.KMDO) << m;
  EXPECT_EQ(s->modset.NK, 0);
  EXPECT_EQ(s->modset.NL, 5);
}

// Each row: a structure, its polarization and its independent reference.
TEST_F(AllModes, EveryGuidedModeOfEachStructure) {
  struct Case {
    std::string name;
    std::vector<Film> films;
    double wvl;
    int kpol;
    double tol;
  };
  const cplx silver(0.065, 4.0);
  const std::vector<Case> cases = {
      {"four films, TM", four_films(), 0.6328, 2, 1e-9},
      {"four films with losses in films 3 and 4, TE", four_films({1.53, 2e-3}, {1.66, 1e-3}),
       0.6328, 1, 1e-9},
      {"four films with losses in films 3 and 4, TM", four_films({1.53, 2e-3}, {1.66, 1e-3}),
       0.6328, 2, 1e-9},
      {"glass film on silver under air, TE",
       {{0, silver}, {1.81, 1.5835}, {0, 1.0}},
       0.6328,
       1,
       1e-9},
      {"glass film on silver under air, TM (with the surface plasmon)",
       {{0, silver}, {1.81, 1.5835}, {0, 1.0}},
       0.6328,
       2,
       1e-9},
      {"silver film between glass, TM (long- and short-range surface plasmons)",
       {{0, 1.5}, {0.02, silver}, {0, 1.5}},
       0.6328,
       2,
       1e-9},
      {"air gap between silver, TM (gap plasmon)",
       {{0, silver}, {0.1, 1.0}, {0, silver}},
       0.6328,
       2,
       1e-9},
      {"core below its claddings: no guided mode", {{0, 1.5}, {2.0, 1.45}, {0, 1.5}}, 1.0, 1, 0},
      {"separate-confinement laser with a gain well",
       {{0, {3.25, 2e-4}}, {0.1, 3.35}, {0.008, {3.6, -3e-3}}, {0.1, 3.35}, {1.5, 3.25}, {0, 1.0}},
       0.85,
       1,
       1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    films(c.films, c.wvl, c.kpol);
    solver::PUTSIN(*s);
    const solver::GuidedModes g = solver::guided_modes(*s);
    expect_roots(g, reference_roots(), c.tol);
  }
}

TEST_F(AllModes, SilverCladFilmHasSevenTeModes) {
  films({{0, {0.065, 4.0}}, {1.81, 1.5835}, {0, 1.0}}, 0.6328, 1);
  s->kasets.MN = 7;
  run();
  for (int m = 1; m <= 7; ++m) {
    EXPECT_GE(s->modset.KM(m), 5) << m;
    EXPECT_GT(s->modset.QZM(m).real(), 1.0) << m;
  }
}

TEST_F(AllModes, SymmetricSlabForEveryModeCount) {
  // Closed form: k d = m pi + 2 atan(eta g / k), k^2 + g^2 = V^2; the slab is chosen so that
  // it holds exactly `count` modes (count 0: the core equals its cladding).
  const double n1 = 1.45, n2 = 1.50, wvl = 1.0;
  for (int kpol : {1, 2}) {
    for (int count = 0; count <= 10; ++count) {
      SCOPED_TRACE(testing::Message() << "KPOL=" << kpol << " modes=" << count);
      const double ncore = count == 0 ? n1 : n2;
      const double na = std::sqrt(n2 * n2 - n1 * n1);
      const double d = count == 0 ? 1.0 : (count - 0.5) * kPi / (2 * kPi / wvl * na);
      films({{0, n1}, {d, ncore}, {0, n1}}, wvl, kpol);
      solver::PUTSIN(*s);
      const double t = static_cast<double>(s->strct.TR(2).real());
      const double v = t * std::sqrt(ncore * ncore - n1 * n1);
      const double eta = kpol == 2 ? (n2 * n2) / (n1 * n1) : 1.0;
      std::vector<cplx> ref;
      for (int m = 0; count > 0 && m * kPi < v; ++m) {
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
      ASSERT_EQ(static_cast<int>(ref.size()), count);
      expect_roots(solver::guided_modes(*s), ref, 1e-10);
    }
  }
}

TEST_F(AllModes, ClosedWallsGiveTheStandingWaves) {
  // Between closed walls the modes are standing waves, QZ = QN - (m pi / t)^2 for QZ > 0:
  // from m = 0 with zero admittance (F' = 0 at the walls, KBC=2), from m = 1 with zero
  // impedance (F = 0, KBC=3).
  for (int kbc : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "KBC=" << kbc);
    films({{0, 1.0}, {2.1, 1.5}, {0, 1.0}}, 1.0, kbc == 2 ? 1 : 2);
    s->bdycon.KBC1 = s->bdycon.KBC2 = kbc;
    s->bdycon.YB1 = s->bdycon.YB2 = s->bdycon.ZB1 = s->bdycon.ZB2 = 0;
    solver::PUTSIN(*s);
    const double t = static_cast<double>(s->strct.TR(2).real());
    std::vector<cplx> ref;
    for (int m = kbc == 2 ? 0 : 1; 2.25 - std::pow(m * kPi / t, 2) > 0; ++m)
      ref.push_back(2.25 - std::pow(m * kPi / t, 2));
    expect_roots(solver::guided_modes(*s), ref, 1e-10);
  }
}

TEST_F(AllModes, TwoIdenticalGuidesFarApartGiveBothOfEachPair) {
  // Symmetric about the middle of the gap: even and odd modes from the half stack with a
  // mirror plane (F' = 0 or F = 0 there), each scanned separately.
  const double gap = 5.0;
  films({{0, 1.5}, {1.0, 1.6}, {gap, 1.5}, {1.0, 1.6}, {0, 1.5}}, 1.0, 1);
  solver::PUTSIN(*s);
  const Stack st = reference_stack();
  std::vector<cplx> ref;
  for (bool odd : {false, true}) {
    auto half = [&](double q) {
      cplx f = odd ? 0.0 : 1.0, dp = odd ? 1.0 : 0.0;
      const double ts[] = {st.t[1] / 2, st.t[2]};
      const cplx es[] = {st.eps[2], st.eps[3]};
      for (int j = 0; j < 2; ++j) {
        const cplx k = std::sqrt(es[j] - q);
        const cplx c = std::cos(k * ts[j]), sk = std::sin(k * ts[j]) / k;
        const cplx ks = k * std::sin(k * ts[j]);
        const cplx f2 = f * c + dp * sk, d2 = -f * ks + dp * c;
        f = f2;
        dp = d2;
      }
      return (dp + std::sqrt(q - st.eps[4]) * f).real();
    };
    for (double r : real_roots(half, 2.25 + 1e-12, 2.56, 20000)) ref.push_back(r);
  }
  std::sort(ref.begin(), ref.end(), [](cplx a, cplx b) { return a.real() > b.real(); });
  ASSERT_EQ(ref.size(), 4u);
  // Nearly degenerate pairs, split far more than the tolerance.
  EXPECT_LT(std::abs(ref[0] - ref[1]), 1e-6);
  EXPECT_GT(std::abs(ref[0] - ref[1]), 1e-8);
  expect_roots(solver::guided_modes(*s), ref, 1e-10);
}

TEST_F(AllModes, ModeOrderAndMissingEntriesInTheModeSet) {
  films(four_films(), 0.6328, 1);
  s->kasets.MN = 3;
  s->kasets.MO = 1;  // orders 2, 3, 4: the last does not exist
  capture_listing();
  s->fileflag.MODOUT = 1;
  run();
  EXPECT_NEAR(std::sqrt(s->modset.QZM(1)).real(), 1.557136, 1e-6);
  EXPECT_NEAR(std::sqrt(s->modset.QZM(2)).real(), 1.503587, 1e-6);
  EXPECT_EQ(s->modset.KM(1), 7);
  EXPECT_EQ(s->modset.KM(2), 7);
  EXPECT_LT(s->modset.KM(3), s->kasets.KMDO);
  const auto lines = listing();
  auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(" ONLY  4 GUIDED MODES EXIST."));
  EXPECT_TRUE(has(" ZERO COUNT IN REGION=   4,  ROOTS FOUND=   4"));
  EXPECT_FALSE(has("WARNING"));
  EXPECT_EQ(s->modes_uncertain, 0);
}

TEST_F(AllModes, RandomStacksFoundAndCountedAgree) {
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
    const int kpol = 1 + trial % 2;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " LN=" << ln << " KPOL=" << kpol);
    films(f, 1.0, kpol);
    solver::PUTSIN(*s);
    const solver::GuidedModes g = solver::guided_modes(*s);
    EXPECT_TRUE(g.certified);
    EXPECT_EQ(g.count, static_cast<int>(g.roots.size()));
    // Every reference root clear of the cut-off line is among the roots found.
    const double x0 = g.re_lo;
    for (const cplx& r : reference_roots(3000, 8)) {
      if (r.real() < x0 + 1e-4) continue;
      const bool hit = std::any_of(g.roots.begin(), g.roots.end(),
                                   [&](cplx z) { return std::abs(z - r) < 1e-8 * std::abs(r); });
      EXPECT_TRUE(hit) << r;
    }
  }
}

}  // namespace
}  // namespace solvertest
