// The complete search's roots as accurate as the arithmetic resolves them, checked against an
// arbitrary-precision reference: modes near their cut-off, groups of coupled identical guides
// down to splittings of 1e-15 of QZ, a directional coupler; and the search's bounds (its
// budget of evaluations, the run's stop request).
#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <string>

#include "multiprecision.h"
#include "solver_fixture.h"

namespace solvertest {
namespace {

class Accuracy : public SolverTest {
 protected:
  solver::GuidedModes search(const std::vector<Layer>& layers, int kpol, double wvl = 1.0) {
    s = std::make_unique<state::State>();
    state::INITIALV(*s);
    s->io.set_console(con);
    stack(layers, wvl);
    s->bdycon.KPOL = kpol;
    s->kasets.KGSS = 4;
    solver::PUTSIN(*s);
    return solver::guided_modes(*s);
  }
  // The set-up's own numbers (the thicknesses as the case stores them).
  MpStack reference() const {
    MpStack m;
    const int ln = s->laycom.LN;
    for (int l = 1; l <= ln; ++l) m.eps.push_back(s->strct.QN(l).real());
    for (int l = 2; l < ln; ++l) m.t.push_back(static_cast<double>(s->strct.TR(l).real()));
    m.tm = s->bdycon.KPOL >= 2;
    return m;
  }
  // The reference root next to each root found: bisection in r between the midpoints of the
  // roots' decay constants (every root must have a sign change of its own there).
  std::vector<long double> reference_roots(const solver::GuidedModes& g) const {
    const MpStack m = reference();
    std::vector<long double> r;
    for (const auto& z : g.precise) r.push_back(std::sqrt(z.real() - m.eps.front()));
    std::sort(r.begin(), r.end());
    std::vector<long double> ref;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const long double lo = i == 0 ? r[0] / 2 : (r[i - 1] + r[i]) / 2;
      const long double hi = i + 1 == r.size() ? r[i] * 1.01L : (r[i] + r[i + 1]) / 2;
      long double q = 0;
      EXPECT_TRUE(mp_root(m, lo, hi, q)) << "no reference root next to root " << i;
      ref.push_back(q);
    }
    std::reverse(ref.begin(), ref.end());  // descending, as the roots
    return ref;
  }
};

std::vector<Layer> slab(double tl) { return {{0, 3.40}, {tl, 3.50}, {0, 3.40}}; }

TEST_F(Accuracy, ModeNearCutOffIsRealAndExact) {
  for (int kpol : {1, 2}) {
    SCOPED_TRACE(kpol == 1 ? "TE" : "TM");
    const solver::GuidedModes g = search(slab(0.601967066138), kpol);
    EXPECT_TRUE(g.certified);
    ASSERT_EQ(g.roots.size(), 2u);
    const std::vector<long double> ref = reference_roots(g);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(g.roots[i].imag(), 0.0) << i;
      EXPECT_LT(std::fabs(g.roots[i].real() - static_cast<double>(ref[i])), 1e-12) << i;
    }
    // The second mode lies about 1e-6 above its cut-off.
    EXPECT_LT(g.roots[1].real() - s->strct.QN(1).real(), 2e-6);
  }
}

// Every point of a sweep through the second mode's cut-off is certified, exact and real (at
// TL = 0.60193, TE, that mode lies 2.5e-12 above its cut-off).
TEST_F(Accuracy, SweepThroughCutOffStaysRealAndExact) {
  for (int kpol : {1, 2}) {
    for (int k = 0; k <= 100; ++k) {
      const double tl = 0.6015 + 1e-5 * k;
      SCOPED_TRACE(testing::Message() << "KPOL=" << kpol << " TL=" << tl);
      const solver::GuidedModes g = search(slab(tl), kpol);
      EXPECT_TRUE(g.certified);
      const std::vector<long double> ref = reference_roots(g);
      ASSERT_EQ(ref.size(), g.roots.size());
      for (std::size_t i = 0; i < ref.size(); ++i) {
        EXPECT_EQ(g.roots[i].imag(), 0.0);
        EXPECT_LT(std::fabs(g.roots[i].real() - static_cast<double>(ref[i])), 1e-12);
      }
      // No mode of the reference is missing: none between cut-off and the lowest root found.
      const MpStack m = reference();
      const long double rmin =
          g.roots.empty() ? 0.5L : std::sqrt(static_cast<long double>(ref.back()) - m.eps[0]);
      long double q;
      EXPECT_FALSE(mp_root(m, 1e-6L, rmin / 2, q)) << "a mode below the lowest root";
    }
  }
}

// Groups of N identical guides (3.50, 1 um, in 3.40, TE at 1 um): every splitting of the
// fundamental group to 1% of the reference's, down to 1e-15 of QZ.
TEST_F(Accuracy, SplittingsOfCoupledIdenticalGuides) {
  struct Case {
    int n;
    double gap;
  };
  double smallest = 1;
  for (const Case& c : std::vector<Case>{
           {2, 3.0}, {2, 5.0}, {2, 5.9}, {2, 6.6}, {3, 3.0}, {3, 5.5}, {4, 2.8}, {4, 6.2}}) {
    SCOPED_TRACE(testing::Message() << c.n << " guides " << c.gap << " um apart");
    std::vector<Layer> layers{{0, 3.40}};
    for (int i = 0; i < c.n; ++i) {
      if (i > 0) layers.push_back({c.gap, 3.40});
      layers.push_back({1.0, 3.50});
    }
    layers.push_back({0, 3.40});
    const solver::GuidedModes g = search(layers, 1);
    EXPECT_TRUE(g.certified);
    ASSERT_GE(g.roots.size(), static_cast<std::size_t>(c.n));
    for (const cplx& z : g.roots) EXPECT_EQ(z.imag(), 0.0);
    const std::vector<long double> ref = reference_roots(g);
    for (int i = 0; i + 1 < c.n; ++i) {
      const long double d = g.precise[i].real() - g.precise[i + 1].real();
      const long double dr = ref[i] - ref[i + 1];
      EXPECT_LT(std::fabs(d / dr - 1), 0.01) << "splitting " << i << ": " << d << " vs " << dr;
      smallest = std::min(smallest, static_cast<double>(dr / ref[i]));
    }
  }
  EXPECT_LT(smallest, 1e-14);  // the table reaches the floor it claims
}

// A directional coupler of two silica guides: the coupling length L = lambda / (2 dn) of the
// even and odd supermodes.
TEST_F(Accuracy, CouplingLengthOfADirectionalCoupler) {
  for (double gap : {6.0, 15.0, 25.0}) {
    SCOPED_TRACE(testing::Message() << "gap " << gap << " um");
    const double wvl = 1.55;
    const solver::GuidedModes g =
        search({{0, 1.45}, {4.0, 1.46}, {gap, 1.45}, {4.0, 1.46}, {0, 1.45}}, 1, wvl);
    EXPECT_TRUE(g.certified);
    ASSERT_GE(g.roots.size(), 2u);
    const std::vector<long double> ref = reference_roots(g);
    auto length = [&](long double a, long double b) {
      return wvl / (2 * (std::sqrt(a) - std::sqrt(b)));
    };
    const long double lc = length(g.precise[0].real(), g.precise[1].real());
    const long double lr = length(ref[0], ref[1]);
    EXPECT_LT(std::fabs(lc / lr - 1), 0.01) << lc << " vs " << lr << " um";
  }
}

// A reference for a stack with one thick spacer: the transverse resonance across the spacer,
// D = (g fl + dl)(g fr + dr) - e^(-2 G T)(g fl - dl)(g fr - dr), with (fl, dl) the field and
// H'/p of the solution that decays into the first outer layer, carried through the layers
// before the spacer to its first face, (fr, dr) those of the last outer layer's solution
// carried back to its second face (derivative outward), G = sqrt(QZ - eps) of the spacer and
// g = G / p. No exponential grows across the spacer, so long double resolves every root.
struct Spaced {
  long double eps0, eps1;                    // outer layers (real)
  std::vector<std::complex<long double>> a;  // permittivities before the spacer
  std::vector<long double> ta;               // their normalized thicknesses
  long double eps_s, t_s;                    // the spacer
  std::vector<std::complex<long double>> b;  // permittivities after it
  std::vector<long double> tb;
  bool tm = false;
};
using cld = std::complex<long double>;

cld resonance(const Spaced& st, cld q) {
  auto p = [&](cld e) { return st.tm ? e : cld(1); };
  auto carry = [&](cld& f, cld& d, cld e, long double t) {
    const cld g = std::sqrt(q - e), x = g * t;
    const cld sh = std::abs(g) > 0 ? std::sinh(x) / g : cld(t);
    const cld f2 = f * std::cosh(x) + p(e) * d * sh, d2 = d * std::cosh(x) + f * g * g * sh / p(e);
    f = f2;
    d = d2;
  };
  cld fl = 1, dl = std::sqrt(q - st.eps0) / p(st.eps0);
  for (std::size_t j = 0; j < st.a.size(); ++j) carry(fl, dl, st.a[j], st.ta[j]);
  cld fr = 1, dr = std::sqrt(q - st.eps1) / p(st.eps1);
  for (std::size_t j = st.b.size(); j-- > 0;) carry(fr, dr, st.b[j], st.tb[j]);
  const cld gs = std::sqrt(q - st.eps_s), g = gs / p(st.eps_s);
  return (g * fl + dl) * (g * fr + dr) -
         std::exp(-2.0L * gs * st.t_s) * (g * fl - dl) * (g * fr - dr);
}

// Every root of the reference between the cut-off and QZ = eps0 + rmax^2: the real roots of
// the stack without its losses (sign changes in r = sqrt(QZ - eps0)), each followed by Newton
// steps in r as the losses are switched on. Descending Re QZ.
std::vector<cld> resonance_roots(const Spaced& full, long double rmax) {
  Spaced st = full;
  auto lossless = [](std::vector<cld>& v) {
    for (cld& e : v) e = e.real();
  };
  lossless(st.a);
  lossless(st.b);
  auto at = [&](cld r) { return resonance(st, st.eps0 + r * r); };
  std::vector<cld> roots;
  long double r0 = 1e-7L, d0 = at(r0).real();
  for (int i = 1; i <= 20000; ++i) {
    long double r1 = 1e-7L * std::pow(rmax / 1e-7L, i / 20000.0L), d1 = at(r1).real();
    if ((d0 < 0) != (d1 < 0)) {
      long double lo = r0, hi = r1;
      for (int k = 0; k < 100; ++k) {
        const long double m = (lo + hi) / 2;
        ((at(m).real() < 0) == (d0 < 0) ? lo : hi) = m;
      }
      roots.push_back((lo + hi) / 2);
    }
    r0 = r1;
    d0 = d1;
  }
  for (int step = 1; step <= 40; ++step) {
    const long double w = step / 40.0L;
    for (std::size_t j = 0; j < st.a.size(); ++j)
      st.a[j] = {full.a[j].real(), w * full.a[j].imag()};
    for (std::size_t j = 0; j < st.b.size(); ++j)
      st.b[j] = {full.b[j].real(), w * full.b[j].imag()};
    for (cld& r : roots)
      for (int it = 0; it < 50; ++it) {
        const cld h = 1e-8L * r, dr = at(r) * (2.0L * h) / (at(r + h) - at(r - h));
        r -= dr;
        if (std::abs(dr) <= 1e-18L * std::abs(r)) break;
      }
  }
  for (cld& r : roots) r = st.eps0 + r * r;
  std::sort(roots.begin(), roots.end(), [](cld x, cld y) { return x.real() > y.real(); });
  return roots;
}

// A slab guide with a 5 nm silver film 500 um away (TM): the film's surface plasmons widen the
// region to QZ ~ 1e4 and the spacer's phase turns arg F by ~1e5 over it. The search is
// certified at a modest cost and keeps the guide's mode a few 1e-6 above its cut-off (the
// film pushes it below cut-off at the thinner guide: then it must not be found).
TEST_F(Accuracy, ThickSpacerToAMetalFilm) {
  const double ko = 2 * 3.14159265358979323846;
  for (double tl : {0.6025, 0.601967066138}) {
    SCOPED_TRACE(testing::Message() << "guide " << tl << " um");
    const solver::GuidedModes g =
        search({{0, 3.40}, {tl, 3.50}, {500, 3.40}, {0.005, 0.04, 7.0 * ko}, {0, 3.40}}, 2);
    EXPECT_TRUE(g.certified);
    EXPECT_LT(g.evaluations, 40000);
    Spaced st;
    auto eps = [&](int l) { return cld(s->strct.QN(l).real(), s->strct.QN(l).imag()); };
    auto t = [&](int l) { return static_cast<long double>(s->strct.TR(l).real()); };
    st.eps0 = eps(1).real();
    st.eps1 = eps(5).real();
    st.a = {eps(2)};
    st.ta = {t(2)};
    st.eps_s = eps(3).real();
    st.t_s = t(3);
    st.b = {eps(4)};
    st.tb = {t(4)};
    st.tm = true;
    const std::vector<cld> ref = resonance_roots(st, std::sqrt(g.re_hi - st.eps0));
    ASSERT_EQ(g.roots.size(), ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) {
      const cplx r(static_cast<double>(ref[i].real()), static_cast<double>(ref[i].imag()));
      EXPECT_LT(std::abs(g.roots[i] - r), 1e-12 * std::abs(r)) << g.roots[i] << " vs " << r;
    }
    const bool kept = std::fabs(g.roots.back().real() - st.eps0) < 1e-5;
    EXPECT_EQ(kept, tl > 0.602);
  }
}

TEST_F(Accuracy, BudgetAndStopRequestEndTheSearchUncertified) {
  std::vector<Layer> layers{{0, 3.40}};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) layers.push_back({2.8, 3.40});
    layers.push_back({1.0, 3.50});
  }
  layers.push_back({0, 3.40});
  search(layers, 1);
  const solver::GuidedModes b = solver::guided_modes(*s, 300);
  EXPECT_TRUE(b.exhausted);
  EXPECT_FALSE(b.certified);
  EXPECT_LE(b.evaluations, 300 + 200);  // the polish of one group at most beyond it

  state::request_stop(SIGTERM);
  const solver::GuidedModes t =
      solver::guided_modes(*s, 0, [this] { return s->io.run().stop_signal() != 0; });
  state::clear_stop_request();
  EXPECT_TRUE(t.stopped);
  EXPECT_FALSE(t.certified);
  EXPECT_LE(t.evaluations, 200);

  // With the usual budget the search is certified.
  const solver::GuidedModes full = solver::guided_modes(*s);
  EXPECT_TRUE(full.certified);
  EXPECT_EQ(full.roots.size(), 8u);
}

}  // namespace
}  // namespace solvertest
