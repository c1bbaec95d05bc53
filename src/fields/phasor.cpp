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
  std::copy(wr, wr + n_, wr_.begin());
  std::copy(wi, wi + n_, wi_.begin());
}

namespace {

// Four lanes: (cos, sin) of one angle and of the next.
using Quad = double __attribute__((vector_size(32)));
using Lanes = long long __attribute__((vector_size(32)));

// What the sums of two angles read: the sample positions and weights, for each sample the
// power of its run (or -1), and the spacings of the runs.
struct PairInput {
  int n;
  const double* x;
  const double* wr;
  const double* wi;
  const short* power;
  int nsteps;
  const double* h;
  const int* len;
};

// The sums of two angles k[0], k[1] into out[0..7]. Every lane does the scalar operations of
// powers(), phasors() and the plain sums in the same order, so each angle gets the same bits
// as it would alone. Built for AVX2 where the processor has it, with plain SSE2 otherwise.
__attribute__((target_clones("avx2", "default"))) void pair_sums(const PairInput& in,
                                                                 const double* k, double* out) {
  constexpr int kRun = PhasorGrid::kRun;
  // Each power as (a, b) and (-b, a) of both angles: the turn (sc a - ss b, sc b + ss a) is
  // then sc (a, b) + ss (-b, a), and x - y is x + (-y) exactly.
  Quad p1[PhasorGrid::kSteps * kRun], p2[PhasorGrid::kSteps * kRun];
  const double k0 = k[0], k1 = k[1];
  const Quad flip = {-1, 1, -1, 1};
  for (int t = 0; t < in.nsteps; ++t) {
    Quad* a = p1 + t * kRun;
    Quad* b = p2 + t * kRun;
    const int len = in.len[t];
    if (len < 1) continue;
    const double arg0 = k0 * in.h[t], arg1 = k1 * in.h[t];
    a[1] = Quad{std::cos(arg0), std::sin(arg0), std::cos(arg1), std::sin(arg1)};
    b[1] = __builtin_shuffle(a[1], Lanes{1, 0, 3, 2}) * flip;
    // (a_p a_q - b_p b_q, a_p b_q + b_p a_q) as (a_p, a_p) (a_q, b_q) + (b_p, b_p) (-b_q, a_q).
    auto mul = [&](int r, int p, int q) {
      a[r] = __builtin_shuffle(a[p], Lanes{0, 0, 2, 2}) * a[q] +
             __builtin_shuffle(a[p], Lanes{1, 1, 3, 3}) * b[q];
      b[r] = __builtin_shuffle(a[r], Lanes{1, 0, 3, 2}) * flip;
    };
    if (len >= 2) mul(2, 1, 1);
    if (len >= 3) mul(3, 2, 1);
    if (len >= 4) mul(4, 2, 2);
    for (int j = 5; j <= len; ++j) mul(j, j - 4, 4);
  }
  Quad acc_r = {0, 0, 0, 0}, acc_i = {0, 0, 0, 0};
  Quad sc = {1, 1, 1, 1}, ss = {0, 0, 0, 0};  // the last directly evaluated sample
  const double *x = in.x, *wr = in.wr, *wi = in.wi;
  const short* power = in.power;
  for (int i = 0; i < in.n; ++i) {
    const int j = power[i];
    Quad cs;
    if (j < 0) {
      const double arg0 = k0 * x[i], arg1 = k1 * x[i];
      const double c0 = std::cos(arg0), s0 = std::sin(arg0);
      const double c1 = std::cos(arg1), s1 = std::sin(arg1);
      sc = Quad{c0, c0, c1, c1};
      ss = Quad{s0, s0, s1, s1};
      cs = Quad{c0, s0, c1, s1};
    } else {
      cs = sc * p1[j] + ss * p2[j];
    }
    const double r = wr[i], m = wi[i];
    acc_r += Quad{r, r, r, r} * cs;
    acc_i += Quad{m, m, m, m} * cs;
  }
  for (int a = 0; a < 2; ++a) {
    out[4 * a + 0] = acc_r[2 * a];
    out[4 * a + 1] = acc_r[2 * a + 1];
    out[4 * a + 2] = acc_i[2 * a];
    out[4 * a + 3] = acc_i[2 * a + 1];
  }
}

}  // namespace

void PhasorGrid::sums(int m, const double* k, double* out) const {
  const PairInput in{n_, x_.data(), wr_.data(), wi_.data(), power_.data(), nsteps_, h_, len_};
  for (int a = 0; a < m; a += 2) {
    // An odd last angle goes in both lanes.
    const double pair[2] = {k[a], k[std::min(a + 1, m - 1)]};
    double o[8];
    pair_sums(in, pair, o);
    std::copy(o, o + (a + 1 < m ? 8 : 4), out + 4 * a);
  }
}

}  // namespace fields
