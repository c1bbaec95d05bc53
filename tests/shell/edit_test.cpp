// The deck editor.
#include "shell/edit.h"

#include <gtest/gtest.h>

#include "session.h"

using shelltest::count;
using shelltest::Scripted;

namespace {

// Runs EDIT in the constructor, so all scripted input is consumed before the test body; `flag`
// receives EDIT's result.
struct Edit : Scripted {
  Edit(const std::string& deck, std::vector<std::string> input) : Scripted(std::move(input)) {
    s->filesm.TFILE = deck;
    shell::EDIT(*s, flag);
  }
  int flag = 0;
};

const char* kMenu =
    "\n *******************  EDITOR  *****************\n C - Commands\n H - Help (manual)\n"
    " V - View\n X - eXit\n\n";

TEST(Editor, CardLinesAreAcceptedOthersRejected) {
  testutil::TempDir dir;
  testutil::write_file("deck.t98", "CASE MN=1\n");
  // Lowercase card names, a leading blank, END and partial names are rejected. "c", "?" and "C"
  // reprint the menu, "x" leaves, and "y" saves.
  Edit e("deck.t98", {"case mn=2", "CASE MN=2", "LAYER NREAL=3.4", "LOOPX1 ILX='TL'",
                      "LOOPZ1 ILZ=1", "MODCON KPOL=1", "STRUCT WVL=0.9", "GAMOUT LAYGAM=3",
                      "OUTPUT QZRO=1", " CASE MN=3", "END", "CAS", "c", "?", "C", "x", "y"});
  EXPECT_EQ(count(e.out(), " \a\n ILLEGAL INPUT OR BAD COMMAND!\n"), 4);
  EXPECT_EQ(count(e.out(), kMenu), 8);  // start, 4 rejections, c, ?, C
  EXPECT_EQ(testutil::read_file("deck.t98"),
            "CASE MN=1\nCASE MN=2\nLAYER NREAL=3.4\nLOOPX1 ILX='TL'\nLOOPZ1 ILZ=1\n"
            "MODCON KPOL=1\nSTRUCT WVL=0.9\nGAMOUT LAYGAM=3\nOUTPUT QZRO=1\n");
}

TEST(Editor, SavingIntoTheActiveDeckAppends) {
  testutil::TempDir dir;
  // The deck lacks a final newline, so the append must add one first. Trailing blanks are dropped,
  // and the long STRUCT line is cut to 72 columns: 7 characters plus 65 W's.
  testutil::write_file("deck.t98", "CASE MN=1\nEND");  // no line end after the last line
  Edit e("deck.t98", {"CASE MN=2   ", "STRUCT " + std::string(80, 'W'), "q", "Y"});
  EXPECT_NE(e.out().find("\n \a\n File=   " + state::pad("deck.t98", 72) +
                         "\n Save changes to this file (Y/N)?\n"),
            std::string::npos);
  EXPECT_EQ(testutil::read_file("deck.t98"),
            "CASE MN=1\nEND\nCASE MN=2\nSTRUCT " + std::string(65, 'W') + "\n");
  EXPECT_EQ(e.flag, 1);
  EXPECT_EQ(e.s->edfl.MYEDITFILE, 0);
  EXPECT_EQ(e.s->filesm.TFILE, "deck.t98");
  // A save that succeeds removes the scratch file and clears MYEDITFILE.
  EXPECT_FALSE(state::file_exists(shell::kScratchFile));
}

TEST(Editor, SavingNothingLeavesTheDeckAlone) {
  testutil::TempDir dir;
  testutil::write_file("deck.t98", "CASE MN=1");
  Edit e("deck.t98", {"x", "y"});
  // Leaving with nothing typed does not even add a newline to the deck.
  EXPECT_EQ(testutil::read_file("deck.t98"), "CASE MN=1");
  EXPECT_FALSE(state::file_exists(shell::kScratchFile));
}

TEST(Editor, SavingIntoANewDeck) {
  testutil::TempDir dir;
  testutil::write_file("deck.t98", "CASE MN=1\n");
  // "n" declines the active deck, and the new name is taken without its surrounding blanks.
  Edit e("deck.t98", {"LAYER TL=1", "X", "n", "  new.t98  "});
  EXPECT_NE(e.out().find(" \a\n Enter NEW INPUT FILENAME, <X> to eXit\n"), std::string::npos);
  EXPECT_NE(e.out().find(" CREATING NEW INPUT FILE:  new.t98\n"), std::string::npos);
  EXPECT_EQ(testutil::read_file("new.t98"), "LAYER TL=1\n");
  EXPECT_EQ(testutil::read_file("deck.t98"), "CASE MN=1\n");
  EXPECT_EQ(e.s->filesm.TFILE, "new.t98");
  EXPECT_EQ(e.s->edfl.MYEDITFILE, 0);  // the lines are in the new deck, not waiting
  EXPECT_EQ(e.flag, 1);
  EXPECT_FALSE(state::file_exists(shell::kScratchFile));
}

TEST(Editor, SavingIntoAnotherExistingDeck) {
  testutil::TempDir dir;
  testutil::write_file("deck.t98", "CASE MN=1\n");
  testutil::write_file("other.t98", "CASE MN=5\n");
  // The first "n" for other.t98 refuses the existing file and asks for a name again; "yes" then
  // counts as consent.
  Edit e("deck.t98", {"CASE MN=2", "x", "n", "other.t98", "n", "other.t98", "yes"});
  EXPECT_EQ(count(e.out(), " \a\n FILE ALREADY EXISTS! Save changes to this file(Y/N)\n"), 2);
  EXPECT_EQ(testutil::read_file("other.t98"), "CASE MN=5\nCASE MN=2\n");
  EXPECT_EQ(testutil::read_file("deck.t98"), "CASE MN=1\n");
  EXPECT_EQ(e.s->filesm.TFILE, "other.t98");
  EXPECT_EQ(e.s->edfl.MYEDITFILE, 0);
  EXPECT_FALSE(state::file_exists(shell::kScratchFile));
}

TEST(Editor, LeavingKeepsTheLinesForTheNextRead) {
  testutil::TempDir dir;
  testutil::write_file("deck.t98", "CASE MN=1\n");
  // Declining and then leaving the name prompt with "x" keeps the typed lines in the scratch file
  // with MYEDITFILE set, for the next deck read.
  Edit e("deck.t98", {"CASE MN=4", "x", "N", "x"});
  EXPECT_EQ(testutil::read_file("deck.t98"), "CASE MN=1\n");
  EXPECT_EQ(e.s->filesm.TFILE, "deck.t98");
  EXPECT_EQ(e.s->edfl.MYEDITFILE, 1);
  EXPECT_EQ(e.flag, 0);
  EXPECT_EQ(testutil::read_file(shell::kScratchFile), "CASE MN=4\n");
}

// An old scratch file's lines go before the new ones only when MYEDITFILE says they are waiting;
// otherwise they are discarded.
TEST(Editor, OldScratchFileIsReusedOnlyWhileItsLinesWait) {
  for (int waiting : {0, 1}) {
    testutil::TempDir dir;
    testutil::write_file("deck.t98", "CASE MN=1\n");
    testutil::write_file(shell::kScratchFile, "CASE MN=9\n");
    Scripted x({"CASE MN=2", "x", "y"});
    x.s->filesm.TFILE = "deck.t98";
    x.s->edfl.MYEDITFILE = waiting;
    int flag = 0;
    shell::EDIT(*x.s, flag);
    EXPECT_EQ(testutil::read_file("deck.t98"),
              waiting ? "CASE MN=1\nCASE MN=9\nCASE MN=2\n" : "CASE MN=1\nCASE MN=2\n");
  }
}

TEST(Editor, ScratchFileHoldsTheLinesTypedSoFar) {
  testutil::TempDir dir;
  // When the scripted input runs out mid-edit the program ends, yet every line typed so far is
  // already in the scratch file.
  EXPECT_THROW(Edit("deck.t98", {"CASE MN=2", "LAYER TL=0"}), state::ProgramEnd);
  EXPECT_EQ(testutil::read_file(shell::kScratchFile), "CASE MN=2\nLAYER TL=0\n");
}

TEST(Editor, ViewAndHelpEntries) {
  testutil::TempDir dir;
  testutil::write_file("deck.t98", "CASE MN=1\n");
  // "v" writes and shows the layer summary, "h" reports the help text missing, and each empty line
  // answers a "<return> to continue" prompt.
  Edit e("deck.t98", {"v", "", "h", "", "x", "y"});
  EXPECT_TRUE(state::file_exists(shell::kLayerFile));
  EXPECT_NE(e.out().find(" View: T98LAYER.TMP ("), std::string::npos);
  EXPECT_NE(e.out().find(" TARNIX/II_text NOT FOUND, <return> to continue\n"), std::string::npos);
  EXPECT_EQ(testutil::read_file("deck.t98"), "CASE MN=1\n");
}

TEST(Editor, AppendNeverLosesEarlierLines) {
  testutil::TempDir dir;
  std::string big;
  for (int i = 0; i < 5000; ++i)
    big += "LAYER NREAL=3.4 TL=0.01 ! line " + std::to_string(i) + "\n";
  testutil::write_file("big.t98", big);
  // append_lines returns false when it succeeds; the 5000-line deck checks that nothing before the
  // end is lost.
  ASSERT_FALSE(shell::append_lines("big.t98", {"CASE MN=1"}));  // no error
  EXPECT_EQ(testutil::read_file("big.t98"), big + "CASE MN=1\n");
  // A file that does not exist yet is created.
  ASSERT_FALSE(shell::append_lines("fresh.t98", {"A", "B"}));
  EXPECT_EQ(testutil::read_file("fresh.t98"), "A\nB\n");
}

TEST(EditorSession, NextDeckReadSeesTheTypedCards) {
  if (!shelltest::deck_reader_ready()) GTEST_SKIP() << "deck reader not linked yet";
  testutil::TempDir dir;
  shelltest::write_config("deck.t98", "deck");
  testutil::write_file("deck.t98", "CASE MN=1\n");
  shelltest::Session r({"edit", "CASE MN=4", "x", "n", "x"});
  // The deck read that follows the edit sees the waiting card (MN 4) and clears MYEDITFILE.
  EXPECT_EQ(r.s->kasets.MN, 4);
  EXPECT_EQ(r.s->edfl.MYEDITFILE, 0);
  EXPECT_EQ(testutil::read_file("deck.t98"), "CASE MN=1\n");
  // Only the next read: a later one sees the deck alone.
  deck::RDNPT(*r.s, "deck.t98");
  EXPECT_EQ(r.s->kasets.MN, 1);
}

TEST(EditorSession, ScratchLayersFollowTheDeckStack) {
  if (!shelltest::structure_ready()) GTEST_SKIP() << "structure pass not linked yet";
  testutil::TempDir dir;
  std::string deck;
  for (int i = 1; i <= 8; ++i) deck += "LAYER NREAL=3." + std::to_string(i) + " TL=0.1\n";
  testutil::write_file("deck.t98", deck);
  shelltest::write_config("deck.t98", "deck");
  shelltest::Session r({"edit", "LAYER NREAL=3.91 TL=0.2", "LAYER NREAL=3.92 TL=0", "x", "n", "x"});
  EXPECT_EQ(r.s->err.NERR, 0);
  // Eight deck layers plus two typed give 9, not 10: the first scratch layer takes the place of
  // the deck's eighth layer, while the seventh stays 3.7.
  EXPECT_EQ(r.s->laycom.LN, 9);
  EXPECT_NEAR(r.s->qeffir.NREAL(8), 3.91, 1e-6);
  EXPECT_NEAR(r.s->qeffir.NREAL(9), 3.92, 1e-6);
  EXPECT_NEAR(r.s->qeffir.NREAL(7), 3.7, 1e-6);

  // The same lines read as one file give ten layers.
  testutil::write_file("one.t98", deck + "LAYER NREAL=3.91 TL=0.2\nLAYER NREAL=3.92 TL=0\n");
  deck::RDNPT(*r.s, "one.t98");
  EXPECT_EQ(r.s->laycom.LN, 10);
  EXPECT_NEAR(r.s->qeffir.NREAL(8), 3.8, 1e-6);
}

}  // namespace
