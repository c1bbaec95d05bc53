// Integral of tabulated values on an unequally spaced grid (four-point method of
// Gill and Miller) and the report of its failures.
#include <algorithm>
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
  // Nine rows of n values: the inline block up to kInline positions, the heap beyond.
  double* base = inline_.data();
  if (n > kInline) {
    heap_.resize(9 * static_cast<std::size_t>(n));
    base = heap_.data();
  }
  double** rows[] = {&h_, &w2_, &w3_, &half_, &c2_, &c3_, &d1_, &d2_, &d3_};
  for (double** r : rows) {
    *r = base;
    base += n;
  }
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

double Int4Grid::integrate(const double* f, double* pieces) {
  // Divided differences in loops without a carried dependence (the compiler vectorizes
  // them); then the pieces, summed from the first interval on.
  const int n = n_;
  const double* h = h_;
  const double* w2 = w2_;
  const double* w3 = w3_;
  const double* half = half_;
  const double* c2 = c2_;
  const double* c3 = c3_;
  double* d1 = d1_;
  double* d2 = d2_;
  double* d3 = d3_;
  for (int i = 0; i < n - 1; ++i) d1[i] = (f[i + 1] - f[i]) / h[i];
  for (int i = 0; i < n - 2; ++i) d2[i] = (d1[i + 1] - d1[i]) / w2[i];
  for (int i = 0; i < n - 3; ++i) d3[i] = (d2[i + 1] - d2[i]) / w3[i];
  auto keep = [&](int i, double piece) {
    if (pieces != nullptr) pieces[i] = piece;
    return piece;
  };
  // The first and last intervals use the cubics through the first and last four points.
  double sum = 0;
  sum += keep(0, half[0] * (f[0] + f[1]) + (c2[0] * d2[0] + c3[0] * d3[0]));
  for (int i = 1; i < n - 2; ++i)
    sum += keep(i, half[i] * (f[i] + f[i + 1]) + (c2[i] * (d2[i - 1] + d2[i]) + c3[i] * d3[i - 1]));
  const int l = n - 2;
  sum += keep(l, half[l] * (f[l] + f[l + 1]) + (c2[l] * d2[n - 3] + c3[l] * d3[n - 4]));
  return sum;
}

void Int4Grid::weights(double* w) {
  // The integral written backwards through its divided differences: g1, g2, g3 are the
  // coefficients of the differences of each order (kept in the difference rows), w those of
  // the values.
  const int n = n_;
  double* g1 = d1_;
  double* g2 = d2_;
  double* g3 = d3_;
  std::fill(w, w + n, 0.0);
  std::fill(g1, g1 + n - 1, 0.0);
  std::fill(g2, g2 + n - 2, 0.0);
  std::fill(g3, g3 + n - 3, 0.0);
  for (int i = 0; i < n - 1; ++i) {
    w[i] += half_[i];
    w[i + 1] += half_[i];
  }
  g2[0] += c2_[0];
  g3[0] += c3_[0];
  for (int i = 1; i < n - 2; ++i) {
    g2[i - 1] += c2_[i];
    g2[i] += c2_[i];
    g3[i - 1] += c3_[i];
  }
  g2[n - 3] += c2_[n - 2];
  g3[n - 4] += c3_[n - 2];
  for (int i = 0; i < n - 3; ++i) {
    const double t = g3[i] / w3_[i];
    g2[i + 1] += t;
    g2[i] -= t;
  }
  for (int i = 0; i < n - 2; ++i) {
    const double t = g2[i] / w2_[i];
    g1[i + 1] += t;
    g1[i] -= t;
  }
  for (int i = 0; i < n - 1; ++i) {
    const double t = g1[i] / h_[i];
    w[i + 1] += t;
    w[i] -= t;
  }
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
