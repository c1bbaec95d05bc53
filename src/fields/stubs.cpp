// Placeholder until the field parts land.
#include "fields/fields.h"
namespace fields {
void FIELDS(state::State&) {}
void LAYMAT(double, cplx, cplx, cplx, cplx& TM1, cplx& TM2, cplx& TM3) { TM1 = 1; TM2 = TM3 = 0; }
void POWERS(state::State&) {}
void FLDINT(state::State&) {}
void FTFELD(state::State&) {}
void WIDTH(int, const double*, const double*, double& FWHP) { FWHP = 0; }
}  // namespace fields
