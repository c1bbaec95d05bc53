// cos(k x) and sin(k x) at the samples of a field for every angle of the far field, with one
// direct evaluation per run of equally spaced samples (or per kRun samples) instead of one per
// sample.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "fields/internal.h"

namespace fields {

void PhasorGrid::set(const double* x, int n) {
  n_ = std::clamp(n, 0, kMax);
  nsteps_ = 0;
  std::copy(x, x + n_, x_.begin());
  double scale = 0;
  for (int i = 0; i < n_; ++i) scale = std::max(scale, std::fabs(x_[i]));
  // A turned sample may lie this far from where its run puts it: a few units in the last
  // place of the largest position, the rounding the positions themselves carry.
  const double tol = 4 * DBL_EPSILON * scale;
  int i = 0;
  while (i < n_) {
    const int s = i;
    step_[s] = -1;
    off_[s] = 0;
    i = s + 1;
    if (i >= n_) break;
    // The run from s: spacings equal to the first one (within rounding), at most kRun - 1.
    const double d = x_[s + 1] - x_[s];
    if (d == 0) continue;
    int m = 1;
    while (s + m + 1 < n_ && m + 1 < kRun &&
           std::fabs((x_[s + m + 1] - x_[s + m]) - d) <= 1e-6 * std::fabs(d))
      ++m;
    const double h = (x_[s + m] - x_[s]) / m;
    int t = 0;
    while (t < nsteps_ && !(std::fabs(h_[t] - h) <= 1e-9 * std::fabs(h))) ++t;
    if (t == nsteps_) {
      // A new spacing costs one direct evaluation per k, as much as one direct sample.
      if (m < 2 || nsteps_ == kSteps) continue;
      h_[t] = h;
      len_[t] = 0;
      ++nsteps_;
    }
    // Take every sample that lies where the spacing puts it; the first that does not starts
    // the next run.
    int j = 1;
    while (j <= m && std::fabs((x_[s + j] - x_[s]) - j * h_[t]) <= tol) {
      step_[s + j] = static_cast<signed char>(t);
      off_[s + j] = static_cast<unsigned char>(j);
      ++j;
    }
    len_[t] = std::max(len_[t], j - 1);
    i = s + j;
  }
  for (int m = 0; m < n_; ++m) power_[m] = step_[m] < 0 ? -1 : step_[m] * kRun + off_[m];
}

int PhasorGrid::direct() const {
  return static_cast<int>(std::count(step_.begin(), step_.begin() + n_, -1));
}

void PhasorGrid::powers(double k, double (*pc)[kRun], double (*ps)[kRun]) const {
  // Powers exp(i k h j), j < kRun, of every spacing in use: four interleaved chains of
  // products, so that no power is more than nine roundings away from its direct value.
  for (int t = 0; t < nsteps_; ++t) {
    double* a = pc[t];
    double* b = ps[t];
    const int len = len_[t];
    a[0] = 1;
    b[0] = 0;
    if (len < 1) continue;
    const double arg = k * h_[t];
    a[1] = std::cos(arg);
    b[1] = std::sin(arg);
    auto mul = [&](int r, int p, int q) {
      a[r] = a[p] * a[q] - b[p] * b[q];
      b[r] = a[p] * b[q] + b[p] * a[q];
    };
    if (len >= 2) mul(2, 1, 1);
    if (len >= 3) mul(3, 2, 1);
    if (len >= 4) mul(4, 2, 2);
    for (int j = 5; j <= len; ++j) mul(j, j - 4, 4);
  }
}

void PhasorGrid::phasors(double k, double* c, double* s) const {
  double pc[kSteps][kRun], ps[kSteps][kRun];
  powers(k, pc, ps);
  double sc = 1, ss = 0;  // the last directly evaluated sample
  for (int i = 0; i < n_; ++i) {
    const int t = step_[i];
    if (t < 0) {
      const double arg = k * x_[i];
      sc = c[i] = std::cos(arg);
      ss = s[i] = std::sin(arg);
    } else {
      const double a = pc[t][off_[i]], b = ps[t][off_[i]];
      c[i] = sc * a - ss * b;
      s[i] = sc * b + ss * a;
    }
  }
}

void PhasorGrid::weights(const double* wr, const double* wi) {
  for (int i = 0; i < n_; ++i) {
    wr_[i] = Pair{wr[i], wr[i]};
    wi_[i] = Pair{wi[i], wi[i]};
  }
}

void PhasorGrid::sums(double k, double* out) const {
  // Pairs (cos, sin) in one register: every lane does the scalar operations of phasors() and
  // of the sums in the same order, so the results are the same to the bit.
  double pc[kSteps][kRun], ps[kSteps][kRun];
  powers(k, pc, ps);
  // Each power as (a, b) and (-b, a): the turn (sc a - ss b, sc b + ss a) is then
  // sc (a, b) + ss (-b, a), and x - y is x + (-y) exactly.
  Pair p1[kSteps * kRun], p2[kSteps * kRun];
  for (int t = 0; t < nsteps_; ++t) {
    for (int j = 0; j <= len_[t]; ++j) {
      const double a = pc[t][j], b = ps[t][j];
      p1[t * kRun + j] = Pair{a, b};
      p2[t * kRun + j] = Pair{-b, a};
    }
  }
  Pair acc_r = {0, 0}, acc_i = {0, 0};  // (sum wr cos, sum wr sin), (sum wi cos, sum wi sin)
  Pair sc = {1, 1}, ss = {0, 0};        // the last directly evaluated sample, in both lanes
  for (int i = 0; i < n_; ++i) {
    const int j = power_[i];
    Pair cs;
    if (j < 0) {
      const double arg = k * x_[i];
      const double c = std::cos(arg), s = std::sin(arg);
      sc = Pair{c, c};
      ss = Pair{s, s};
      cs = Pair{c, s};
    } else {
      cs = sc * p1[j] + ss * p2[j];
    }
    acc_r += wr_[i] * cs;
    acc_i += wi_[i] * cs;
  }
  out[0] = acc_r[0];
  out[1] = acc_r[1];
  out[2] = acc_i[0];
  out[3] = acc_i[1];
}

}  // namespace fields
