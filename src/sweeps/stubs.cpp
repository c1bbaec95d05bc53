// Placeholder until the sweep drivers land.
#include "sweeps/sweeps.h"
namespace sweeps {
void LOOPZSUB(state::State&, int) {}
void LOOPX(state::State&, int, int&) {}
}  // namespace sweeps
