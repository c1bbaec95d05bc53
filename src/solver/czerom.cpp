// CZEROM: complex roots of the eigen-equation, one after the other, by Muller steps on
// the function deflated by the roots already found.
#include <algorithm>
#include <cmath>

#include "solver/internal.h"

namespace solver {

namespace {

using output::Line;

constexpr cplx kRotc{-0.6, 0.8};          // turns the start direction by about 126.87 degrees
constexpr cplx kNearStep{-0.019, 0.064};  // brings the fourth start point close to the guess

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// A point of the iteration with its deflated function value.
struct Point {
  cplx z, f;
  double fq = 0;  // |f|^2
};

// The working values of one call.
struct Work {
  state::State& s;
  double epqz = 0, epqf = 0;
  cplx fcz{0, 0};  // latest undeflated value
  double fqz = 0;  // its squared magnitude
  cplx dz{0, 0};   // latest step
  cplx fz{0, 0};   // latest deflated value
  double fqr = 0;  // its squared magnitude
  bool listing = false;

  // Evaluates the function (EIGEQF, the only one there is).
  void eval(cplx z, int nr) {
    fcz = EIGEQF(s, z, nr);
    fqz = ABSQ(fcz);
  }

  // True when z lies within the step tolerance of root zl.
  bool coincides(cplx z, cplx zl) const {
    return ABSQ(z - zl) <= epqz * (ABSQ(zl) + 1) * (ABSQ(z) + 1);
  }

  void row(int n, int ks, int it, cplx a, cplx b, cplx c, cplx d, double g) {
    if (!listing) return;
    Line l;
    l.I(2, n).I(2, ks).I(3, it);
    for (const cplx& z : {a, b, c, d}) put_ce(l.A(" ("), 10, 3, z).A(") ");
    l.G(10, 3, g);
    out(s, l);
  }
};

}  // namespace

void CZEROM(state::State& s, int CFCN) {
  state::CZECOM& c = s.czecom;
  c.NN = std::min(c.NN, 10);
  c.NT = 0;
  if (c.NN <= 0) return;
  c.EPSZ = std::max(c.EPSZ, 1e-12);
  c.EPSF = std::max(c.EPSF, 1e-12);
  Work w{s};
  w.epqz = c.EPSZ * c.EPSZ;
  w.epqf = c.EPSF * c.EPSF;
  w.listing = s.fileflag.MODOUT > 0 && s.qeffir.LXYOPT <= 0;
  const int ktuo = c.KTUO;
  cplx cg = kRotc;
  int kant = 0;

  if (w.listing && ktuo > 0) {
    out_blank(s);
    out(s, " SUBROUTINE CZEROM ITERATIONS.");
  }
  if (w.listing && ktuo >= 3) {
    out(s, Line()
               .X(1)
               .A("N")
               .X(1)
               .A("KR")
               .X(1)
               .A("I")
               .T(19)
               .A("DZ(I)")
               .T(45)
               .A("Z(I)")
               .T(70)
               .A("F(Z)")
               .T(91)
               .A("F(Z)-REDUCED")
               .T(111)
               .A("F-SQD"));
  }

  for (int n = 1; n <= c.NN; ++n) {
    c.NT = n;
    int ks = c.KR(n);
    cplx zz = c.Z0(n);
    bool skip_store = false;

    if (CFCN != 1) {
      // An unknown function selector gives no values to work with: the entry is reported and,
      // unless it was to be skipped anyway, counts as not converged.
      const bool skipped = ks < 0 || ks > 7;
      s.io.say(skipped ? "1.Big Error Selecting Function in CZEROM"
                       : "2.BIG Error Selecting Function in CZEROM");
      c.IT(n) = 0;
      w.dz = w.fcz = w.fz = 0;
      w.fqr = 0;
      if (!skipped) {
        c.KR(n) = 4;
        ++kant;
      }
      skip_store = true;
    } else if (ks < 0 || ks > 7) {
      // No search: one evaluation for the printout, the entry itself stays as it is.
      c.IT(n) = 0;
      w.dz = 0;
      w.eval(zz, n);
      w.fz = 0;
      w.fqr = 0;
      skip_store = true;
    } else {
      bool done = false;  // the root is settled (taken over, fallen onto, converged)
      // Start points around the guess, on three sides and one close by.
      if (ks == 0) zz = 1;
      const cplx zz0 = zz;
      const double r = 0.5 / (std::abs(zz) + 0.5);
      double ff = 1;
      if (ks > 1)
        for (int i = 0; i < ks; ++i) ff *= 0.1;
      cplx h = cg * (ff * r);
      Point p[4];
      for (int kpt = 0; kpt < 4 && !done; ++kpt) {
        const cplx zg = (zz0 + h) / (1.0 - h * std::conj(zz0));
        w.eval(zg, n);
        cplx d = 1;
        for (int l = 1; l <= c.NN; ++l) {
          if (l == n || c.KR(l) <= 3) continue;
          if (!w.coincides(zg, c.Z0(l))) {
            d *= zg - c.Z0(l);
            continue;
          }
          // The start point is an entry already found: take it over.
          zz = zg;
          w.fz = w.fcz;
          ks = c.KR(l);
          c.IT(n) = 0;
          done = true;
          break;
        }
        if (done) break;
        p[kpt] = {zg, w.fcz / d, 0};
        p[kpt].fq = ABSQ(p[kpt].f);
        if (ktuo >= 4) w.row(n, ks, 0, cplx(0, 0), zg, w.fcz, p[kpt].f, p[kpt].fq);
        if (kpt == 3) zz = zg;
        h = kRotc * h;
        if (kpt >= 2) h *= kNearStep;
      }

      if (!done) {
        cg = -(kRotc * cg);
        for (int i = 0; i < 3; ++i)
          for (int k = i + 1; k < 4; ++k)
            if (!(p[k].fq < p[i].fq)) std::swap(p[i], p[k]);
        Point a = p[1], b = p[2], cc = p[3];  // largest first, cc the best
        ks = 4;
        c.KR(n) = 4;

        for (int it = 1; it <= c.II && !done; ++it) {
          if (s.io.run().stop_signal() != 0) return;  // stopped: the point is abandoned
          // Muller step: the parabola through the three points.
          bool fallback = a.z == b.z || b.z == cc.z || a.z == cc.z;
          if (!fallback) {
            const cplx dab = (a.f - b.f) / (a.z - b.z);
            const cplx dbc = (b.f - cc.f) / (b.z - cc.z);
            const cplx dd = (dab - dbc) / (a.z - cc.z);
            const cplx g = dbc + dd * (cc.z - b.z);
            const cplx sq = std::sqrt(g * g - 4.0 * cc.f * dd);
            cplx q = g + sq;
            if (ABSQ(g + sq) < ABSQ(g - sq)) q = g - sq;
            if (q == cplx(0, 0)) {
              fallback = true;
            } else {
              w.dz = -cc.f / (q / 2.0);
              fallback = !finite(w.dz);
            }
          }
          if (fallback) {
            // No parabola (coincident points or a flat one): step off the best point by the
            // spread of the points, turned, or by a fresh start step when they all coincide.
            if (a.z != cc.z)
              w.dz = kRotc * (a.z - cc.z);
            else if (b.z != cc.z)
              w.dz = kRotc * (b.z - cc.z);
            else
              w.dz = cg * (0.01 * 0.5 / (std::abs(cc.z) + 0.5));
          }
          zz = cc.z + w.dz;
          w.eval(zz, n);
          if (!finite(w.fcz)) {
            // The function cannot be evaluated here: give up this root at the best point.
            zz = cc.z;
            w.eval(zz, n);
            if (!std::isfinite(w.fqz)) w.fqz = HUGE_VAL;  // FM then says "no usable value"
            w.fz = cc.f;
            w.fqr = cc.fq;
            c.IT(n) = it;
            ++kant;
            break;
          }

          cplx d = 1;
          bool fell = false;
          for (int l = 1; l <= c.NN; ++l) {
            if (l == n || c.KR(l) <= 3) continue;
            // Landing on a found root ends this one with that root's code; landing exactly on
            // an unconverged entry does the same, since its factor would be zero.
            if ((c.KR(l) >= 5 && w.coincides(zz, c.Z0(l))) || zz == c.Z0(l)) {
              ks = c.KR(l);
              c.IT(n) = it;
              fell = true;
              break;
            }
            d *= zz - c.Z0(l);
          }
          if (fell) {
            done = true;
            break;
          }
          w.fz = w.fcz / d;
          w.fqr = ABSQ(w.fz);

          if (w.fqr < w.epqf) ks = 5;
          if (w.fqz < w.epqf) ks = 6;
          // After a substitute step the step size says nothing about convergence.
          if (!fallback && ABSQ(w.dz) <= (ABSQ(zz) * ABSQ(zz) + 1) * w.epqz) ks = 7;
          if (ks >= 5) {
            c.IT(n) = it;
            done = true;
            break;
          }
          const Point np{zz, w.fz, w.fqr};
          if (w.fqr > b.fq) {
            a = np;
          } else {
            a = b;
            if (w.fqr > cc.fq) {
              b = np;
            } else {
              b = cc;
              cc = np;
            }
          }
          if (ktuo >= 4) w.row(n, ks, it, w.dz, zz, w.fcz, w.fz, w.fqr);
          if (it == c.II) {
            c.IT(n) = c.II;
            ++kant;
          }
        }
        if (!done && c.II <= 0) {
          c.IT(n) = c.II;
          ++kant;
        }
      }
    }

    if (!skip_store) {
      c.Z0(n) = zz;
      c.FM(n) = std::sqrt(w.fqz);
      c.KR(n) = ks;
      if (ks >= 5) kant = 0;
    }

    if (s.qeffir.LXYOPT > 0) {
      if (kant > 0) {
        const int iy = s.qeffir.IY;
        const double y = state::Fixed<double, 40>::in_range(iy) ? s.qeffir.Y(iy) : 0.0;
        Line l;
        l.A(" *** WARNING ...  ROOT FAILED TO CONVERGE FOR MODE ")
            .I(2, n)
            .A(",    Y(")
            .I(2, iy)
            .A(") = ")
            .F(8, 3, y)
            .A("   IT = ")
            .I(3, c.IT(n))
            .A("   KR = ")
            .I(3, ks);
        screen(s, l);
        state::listing(s, l.str());
        if (n == 1) throw state::ProgramEnd{1};
      }
    } else {
      if (ktuo >= 3) w.row(n, c.KR(n), c.IT(n), w.dz, c.Z0(n), w.fcz, w.fz, w.fqr);
      if (kant >= 2) return;
    }
  }
}

}  // namespace solver
