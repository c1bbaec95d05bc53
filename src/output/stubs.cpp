// Placeholder until the output files land.
#include "output/files.h"
namespace output {
void FILES(state::State& s) { s.fileflag.OPENF = 1; }
void LABELS(state::State&, int, int) {}
void WRITE(state::State&, int, int) {}
void OUTLAY(state::State&, int, int) {}
void IPROFILE(state::State&, const std::string&, const std::string&) {}
}  // namespace output
