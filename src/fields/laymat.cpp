// Characteristic matrix of one layer for an arbitrary (possibly negative) distance.
#include <cmath>

#include "fields/fields.h"
#include "fields/internal.h"

namespace fields {

cplx ccos(cplx z) {
  return {std::cos(z.real()) * std::cosh(z.imag()), -std::sin(z.real()) * std::sinh(z.imag())};
}

cplx csin(cplx z) {
  return {std::sin(z.real()) * std::cosh(z.imag()), std::cos(z.real()) * std::sinh(z.imag())};
}

void LAYMAT(double TR, cplx WX, cplx KC, cplx YN, cplx& TM1, cplx& TM2, cplx& TM3) {
  const cplx I(0, 1);
  const cplx TH = TR * WX * KC;
  // ccos and csin of TH from one set of real functions.
  const double sr = std::sin(TH.real()), cr = std::cos(TH.real());
  const double chi = std::cosh(TH.imag()), shi = std::sinh(TH.imag());
  const cplx SN(sr * chi, cr * shi);
  TM1 = cplx(cr * chi, -sr * shi);
  TM2 = I * YN * WX * SN;
  if (std::norm(TH) > 0.1) {
    TM3 = I * SN / (YN * WX);
  } else {
    // sin(TH)/TH as a series, so that a vanishing WX needs no division.
    constexpr double A2 = 0.166666666666667, A4 = 0.008333333333333, A6 = 0.000198412698413,
                     A8 = 2.755731922e-06, A10 = 2.5052108e-08;
    const cplx QH = TH * TH;
    const cplx SC = 1.0 - QH * (A2 - QH * (A4 - QH * (A6 - QH * (A8 - QH * A10))));
    TM3 = I * SC * (KC * TR) / YN;
  }
}

}  // namespace fields
