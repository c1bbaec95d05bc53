// Placeholder until the shell lands.
#include "shell/shell.h"
namespace shell {
int TARNIX(state::State& s) {
  state::INITIALV(s);
  return 0;
}
}  // namespace shell
