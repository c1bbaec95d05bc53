// Placeholder until the solver lands.
#include <cmath>

#include "solver/solver.h"
namespace solver {
// Every routine here leaves the state untouched; ABSQ and AQ still compute their values.
void PUTSIN(state::State&) {}
void SYSMAT(state::State&, cplx, cplx, int) {}
// std::norm gives re² + im² with no square root, so ABSQ(3+4i) is 25.
double ABSQ(cplx z) { return std::norm(z); }
// Dividing atan2's [-pi, pi] by pi/2 gives quarter turns in [-2, 2]; AQ(i) is 1.
double AQ(cplx z) { return std::atan2(z.imag(), z.real()) / 1.5707963267949; }
cplx EIGEQF(state::State&, cplx, int) { return {}; }
void CZEROM(state::State&, int) {}
void SEARCH(state::State&) {}
void GUESS(state::State&) {}
}  // namespace solver
