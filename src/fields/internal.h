// Working procedures of the field parts, shared between their files and the tests.
#pragma once

#include "state/state.h"

namespace fields {

using Samples = state::Fixed<double, 520>;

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
void normalize_solution(state::Fixed<state::cplx, 40>& Y, state::Fixed<state::cplx, 40>& Z, int L1,
                        int L2);

// Rounds a positive sampling step to the preferred values 1, 1.5, 2, 2.5, 4, 5, 7.5 times a
// power of ten.
double preferred_step(double dx);

}  // namespace fields
