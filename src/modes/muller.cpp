// Muller steps on a deflated function, one root after the other.
#include "modes/muller.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace modes {

namespace {

constexpr cplx kRotc{-0.6, 0.8};          // turns the start direction by about 126.87 degrees
constexpr cplx kNearStep{-0.019, 0.064};  // brings the fourth start point close to the guess

double absq(cplx z) { return z.real() * z.real() + z.imag() * z.imag(); }
bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// A point of the iteration with its deflated function value.
struct Point {
  cplx z, f;
  double fq = 0;  // |f|^2
};

class Finder {
 public:
  Finder(const MullerFunction& f, std::vector<MullerRoot>& r, const MullerOptions& o,
         const MullerHooks& h)
      : f_(f), r_(r), h_(h) {
    epqz_ = std::max(o.epsz, 1e-12);
    epqz_ *= epqz_;
    epqf_ = std::max(o.epsf, 1e-12);
    epqf_ *= epqf_;
    ii_ = o.max_iterations;
  }

  int run() {
    const int nn = static_cast<int>(r_.size());
    int nt = 0;
    for (int n = 1; n <= nn; ++n) {
      nt = n;
      if (!entry(n)) return nt;  // stopped
      MullerRoot& e = at(n);
      const MullerStep done{n, e.code, e.iterations, dz_, e.z, fcz_, fz_, fqr_};
      if (h_.entry_done ? !h_.entry_done(done, kant_) : kant_ >= 2) return nt;
    }
    return nt;
  }

 private:
  MullerRoot& at(int n) { return r_[static_cast<std::size_t>(n - 1)]; }

  void eval(cplx z, int n) {
    fcz_ = f_(z, n);
    fqz_ = absq(fcz_);
  }

  // True when z lies within the step tolerance of root zl.
  bool coincides(cplx z, cplx zl) const {
    return absq(z - zl) <= epqz_ * (absq(zl) + 1) * (absq(z) + 1);
  }

  // One entry; false when the stop request ended the finder.
  bool entry(int n);

  const MullerFunction& f_;
  std::vector<MullerRoot>& r_;
  const MullerHooks& h_;
  double epqz_ = 0, epqf_ = 0;
  int ii_ = 0;
  cplx cg_ = kRotc;  // start direction, turned after every searched entry
  int kant_ = 0;     // failed entries since the last converged one
  cplx fcz_{0, 0};   // latest undeflated value
  double fqz_ = 0;   // its squared magnitude
  cplx dz_{0, 0};    // latest step
  cplx fz_{0, 0};    // latest deflated value
  double fqr_ = 0;   // its squared magnitude
};

bool Finder::entry(int n) {
  const int nn = static_cast<int>(r_.size());
  MullerRoot& e = at(n);
  int ks = e.code;
  cplx zz = e.z;

  if (!f_) {
    // Nothing to evaluate: an entry to be searched cannot converge.
    e.iterations = 0;
    dz_ = fcz_ = fz_ = 0;
    fqr_ = 0;
    if (!(ks < 0 || ks > 7)) {
      e.code = 4;
      ++kant_;
    }
    return true;
  }
  if (ks < 0 || ks > 7) {
    // No search: one evaluation for the record, the entry itself stays as it is.
    e.iterations = 0;
    dz_ = 0;
    eval(zz, n);
    fz_ = 0;
    fqr_ = 0;
    return true;
  }

  bool done = false;  // the root is settled (taken over, fallen onto, converged)
  // Start points around the guess, on three sides and one close by.
  if (ks == 0) zz = 1;
  const cplx zz0 = zz;
  const double r = 0.5 / (std::abs(zz) + 0.5);
  double ff = 1;
  if (ks > 1)
    for (int i = 0; i < ks; ++i) ff *= 0.1;
  cplx h = cg_ * (ff * r);
  Point p[4];
  for (int kpt = 0; kpt < 4 && !done; ++kpt) {
    const cplx zg = (zz0 + h) / (1.0 - h * std::conj(zz0));
    eval(zg, n);
    cplx d = 1;
    for (int l = 1; l <= nn; ++l) {
      if (l == n || at(l).code <= 3) continue;
      if (!coincides(zg, at(l).z)) {
        d *= zg - at(l).z;
        continue;
      }
      // The start point is an entry already found: take it over.
      zz = zg;
      fz_ = fcz_;
      ks = at(l).code;
      e.iterations = 0;
      done = true;
      break;
    }
    if (done) break;
    p[kpt] = {zg, fcz_ / d, 0};
    p[kpt].fq = absq(p[kpt].f);
    if (h_.start_point) h_.start_point({n, ks, 0, cplx(0, 0), zg, fcz_, p[kpt].f, p[kpt].fq});
    if (kpt == 3) zz = zg;
    h = kRotc * h;
    if (kpt >= 2) h *= kNearStep;
  }

  if (!done) {
    cg_ = -(kRotc * cg_);
    for (int i = 0; i < 3; ++i)
      for (int k = i + 1; k < 4; ++k)
        if (!(p[k].fq < p[i].fq)) std::swap(p[i], p[k]);
    Point a = p[1], b = p[2], cc = p[3];  // largest first, cc the best
    ks = 4;
    e.code = 4;

    for (int it = 1; it <= ii_ && !done; ++it) {
      if (h_.stop && h_.stop()) return false;
      // Muller step: the parabola through the three points.
      bool fallback = a.z == b.z || b.z == cc.z || a.z == cc.z;
      if (!fallback) {
        const cplx dab = (a.f - b.f) / (a.z - b.z);
        const cplx dbc = (b.f - cc.f) / (b.z - cc.z);
        const cplx dd = (dab - dbc) / (a.z - cc.z);
        const cplx g = dbc + dd * (cc.z - b.z);
        const cplx sq = std::sqrt(g * g - 4.0 * cc.f * dd);
        cplx q = g + sq;
        if (absq(g + sq) < absq(g - sq)) q = g - sq;
        if (q == cplx(0, 0)) {
          fallback = true;
        } else {
          dz_ = -cc.f / (q / 2.0);
          fallback = !finite(dz_);
        }
      }
      if (fallback) {
        // No parabola (coincident points or a flat one): step off the best point by the
        // spread of the points, turned, or by a fresh start step when they all coincide.
        if (a.z != cc.z)
          dz_ = kRotc * (a.z - cc.z);
        else if (b.z != cc.z)
          dz_ = kRotc * (b.z - cc.z);
        else
          dz_ = cg_ * (0.01 * 0.5 / (std::abs(cc.z) + 0.5));
      }
      zz = cc.z + dz_;
      eval(zz, n);
      if (!finite(fcz_)) {
        // The function cannot be evaluated here: give up this root at the best point.
        zz = cc.z;
        eval(zz, n);
        if (!std::isfinite(fqz_)) fqz_ = HUGE_VAL;  // FM then says "no usable value"
        fz_ = cc.f;
        fqr_ = cc.fq;
        e.iterations = it;
        ++kant_;
        break;
      }

      cplx d = 1;
      bool fell = false;
      for (int l = 1; l <= nn; ++l) {
        if (l == n || at(l).code <= 3) continue;
        // Landing on a found root ends this one with that root's code; landing exactly on
        // an unconverged entry does the same, since its factor would be zero.
        if ((at(l).code >= 5 && coincides(zz, at(l).z)) || zz == at(l).z) {
          ks = at(l).code;
          e.iterations = it;
          fell = true;
          break;
        }
        d *= zz - at(l).z;
      }
      if (fell) {
        done = true;
        break;
      }
      fz_ = fcz_ / d;
      fqr_ = absq(fz_);

      if (fqr_ < epqf_) ks = 5;
      if (fqz_ < epqf_) ks = 6;
      // After a substitute step the step size says nothing about convergence.
      if (!fallback && absq(dz_) <= (absq(zz) * absq(zz) + 1) * epqz_) ks = 7;
      if (ks >= 5) {
        e.iterations = it;
        done = true;
        break;
      }
      const Point np{zz, fz_, fqr_};
      if (fqr_ > b.fq) {
        a = np;
      } else {
        a = b;
        if (fqr_ > cc.fq) {
          b = np;
        } else {
          b = cc;
          cc = np;
        }
      }
      if (h_.step) h_.step({n, ks, it, dz_, zz, fcz_, fz_, fqr_});
      if (it == ii_) {
        e.iterations = ii_;
        ++kant_;
      }
    }
    if (!done && ii_ <= 0) {
      e.iterations = ii_;
      ++kant_;
    }
  }

  e.z = zz;
  e.fm = std::sqrt(fqz_);
  e.code = ks;
  if (ks >= 5) kant_ = 0;
  return true;
}

}  // namespace

int muller(const MullerFunction& f, std::vector<MullerRoot>& roots, const MullerOptions& o,
           const MullerHooks& hooks) {
  return Finder(f, roots, o, hooks).run();
}

}  // namespace modes
