// The deck reader.
#pragma once

#include <string>

#include "state/state.h"

namespace deck {

// Reads the deck TFILE into the case state; errors leave ERR.NERR negative and ERR.ERRMES set.
void RDNPT(state::State& s, const std::string& TFILE);

}  // namespace deck
