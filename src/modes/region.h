// Where the guided modes of a system lie: a rectangle of the QZ plane that holds them all,
// from the energy identity of the field (docs/solver.md derives it).
#pragma once

#include "modes/system.h"
#include "modes/zeros.h"

namespace modes {

struct GuidedRegion {
  Rectangle r;
  bool empty = false;  // no guided mode can exist (nothing above the outer layers)
};

// The guided region of a system with a real, positive frequency factor on the decaying sheet
// of its open sides: Re QZ from just above the higher open outer layer's QN (or 0) to the
// largest QN (plus the reach of walls and, in TM, of surface plasmons on negative
// permittivities); Im QZ within the layers' losses and gains, widened likewise.
GuidedRegion guided_region(const System& st);

}  // namespace modes
