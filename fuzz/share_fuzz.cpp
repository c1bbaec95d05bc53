// Fuzz target: arbitrary bytes as the one share file of a merge, joined by merge_shards into
// the output set of the base "fz" in a private directory.
//
// A share is a file the program did not just write: whatever it holds, the merge may only
// refuse it or write the files of the set "fz.*" (and say so on the console). A crash, an
// unbounded loop or allocation, or a file written under any other name counts as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_setup.h"
#include "state/state.h"
#include "sweeps/sweeps.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::enter_private_dir(argc, argv, "tx98-share-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string share = sweeps::shard_name("fz", 1, 1);
  {
    std::ofstream out(share, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto s = std::make_unique<state::State>();
  state::INITIALV(*s);
  state::ScriptConsole con;
  s->io.set_console(con);
  s->io.run().set_unattended(true);
  int status = 0;
  try {
    sweeps::merge_shards(*s, "fz", 1, "", status);
  } catch (const state::ProgramEnd&) {
  }
  s.reset();
  // Only the share and the files of the set may exist.
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    if (n != share && n.compare(0, 3, "fz.") != 0) std::abort();
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) std::abort();  // left behind
    if (n != share) std::filesystem::remove(e.path());
  }
  return 0;
}
