// Confinement factors, far field and widths of whole cases (set-up, complete mode search,
// fields) against an independent mode written in the test (reference_mode.h): the factors of
// every layer to 1e-9, and both widths against the patterns of a direct numerical Fourier
// transform on a wide, fine grid, whatever the sampling settings.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fields_fixture.h"
#include "reference_mode.h"

namespace fieldstest {
namespace {

struct Film {
  double tl, n, nloss = 0;
};

struct Stack {
  const char* what;
  double wvl;
  int kpol;
  int modes;
  std::vector<Film> films;
};

// The silicon film of a user's report (its TE1 factors were 0.1506 / 0.4749 / 0.1095 from
// the refined trapezoids), a 1.55 um laser with three quantum wells, a glass guide clad by
// silver (TM, a mode with power flowing backwards in the metal), and a lossy stack with gain
// in its well (TM).
const Stack kStacks[] = {
    {"silicon film", 1.55, 1, 2, {{0, 1.444}, {0.3636, 3.476}, {0, 1.0}}},
    {"quantum-well laser",
     1.55,
     1,
     1,
     {{0, 3.17},
      {0.1, 3.30},
      {0.006, 3.55},
      {0.01, 3.30},
      {0.006, 3.55},
      {0.01, 3.30},
      {0.006, 3.55},
      {0.1, 3.30},
      {0, 3.17}}},
    {"metal-clad TM", 0.83, 2, 2, {{0, 1.45}, {1.0, 1.60}, {0.2, 1.45}, {0, 0.17, 38.6}}},
    {"lossy stack with gain",
     0.98,
     2,
     1,
     {{0, 3.2, 0.001}, {0.3, 3.4, 0.002}, {0.008, 3.6, -0.05}, {0.3, 3.4, 0.002}, {0, 3.2, 0.001}}},
};

class Exact : public FieldsTest {
 protected:
  // Sets the stack up and finds its modes (complete search).
  void solve(const Stack& c) {
    fresh();
    auto& lc = s->laycom;
    lc.LN = static_cast<int>(c.films.size());
    lc.WVL = c.wvl;
    for (int l = 1; l <= lc.LN; ++l) {
      const Film& f = c.films[static_cast<std::size_t>(l - 1)];
      lc.TL(l) = f.tl;
      s->qeffir.NREAL(l) = f.n;
      s->qeffir.NLOSS(l) = f.nloss;
    }
    s->bdycon.KPOL = c.kpol;
    s->kasets.MN = c.modes;
    s->kasets.KGSS = 4;
    solver::PUTSIN(*s);
    solver::SEARCH(*s);
  }
  // The independent mode of mode M, polished from the search's eigenvalue.
  ReferenceMode reference(int M) {
    ReferenceMode r(*s);
    r.solve(std::sqrt(s->modset.QZM(M)));
    EXPECT_LT(std::abs(r.N * r.N - s->modset.QZM(M)), 1e-10 * std::abs(s->modset.QZM(M)));
    return r;
  }
};

TEST_F(Exact, ConfinementFactorsOfEveryLayerMatchTheIndependentMode) {
  for (const Stack& c : kStacks) {
    solve(c);
    fields::FIELDS(*s);
    s->gamsel.GAMCALC = 1;
    s->gamsel.COMPGAM = 1;
    s->gamsel.POWGAM = 1;
    fields::FLDINT(*s);
    const int ln = s->laycom.LN;
    for (int M = 1; M <= c.modes; ++M) {
      ASSERT_GE(s->modset.KM(M), 5) << c.what << " " << M;
      const ReferenceMode r = reference(M);
      std::vector<double> in;
      std::vector<cplx> sq;
      double total = 0, ptotal = 0;
      cplx sq_total = 0;
      for (std::size_t l = 0; l < r.layers(); ++l) {
        in.push_back(r.layer_integral(l, [](cplx e) { return std::norm(e); }));
        sq.push_back(r.layer_integral(l, [](cplx e) { return e * e; }));
        total += in.back();
        sq_total += sq.back();
        // Power flow along the guide: Re(beta / p) |field|^2 (p = 1 for TE, eps for TM).
        ptotal += (r.N / r.p(l)).real() * in.back();
      }
      double sum = 0, psum = 0;
      for (int L = 1; L <= ln; ++L) {
        const std::size_t l = static_cast<std::size_t>(L - 1);
        EXPECT_NEAR(s->rat1.RA(M, L), in[l] / total, 1e-9) << c.what << " mode " << M << " " << L;
        EXPECT_NEAR(s->rat1.power(M, L), (r.N / r.p(l)).real() * in[l] / ptotal, 1e-9)
            << c.what << " mode " << M << " layer " << L;
        if (M == c.modes) {  // the complex factors are kept for the last mode
          EXPECT_LT(std::abs(s->cgamma.MYCPXRAT(L) - sq[l] / sq_total), 1e-9)
              << c.what << " layer " << L;
        }
        sum += s->rat1.RA(M, L);
        psum += s->rat1.power(M, L);
      }
      EXPECT_NEAR(sum, 1.0, 1e-9) << c.what;
      EXPECT_NEAR(psum, 1.0, 1e-9) << c.what;
    }
  }
  // The film's TE1, as the report expected it.
  solve(kStacks[0]);
  fields::FIELDS(*s);
  s->gamsel.GAMCALC = 1;
  fields::FLDINT(*s);
  EXPECT_NEAR(s->rat1.RA(2, 1), 0.2048, 5e-5);
  EXPECT_NEAR(s->rat1.RA(2, 2), 0.6462, 5e-5);
  EXPECT_NEAR(s->rat1.RA(2, 3), 0.1490, 5e-5);
}

// The reference patterns: the near-field intensity of the independent mode, and its far field
// from a direct Fourier transform (Simpson's rule on a fine grid reaching 40 decay lengths into
// both outer layers) times the obliquity factor written out here.
struct ReferencePatterns {
  const ReferenceMode& r;
  double nbar;
  std::vector<double> x, w;
  std::vector<cplx> e;

  ReferencePatterns(const ReferenceMode& mode, double nbar_ff) : r(mode), nbar(nbar_ff) {
    const double lo = r.x.front() - 40 / r.g1.real(), hi = r.x.back() + 40 / r.gn.real();
    const int parts = 2 * static_cast<int>((hi - lo) / 0.001 / 2);
    const double h = (hi - lo) / parts;
    for (int i = 0; i <= parts; ++i) {
      x.push_back(lo + i * h);
      e.push_back(r.field(x.back()));
      w.push_back(h / 3 * (i == 0 || i == parts ? 1 : i % 2 ? 4 : 2));
    }
  }
  double near(double xx) const { return std::norm(r.field(xx)); }
  double far(double theta) const {
    const double sn = std::sin(theta), c = std::cos(theta), q = r.k0 * sn;
    cplx t = 0;
    const cplx turn = std::polar(1.0, q * (x[1] - x[0]));
    cplx ph = std::polar(1.0, q * x[0]);
    for (std::size_t i = 0; i < x.size(); ++i) {
      t += w[i] * e[i] * ph;
      ph *= turn;
    }
    const cplx root = std::sqrt(cplx(nbar * nbar - sn * sn));
    const double b = r.N.real() / (r.k0 * nbar);
    const cplx g = 2 * c * (root + b) / (c + root);
    return std::norm(g * t);
  }
  // Half-power width of f: the peak from a scan refined by golden sections, the edges by bisection.
  template <class F>
  static double width(F f, double lo, double hi, double step) {
    double at = lo, peak = f(lo);
    for (double v = lo; v <= hi; v += step)
      if (f(v) > peak) peak = f(v), at = v;
    double a = at - step, b = at + step;
    for (int i = 0; i < 200; ++i) {
      const double m1 = b - 0.618033988749895 * (b - a), m2 = a + 0.618033988749895 * (b - a);
      (f(m1) < f(m2) ? a : b) = f(m1) < f(m2) ? m1 : m2;
    }
    at = 0.5 * (a + b);
    peak = std::max(peak, f(at));
    auto edge = [&](double dir) {
      double in = at, out = at;
      while (f(out) > peak / 2) out += dir * step;
      for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (in + out);
        (f(m) > peak / 2 ? in : out) = m;
      }
      return 0.5 * (in + out);
    };
    return edge(1) - edge(-1);
  }
};

TEST_F(Exact, WidthsAgreeWithADirectTransformWhateverTheSampling) {
  // Default sampling, a short window, a fine given step, and a long window whose samples
  // overflow the 512-sample store (the step is doubled).
  const struct {
    int infx;
    double dxin;
  } settings[] = {{3, 0}, {1, 0}, {10, 0.005}, {30, 0.001}};
  for (int which : {0, 1}) {  // the film and the laser
    const Stack& c = kStacks[which];
    solve(c);
    const ReferenceMode r = reference(1);
    const ReferencePatterns ref(r, s->fourtr.NBARFF);
    const double want_far =
        ReferencePatterns::width([&](double t) { return ref.far(t); }, -1.5, 1.5, 0.002) * 180 /
        M_PI;
    const double want_near = ReferencePatterns::width([&](double x) { return ref.near(x); },
                                                      r.x.front() - 3, r.x.back() + 3, 0.001);
    std::vector<double> far, near;
    for (const auto& set : settings) {
      solve(c);
      s->kasets.MN = 1;
      s->modset.NM = 1;
      s->kasets.KOUF = 2;
      s->kasets.INFX = set.infx;
      s->fourtr.DXIN = set.dxin;
      s->plot.NFPLT = s->plot.IFFPLT = 1;
      s->fourtr.NTHETA = 90;  // -90 to 90 degrees in steps of 1
      s->fileflag.FFOUT = 1;
      open_units(false, false, true);
      fields::FIELDS(*s);
      EXPECT_NEAR(s->fulwid.FWHPF, want_far, 1e-3) << c.what << " INFX=" << set.infx;
      EXPECT_NEAR(s->fulwid.FWHPN, want_near, 1e-6) << c.what << " INFX=" << set.infx;
      far.push_back(s->fulwid.FWHPF);
      near.push_back(s->fulwid.FWHPN);
      // The far-field file holds the exact pattern at each angle, normalized to its largest.
      const auto ff = lines_of(6);
      ASSERT_EQ(ff.size(), 182u);
      double top = 0;
      for (int i = 0; i <= 180; ++i) top = std::max(top, ref.far((i - 90) * M_PI / 180));
      for (int i = 1; i <= 181; i += 6) {
        const auto v = numbers(ff[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(v[1], ref.far(v[0] * M_PI / 180) / top, 1e-4) << c.what << " " << v[0];
      }
    }
    // The same answer for every sampling.
    for (std::size_t i = 1; i < far.size(); ++i) {
      EXPECT_NEAR(far[i], far[0], 1e-9) << c.what;
      EXPECT_NEAR(near[i], near[0], 1e-9) << c.what;
    }
  }
}

}  // namespace
}  // namespace fieldstest
