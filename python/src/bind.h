// What the parts of the compiled module share: a stack as Python built it, a solved stack and a
// mode of it.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "modes/solve.h"

namespace tarnix98py {

// A checked stack (every check of the constructor passed); its polarization is chosen at solve.
struct Stack {
  modes::Stack st;
};

// A stack with the polarization it was solved in, and the result of the search.
struct Solved {
  modes::Stack stack;
  modes::Result result;
};

// Mode `index` of a solved stack.
struct ModeRef {
  std::shared_ptr<const Solved> solved;
  int index = 0;
  const modes::Mode& mode() const { return solved->result.modes[static_cast<std::size_t>(index)]; }
};

// The field functions of a mode (field, confinement, far field, widths).
void bind_fields(pybind11::class_<ModeRef>& mode);

}  // namespace tarnix98py
