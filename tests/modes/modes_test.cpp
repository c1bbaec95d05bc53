// The closed-form core: each layer's field, its integrals, the Fourier integral and the widths,
// against the field marched layer by layer and integrated by brute force in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "modes/farfield.h"
#include "modes/integrals.h"
#include "modes/width.h"

namespace {

using cplx = std::complex<double>;
const cplx kI(0, 1);

// A stack and a start at its first boundary; the field is marched through every layer by the
// textbook solution of FY'' = -k^2 FY (FZ = FY' / (i g)), so the boundary values are consistent.
struct Marched {
  modes::StackField f;
  // FY and FY' at the left end of each finite layer, for the test's own evaluation.
  std::vector<cplx> v0, u0;

  Marched(const std::vector<double>& thick, const std::vector<cplx>& k, const std::vector<cplx>& g,
          cplx fy1, cplx fz1) {
    const int n = static_cast<int>(k.size());
    f.resize(n);
    double x = 0;
    cplx fy = fy1, fz = fz1;
    v0.assign(static_cast<std::size_t>(n + 1), 0.0);
    u0.assign(static_cast<std::size_t>(n + 1), 0.0);
    for (int j = 1; j <= n; ++j) {
      f.k[static_cast<std::size_t>(j)] = k[static_cast<std::size_t>(j - 1)];
      f.g[static_cast<std::size_t>(j)] = g[static_cast<std::size_t>(j - 1)];
    }
    for (int m = 1; m <= n - 1; ++m) {
      if (m > 1) {
        // Across layer m (between boundaries m-1 and m).
        const cplx kk = f.k[static_cast<std::size_t>(m)], gg = f.g[static_cast<std::size_t>(m)];
        const double t = thick[static_cast<std::size_t>(m - 1)];
        v0[static_cast<std::size_t>(m)] = fy;
        u0[static_cast<std::size_t>(m)] = kI * gg * fz;
        const cplx y = std::cos(kk * t) * fy + kI * gg * fz * std::sin(kk * t) / kk;
        const cplx z = fz * std::cos(kk * t) + kI * kk * std::sin(kk * t) * fy / gg;
        fy = y;
        fz = z;
        x += t;
      }
      f.x[static_cast<std::size_t>(m)] = x;
      f.fy[static_cast<std::size_t>(m)] = fy;
      f.fz[static_cast<std::size_t>(m)] = fz;
    }
  }
  // FY within finite layer j (2..n-1) by the textbook solution.
  cplx field(int j, double x) const {
    const cplx kk = f.k[static_cast<std::size_t>(j)];
    const double t = x - f.x[static_cast<std::size_t>(j - 1)];
    return std::cos(kk * t) * v0[static_cast<std::size_t>(j)] +
           u0[static_cast<std::size_t>(j)] * std::sin(kk * t) / kk;
  }
};

// Composite Simpson with many panels: a brute-force reference, good to about 1e-13 here.
template <class F>
auto simpson(F&& f, double a, double b, int parts) {
  const double h = (b - a) / parts;
  auto sum = f(a) + f(b);
  for (int i = 1; i < parts; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
  return sum * (h / 3);
}

// Gives the right outer layer the g that makes its field e^{ik(x - x_b)} (sign 1, decaying) or
// e^{-ik(x - x_b)} (sign -1, growing): FY' = +-ik FY at the boundary.
void decaying_right(Marched& m, int sign) {
  const auto n = static_cast<std::size_t>(m.f.layers);
  m.f.g[n] = static_cast<double>(sign) * m.f.k[n] * m.f.fy[n - 1] / m.f.fz[n - 1];
}

// Three layers of an imaginary k (decaying, like claddings) around a core, plus thin and
// lossy layers: the left outer field starts as its decaying exponential.
Marched stack() {
  const std::vector<double> thick = {0, 0.3, 0.01, 0.9, 0.05, 0};
  const std::vector<cplx> k = {cplx(0.02, 4.0), cplx(6.0, 0.1), cplx(2.0, -0.5),
                               cplx(9.0, 0.0),  cplx(0.0, 3.0), cplx(0.01, 5.0)};
  const std::vector<cplx> g = {1.0, 1.0, cplx(0.8, 0.1), 1.0, 1.2, 1.0};
  // Left outer layer: FY = e^{ik(x1 - x)}, so FY' = -ik and FZ = FY'/(ig) = -k/g.
  Marched m(thick, k, g, 1.0, -k[0] / g[0]);
  decaying_right(m, 1);
  return m;
}

TEST(Profile, ValuesFollowTheTextbookFieldAndTheTailsDecay) {
  const Marched m = stack();
  const modes::Profile p(m.f);
  ASSERT_EQ(p.size(), 6);
  EXPECT_EQ(p.segment(0).form, modes::Segment::Form::kTailLeft);
  EXPECT_EQ(p.segment(5).form, modes::Segment::Form::kTailRight);
  EXPECT_TRUE(std::isinf(p.lo()));
  // Thin layers take the series form, the others their exponentials.
  EXPECT_EQ(p.segment(2).form, modes::Segment::Form::kSeries);
  EXPECT_EQ(p.segment(3).form, modes::Segment::Form::kExp);
  for (int j = 2; j <= 5; ++j) {
    const double a = m.f.x[static_cast<std::size_t>(j - 1)], b = m.f.x[static_cast<std::size_t>(j)];
    for (double t : {0.0, 0.17, 0.5, 0.83, 1.0}) {
      const double x = a + t * (b - a);
      EXPECT_LT(std::abs(p.value(x) - m.field(j, x)), 1e-12 * (1 + std::abs(m.field(j, x))))
          << j << " " << t;
    }
  }
  // The left tail is the boundary value times its decay.
  const double x1 = m.f.x[1];
  EXPECT_LT(std::abs(p.value(x1 - 0.2) - std::exp(kI * m.f.k[1] * 0.2)), 1e-14);
}

TEST(Profile, AnOuterFieldThatGrowsIsKeptOverItsReach) {
  // The last layer of the stack keeps whatever the march left: here it grows away from the
  // stack, so it cannot go to infinity.
  Marched m = stack();
  decaying_right(m, -1);
  m.f.reach_last = 4;
  const modes::Profile p(m.f);
  const modes::Segment& last = p.segment(p.size() - 1);
  EXPECT_NE(last.form, modes::Segment::Form::kTailRight);
  EXPECT_NEAR(last.b - last.a, 4 / (std::abs(m.f.k[6]) + 1e-4), 1e-12);
  // A wall leaves out the layer beyond it.
  m.f.wall_first = true;
  EXPECT_EQ(modes::Profile(m.f).lo(), m.f.x[1]);
}

TEST(Integrals, EveryFormMatchesBruteForceQuadrature) {
  const Marched m = stack();
  const modes::Profile p(m.f);
  const modes::LayerIntegrals in = modes::layer_integrals(p, true);
  double total = 0;
  for (int i = 0; i < p.size(); ++i) {
    const modes::Segment& s = p.segment(i);
    double want;
    cplx want_sq;
    if (std::isinf(s.a) || std::isinf(s.b)) {
      // A tail to infinity: 60 decay lengths hold all of it.
      const double a = std::isinf(s.a) ? s.b - 60 / s.k.imag() : s.a;
      const double b = std::isinf(s.b) ? s.a + 60 / s.k.imag() : s.b;
      want = simpson([&](double x) { return std::norm(p.value(x)); }, a, b, 200000);
      want_sq = simpson([&](double x) { return p.value(x) * p.value(x); }, a, b, 200000);
    } else {
      want = simpson([&](double x) { return std::norm(m.field(s.layer, x)); }, s.a, s.b, 20000);
      want_sq = simpson(
          [&](double x) {
            const cplx v = m.field(s.layer, x);
            return v * v;
          },
          s.a, s.b, 20000);
    }
    EXPECT_NEAR(in.intensity[static_cast<std::size_t>(s.layer)], want, 1e-11 * want) << s.layer;
    EXPECT_LT(std::abs(in.square[static_cast<std::size_t>(s.layer)] - want_sq), 1e-11 * want)
        << s.layer;
    total += want;
  }
  EXPECT_NEAR(in.total, total, 1e-11 * total);
  const auto share = modes::shares(in);
  double sum = 0;
  for (double v : share) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-14);
  // Weights of 1 everywhere give the same shares; a negative weight a negative share.
  std::vector<double> w(in.intensity.size(), 1.0);
  EXPECT_EQ(modes::weighted_shares(in, w)[4], share[4]);
  w[2] = -0.5;
  EXPECT_LT(modes::weighted_shares(in, w)[2], 0.0);
}

TEST(Integrals, AStackOfManyLayersHasEveryLayersIntegral) {
  // 120 layers: a superlattice of guiding and barrier layers between decaying claddings.
  const int n = 120;
  std::vector<double> thick(static_cast<std::size_t>(n), 0.0);
  std::vector<cplx> k(static_cast<std::size_t>(n)), g(static_cast<std::size_t>(n), 1.0);
  k.front() = cplx(0, 4.0);
  k.back() = cplx(0, 4.0);
  for (int j = 1; j < n - 1; ++j) {
    thick[static_cast<std::size_t>(j)] = j % 2 ? 0.02 : 0.05;
    k[static_cast<std::size_t>(j)] = j % 2 ? cplx(0, 2.0) : cplx(5.0, 0.0);
  }
  Marched m(thick, k, g, 1.0, -k[0] / g[0]);
  decaying_right(m, 1);
  const modes::Profile p(m.f);
  ASSERT_EQ(p.layers(), n);
  ASSERT_EQ(p.size(), n);
  const modes::LayerIntegrals in = modes::layer_integrals(p, false);
  ASSERT_EQ(in.intensity.size(), static_cast<std::size_t>(n) + 1);
  for (int j : {2, 41, 77, n - 1}) {
    const auto l = static_cast<std::size_t>(j);
    const double want =
        simpson([&](double x) { return std::norm(m.field(j, x)); }, m.f.x[l - 1], m.f.x[l], 2000);
    EXPECT_NEAR(in.intensity[l], want, 1e-11 * want) << j;
  }
  double sum = 0;
  for (double v : modes::shares(in)) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-14);
}

TEST(Transform, MatchesBruteForceAlsoNearResonanceAndAtZero) {
  const Marched m = stack();
  const modes::Profile p(m.f);
  const double xc = 0.4;
  auto reference = [&](double q) {
    cplx sum = 0;
    for (int i = 0; i < p.size(); ++i) {
      const modes::Segment& s = p.segment(i);
      const double a = std::isinf(s.a) ? s.b - 60 / s.k.imag() : s.a;
      const double b = std::isinf(s.b) ? s.a + 60 / s.k.imag() : s.b;
      const int parts = std::isinf(s.a) || std::isinf(s.b) ? 200000 : 20000;
      sum += simpson([&](double x) { return p.value(x) * std::polar(1.0, q * (x - xc)); }, a, b,
                     parts);
    }
    return sum;
  };
  // q at the core's k (9, a resonance of layer 4), just beside it, at the thin layer's scale,
  // and 0.
  for (double q : {0.0, 0.3, 2.0, 8.9999999, 9.0, 9.0000001, 12.5}) {
    const cplx want = reference(q);
    const cplx got = modes::transform(p, q, xc);
    EXPECT_LT(std::abs(got - want), 1e-10 * (1 + std::abs(want))) << q;
    // The many-angle form gives the same at +q and -q.
    cplx plus, minus;
    modes::Phases ph({q}, xc);
    modes::transforms(p, ph, &plus, &minus);
    EXPECT_LT(std::abs(plus - got), 1e-13 * (1 + std::abs(got))) << q;
    EXPECT_LT(std::abs(minus - modes::transform(p, -q, xc)), 1e-13 * (1 + std::abs(got))) << q;
  }
  // A window: only the field inside it.
  const modes::Profile w = p.window(0.1, 0.5);
  const cplx want = simpson([&](double x) { return p.value(x) * std::polar(1.0, 3.0 * (x - xc)); },
                            0.1, 0.5, 20000);
  EXPECT_LT(std::abs(modes::transform(w, 3.0, xc) - want), 1e-12);
  EXPECT_EQ(w.lo(), 0.1);
  EXPECT_EQ(w.hi(), 0.5);
}

TEST(Transform, PatternOnSteppedAnglesFromTheMostNegativeUp) {
  // The pattern of the .ff files: 2n + 1 angles -n step .. n step, each the intensity of the
  // transform at k0 sin(theta) times the obliquity factor, and the transform's phase.
  const modes::Profile p(stack().f);
  const double k0 = 4.0, step = 0.05, xc = 0.3, nbar = 3.4, beta_n = 0.95;
  const int n = 12;
  modes::Phases shared;
  const modes::FarPattern fp = modes::far_pattern(p, k0, n, step, xc, nbar, beta_n, &shared);
  ASSERT_EQ(fp.intensity.size(), 2u * n + 1);
  double largest = 0;
  for (int i = -n; i <= n; ++i) {
    const double theta = i * step;
    const cplx t = modes::transform(p, k0 * std::sin(theta), xc);
    const double want =
        std::norm(t) * modes::obliquity2(nbar, beta_n, std::cos(theta), std::sin(theta));
    const auto at = static_cast<std::size_t>(i + n);
    EXPECT_NEAR(fp.intensity[at], want, 1e-12 * want) << i;
    // Degrees by the program's historic factor 57.29577950560105, 1.3e-10 below 180 / pi.
    EXPECT_NEAR(fp.phase_deg[at], std::arg(t) * 180 / 3.14159265358979323846, 1e-7) << i;
    largest = std::max(largest, want);
  }
  EXPECT_NEAR(fp.largest, largest, 1e-12 * largest);
  // The phases are kept for the next mode of the same stack.
  EXPECT_EQ(shared.size(), n + 1);
  EXPECT_EQ(shared.xc(), xc);
}

TEST(Width, RootsOnTheExactCurve) {
  const struct {
    const char* what;
    double (*f)(double);
    std::vector<double> scan;
    modes::WidthStatus status;
    double want;
  } cases[] = {
      // A Lorentzian: width 2 whatever the scan, the peak between scan points.
      {"lorentzian",
       [](double x) { return 1 / (1 + (x - 0.37) * (x - 0.37)); },
       {-5, -3, -1, 1, 3, 5},
       modes::WidthStatus::kMeasured,
       2.0},
      {"sech^2",
       [](double x) { return 1 / std::pow(std::cosh(x), 2); },
       {-4, -1.5, 0.5, 2, 4},
       modes::WidthStatus::kMeasured,
       2 * std::acosh(std::sqrt(2.0))},
      // A narrow first lobe whose peak lies between two scan points; the second lobe, above
      // half as well, is ignored.
      {"second lobe ignored",
       [](double x) { return std::exp(-x * x / 0.02) + 0.8 * std::exp(-4 * (x - 3) * (x - 3)); },
       {-2, -0.05, 0.2, 1, 2, 3, 4, 6},
       modes::WidthStatus::kMeasured,
       2 * std::sqrt(0.02 * std::log(2.0))},
      {"starts above half",
       [](double x) { return std::exp(-x * x); },
       {0, 1, 2, 3},
       modes::WidthStatus::kNoHalfPower,
       0},
      {"never falls",
       [](double x) { return std::atan(x) + 2; },
       {-10, 0, 10},
       modes::WidthStatus::kNoHalfPower,
       0},
      {"not finite",
       [](double x) { return x > 0 ? std::nan("") : 1.0; },
       {-1, 1},
       modes::WidthStatus::kNotFinite,
       0},
  };
  for (const auto& c : cases) {
    const modes::Width w = modes::half_power_width(c.f, c.scan, 1e-13);
    EXPECT_EQ(w.status, c.status) << c.what;
    if (c.status == modes::WidthStatus::kMeasured) {
      EXPECT_NEAR(w.width, c.want, 1e-11) << c.what;
    } else {
      EXPECT_TRUE(std::isnan(w.width)) << c.what;
    }
  }
}

TEST(Width, NearFieldOfATailedProfileIndependentOfTheSamples) {
  // The profile's own scan: the width agrees with bisection on a dense grid.
  const Marched m = stack();
  const modes::Profile p(m.f);
  const modes::Width w = modes::near_width(p, 1e-12);
  ASSERT_EQ(w.status, modes::WidthStatus::kMeasured);
  auto f = [&](double x) { return std::norm(p.value(x)); };
  double peak = 0, at = 0;
  for (double x = -1; x <= 2.5; x += 1e-5)
    if (f(x) > peak) peak = f(x), at = x;
  auto edge = [&](double dir) {
    double a = at, b = at;
    while (f(b) > peak / 2) b += dir * 1e-3;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (a + b);
      (f(mid) > peak / 2 ? a : b) = mid;
    }
    return 0.5 * (a + b);
  };
  EXPECT_NEAR(w.width, edge(1) - edge(-1), 1e-9);
  EXPECT_NEAR(w.peak, peak, 1e-9 * peak);
}

}  // namespace
