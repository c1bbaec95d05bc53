// Full width at half maximum of a sampled curve.
#include <algorithm>
#include <array>

#include "fields/fields.h"

namespace fields {

void WIDTH(int N, const double* X, const double* FY, double& FWHP) {
  // The work array matches the sample arrays; longer tables are measured over 520 samples.
  constexpr int kMax = 520;
  std::array<double, kMax + 1> fy2{};  // 1-based
  N = std::min(N, kMax);
  double q = 0;
  for (int i = 1; i <= N; ++i) q = std::max(q, FY[i - 1]);
  // An empty, single-sample or all-zero curve has no width.
  if (N < 2 || !(q > 0)) {
    FWHP = 0;
    return;
  }
  for (int i = 1; i <= N; ++i) fy2[i] = FY[i - 1] / q;
  auto x = [&](int i) { return X[i - 1]; };

  // Rising edge: the first sample from the second on above half.
  int ilu = 2;
  while (ilu <= N && !(fy2[ilu] > 0.5)) ++ilu;
  double xhpl;
  if (ilu > N) {
    // Only the first sample is above half: the width starts at the first sample.
    ilu = 1;
    xhpl = x(1);
  } else {
    const int ill = ilu - 1;
    const double rise = fy2[ilu] - fy2[ill];
    xhpl = rise != 0 ? x(ill) + (0.5 - fy2[ill]) * (x(ilu) - x(ill)) / rise : x(ill);
  }

  // Falling edge: the first sample after the rise below half.
  int ifu = ilu;
  while (ifu <= N && !(fy2[ifu] < 0.5)) ++ifu;
  double xhpu;
  if (ifu > N) {
    // The curve stays above half to its end: the width ends at the last sample.
    xhpu = x(N);
  } else {
    const int ifl = ifu - 1;  // >= 1: sample ilu is above half
    xhpu = x(ifu) + (0.5 - fy2[ifu]) * (x(ifu) - x(ifl)) / (fy2[ifu] - fy2[ifl]);
  }
  FWHP = xhpu - xhpl;
}

}  // namespace fields
