// The complete search's roots as accurate as the arithmetic resolves them, checked against an
// arbitrary-precision reference: modes near their cut-off, groups of coupled identical guides
// down to splittings of 1e-15 of QZ, a directional coupler; and the search's bounds (its
// budget of evaluations, the run's stop request).
#include <algorithm>
#include <cmath>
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

// Every point of a sweep through the second mode's cut-off is exact and real, or (where that
// mode lies within about 1e-11 of its cut-off, at most one point here) not certified.
TEST_F(Accuracy, SweepThroughCutOffStaysRealAndExact) {
  int uncertain = 0;
  for (int kpol : {1, 2}) {
    for (int k = 0; k <= 100; ++k) {
      const double tl = 0.6015 + 1e-5 * k;
      SCOPED_TRACE(testing::Message() << "KPOL=" << kpol << " TL=" << tl);
      const solver::GuidedModes g = search(slab(tl), kpol);
      if (!g.certified) {
        ++uncertain;
        continue;
      }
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
  EXPECT_LE(uncertain, 1);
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
