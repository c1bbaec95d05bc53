#include <exception>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "shell/shell.h"

// No arguments: the interactive shell. Arguments: the batch command line.
int main(int argc, char** argv) {
  try {
    if (argc > 1) return cli::main(argc, argv);
    auto s = std::make_unique<state::State>();
    return shell::TARNIX(*s);
  } catch (const std::exception& e) {
    std::cerr << "tarnix98: internal error: " << e.what() << '\n';
    return 70;
  }
}
