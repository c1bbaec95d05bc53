// Placeholder until the deck reader lands.
#include "deck/rdnpt.h"
namespace deck {
void RDNPT(state::State&, const std::string&) {}
}  // namespace deck
