// NEFFSUB: the index of a material system from the core's alloy models (modes/materials.h),
// with the range messages on the console.
#include "modes/materials.h"
#include "structure/materials.h"
#include "structure/structure.h"

namespace structure {

bool known_material(int MSYSTEM) {
  return modes::alloy_index(MSYSTEM, 0, 0, 1).range != modes::ModelRange::kUnknown;
}

void NEFFSUB(state::Io& io, int MSYSTEM, double XPERCENT, double YPERCENT, double WVL,
             double& EFFINDX) {
  const double x = XPERCENT;
  const double y = YPERCENT;
  modes::Model r = modes::alloy_index(MSYSTEM, x, y, WVL);
  if (r.range == modes::ModelRange::kUnknown) {
    io.say(">> Invalid Material System...");
    r = modes::alloy_index(0, x, y, WVL);
  }
  switch (r.range) {
    case modes::ModelRange::kOk:
      EFFINDX = r.n;
      break;
    case modes::ModelRange::kEnergy:
      io.say(" CHI RANGE ERROR!");
      break;
    case modes::ModelRange::kPermittivity:
    case modes::ModelRange::kUnknown:
      io.say("EPSI RANGE ERROR!");
      break;
  }
}

}  // namespace structure
