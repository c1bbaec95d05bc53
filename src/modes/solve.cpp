// solve(): a stack in, its certified guided modes out.
#include "modes/solve.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace modes {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A side's condition for a wall of the given kind: on the first side the fields (FY, FZ) it
// starts with, on the last side (a, b) of a FY + b FZ = 0. FY is Ey (TE) or Hy (TM), FZ is
// Z0 Hz (TE) or -Ez / Z0 (TM); the impedance condition E = zs Z0 (H x n) then reads
// FY = -zs FZ (TE) and FZ = -zs FY (TM) on the first side, with the opposite signs on the
// last, where n turns.
Side wall(const Boundary& b, bool tm, bool first) {
  Side s;
  s.open = false;
  cplx zs = b.impedance;
  Boundary::Kind kind = b.kind;
  // An electric wall is a zero impedance; a magnetic wall the limit of a large one.
  if (kind == Boundary::Kind::kElectricWall) zs = 0;
  const bool magnetic = kind == Boundary::Kind::kMagneticWall;
  // Conditions as (FY, FZ) pairs u FY + v FZ = 0 on the last side.
  cplx u, v;
  if (!tm) {
    u = magnetic ? 0 : 1;
    v = magnetic ? 1 : -zs;
  } else {
    u = magnetic ? 1 : zs;
    v = magnetic ? 0 : -1;
  }
  if (first) {
    // The first side's normal is the last side's turned: the fields that meet u FY - v FZ = 0.
    s.a = v;
    s.b = u;
  } else {
    s.a = u;
    s.b = v;
  }
  return s;
}

std::string count_message(const Zeros& z, const std::string& region) {
  if (z.stopped) return "the search was stopped";
  if (z.exhausted)
    return "the search ended at its budget of " + std::to_string(z.evaluations) + " evaluations; " +
           std::to_string(z.roots.size()) + " modes found";
  if (z.noisy)
    return "the characteristic function is rounding noise on part of the region's boundary; " +
           std::to_string(z.roots.size()) + " modes found, the count is not certain";
  if (z.count != static_cast<int>(z.roots.size()))
    return std::to_string(z.count) + " modes in the " + region + ", " +
           std::to_string(z.roots.size()) + " found";
  return "the zero count of the " + region + " is not certain";
}

}  // namespace

double Mode::loss_per_cm() const { return 2 * (2 * kPi / wavelength) * neff.imag() * 1e4; }

double Mode::loss_db_per_cm() const { return 10 / std::log(10.0) * loss_per_cm(); }

System system_of(const Stack& stack) {
  System sys;
  const bool tm = stack.polarization == Polarization::kTM;
  const double k0 = 2 * kPi / stack.wavelength;
  auto yn = [&](cplx eps) { return tm ? 1.0 / eps : cplx(1, 0); };
  const std::size_t n = stack.layers.size();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Layer& y = stack.layers[i];
    sys.layers.push_back({y.eps, yn(y.eps), k0 * y.thickness});
  }
  auto side = [&](const Boundary& b, const Layer& outer, bool first) {
    if (b.kind != Boundary::Kind::kOpen) return wall(b, tm, first);
    Side s;
    s.qn = outer.eps;
    s.yn = yn(outer.eps);
    s.branch = b.branch;
    return s;
  };
  sys.first = side(stack.first, stack.layers.front(), true);
  sys.last = side(stack.last, stack.layers.back(), false);
  sys.tm = tm;
  return sys;
}

Guided search_guided(const System& st, const ZeroOptions& o) {
  Guided g;
  if (!(st.kc.imag() == 0 && st.kc.real() > 0)) {
    g.supported = false;
    return g;
  }
  g.region = guided_region(st);
  if (g.region.empty) {
    g.zeros.certified = true;
    return g;
  }
  SystemFunction f(st);
  g.zeros = find_zeros(f, g.region.r, o);
  return g;
}

Result solve(const Stack& stack, const Options& options) {
  Result out;
  out.message = check(stack);
  if (out.message.empty() && options.max_modes < 0) out.message = "max_modes is negative";
  if (out.message.empty() && !(options.neff_min <= options.neff_max))
    out.message = "the window of n_eff is empty (neff_min above neff_max, or not a number)";
  if (!out.message.empty()) return out;

  const System sys = system_of(stack);
  GuidedRegion region = guided_region(sys);
  Rectangle& r = region.r;
  // The window of Re n_eff, in QZ; the cut-off zone of the region stays as it is.
  const double lo = options.neff_min > 0 ? options.neff_min * options.neff_min : -HUGE_VAL;
  const double hi = options.neff_max * options.neff_max;
  if (!region.empty) {
    r.x0 = std::max(r.x0, lo);
    r.x1 = std::min(r.x1, hi);
    region.empty = !(r.x1 > r.x0);
  }
  out.re_lo = r.x0;
  out.re_hi = r.x1;
  out.im_lo = r.y0;
  out.im_hi = r.y1;
  Zeros z;
  if (region.empty) {
    z.certified = true;
  } else {
    ZeroOptions zo;
    zo.polish.max_iterations = options.max_iterations;
    zo.polish.tolerance = options.tolerance;
    zo.budget = options.budget;
    zo.stop = options.stop;
    zo.max_zeros = options.max_modes;
    SystemFunction f(sys);
    z = find_zeros(f, r, zo);
  }
  detail::fill_result(out, z, stack.wavelength, false);
  return out;
}

namespace detail {

void fill_result(Result& out, const Zeros& z, double wavelength, bool leaky) {
  out.counted = z.count;
  out.evaluations = z.evaluations;
  out.modes.clear();
  for (const Root& x : z.roots) {
    Mode m;
    m.qz = x.z;
    m.neff = std::sqrt(x.z);
    m.error = x.err;
    m.iterations = x.iterations;
    m.converged = x.converged;
    m.real = x.real;
    m.leaky = leaky;
    m.wavelength = wavelength;
    out.modes.push_back(m);
  }
  out.status = z.stopped     ? Status::kStopped
               : z.exhausted ? Status::kBudget
               : z.certified ? Status::kCertified
                             : Status::kUncertain;
  out.message =
      z.certified ? std::string() : count_message(z, leaky ? "leaky window" : "guided region");
}

}  // namespace detail

}  // namespace modes
