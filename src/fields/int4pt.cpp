// Integral of tabulated values on an unequally spaced grid (four-point method of
// Gill and Miller) and the report of its failures.
#include <vector>

#include "fields/fields.h"
#include "fields/internal.h"

namespace fields {

namespace {

// Integral over [x(i), x(i+1)] (0-based i) of the cubic through the four points q..q+3.
// The cubic is written in Newton form from x(q); a two-point Gauss rule integrates it exactly.
double cubic_piece(const double* x, const double* f, const double* d1, const double* d2,
                   const double* d3, int q, int i) {
  const double h = x[i + 1] - x[i];
  const double mid = x[i] + 0.5 * h;
  const double off = 0.5 * h / 1.7320508075688772;  // h / (2 sqrt 3)
  auto p = [&](double t) {
    const double a = t - x[q], b = t - x[q + 1], c = t - x[q + 2];
    return f[q] + d1[q] * a + d2[q] * a * b + d3[q] * a * b * c;
  };
  return 0.5 * h * (p(mid - off) + p(mid + off));
}

}  // namespace

int Int4Grid::set(const double* x, int n) {
  n_ = n;
  if (n < 4) return fail_ = 1;
  // Interval widths and the sums of two and three consecutive ones: the divisors of the
  // divided differences. Every one is tested before anything is integrated.
  const auto un = static_cast<std::size_t>(n);
  h_.resize(un - 1);
  w2_.resize(un - 2);
  w3_.resize(un - 3);
  half_.resize(un - 1);
  c2_.resize(un - 1);
  c3_.resize(un - 1);
  for (int i = 0; i < n - 1; ++i) {
    h_[i] = x[i + 1] - x[i];
    if (h_[i] == 0) return fail_ = 3;
  }
  for (int i = 0; i < n - 2; ++i) {
    w2_[i] = h_[i] + h_[i + 1];
    if (w2_[i] == 0) return fail_ = 3;
  }
  for (int i = 0; i < n - 3; ++i) {
    w3_[i] = h_[i] + h_[i + 1] + h_[i + 2];
    if (w3_[i] == 0) return fail_ = 3;
  }
  // Each interval: trapezoid minus the curvature correction of its cubic.
  //   first interval, cubic through points 1..4:
  //     h/2 (f1+f2) - h^3/6 d2(1) + h^3 (h + 2 h2)/12 d3(1)
  //   inner interval i, cubic through i-1..i+2:
  //     h/2 (fi+fi+1) - h^3/12 (d2(i-1) + d2(i)) + h^3 (h(i+1) - h(i-1))/12 d3(i-1)
  //   last interval, cubic through N-3..N:
  //     h/2 (fN-1+fN) - h^3/6 d2(N-2) - h^3 (h + 2 h(N-2))/12 d3(N-3)
  // The weights depend on the positions only; c3 of the last interval carries its sign.
  for (int i = 0; i < n - 1; ++i) {
    const double hi = h_[i];
    const double h3 = hi * hi * hi;
    half_[i] = 0.5 * hi;
    if (i == 0) {
      c2_[i] = -h3 / 6;
      c3_[i] = h3 * (hi + 2 * h_[1]) / 12;
    } else if (i == n - 2) {
      c2_[i] = -h3 / 6;
      c3_[i] = -(h3 * (hi + 2 * h_[n - 3]) / 12);
    } else {
      c2_[i] = -h3 / 12;
      c3_[i] = h3 * (h_[i + 1] - h_[i - 1]) / 12;
    }
  }
  return fail_ = 0;
}

template <int K>
void Int4Grid::integrate_k(const double* const* f, double* out, double* pieces) const {
  // One pass over the intervals with the divided differences of each integrand held in
  // registers: on entry to interval i, d1 of i and i+1, d2 of i-1 and i, d3 of i-1.
  const int n = n_;
  double d1c[K], d1n[K], d2p[K], d2c[K], d3p[K], sum[K];
  for (int k = 0; k < K; ++k) {
    const double* g = f[k];
    const double d10 = (g[1] - g[0]) / h_[0];
    d1c[k] = (g[2] - g[1]) / h_[1];
    d1n[k] = (g[3] - g[2]) / h_[2];
    d2p[k] = (d1c[k] - d10) / w2_[0];
    d2c[k] = (d1n[k] - d1c[k]) / w2_[1];
    d3p[k] = (d2c[k] - d2p[k]) / w3_[0];
    // The first interval uses the cubic through the first four points.
    const double piece = half_[0] * (g[0] + g[1]) + (c2_[0] * d2p[k] + c3_[0] * d3p[k]);
    if (pieces != nullptr) pieces[0] = piece;
    sum[k] = 0.0 + piece;  // as a running sum from zero (a piece of -0 gives +0)
  }
  for (int i = 1; i <= n - 3; ++i) {
    for (int k = 0; k < K; ++k) {
      const double* g = f[k];
      const double piece =
          half_[i] * (g[i] + g[i + 1]) + (c2_[i] * (d2p[k] + d2c[k]) + c3_[i] * d3p[k]);
      if (pieces != nullptr) pieces[i] = piece;
      sum[k] += piece;
      if (i < n - 3) {
        const double d1nn = (g[i + 3] - g[i + 2]) / h_[i + 2];
        const double d2n = (d1nn - d1n[k]) / w2_[i + 1];
        d3p[k] = (d2n - d2c[k]) / w3_[i];
        d1c[k] = d1n[k];
        d1n[k] = d1nn;
        d2p[k] = d2c[k];
        d2c[k] = d2n;
      }
    }
  }
  // The last interval uses the cubic through the last four points: d2 of n-3, d3 of n-4.
  const int l = n - 2;
  for (int k = 0; k < K; ++k) {
    const double* g = f[k];
    const double piece = half_[l] * (g[l] + g[l + 1]) + (c2_[l] * d2c[k] + c3_[l] * d3p[k]);
    if (pieces != nullptr) pieces[l] = piece;
    out[k] = sum[k] + piece;
  }
}

double Int4Grid::integrate(const double* f, double* pieces) const {
  double r;
  integrate_k<1>(&f, &r, pieces);
  return r;
}

void Int4Grid::integrate4(const double* const* f, double* out) const {
  integrate_k<4>(f, out, nullptr);
}

void INT4PT(const double* X, const double* F, int N, double& ANS, double& ER, int& FAIL) {
  Int4Grid grid;
  if (const int fail = grid.set(X, N); fail != 0) {
    FAIL = fail;
    return;
  }
  const auto n = static_cast<std::size_t>(N);
  std::vector<double> pieces(n - 1), d1(n - 1), d2(n - 2), d3(n - 3);
  const double sum = grid.integrate(F, pieces.data());
  // Divided differences of F, first to third order, for the neighbouring cubics; the
  // divisors are sums of interval widths as in the integral itself.
  auto h = [&](int i) { return X[i + 1] - X[i]; };
  for (int i = 0; i < N - 1; ++i) d1[i] = (F[i + 1] - F[i]) / h(i);
  for (int i = 0; i < N - 2; ++i) d2[i] = (d1[i + 1] - d1[i]) / (h(i) + h(i + 1));
  for (int i = 0; i < N - 3; ++i) d3[i] = (d2[i + 1] - d2[i]) / (h(i) + h(i + 1) + h(i + 2));
  // Error estimate: what the neighbouring cubic (one point further right, or left at the
  // upper end) gives for each interval, minus the value used.
  double err = 0;
  for (int i = 0; i < N - 1; ++i) {
    const int used = i == 0 ? 0 : i == N - 2 ? N - 4 : i - 1;  // first point of the cubic used
    const int other = used + 1 <= N - 4 && used + 1 <= i ? used + 1 : used - 1;
    if (other >= 0 && other <= N - 4 && other <= i && i <= other + 2)
      err += cubic_piece(X, F, d1.data(), d2.data(), d3.data(), other, i) - pieces[i];
  }
  ANS = sum;
  ER = err;
}

void PFAIL(state::State& s, int FAIL) {
  const char* text = nullptr;
  if (FAIL == 1) text = " LESS THAN 4 POINTS SUPPLIED";
  if (FAIL == 3) text = " POINTS NOT ALL DISTINCT";
  if (text == nullptr) return;
  state::listing(s, "");
  state::listing(s, text);
  s.io.raw("\n");
  s.io.raw(std::string(text) + "\n");
}

}  // namespace fields
