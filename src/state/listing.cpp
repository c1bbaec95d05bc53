/*
 * Writes a record to unit 4 only when MODOUT is positive and that unit is open.
 */
#include "state/state.h"

namespace state {

void listing(State& s, std::string_view record) {
  if (s.fileflag.MODOUT <= 0) return;
  Unit& u = s.io.unit(4);
  if (u.is_open()) u.line(record);
}

}  // namespace state
