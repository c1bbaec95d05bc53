// The characteristic function on a contour: log F and the parts of F'/F.
#include "modes/charfn.h"

#include <limits>

namespace modes {

// Evaluates at z itself, with no polishing variable. The row p with its z-derivative dp, and the
// row q = (0, 1) with no derivative, are carried side by side, and each keeps its own log scale.
LogValue log_value(const System& st, cplx z) {
  const cplx i(0, 1);
  LogValue v;
  cplx p[2], dp[2] = {0, 0}, q[2] = {0, 1}, dq[2] = {0, 0};
  if (st.first.open) {
    v.r1 = sheet_root(z - st.first.qn, st.first.branch);
    p[0] = 1;
    p[1] = -st.first.yn * i * v.r1;
  } else {
    p[0] = st.first.a;
    p[1] = st.first.b;
  }
  double scale = 0, qscale = 0, noise = 0, qnoise = 0;
  for (const System::Layer& y : st.layers) {
    double growth = 0;
    // base 0 and tt = z put the whole of z in tt, and dz = 1 makes dp the derivative in z.
    detail::advance(y, z, cplx(0, 0), cplx(1, 0), p, dp, noise, growth);
    scale += growth;
    growth = 0;
    detail::advance(y, z, cplx(0, 0), cplx(0, 0), q, dq, qnoise, growth);
    qscale += growth;
    cplx all[4] = {p[0], p[1], dp[0], dp[1]};
    detail::rescale(all, 4, noise, scale);
    p[0] = all[0], p[1] = all[1], dp[0] = all[2], dp[1] = all[3];
    detail::rescale(q, 2, qnoise, qscale);
  }
  cplx a2, b2;
  if (st.last.open) {
    v.r2 = sheet_root(z - st.last.qn, st.last.branch);
    a2 = -st.last.yn * i * v.r2;
    b2 = 1;
  } else {
    a2 = st.last.a;
    b2 = st.last.b;
  }
  const cplx f = p[0] * a2 + p[1] * b2;
  // A zero or overflowed F gives log|F| = -inf, and gs, c1 and c2 keep their defaults.
  if (f == cplx(0, 0) || !std::isfinite(f.real()) || !std::isfinite(f.imag())) {
    v.L = {-std::numeric_limits<double>::infinity(), 0};
    return v;
  }
  v.L = {std::log(std::abs(f)) + scale, std::arg(f)};
  v.gs = (dp[0] * a2 + dp[1] * b2) / f;
  if (st.first.open) {
    // (0, 1) M carries the first side's dependence on r1; it was scaled on its own.
    const cplx ratio = (q[0] * a2 + q[1] * b2) / f;
    if (ratio != cplx(0, 0)) {
      // The two rows were scaled apart, so their scales are combined in logs before
      // exponentiating, which keeps a wide gap between them from overflowing.
      const double lr = std::log(std::abs(ratio)) + qscale - scale;
      v.c1 = std::polar(std::exp(lr), std::arg(ratio)) * (-st.first.yn * i / 2.0);
    }
  }
  // a2 changes by -yn i per unit of r2, and dr2/dz = 1/(2 r2), so this term enters g() as c2/r2.
  if (st.last.open) v.c2 = p[0] * (-st.last.yn * i / 2.0) / f;
  return v;
}

}  // namespace modes
