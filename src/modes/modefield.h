// The field of a mode of a Stack, in the form the closed-form field functions take (field.h):
// the boundary fields of the solution at the mode's QZ.
#pragma once

#include "modes/field.h"
#include "modes/stack.h"

namespace modes {

// The boundary fields (FY, FZ) of the solution of `stack` (in its polarization) at QZ = qz,
// with each layer's transverse wave number and factor g (FY' = i g FZ), lengths in micrometres.
// Layer j of the result is stack.layers[j - 1]. The solution is carried from each side towards
// the other, and the two are joined at the boundary where the field is largest: each is then
// carried only where the true field grows, so that the small error of a root's QZ does not grow
// with it through thick evanescent layers. Not scaled: divide by the square root of
// layer_integrals(Profile(f)).total for a field of unit integral of |FY|^2. A stack check()
// refuses gives layers = 0.
StackField mode_field(const Stack& stack, cplx qz);

}  // namespace modes
