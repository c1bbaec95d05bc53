// What the parts of the compiled module share: a stack as Python built it, a solved stack and a
// mode of it.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

// The thread that imported the module: the one Python delivers signals to.
extern std::thread::id g_main_thread;

// Ctrl-C during work done without the interpreter lock. The stop request of the calling thread,
// when that is the main thread, takes the lock now and then to look for a pending signal; a
// signal stops every search that asks. Call raise() with the lock held once the work is done.
class Interrupt {
 public:
  std::function<bool()> stop(bool caller);
  bool hit() const { return hit_.load(); }
  // Raises the signal's exception (KeyboardInterrupt) when one stopped the work.
  void raise();

 private:
  const bool main_ = std::this_thread::get_id() == g_main_thread;
  std::atomic<bool> hit_{false};
  PyObject *type_ = nullptr, *value_ = nullptr, *trace_ = nullptr;
};

// A checked stack in the polarization asked for ("TE" or "TM"; ValueError otherwise).
std::shared_ptr<Solved> prepare(const Stack& s, modes::Polarization pol);
modes::Polarization to_pol(const std::string& pol);

// The field functions of a mode (field, confinement, far field, widths).
void bind_fields(pybind11::class_<ModeRef>& mode);

// The threshold gain of a mode and the mirror loss of a cavity.
void bind_threshold(pybind11::module_& m);

// Materials by name from the refractive-index database (Material, _Database).
void bind_database(pybind11::module_& m);

}  // namespace tarnix98py
