// Fuzz target: arbitrary bytes as a deck file, read by RDNPT on a fresh case state.
//
// The reader may end the program through the exit prompt (over-long line, outdated
// keyword); that is an ordinary outcome here. Anything else escaping RDNPT (an index
// outside a fixed array, a column outside 1..72) aborts and counts as a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "deck/rdnpt.h"
#include "state/state.h"

namespace {

void write_bytes(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Makes path arguments absolute before the target leaves the starting directory.
std::string absolute_arg(const std::string& arg) {
  namespace fs = std::filesystem;
  if (arg.empty()) return arg;
  if (arg[0] != '-') return fs::absolute(arg).string();
  for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
    const std::string f(flag);
    if (arg.compare(0, f.size(), f) == 0 && arg.size() > f.size()) {
      std::string path = fs::absolute(arg.substr(f.size())).string();
      if (arg.back() == '/') path += '/';
      return f + path;
    }
  }
  return arg;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> ptrs;
  for (int i = 0; i < *argc; ++i) args.push_back(i == 0 ? (*argv)[0] : absolute_arg((*argv)[i]));
  for (auto& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  *argv = ptrs.data();
  // A private working directory: the reader and the structure pass use fixed file names.
  static std::string dir =
      (std::filesystem::temp_directory_path() / "tx98-deck-fuzz.XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_bytes("deck.t98", data, size);
  // Inputs of odd length also go through the editor's scratch file after the deck.
  const bool scratch = size % 2 == 1;
  if (scratch) write_bytes("TEMP_MODII", data, size / 2);

  auto s = std::make_unique<state::State>();
  state::INITIALV(*s);
  state::ScriptConsole con;  // no input: the exit prompt's read ends at once
  s->io.set_console(con);
  s->filesm.TFILE = "deck.t98";
  s->edfl.MYEDITFILE = scratch ? 1 : 0;
  try {
    deck::RDNPT(*s, "deck.t98");
    // A second read on the state the first one left.
    if (s->err.NERR == 0) deck::RDNPT(*s, "deck.t98");
  } catch (const state::ProgramEnd&) {
  }
  return 0;
}
