// Mode matching against every assignment tried by brute force, identities along sweeps, and
// the field overlap against the slab's field in closed form integrated on a dense grid.
#include "modes/tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "modes/modefield.h"
#include "modes/solve.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// The largest total overlap over all partial matchings, by trying every injection of the
// smaller side into the larger (pairs below min count as unmatched).
double best_total(const Matrix& o, double min) {
  const std::size_t rows = o.size(), cols = o.front().size();
  std::vector<int> perm(std::max(rows, cols));
  std::iota(perm.begin(), perm.end(), 0);
  double best = 0;
  do {
    double total = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t j = static_cast<std::size_t>(perm[i]);
      if (j < cols && o[i][j] >= min) total += o[i][j];
    }
    best = std::max(best, total);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

TEST(Tracking, AssignmentHasTheLargestTotalOverlap) {
  std::uint64_t seed = 12345;
  auto uniform = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t rows = 1 + trial % 6, cols = 1 + (trial / 6) % 6;
    Matrix o(rows, std::vector<double>(cols));
    for (auto& r : o)
      for (double& x : r) x = uniform();
    const std::vector<int> m = modes::match_modes(o, 0.5);
    ASSERT_EQ(m.size(), cols);
    double total = 0;
    std::vector<int> taken;
    for (std::size_t j = 0; j < cols; ++j) {
      if (m[j] < 0) continue;
      EXPECT_GE(o[static_cast<std::size_t>(m[j])][j], 0.5);
      total += o[static_cast<std::size_t>(m[j])][j];
      taken.push_back(m[j]);
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_TRUE(std::adjacent_find(taken.begin(), taken.end()) == taken.end()) << "a row twice";
    EXPECT_NEAR(total, best_total(o, 0.5), 1e-12) << "trial " << trial;
  }
}

TEST(Tracking, NotGreedy) {
  // Greedy would give row 0 its best column (0.95) and leave row 1 with 0.1 (refused):
  // total 0.95. The assignment takes 0.9 + 0.9.
  const Matrix o = {{0.95, 0.9}, {0.9, 0.1}};
  EXPECT_EQ(modes::match_modes(o), (std::vector<int>{1, 0}));
}

TEST(Tracking, IdentitiesThroughACrossingAndModesThatComeAndGo) {
  modes::ModeTracker t;
  EXPECT_EQ(t.next({}, 2), (std::vector<int>{0, 1}));
  // The two modes change order (a crossing): each keeps its identity.
  EXPECT_EQ(t.next({{0.02, 0.99}, {0.98, 0.01}}, 2), (std::vector<int>{1, 0}));
  // A third mode appears above cut-off: a new identity; the others keep theirs.
  EXPECT_EQ(t.next({{0.97, 0.0, 0.03}, {0.0, 0.99, 0.0}}, 3), (std::vector<int>{1, 0, 2}));
  // Mode 0 goes; a field of another shape is not taken for it.
  EXPECT_EQ(t.next({{0.98, 0.0}, {0.1, 0.2}, {0.0, 0.99}}, 2), (std::vector<int>{1, 2}));
  // A point without modes, then modes again: all new.
  EXPECT_EQ(t.next({}, 0), (std::vector<int>{}));
  EXPECT_EQ(t.next({}, 1), (std::vector<int>{3}));
}

// TE mode `order` of a symmetric slab (index n1, thickness d, centre xc) in n2 at wavelength
// 1.55 um, in closed form: cos or sin inside, exponential decay outside; n_eff from the
// dispersion relation by bisection.
std::function<double(double)> slab_mode(double n1, double n2, double d, double xc, int order) {
  const double k0 = 2 * M_PI / 1.55;
  auto parts = [=](double neff, double& kx, double& g) {
    kx = k0 * std::sqrt(n1 * n1 - neff * neff);
    g = k0 * std::sqrt(neff * neff - n2 * n2);
  };
  // Even: kx tan(kx d/2) = g; odd: -kx cot(kx d/2) = g. Bracket the branch of `order`.
  auto f = [&](double neff) {
    double kx = 0, g = 0;
    parts(neff, kx, g);
    const double p = kx * d / 2;
    return order % 2 == 0 ? kx * std::sin(p) - g * std::cos(p)
                          : -kx * std::cos(p) - g * std::sin(p);
  };
  // Re-expressed in the transverse phase: the root lies where kx d/2 is in [order pi/2,
  // (order + 1) pi/2).
  auto neff_of = [&](double p) { return std::sqrt(n1 * n1 - std::pow(2 * p / (k0 * d), 2)); };
  double lo = order * M_PI / 2 + 1e-12, hi = (order + 1) * M_PI / 2 - 1e-12;
  hi = std::min(hi, k0 * d / 2 * std::sqrt(n1 * n1 - n2 * n2) - 1e-12);
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(neff_of(mid)) * f(neff_of(lo)) <= 0 ? hi : lo) = mid;
  }
  double kx = 0, g = 0;
  parts(neff_of(0.5 * (lo + hi)), kx, g);
  const bool even = order % 2 == 0;
  return [=](double x) {
    const double t = x - xc, edge = even ? std::cos(kx * d / 2) : std::sin(kx * d / 2);
    if (std::abs(t) <= d / 2) return even ? std::cos(kx * t) : std::sin(kx * t);
    return (t > 0 || even ? 1.0 : -1.0) * edge * std::exp(-g * (std::abs(t) - d / 2));
  };
}

// Mode `order` of the same slab as the core solves it: below, a cladding layer of `below` um
// (none when 0), then the slab, then the upper cladding.
modes::StackField solved_mode(double n1, double n2, double d, double below, int order) {
  modes::Stack st;
  st.wavelength = 1.55;
  st.layers = {modes::Layer::index(n2)};
  if (below > 0) st.layers.push_back(modes::Layer::index(n2, below));
  st.layers.push_back(modes::Layer::index(n1, d));
  st.layers.push_back(modes::Layer::index(n2));
  const modes::Result r = modes::solve(st);
  EXPECT_GT(r.found(), order);
  return modes::mode_field(st, r.modes[static_cast<std::size_t>(order)].qz);
}

TEST(Tracking, FieldOverlapIsTheClosedFormOnADenseGrid) {
  struct Slab {
    double n1, d, below;
    int order;
  };
  const double n2 = 1.444;
  struct Case {
    Slab a, b;
  };
  // Different thicknesses, positions (a buffer layer shifts the slab) and orders; modes of
  // the same slab (1 with itself, 0 between even and odd).
  const Case cases[] = {
      {{3.476, 0.9, 0, 0}, {3.476, 0.9, 0, 0}},   {{3.476, 0.9, 0, 0}, {3.476, 0.9, 0, 1}},
      {{3.476, 0.9, 0, 0}, {3.476, 0.6, 0, 0}},   {{3.476, 0.9, 0, 1}, {3.476, 1.4, 0, 1}},
      {{3.476, 0.5, 0, 0}, {3.476, 0.5, 0.3, 0}}, {{1.6, 2.0, 0, 0}, {1.6, 2.0, 1.5, 0}},
      {{1.6, 2.0, 0, 1}, {3.476, 0.9, 1.0, 0}},
  };
  for (const Case& c : cases) {
    const auto fa = slab_mode(c.a.n1, n2, c.a.d, c.a.below + c.a.d / 2, c.a.order);
    const auto fb = slab_mode(c.b.n1, n2, c.b.d, c.b.below + c.b.d / 2, c.b.order);
    // Simpson's rule over 60 um around the slabs, 600,000 steps.
    const int n = 600000;
    const double lo = -30, h = 60.0 / n;
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i <= n; ++i) {
      const double x = lo + i * h, w = i == 0 || i == n ? 1 : i % 2 ? 4 : 2;
      const double va = fa(x), vb = fb(x);
      ab += w * va * vb;
      aa += w * va * va;
      bb += w * vb * vb;
    }
    const double want = ab * ab / (aa * bb);
    const modes::Profile pa(solved_mode(c.a.n1, n2, c.a.d, c.a.below, c.a.order));
    const modes::Profile pb(solved_mode(c.b.n1, n2, c.b.d, c.b.below, c.b.order));
    const double got = modes::field_overlap(pa, pb);
    EXPECT_NEAR(got, want, 1e-9) << c.a.d << " " << c.b.d << " " << c.b.below;
    EXPECT_NEAR(modes::field_overlap(pb, pa), got, 1e-14);
    EXPECT_NEAR(modes::field_overlap(pa, pa), 1, 1e-13);
  }
  // Scale and phase do not count; a field that is zero or absent overlaps nothing.
  const modes::StackField f = solved_mode(3.476, n2, 0.6, 0, 0);
  modes::StackField g = f;
  for (int m = 1; m < g.layers; ++m) {
    g.fy[static_cast<std::size_t>(m)] *= modes::cplx(-2, 3);
    g.fz[static_cast<std::size_t>(m)] *= modes::cplx(-2, 3);
  }
  EXPECT_NEAR(modes::field_overlap(modes::Profile(f), modes::Profile(g)), 1, 1e-13);
  modes::StackField zero = f;
  for (int m = 1; m < zero.layers; ++m)
    zero.fy[static_cast<std::size_t>(m)] = zero.fz[static_cast<std::size_t>(m)] = 0;
  EXPECT_EQ(modes::field_overlap(modes::Profile(f), modes::Profile(zero)), 0);
  EXPECT_EQ(modes::field_overlap(modes::Profile(f), modes::Profile()), 0);
}

TEST(Tracking, ModesMoveWithALayerSweptBelowThem) {
  // A silicon slab above a buffer swept from 0.3 to 1.5 um: the slab and its modes move up by
  // most of its width at each step, yet keep their identities.
  const double n1 = 3.476, n2 = 1.444, d = 0.9;
  modes::FieldTracker t;
  for (double below : {0.3, 0.9, 1.5}) {
    std::vector<modes::FieldTracker::Field> f;
    for (int order : {0, 1}) f.push_back({0, modes::Profile(solved_mode(n1, n2, d, below, order))});
    EXPECT_EQ(t.next(f), (std::vector<int>{0, 1})) << below;
  }
  // Where the guide stands the step apart, the fields barely overlap: the move is what matches.
  const modes::Profile low(solved_mode(n1, n2, d, 0.3, 0)), high(solved_mode(n1, n2, d, 0.9, 0));
  EXPECT_LT(modes::field_overlap(low, high), 0.5);
  // Moved, a field is the other stack's field: FY(x - 0.6).
  EXPECT_NEAR(modes::field_overlap(low.shifted(0.6), high), 1, 1e-12);
  for (double x : {-1.0, 0.5, 1.2, 3.0})
    EXPECT_LT(std::abs(low.shifted(0.6).value(x + 0.6) - low.value(x)), 1e-12) << x;
}

}  // namespace
