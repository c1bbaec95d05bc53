// Fuzz target: arbitrary bytes as a deck file, read by RDNPT on a fresh case state.
//
// The reader may end the program through the exit prompt (over-long line, outdated
// keyword); that is an ordinary outcome here. Anything else escaping RDNPT (an index
// outside a fixed array, a column outside 1..72) aborts and counts as a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "deck/rdnpt.h"
#include "fuzz_setup.h"
#include "state/state.h"

namespace {

void write_bytes(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Decks may ask for millions of layers: a budget that stays far below the fuzzer's memory
  // limit, so such a deck is refused as it would be on a small machine.
  ::setenv("TARNIX98_MEMORY", "256", 1);
  // A private working directory: the reader and the structure pass use fixed file names.
  fuzzsetup::enter_private_dir(argc, argv, "tx98-deck-fuzz");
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
