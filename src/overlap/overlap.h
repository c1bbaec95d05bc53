// Overlap integrals between near-field files.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

namespace overlap {

// Compares the reference near field FILE1 with NFILES files FILE2 and writes report FILE12.
void OLAP(state::State& s, const std::string& FILE1, const std::string& FILE12, int NFILES,
          const std::vector<std::string>& FILE2);

}  // namespace overlap
