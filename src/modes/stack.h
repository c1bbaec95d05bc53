// A planar stack as the mode equations see it: values only, no case state.
#pragma once

#include <complex>
#include <vector>

namespace modes {

using cplx = std::complex<double>;

// One finite layer: QN (the squared index, or permittivity times permeability), the wave
// admittance factor YN, and its phase thickness KC times the normalized thickness.
struct Layer {
  cplx qn, yn, kap;
};

// One side of the stack. An open side carries the outer solution that decays away from the
// stack (the outer layer's QN and YN); a closed side a fixed boundary condition, the row
// (a, b) on the first side and the column (a, b) on the last side.
struct Side {
  bool open = true;
  cplx qn, yn;
  cplx a, b;
};

struct Stack {
  std::vector<Layer> layers;  // the finite layers, first side to last side
  Side first, last;
};

// The variable a root is polished in: QZ itself, or the square root sqrt(QZ - QN) of the
// first or last outer layer, in which the characteristic function is regular at that layer's
// cut-off (QZ = QN is a branch point in QZ).
enum class Var { kZ, kFirst, kLast };

}  // namespace modes
