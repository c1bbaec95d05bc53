// Placeholder until the structure builder lands.
#include "structure/structure.h"
namespace structure {
void STRUCT(state::State& s, int& LINE, int, const std::string&) { LINE = s.laycom.LN; }
bool apply_struct_item(state::State&, const std::string&, double, const std::string&, int&) {
  return false;
}
void QWCALC(state::State&) {}
void NEFFSUB(state::Io&, int, double, double, double, double&) {}
}  // namespace structure
