// A planar stack as the mode equations see it: normalized values only, no case state.
#pragma once

#include <complex>
#include <vector>

namespace modes {

using cplx = std::complex<double>;

// One side of the system. An open side carries the outer solution exp(-r kc |x|) of the outer
// layer's QN and YN, r = sqrt(QZ - QN) taken in the half-plane Re(r conj(branch)) >= 0 (1:
// the principal root, the field that decays away from the stack; -1: the other sheet, the
// field of leaky modes). A closed side is a fixed boundary condition: on the first side the
// tangential fields (FY, FZ) = (a, b) it starts with, on the last side the condition
// a FY + b FZ = 0.
struct Side {
  bool open = true;
  cplx qn, yn;
  cplx a, b;
  cplx branch{1, 0};
};

// The eigen-system of a stack in normalized form: lengths in units of 1/k0 (k0 = 2 pi /
// wavelength), QZ = (beta / k0)^2 the eigenvalue (the effective index squared when the
// frequency factor is 1).
struct System {
  // One finite layer: QN (the squared index, or permittivity times permeability), the wave
  // admittance factor YN, and its phase thickness KC times the normalized thickness.
  struct Layer {
    cplx qn, yn, kap;
  };
  std::vector<Layer> layers;  // the finite layers, first side to last side
  Side first, last;
  bool tm = false;  // TM: QN is the permittivity (times the permeability), YN its inverse
  cplx kc{1, 0};    // the frequency factor the phase thicknesses include
};

// The variable a root is polished in: QZ itself, or the square root sqrt(QZ - QN) of the
// first or last outer layer, in which the characteristic function is regular at that layer's
// cut-off (QZ = QN is a branch point in QZ).
enum class Var { kZ, kFirst, kLast };

}  // namespace modes
