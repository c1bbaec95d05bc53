#include <exception>
#include <iostream>
#include <memory>

#include "shell/shell.h"

int main() {
  try {
    auto s = std::make_unique<state::State>();
    return shell::TARNIX(*s);
  } catch (const std::exception& e) {
    std::cerr << "tarnix98: internal error: " << e.what() << '\n';
    return 70;
  }
}
