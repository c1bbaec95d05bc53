// Half-power widths of exact patterns, by root-finding on the pattern itself.
#pragma once

#include <vector>

#include "modes/field.h"

namespace modes {

enum class WidthStatus {
  kMeasured,     // both half-power points found
  kNotFinite,    // the pattern is not a finite number somewhere
  kNoHalfPower,  // the pattern does not rise from at most half and fall below half again
};

struct Width {
  WidthStatus status = WidthStatus::kNoHalfPower;
  double width = 0;           // rise to fall (NaN unless measured)
  double rise = 0, fall = 0;  // the half-power points
  double peak_at = 0, peak = 0;
};

// The full width at half maximum of f over [x.front(), x.back()]. The scan points x (increasing,
// at least 2) must be close enough that f rises or falls at most once between neighbours near
// its peak and its half level; the peak is then refined between the scan points around the
// largest value, and each half-power point is the root of f - peak/2 between the two scan
// points that bracket it, found to xtol. As for sampled curves, the width is that of the first
// rise above half and the first fall below half after it (further lobes are ignored); a curve
// that starts above half, or does not fall below half again, has none.
// y holds f at the scan points when known (the same size as x), or is empty.
Width half_power_width(double (*f)(const void*, double), const void* data, std::vector<double> x,
                       std::vector<double> y, double xtol);

template <class F>
Width half_power_width(const F& f, std::vector<double> x, double xtol, std::vector<double> y = {}) {
  return half_power_width([](const void* d, double t) { return (*static_cast<const F*>(d))(t); },
                          &f, std::move(x), std::move(y), xtol);
}

// Scan points for the near-field intensity |FY|^2 of a profile: every piece's ends, points
// within each piece at about a sixth of the period of its oscillation, and points along each
// tail down to 1e-8 of its value at the boundary.
std::vector<double> near_scan(const Profile& p);

// The half-power width of |FY|^2 of a profile.
Width near_width(const Profile& p, double xtol);

}  // namespace modes
