// Working procedures of the field parts, shared between their files and the tests.
#pragma once

#include <array>
#include <vector>

#include "state/state.h"

namespace fields {

// The four-point integral of INT4PT for any number of integrands tabulated at the same
// positions: the interval weights are prepared once, and the storage is kept between calls.
// The integral of every integrand is the same, digit for digit, as INT4PT's.
class Int4Grid {
 public:
  static constexpr int kInline = 520;  // positions held without allocation (near-field samples)

  Int4Grid() = default;
  Int4Grid(const Int4Grid&) = delete;
  Int4Grid& operator=(const Int4Grid&) = delete;

  // Takes positions x[0..n-1]; returns 0, or the failure code of INT4PT (also kept in fail()).
  int set(const double* x, int n);
  int fail() const { return fail_; }
  // Integral of f[0..n-1]; only after set() returned 0. With pieces, the integral over each
  // interval is also left in pieces[0..n-2].
  double integrate(const double* f, double* pieces = nullptr);
  // The method is linear in the tabulated values: w[0..n-1] such that the integral of any f is
  // the sum of w[i] f[i] (the same value as integrate(f) up to rounding). Only after set()
  // returned 0.
  void weights(double* w);

 private:
  int n_ = 0;
  int fail_ = 1;
  // Weights of the positions, and working storage of integrate(): rows of the inline block
  // (left uninitialized: every value is written before it is read) or of the heap.
  double *h_ = nullptr, *w2_ = nullptr, *w3_ = nullptr, *half_ = nullptr, *c2_ = nullptr,
         *c3_ = nullptr, *d1_ = nullptr, *d2_ = nullptr, *d3_ = nullptr;
  std::array<double, 9 * kInline> inline_;
  std::vector<double> heap_;
};

using Samples = state::Fixed<double, 520>;

// cos(k x) and sin(k x) at a fixed set of positions, for many k. Where the positions are
// equally spaced (up to their rounding), each value comes from the one kRun or fewer samples
// back, evaluated directly, turned by a power of exp(i k h); every other sample is evaluated
// directly. The powers of each distinct spacing h are built once per k. The result stays
// within a few units in the last place of the direct evaluation.
class PhasorGrid {
 public:
  static constexpr int kMax = 520;   // positions
  static constexpr int kRun = 32;    // a directly evaluated sample and up to 31 turned ones
  static constexpr int kSteps = 16;  // distinct spacings

  // Takes positions x[0..n-1], n <= kMax (copied).
  void set(const double* x, int n);
  // c[i] = cos(k x[i]), s[i] = sin(k x[i]) for i < n.
  void phasors(double k, double* c, double* s) const;
  // The vector kernels of sums(): four values of k at a time in AVX-512, two in AVX2 or in
  // SSE2; kBest is the widest the processor has. Every kernel gives the same bits.
  enum class Kernel { kBest, kAvx512, kAvx2, kSse2 };
  static bool supported(Kernel kernel);
  // For each of the m values k[a]: out[4a..4a+3] = (sum wr cos, sum wr sin, sum wi cos,
  // sum wi sin) of k[a] x[i] over i < n, with the weights wr[i], wi[i] of the n samples,
  // summed in order of i: the same bits as the sums over the values of phasors(). A kernel
  // other than kBest must be supported().
  void sums(int m, const double* k, const double* wr, const double* wi, double* out,
            Kernel kernel = Kernel::kBest) const;
  // Number of samples evaluated directly for every k.
  int direct() const;

 private:
  int n_ = 0;
  int nsteps_ = 0;
  std::array<double, kMax> x_;
  // Spacing index t and steps j from the last directly evaluated sample as t * kRun + j, or
  // -1: evaluated directly.
  std::array<short, kMax> power_;
  double h_[kSteps];
  int len_[kSteps];  // largest number of steps taken with spacing h_
};

// Scales FOURTR.FYXFT(1..N) so that the near-field intensity integrates to QEFFIR.PFIELD;
// leaves the intensities |FYXFT(I)|^2 in S.
void NRMLZF(state::State& s, Samples& S, int N);

// Integrands of the confinement factors at position X for mode MVALUE.MM.
double AFY2(state::State& s, double X);   // |FY|^2
double FYYRL(state::State& s, double X);  // Re(FY^2)
double FYYIM(state::State& s, double X);  // Im(FY^2)

// Trapezoidal rule with interval halving of integrand FUNC (1 AFY2, 2 FYYRL, 3 FYYIM) over [A, B].
void TROMB(state::State& s, double A, double B, int FUNC, double& VAL, double EPS);

// Complex cosine and sine built from real functions.
state::cplx ccos(state::cplx z);
state::cplx csin(state::cplx z);

}  // namespace fields

namespace fields {

// Scales a boundary-field solution Y, Z over boundaries L1..L2 so that the mean of
// |Y|^2 + |Z|^2 is 2; a solution that is zero at every boundary stays zero.
void normalize_solution(state::Array<state::cplx>& Y, state::Array<state::cplx>& Z, int L1, int L2);

// Rounds a positive sampling step to the preferred values 1, 1.5, 2, 2.5, 4, 5, 7.5 times a
// power of ten.
double preferred_step(double dx);

}  // namespace fields

#include "modes/field.h"

namespace fields {

// The field of a solution of the current case, given by its tangential fields FY, FZ at the
// boundaries L1..L2, in the form the closed-form core takes: boundaries, each layer's
// transverse wave number KO KC WX and factor KO KC / YN, walls, and the reach of an outer field
// that does not decay (CFINT.F1, F2 decay lengths). Reads the system matrix of the mode's last
// SYSMAT evaluation. Layer j of the result is layer L1 - 1 + j of the case.
modes::StackField stack_field(const state::State& s, const state::Array<state::cplx>& FY,
                              const state::Array<state::cplx>& FZ);

// The same field in the plain values the per-mode table carries to where identities are given
// (state/tracked.h), in polarization `pol` (KPOL: 2 TM, else TE).
state::ModeShape mode_shape(const modes::StackField& f, int pol);

}  // namespace fields
