// The material systems of the deck: the core's alloy models (modes/materials.h) by their
// MATSYS code; NEFFSUB (structure.h) picks one and writes the range messages on the console.
#pragma once

#include "modes/materials.h"

namespace structure {

// True for the codes NEFFSUB knows; any other code falls back to code 0.
bool known_material(int MSYSTEM);

}  // namespace structure
