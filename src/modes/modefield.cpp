// The boundary fields of a mode, marched from both sides and joined where the field is largest.
#include "modes/modefield.h"

#include <cmath>
#include <vector>

#include "modes/charfn.h"
#include "modes/solve.h"

namespace modes {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A vector (FY, FZ) at each boundary, and the log of the scale factored out of it.
struct March {
  std::vector<cplx> fy, fz;
  std::vector<double> log_scale;
};

// Carries `start` through `layers` in the order given, recording the vector before the first
// layer and after each.
March march(const std::vector<const System::Layer*>& layers, cplx qz, cplx fy, cplx fz) {
  March m;
  cplx p[2] = {fy, fz}, dp[2] = {0.0, 0.0};
  double noise = 0, scale = 0;
  auto record = [&] {
    m.fy.push_back(p[0]);
    m.fz.push_back(p[1]);
    m.log_scale.push_back(scale);
  };
  record();
  for (const System::Layer* y : layers) {
    detail::advance<double>(*y, qz, 0.0, 0.0, p, dp, noise, scale);
    detail::rescale<double>(p, 2, noise, scale);
    record();
  }
  return m;
}

// The log of the size of a recorded vector.
double log_size(const March& m, std::size_t i) {
  const double a = std::abs(m.fy[i]) + std::abs(m.fz[i]);
  return a > 0 ? std::log(a) + m.log_scale[i] : -HUGE_VAL;
}

// The vector a side starts with, looking into the stack: the decaying (or the chosen sheet's)
// outer solution of an open side, the wall's fields of a closed one.
void start(const Side& s, cplx qz, cplx& fy, cplx& fz) {
  if (s.open) {
    fy = 1;
    fz = -cplx(0, 1) * s.yn * sheet_root<double>(qz - s.qn, s.branch);
  } else {
    fy = s.a;
    fz = s.b;
  }
}

}  // namespace

StackField mode_field(const Stack& stack, cplx qz) {
  StackField f;
  if (!check(stack).empty()) return f;
  const int n = static_cast<int>(stack.layers.size());
  const System sys = system_of(stack);
  const double k0 = 2 * kPi / stack.wavelength;
  f.resize(n);
  for (int j = 1; j <= n; ++j) {
    const cplx eps = stack.layers[static_cast<std::size_t>(j - 1)].eps;
    f.k[static_cast<std::size_t>(j)] = k0 * std::sqrt(eps - qz);
    f.g[static_cast<std::size_t>(j)] = sys.tm ? k0 * eps : cplx(k0);
  }
  for (std::size_t m = 2; m < static_cast<std::size_t>(n); ++m)
    f.x[m] = f.x[m - 1] + stack.layers[m - 1].thickness;
  f.wall_first = !sys.first.open;
  f.wall_last = !sys.last.open;

  // From the first side up, and from the last side down in the mirrored stack (x -> -x turns
  // the sign of FZ, and the last side's condition a FY + b FZ = 0 starts there as (b, a)).
  std::vector<const System::Layer*> up, down;
  for (const System::Layer& y : sys.layers) up.push_back(&y);
  down.assign(up.rbegin(), up.rend());
  cplx fy, fz;
  start(sys.first, qz, fy, fz);
  const March lo = march(up, qz, fy, fz);
  Side last = sys.last;
  if (!last.open) std::swap(last.a, last.b);
  start(last, qz, fy, fz);
  March hi = march(down, qz, fy, fz);
  for (cplx& z : hi.fz) z = -z;

  // Boundary m is entry m - 1 of `lo` and entry n - 1 - m of `hi`. Join where the product of
  // the two is largest: the field's largest value, where both have only grown.
  const auto bounds = static_cast<std::size_t>(n - 1);
  std::size_t join = 0;
  double best = -HUGE_VAL;
  for (std::size_t i = 0; i < bounds; ++i) {
    const double s = log_size(lo, i) + log_size(hi, bounds - 1 - i);
    if (s > best) {
      best = s;
      join = i;
    }
  }
  const std::size_t hj = bounds - 1 - join;
  // The multiple of the downward solution that best matches the upward one at the join.
  const cplx num = lo.fy[join] * std::conj(hi.fy[hj]) + lo.fz[join] * std::conj(hi.fz[hj]);
  const double den = std::norm(hi.fy[hj]) + std::norm(hi.fz[hj]);
  const cplx c = den > 0 ? num / den : cplx(0);
  for (std::size_t i = 0; i < bounds; ++i) {
    const std::size_t m = i + 1;
    if (i <= join) {
      const double e = std::exp(lo.log_scale[i] - lo.log_scale[join]);
      f.fy[m] = lo.fy[i] * e;
      f.fz[m] = lo.fz[i] * e;
    } else {
      const std::size_t h = bounds - 1 - i;
      const double e = std::exp(hi.log_scale[h] - hi.log_scale[hj]);
      f.fy[m] = c * hi.fy[h] * e;
      f.fz[m] = c * hi.fz[h] * e;
    }
  }
  return f;
}

}  // namespace modes
