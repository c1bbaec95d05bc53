// Placeholder until the scanners land.
#include "deck/scan.h"

namespace deck {
// False when no line can be read; otherwise BY holds the line passed through state::pad to
// kLineWidth, and the caller goes on reading.
bool read72(std::istream& in, std::string& BY) {
  std::string l;
  if (!std::getline(in, l)) return false;
  BY = state::pad(l, kLineWidth);
  return true;
}
bool normalize(std::string&, bool, std::string&, int&) { return false; }
void FNAME(const std::string&, int& I, std::string& VNAME) {
  I = kEndOfLine;
  VNAME.clear();
}
ValueStatus VALU(state::State&, int&, const std::string&, double&, std::string&) {
  return ValueStatus::Missing;
}
}  // namespace deck
