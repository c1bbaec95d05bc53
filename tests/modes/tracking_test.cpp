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

// A field on boundaries `x` (x[1..]) with wave numbers `k` (layers 1..), decaying into both
// outer layers (k there imaginary, the boundary values taken so that only the decaying part is
// left), or with the last layer's field kept over its reach when `reach_last`.
modes::StackField crafted(const std::vector<double>& x, const std::vector<modes::cplx>& k,
                          bool reach_last = false) {
  const int n = static_cast<int>(k.size()) - 1;
  modes::StackField f(n);
  for (int m = 1; m <= n; ++m) {
    const auto j = static_cast<std::size_t>(m);
    f.k[j] = f.g[j] = k[j];
    if (m < n) f.x[j] = x[j];
    f.fy[j] = 1;
    f.fz[j] = 0.5;
  }
  f.fz[1] = -1.0;  // g fz / k = -fy on the left: the field decays away from the stack
  f.fz[static_cast<std::size_t>(n - 1)] = reach_last ? modes::cplx(0.5) : modes::cplx(1.0);
  return f;
}

// The Gauss sub-intervals the overlap of a and b takes, counted from the layers: the union of
// both fields' boundaries (and the far end of a reach), each stretch ceil((|k_a| + |k_b|) h)
// sub-intervals, at least 1 and at most 4096; the tails beyond are exact.
long long pieces_of(const modes::StackField& a, const modes::StackField& b) {
  // Where the field ends on the right: a tail goes on for ever, a reach ends.
  auto far = [](const modes::StackField& f) {
    const modes::cplx kl = f.k[static_cast<std::size_t>(f.layers)];
    return kl.imag() > 0
               ? HUGE_VAL
               : f.x[static_cast<std::size_t>(f.layers - 1)] + f.reach_last / (std::abs(kl) + 1e-4);
  };
  std::vector<double> cut;
  for (const modes::StackField* f : {&a, &b}) {
    cut.insert(cut.end(), f->x.begin() + 1, f->x.begin() + f->layers);
    if (std::isfinite(far(*f))) cut.push_back(far(*f));
  }
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  // |k| of the layer of f that holds x.
  auto k_at = [](const modes::StackField& f, double x) {
    int m = 1;
    while (m < f.layers && f.x[static_cast<std::size_t>(m)] < x) ++m;
    return std::abs(f.k[static_cast<std::size_t>(m)]);
  };
  const double hi = std::min(far(a), far(b));
  long long n = 0;
  for (std::size_t i = 0; i + 1 < cut.size() && cut[i + 1] <= hi; ++i) {
    const double h = cut[i + 1] - cut[i], mid = 0.5 * (cut[i] + cut[i + 1]);
    n += static_cast<long long>(
        std::clamp(std::ceil((k_at(a, mid) + k_at(b, mid)) * h), 1.0, 4096.0));
  }
  return n;
}

TEST(Tracking, WorkIsTheSubIntervalsTheOverlapTakes) {
  using C = modes::cplx;
  const C out(0, 2);  // a decaying outer layer
  const modes::StackField slab = crafted({0, 0, 0.5}, {0, out, 6.0, out}),
                          guides = crafted({0, -0.2, 0.1, 2.1, 2.4}, {0, out, 9.0, 0.5, 7.0, out}),
                          thick = crafted({0, 0, 3.0e3}, {0, out, 50.0, out}),
                          huge = crafted({0, 0.2, 0.3, 0.35}, {0, out, 1e9, C(3, 4), out}),
                          reach = crafted({0, 0, 0.5}, {0, out, 6.0, 2.0}, true);
  struct Case {
    const modes::StackField *a, *b;
  };
  // Same boundaries; interleaved ones; thousands of sub-intervals per stretch and the cap of
  // 4096; a non-decaying outer layer integrated over its reach.
  const Case cases[] = {{&slab, &slab},  {&slab, &guides}, {&guides, &slab}, {&guides, &guides},
                        {&slab, &thick}, {&thick, &thick}, {&huge, &guides}, {&huge, &huge},
                        {&reach, &slab}, {&reach, &guides}};
  for (const Case& c : cases) {
    const long long want = pieces_of(*c.a, *c.b);
    EXPECT_EQ(modes::field_inner_pieces(modes::Profile(*c.a), modes::Profile(*c.b)), want)
        << &c - cases;
    EXPECT_GT(want, 0);
  }
  EXPECT_EQ(modes::field_inner_pieces(modes::Profile(thick), modes::Profile(thick)), 4096);
  EXPECT_EQ(modes::field_inner_pieces(modes::Profile(slab), modes::Profile()), 0);
}

TEST(Tracking, APointOverTheWorkLimitIsNotMatched) {
  using C = modes::cplx;
  const C out(0, 2);
  const modes::Profile slab(crafted({0, 0, 0.5}, {0, out, 6.0, out}));
  // 25 fields of 1000 stretches of 4096 sub-intervals each: 1.02 * 10^8, over the limit.
  std::vector<double> x{0};
  std::vector<C> k{0, out};
  for (int m = 0; m < 1000; ++m) {
    x.push_back(m);
    k.push_back(1e9);
  }
  x.push_back(1000);
  k.push_back(out);
  const modes::Profile heavy(crafted(x, k));
  auto fields = [](const modes::Profile& p, int n) {
    return std::vector<modes::FieldTracker::Field>(static_cast<std::size_t>(n), {1, p});
  };
  modes::FieldTracker t;
  // The first point: the fields' own integrals only, 1 + 4096000 each and a 32nd of the 1002
  // pieces walked twice.
  EXPECT_EQ(t.work_of(fields(heavy, 24)), 24 * (4096001LL + 1002 / 32));
  EXPECT_GT(t.work_of(fields(heavy, 25)), modes::kTrackWorkMax);
  EXPECT_EQ(t.next(fields(slab, 1)), (std::vector<int>{0}));
  // Not one integral: new identities for the heavy point, and the point after it has none to
  // be matched with; then matching goes on.
  const std::vector<int> over = t.next(fields(heavy, 25));
  EXPECT_FALSE(t.matched());
  EXPECT_EQ(over.front(), 1);
  EXPECT_EQ(over.back(), 25);
  EXPECT_EQ(t.next(fields(slab, 1)), (std::vector<int>{26}));
  EXPECT_TRUE(t.matched());
  EXPECT_EQ(t.next(fields(slab, 1)), (std::vector<int>{26}));
  // Thousands of modes: the assignment alone is over the limit.
  EXPECT_GT(t.work_of(fields(slab, 5000)), modes::kTrackWorkMax);
  EXPECT_LT(t.work_of(fields(slab, 4000)), modes::kTrackWorkMax);
  // A comparison is counted where the field stands and moved as the boundary nearest its field
  // (largest |FY|: the second, which moved by 0.25) moved, as next takes it: twice, though all
  // three boundaries moved differently.
  modes::FieldTracker u;
  modes::StackField before = crafted({0, 0, 1, 2}, {0, out, 6.0, 6.0, out});
  before.fy[2] = 3;
  const modes::StackField after = crafted({0, 0.5, 1.25, 2.125}, {0, out, 6.0, 6.0, out});
  u.next({{1, modes::Profile(before)}});
  long long want = 1 + pieces_of(after, after);
  for (double d : {0.0, 0.25}) {
    modes::StackField moved = before;
    for (int m = 1; m < moved.layers; ++m) moved.x[static_cast<std::size_t>(m)] += d;
    want += 1 + pieces_of(moved, after);
  }
  EXPECT_EQ(u.work_of({{1, modes::Profile(after)}}), want);
  // 12000 boundaries that all moved differently (a period swept): still two comparisons, of
  // some 12000 sub-intervals each, far below the limit.
  std::vector<double> xs{0}, moved{0};
  std::vector<C> ks{0, out};
  for (int m = 0; m < 12000; ++m) {
    xs.push_back(m);
    moved.push_back(m * (1 + 1e-6 * m));
    ks.push_back(0.1);
  }
  ks.back() = out;
  modes::FieldTracker v;
  v.next({{1, modes::Profile(crafted(xs, ks))}});
  EXPECT_LT(v.work_of({{1, modes::Profile(crafted(moved, ks))}}), 100000);
}

}  // namespace
