// Replays every input that once failed the deck fuzzer: each must read to an end, to a
// deck error, or to the exit prompt, and never fault.
#include <gtest/gtest.h>

#include <filesystem>

#include "deck/rdnpt.h"
#include "support/testutil.h"

namespace {

TEST(DeckFuzzRegressions, EveryKeptInputReadsWithoutFault) {
  namespace fs = std::filesystem;
  const fs::path dir = testutil::source_path("fuzz/regressions/deck");
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int replayed = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string bytes = testutil::read_file(entry.path().string());
    for (int scratch = 0; scratch <= 1; ++scratch) {
      testutil::TempDir tmp;
      testutil::write_file("deck.t98", bytes);
      testutil::write_file("TEMP_MODII", bytes.substr(0, bytes.size() / 2));
      state::State s;
      state::INITIALV(s);
      state::ScriptConsole con;
      s.io.set_console(con);
      s.filesm.TFILE = "deck.t98";
      s.edfl.MYEDITFILE = scratch;
      try {
        deck::RDNPT(s, "deck.t98");
        if (s.err.NERR == 0) deck::RDNPT(s, "deck.t98");
      } catch (const state::ProgramEnd&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path() << ": " << e.what();
      }
      EXPECT_LE(s.err.NERR, 0) << entry.path();
      EXPECT_LE(s.err.ERRMES.size(), 72u) << entry.path();
    }
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
