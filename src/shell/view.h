// The text pager and the long help reader.
#pragma once

#include <string>

#include "state/state.h"

namespace shell {

constexpr const char* kHelpText = "TARNIX/II_text";

// Pages a text file 23 lines at a time. A blank name asks for one; the name is used as typed
// (a name holding a control character is refused). STATUS is 1 when the file is not found or
// the name is refused, 0 when it was shown.
void VIEW(state::State& s, const std::string& name, int& STATUS);

// Reads the long help text "TARNIX/II_text" 35 lines at a time.
void HELP(state::State& s);

}  // namespace shell
