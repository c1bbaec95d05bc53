// Full width at half maximum of a sampled curve.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fields/fields.h"

namespace fields {

WidthStatus WIDTH(int N, const double* X, const double* FY, double& FWHP) {
  // The work array matches the sample arrays; longer tables are measured over 520 samples.
  constexpr int kMax = 520;
  std::array<double, kMax + 1> fy2{};  // 1-based
  FWHP = std::numeric_limits<double>::quiet_NaN();
  N = std::min(N, kMax);
  if (N < 2) return WidthStatus::kTooFewSamples;
  double q = 0;
  for (int i = 1; i <= N; ++i) {
    if (!std::isfinite(FY[i - 1]) || !std::isfinite(X[i - 1])) return WidthStatus::kNotFinite;
    q = std::max(q, FY[i - 1]);
  }
  if (!(q > 0)) return WidthStatus::kNoHalfPower;
  for (int i = 1; i <= N; ++i) fy2[i] = FY[i - 1] / q;
  auto x = [&](int i) { return X[i - 1]; };

  // Rising edge: the first sample from the second on above half, after one at or below half.
  // When the first sample is already above half the half-power point lies outside the
  // samples and is not guessed by extending a straight line.
  int ilu = 2;
  while (ilu <= N && !(fy2[ilu] > 0.5)) ++ilu;
  if (ilu > N || fy2[ilu - 1] > 0.5) return WidthStatus::kNoHalfPower;
  const int ill = ilu - 1;
  const double xhpl = x(ill) + (0.5 - fy2[ill]) * (x(ilu) - x(ill)) / (fy2[ilu] - fy2[ill]);

  // Falling edge: the first sample after the rise below half; none within the samples, no width.
  int ifu = ilu;
  while (ifu <= N && !(fy2[ifu] < 0.5)) ++ifu;
  if (ifu > N) return WidthStatus::kNoHalfPower;
  const int ifl = ifu - 1;
  const double xhpu = x(ifu) + (0.5 - fy2[ifu]) * (x(ifu) - x(ifl)) / (fy2[ifu] - fy2[ifl]);
  // Both edges lie between samples, so the width is not negative for increasing positions.
  if (!(xhpu - xhpl >= 0)) return WidthStatus::kNoHalfPower;
  FWHP = xhpu - xhpl;
  return WidthStatus::kMeasured;
}

}  // namespace fields
