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
    power_[s] = -1;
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
      power_[s + j] = static_cast<short>(t * kRun + j);
      ++j;
    }
    len_[t] = std::max(len_[t], j - 1);
    i = s + j;
  }
}

int PhasorGrid::direct() const {
  return static_cast<int>(std::count(power_.begin(), power_.begin() + n_, -1));
}

void PhasorGrid::phasors(double k, double* c, double* s) const {
  // Powers exp(i k h j), j < kRun, of every spacing in use: four interleaved chains of
  // products, so that no power is more than nine roundings away from its direct value.
  double pc[kSteps * kRun], ps[kSteps * kRun];
  for (int t = 0; t < nsteps_; ++t) {
    double* a = pc + t * kRun;
    double* b = ps + t * kRun;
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
  double sc = 1, ss = 0;  // the last directly evaluated sample
  for (int i = 0; i < n_; ++i) {
    const int j = power_[i];
    if (j < 0) {
      const double arg = k * x_[i];
      sc = c[i] = std::cos(arg);
      ss = s[i] = std::sin(arg);
    } else {
      const double a = pc[j], b = ps[j];
      c[i] = sc * a - ss * b;
      s[i] = sc * b + ss * a;
    }
  }
}

namespace {

// What the sums over a group of angles read: the sample positions and weights, for each
// sample the power of its run (or -1), and the spacings of the runs.
struct SumsInput {
  int n;
  const double* x;
  const double* wr;
  const double* wi;
  const short* power;
  int nsteps;
  const double* h;
  const int* len;
};

// Lanes (cos, sin) of A angles side by side: all() puts one value in every lane, firsts()
// and seconds() the first and the second lane of each pair in both, swapped() swaps the two,
// and pairs() takes the first lane of each pair from u and the second from v.
template <int A>
struct Lanes;

template <>
struct Lanes<2> {
  using V = double __attribute__((vector_size(32)));
  using I = long long __attribute__((vector_size(32)));
  [[gnu::always_inline]] static V all(double v) { return __builtin_shuffle(V{v}, I{0, 0, 0, 0}); }
  [[gnu::always_inline]] static V firsts(V v) { return __builtin_shuffle(v, I{0, 0, 2, 2}); }
  [[gnu::always_inline]] static V seconds(V v) { return __builtin_shuffle(v, I{1, 1, 3, 3}); }
  [[gnu::always_inline]] static V swapped(V v) { return __builtin_shuffle(v, I{1, 0, 3, 2}); }
  [[gnu::always_inline]] static V pairs(V u, V v) { return __builtin_shuffle(u, v, I{0, 5, 2, 7}); }
};

template <>
struct Lanes<4> {
  using V = double __attribute__((vector_size(64)));
  using I = long long __attribute__((vector_size(64)));
  [[gnu::always_inline]] static V all(double v) {
    return __builtin_shuffle(V{v}, I{0, 0, 0, 0, 0, 0, 0, 0});
  }
  [[gnu::always_inline]] static V firsts(V v) {
    return __builtin_shuffle(v, I{0, 0, 2, 2, 4, 4, 6, 6});
  }
  [[gnu::always_inline]] static V seconds(V v) {
    return __builtin_shuffle(v, I{1, 1, 3, 3, 5, 5, 7, 7});
  }
  [[gnu::always_inline]] static V swapped(V v) {
    return __builtin_shuffle(v, I{1, 0, 3, 2, 5, 4, 7, 6});
  }
  [[gnu::always_inline]] static V pairs(V u, V v) {
    return __builtin_shuffle(u, v, I{0, 9, 2, 11, 4, 13, 6, 15});
  }
};

// The sums of the A angles k[0..A-1] into out[0..4A-1]. Every lane does the scalar operations
// of powers(), phasors() and the plain sums in the same order, so each angle gets the same
// bits as it would alone.
template <int A>
[[gnu::always_inline]] inline void group_sums(const SumsInput& in, const double* k, double* out) {
  using L = Lanes<A>;
  using V = typename L::V;
  constexpr int kRun = PhasorGrid::kRun;
  // Each power as (a, b) and (-b, a) of every angle: the turn (sc a - ss b, sc b + ss a) is
  // then sc (a, b) + ss (-b, a), and x - y is x + (-y) exactly.
  V p1[PhasorGrid::kSteps * kRun], p2[PhasorGrid::kSteps * kRun];
  V sign = L::all(1);  // -1 in the first lane of each pair, 1 in the second
  for (int a = 0; a < A; ++a) sign[2 * a] = -1;
  for (int t = 0; t < in.nsteps; ++t) {
    V* c = p1 + t * kRun;
    V* d = p2 + t * kRun;
    const int len = in.len[t];
    if (len < 1) continue;
    for (int a = 0; a < A; ++a) {
      const double arg = k[a] * in.h[t];
      c[1][2 * a] = std::cos(arg);
      c[1][2 * a + 1] = std::sin(arg);
    }
    d[1] = L::swapped(c[1]) * sign;
    // (a_p a_q - b_p b_q, a_p b_q + b_p a_q) as (a_p, a_p) (a_q, b_q) + (b_p, b_p) (-b_q, a_q).
    auto mul = [&](int r, int p, int q) {
      c[r] = L::firsts(c[p]) * c[q] + L::seconds(c[p]) * d[q];
      d[r] = L::swapped(c[r]) * sign;
    };
    if (len >= 2) mul(2, 1, 1);
    if (len >= 3) mul(3, 2, 1);
    if (len >= 4) mul(4, 2, 2);
    for (int j = 5; j <= len; ++j) mul(j, j - 4, 4);
  }
  V acc_r = L::all(0), acc_i = L::all(0);
  V sc = L::all(1), ss = L::all(0);  // the last directly evaluated sample
  const double *x = in.x, *wr = in.wr, *wi = in.wi;
  const short* power = in.power;
  for (int i = 0; i < in.n; ++i) {
    const int j = power[i];
    V cs;
    if (j < 0) {
      for (int a = 0; a < A; ++a) {
        const double arg = k[a] * x[i];
        const double cv = std::cos(arg), sv = std::sin(arg);
        sc[2 * a] = sc[2 * a + 1] = cv;
        ss[2 * a] = ss[2 * a + 1] = sv;
      }
      cs = L::pairs(sc, ss);
    } else {
      cs = sc * p1[j] + ss * p2[j];
    }
    acc_r += L::all(wr[i]) * cs;
    acc_i += L::all(wi[i]) * cs;
  }
  for (int a = 0; a < A; ++a) {
    out[4 * a + 0] = acc_r[2 * a];
    out[4 * a + 1] = acc_r[2 * a + 1];
    out[4 * a + 2] = acc_i[2 * a];
    out[4 * a + 3] = acc_i[2 * a + 1];
  }
}

// Four angles in the eight lanes of an AVX-512 register, two in four lanes of AVX2, or two in
// pairs of SSE2 registers. sums() picks one at each call from what the processor has (not an
// ifunc resolver, which would run before a sanitizer's runtime is ready).
__attribute__((target("avx512f"))) void quad_sums(const SumsInput& in, const double* k,
                                                  double* out) {
  group_sums<4>(in, k, out);
}

__attribute__((target("avx2"))) void pair_sums_avx2(const SumsInput& in, const double* k,
                                                    double* out) {
  group_sums<2>(in, k, out);
}

void pair_sums(const SumsInput& in, const double* k, double* out) { group_sums<2>(in, k, out); }

}  // namespace

bool PhasorGrid::supported(Kernel kernel) {
  switch (kernel) {
    case Kernel::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case Kernel::kAvx2:
      return __builtin_cpu_supports("avx2");
    default:
      return true;
  }
}

void PhasorGrid::sums(int m, const double* k, const double* wr, const double* wi, double* out,
                      Kernel kernel) const {
  const SumsInput in{n_, x_.data(), wr, wi, power_.data(), nsteps_, h_, len_};
  if (kernel == Kernel::kBest) {
    kernel = supported(Kernel::kAvx512) ? Kernel::kAvx512
             : supported(Kernel::kAvx2) ? Kernel::kAvx2
                                        : Kernel::kSse2;
  }
  const int group = kernel == Kernel::kAvx512 ? 4 : 2;
  for (int a = 0; a < m; a += group) {
    // A short last group repeats its last angle.
    double ks[4], o[16];
    for (int g = 0; g < group; ++g) ks[g] = k[std::min(a + g, m - 1)];
    if (kernel == Kernel::kAvx512) {
      quad_sums(in, ks, o);
    } else if (kernel == Kernel::kAvx2) {
      pair_sums_avx2(in, ks, o);
    } else {
      pair_sums(in, ks, o);
    }
    std::copy(o, o + 4 * std::min(group, m - a), out + 4 * a);
  }
}

}  // namespace fields
