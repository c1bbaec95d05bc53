// Integral of tabulated values on an unequally spaced grid (four-point method of
// Gill and Miller) and the report of its failures.
#include <vector>

#include "fields/fields.h"

namespace fields {

namespace {

// Integral over [x(i), x(i+1)] (0-based i) of the cubic through the four points q..q+3.
// The cubic is written in Newton form from x(q); a two-point Gauss rule integrates it exactly.
double cubic_piece(const double* x, const double* f, const std::vector<double>& d1,
                   const std::vector<double>& d2, const std::vector<double>& d3, int q, int i) {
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

void INT4PT(const double* X, const double* F, int N, double& ANS, double& ER, int& FAIL) {
  if (N < 4) {
    FAIL = 1;
    return;
  }
  // Interval widths and divided differences of first, second and third order (0-based).
  // Every divisor (one interval, or the sum of two or three consecutive ones) is tested
  // before anything is returned, so a failure leaves ANS and ER as they were.
  std::vector<double> h(N - 1), d1(N - 1), d2(N - 2), d3(N - 3);
  for (int i = 0; i < N - 1; ++i) {
    h[i] = X[i + 1] - X[i];
    if (h[i] == 0) {
      FAIL = 3;
      return;
    }
    d1[i] = (F[i + 1] - F[i]) / h[i];
  }
  for (int i = 0; i < N - 2; ++i) {
    const double w = h[i] + h[i + 1];
    if (w == 0) {
      FAIL = 3;
      return;
    }
    d2[i] = (d1[i + 1] - d1[i]) / w;
  }
  for (int i = 0; i < N - 3; ++i) {
    const double w = h[i] + h[i + 1] + h[i + 2];
    if (w == 0) {
      FAIL = 3;
      return;
    }
    d3[i] = (d2[i + 1] - d2[i]) / w;
  }

  // Each interval: trapezoid minus the curvature correction of its cubic.
  //   first interval, cubic through points 1..4:
  //     h/2 (f1+f2) - h^3/6 d2(1) + h^3 (h + 2 h2)/12 d3(1)
  //   inner interval i, cubic through i-1..i+2:
  //     h/2 (fi+fi+1) - h^3/12 (d2(i-1) + d2(i)) + h^3 (h(i+1) - h(i-1))/12 d3(i-1)
  //   last interval, cubic through N-3..N:
  //     h/2 (fN-1+fN) - h^3/6 d2(N-2) - h^3 (h + 2 h(N-2))/12 d3(N-3)
  double sum = 0, err = 0;
  for (int i = 0; i < N - 1; ++i) {
    const double hi = h[i];
    const double h3 = hi * hi * hi;
    double piece = 0.5 * hi * (F[i] + F[i + 1]);
    int used;  // first point of the cubic used
    if (i == 0) {
      piece += -h3 / 6 * d2[0] + h3 * (hi + 2 * h[1]) / 12 * d3[0];
      used = 0;
    } else if (i == N - 2) {
      piece += -h3 / 6 * d2[N - 3] - h3 * (hi + 2 * h[N - 3]) / 12 * d3[N - 4];
      used = N - 4;
    } else {
      piece += -h3 / 12 * (d2[i - 1] + d2[i]) + h3 * (h[i + 1] - h[i - 1]) / 12 * d3[i - 1];
      used = i - 1;
    }
    sum += piece;
    // Error estimate: what the neighbouring cubic (one point further right, or left at the
    // upper end) gives for the same interval, minus the value used.
    int other = used + 1 <= N - 4 && used + 1 <= i ? used + 1 : used - 1;
    if (other >= 0 && other <= N - 4 && other <= i && i <= other + 2)
      err += cubic_piece(X, F, d1, d2, d3, other, i) - piece;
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
