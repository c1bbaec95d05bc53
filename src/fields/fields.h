// Field solutions, confinement factors, near and far fields with their widths.
#pragma once

#include "modes/farfield.h"
#include "state/state.h"

namespace fields {

using state::cplx;

// Field solutions of every converged mode; samples them and calls FTFELD on request.
void FIELDS(state::State& s);

// Characteristic matrix of one layer over the normalized distance TR.
void LAYMAT(double TR, cplx WX, cplx KC, cplx YN, cplx& TM1, cplx& TM2, cplx& TM3);

// Reports that no power calculation exists.
void POWERS(state::State& s);

// Confinement factors of the converged modes.
void FLDINT(state::State& s);

// Near field, far field and their widths from the samples in FOURTR. With the solution's exact
// field (as sampled, within the same window) the far field at every angle is its exact Fourier
// integral and both widths are found on the exact patterns; without it, from the samples.
// phases, when given, keeps the far field's phases at the stack's boundaries for the next
// solution of the same point.
void FTFELD(state::State& s, const modes::Profile* exact = nullptr,
            modes::Phases* phases = nullptr);

// Outcome of a width measurement.
enum class WidthStatus {
  kMeasured,       // both half-power points found between samples
  kTooFewSamples,  // fewer than 2 samples
  kNotFinite,      // a sample is not a finite number
  kNoHalfPower,    // no rise from at most half and no fall below half within the samples
};

// Full width at half maximum of a curve FY(1..N) sampled at increasing X(1..N) (pointers to
// element 1). FWHP is NaN unless the width was measured.
WidthStatus WIDTH(int N, const double* X, const double* FY, double& FWHP);

// Integral of F over X(1..N) by the four-point method for unequal spacing (Gill and Miller).
// FAIL is left unchanged on success, set to 1 (N < 4) or 3 (coincident abscissae).
void INT4PT(const double* X, const double* F, int N, double& ANS, double& ER, int& FAIL);

// Reports an INT4PT failure on the console and the listing.
void PFAIL(state::State& s, int FAIL);

}  // namespace fields
