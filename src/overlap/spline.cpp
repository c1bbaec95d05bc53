// Natural cubic spline: second derivatives (SPLINE) and evaluation (SPLINT).
#include <algorithm>
#include <vector>

#include "overlap/overlap.h"

namespace overlap {

namespace {

// Fails loudly when a caller passes arrays shorter than the counts it names.
template <class T>
void need(std::span<T> a, int n, const char* what) {
  if (n > static_cast<long>(a.size())) state::bounds_fail(what, n, static_cast<long>(a.size()));
}

void raise(int& ier, int code) { ier = std::max(ier, code); }

}  // namespace

void SPLINE(std::span<const double> XIN, std::span<const double> YIN, int N,
            std::span<double> Y2OUT, int& IER) {
  if (N > kMaxSamples) raise(IER, kSplineTooMany);
  if (N < 2) raise(IER, kSplineTooFew);
  if (N >= 2) {
    need(XIN, N, "SPLINE X");
    // 0-based copies: x[i] is X(i+1).
    const double x1 = XIN[0], xn = XIN[N - 1];
    for (int i = 1; i < N; ++i) {
      if (x1 < xn) {
        if (!(XIN[i - 1] < XIN[i])) raise(IER, kSplineNotOrdered);
      } else if (xn < x1) {
        if (!(XIN[i] < XIN[i - 1])) raise(IER, kSplineNotOrdered);
      } else {
        raise(IER, kSplineNotOrdered);
      }
    }
  }
  if (IER > 0) return;
  need(YIN, N, "SPLINE Y");
  need(Y2OUT, N, "SPLINE Y2");

  const std::vector<double> x(XIN.begin(), XIN.begin() + N), y(YIN.begin(), YIN.begin() + N);
  std::vector<double> y2(N, 0.0), u(N, 0.0);
  // Natural ends: zero second derivative at both ends.
  for (int i = 1; i < N - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (6.0 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  y2[N - 1] = 0.0;
  for (int k = N - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  std::copy(y2.begin(), y2.end(), Y2OUT.begin());
}

int SPLINT(std::span<const double> XAIN, std::span<const double> YAIN,
           std::span<const double> Y2AIN, int N, int M, std::span<const double> XOUT,
           std::span<double> YOUT) {
  if (M < 1) return 0;
  need(XOUT, M, "SPLINT XOUT");
  need(YOUT, M, "SPLINT YOUT");
  int status = 0;
  if (N < 2) {
    // No interval to interpolate on: every output is the single table value (if any).
    for (int i = 0; i < M; ++i) YOUT[i] = N == 1 && !YAIN.empty() ? YAIN[0] : 0.0;
    return kSplintBadXa;
  }
  need(XAIN, N, "SPLINT XA");
  need(YAIN, N, "SPLINT YA");
  need(Y2AIN, N, "SPLINT Y2A");
  for (int i = 0; i < M; ++i) {
    const double x = XOUT[i];
    // Bisection for the bracketing interval (1-based klo, khi as in the table).
    int klo = 1, khi = N;
    while (khi - klo > 1) {
      const int k = (khi + klo) / 2;
      if (x < XAIN[k - 1]) {
        khi = k;
      } else {
        klo = k;
      }
    }
    const double h = XAIN[khi - 1] - XAIN[klo - 1];
    if (h == 0.0) {
      YOUT[i] = YAIN[klo - 1];
      status = kSplintBadXa;
      continue;
    }
    const double a = (XAIN[khi - 1] - x) / h, b = (x - XAIN[klo - 1]) / h;
    YOUT[i] = a * YAIN[klo - 1] + b * YAIN[khi - 1] +
              ((a * a * a - a) * Y2AIN[klo - 1] + (b * b * b - b) * Y2AIN[khi - 1]) * (h * h) / 6.0;
  }
  return status;
}

}  // namespace overlap
