/*
 * Tests the deck reader RDNPT by writing deck text to a file and reading it into one State, then
 * checking the fields it sets, its error code and message, its warnings and what it writes to the
 * console. Each test gets a fresh fixture, but within a test the same State is read again and
 * again, so several tests check what a read resets and what it carries over. Item errors come back
 * in s.err with NERR -2, unknown cards with -3, while reports that end the program throw
 * state::ProgramEnd after writing to the scripted console.
 */
#include "deck/rdnpt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "scan/scan.h"
#include "support/testutil.h"

namespace {

using state::cplx;

// Members are built in declaration order and destroyed in reverse, so the temporary directory
// exists before the state is set up and outlives it.
struct DeckTest : ::testing::Test {
  testutil::TempDir dir;
  state::ScriptConsole con;
  state::State s;

  // The console is attached so every report and warning lands in con, where tests read it with
  // output(); TFILE is the name that warnings and reports quote, so it must match the file read()
  // writes.
  DeckTest() {
    state::INITIALV(s);
    s.io.set_console(con);
    s.filesm.TFILE = "deck.t98";
  }

  // Writes the deck file and reads it.
  void read(const std::string& text) {
    // The state is not touched here: NERR, ERRMES and fields a read does not reset carry over from
    // earlier calls, so tests expecting errors clear s.err themselves.
    testutil::write_file("deck.t98", text);
    deck::RDNPT(s, "deck.t98");
  }

  // The value the deck parser gives for a number written as text.
  double parsed(const std::string& text) {
    std::string BY = state::pad("CASE X=" + text, 72), name, ch;
    int I = 5;
    double v = 0;
    deck::FNAME(BY, I, name);
    EXPECT_EQ(deck::VALU(s, I, BY, v, ch), deck::ValueStatus::Ok) << text;
    return v;
  }
};

// Each row gives the MN and KASE the deck should leave. Indented cards and cards starting with a
// digit are ignored; "!" ends the card; tabs, commas and blanks around "=" all separate items;
// values are cut toward zero (2.7 gives 2, -0.5 gives 0); nothing after END is read. "CASE KASE=7"
// plus 61 blanks fills exactly 72 columns, so MN=2 starts in column 73 and is not read.
TEST_F(DeckTest, LinesCommentsAndItems) {
  const struct {
    std::string deck;
    int mn, kase;
  } cases[] = {
      {"CASE MN=2", 2, 1},
      {"case mn=2 kase=4", 2, 4},
      {"   CASE MN=2", 1, 1},  // leading blanks: a comment
      {"1CASE MN=2", 1, 1},
      {"CASE MN=2 ! KASE=5", 2, 1},
      {"CASE MN=2!KASE=5", 2, 1},
      {"CASE\tMN=2\tKASE=3", 2, 3},
      {"CASE MN=2,KASE=3", 2, 3},
      {"CASE MN = 2 , KASE = 3", 2, 3},
      {"CASE MN=2\r\nCASE KASE=3\r\n", 2, 3},
      {"CASE MN=1\nCASE MN=3", 3, 1},
      {"CASE MN=2.7", 2, 1},
      {"CASE MN=-0.5", 0, 1},
      {"CASE MN=2\nEND\nCASE MN=3 KASE=9", 2, 1},
      {"END\nCASE MN=2", 1, 1},
      {"CASE KASE=7" + std::string(61, ' ') + "MN=2", 1, 7},  // beyond column 72
      {"CASE MN=2 KASE=3", 2, 3},
      {"", 1, 1},
  };
  // MN and KASE are set back by hand because a read does not reset them; without this each case
  // would inherit the previous case's values.
  for (const auto& c : cases) {
    s.kasets.MN = 1;
    s.kasets.KASE = 1;
    read(c.deck);
    EXPECT_EQ(s.err.NERR, 0) << c.deck << " " << s.err.ERRMES;
    EXPECT_EQ(s.kasets.MN, c.mn) << c.deck;
    EXPECT_EQ(s.kasets.KASE, c.kase) << c.deck;
  }
}

// Every field below is first set away from its default; the deck then sets nothing, since the
// indented CASE card counts as a comment, so each expected value is purely what the read resets it
// to.
TEST_F(DeckTest, EveryReadStartsFromTheResetFields) {
  s.grin.NUMQW = 4;
  s.grin.LSTART = 3;
  s.grin.NEFFFL = 0;
  s.kasets.INITGS = 1;
  s.gamsel.AUTOQW = 1;
  s.loop.LAYCNT = 2;
  s.loop.LAYOUT(2) = 7;
  s.outflag.RAO = s.outflag.WZRO = s.outflag.QZRO = s.outflag.PHMO = s.outflag.ITO = 1;
  s.qeffir.NREAL(3) = 3.5;
  s.qeffir.NLOSS(40) = 1;
  s.laycom.TL(2) = 0.2;
  s.laycom.PER(5) = 9;
  s.loop.LCNT(1) = 1;
  s.loop.ILX(40, 40) = 1;
  s.loop.XINC(3, 2) = 1;
  s.loopz.LZCNT(20) = 2;
  s.loopz.ZFINV(20, 20) = 1;
  s.laycom.LN = 9;
  s.kasets.EPS1 = 1e-3;
  read("! comments only\n\n   CASE MN=4\n");
  EXPECT_EQ(s.err.NERR, 0);
  EXPECT_EQ(s.grin.NUMQW, 1);
  EXPECT_EQ(s.grin.LSTART, 1);
  EXPECT_EQ(s.grin.NEFFFL, 1);
  EXPECT_EQ(s.kasets.INITGS, 0);
  EXPECT_EQ(s.gamsel.AUTOQW, 0);
  EXPECT_EQ(s.loop.LAYCNT, 0);
  EXPECT_EQ(s.loop.LAYOUT(2), 0);
  EXPECT_EQ(s.outflag.RAO + s.outflag.WZRO + s.outflag.QZRO + s.outflag.PHMO + s.outflag.ITO, 0);
  EXPECT_EQ(s.outflag.FWHPNO + s.outflag.FWHPFO + s.outflag.KMO + s.outflag.QZIO, 0);
  EXPECT_EQ(s.qeffir.NREAL(3), 0);
  EXPECT_EQ(s.qeffir.NLOSS(40), 0);
  EXPECT_EQ(s.laycom.TL(2), 0);
  EXPECT_EQ(s.loop.LCNT(1), 0);
  EXPECT_EQ(s.loop.ILX(40, 40), 0);
  EXPECT_EQ(s.loop.XINC(3, 2), 0);
  EXPECT_EQ(s.loopz.LZCNT(20), 0);
  EXPECT_EQ(s.loopz.ZFINV(20, 20), 0);
  // Not reset: the layer count, the permittivities and the solver settings.
  EXPECT_EQ(s.laycom.LN, 9);
  EXPECT_EQ(s.laycom.PER(5), 9);
  EXPECT_EQ(s.kasets.EPS1, 1e-3);
  // MN keeps its INITIALV value of 1: the indented "CASE MN=4" is never read.
  EXPECT_EQ(s.kasets.MN, 1);
  // The start values of the layer sweeps are the values after the read.
  EXPECT_EQ(s.input.INTL(2), 0);
  // INPER(5) copies the PER(5)=9 set above, since PER is not reset; INPEI(5) was never set.
  EXPECT_EQ(s.input.INPER(5), 9);
  EXPECT_EQ(s.input.INPEI(5), 0);
}

// The three generated decks overflow counted lists: 31 YESTR/YESTI lines, 41 entries of LOOPX
// level 7 against a limit of 40, and 21 of LOOPZ level 3 against 20. In the table, GAMOUT item
// errors are expected under the name LAYOUT; an unknown card gives NERR -3, a bad item -2. The
// 80-Z line shows the message cap: 19 characters of "CARD INPUT ERROR:  " plus 53 Z make 72.
TEST_F(DeckTest, ErrorsEndTheReadWithTheirMessage) {
  std::string many_y, many_loopx, many_loopz;
  for (int i = 0; i < 31; ++i) many_y += "CASE YESTR=1 YESTI=2\n";
  for (int i = 0; i < 41; ++i) many_loopx += "LOOPX7 ILX=1 LAYCH=2\n";
  for (int i = 0; i < 21; ++i) many_loopz += "LOOPZ3 ILZ=1\n";
  const struct {
    std::string deck;
    int nerr;
    std::string message;
  } cases[] = {
      {"CASEKASE=1", -3, "CARD INPUT ERROR:  CASEKASE"},
      {"CASE MN=2\nFOO X=1", -3, "CARD INPUT ERROR:  FOO"},
      {"LOOPXA ILX=1", -3, "CARD INPUT ERROR:  LOOPXA"},
      {std::string(80, 'Z'), -3, "CARD INPUT ERROR:  " + std::string(53, 'Z')},
      {"CASE MO=-1", -2, "INPUT ERROR:  CASE MO"},
      // A word without "=" before the next item.
      {"CASE KASE 3 MN=2", -2, "INPUT ERROR:  CASE NOT AN ITEM: KASE"},
      {"MODCON KPOLE=1", -2, "INPUT ERROR:  MODCON KPOLE"},
      {"OUTPUT RAO=1", -2, "INPUT ERROR:  OUTPUT RAO"},
      {"GAMOUT LAYGAMS=1", -2, "INPUT ERROR:  LAYOUT LAYGAMS"},
      {"STRUCT FOO=1", -2, "INPUT ERROR:  STRUCT FOO"},
      {"STRUCT WVL=0.8.3", -2, "INPUT ERROR:  STRUCT WVL"},
      {"STRUCT WVL='X'", -2, "INPUT ERROR:  STRUCT WVL"},
      {"STRUCT LN=2000000000", -2, "INPUT ERROR:  STRUCT LN"},
      {"STRUCT LN=0", -2, "INPUT ERROR:  STRUCT LN"},
      {"STRUCT LN=-3", -2, "INPUT ERROR:  STRUCT LN"},
      {"LOOPX1 FOO=1", -2, "INPUT ERROR:  LOOPX FOO"},
      {"LOOPZ1 ZFINV=1", -2, "INPUT ERROR:  LOOPZ ZFINV"},
      // Keywords longer than the 10 columns a keyword holds.
      {"CASE ABCDEFGHIJK=1", -2, "INPUT ERROR:  CASE ABCDEFGHIJK"},
      {"CASE KASE     MN=1", -2, "INPUT ERROR:  CASE NOT AN ITEM: KASE"},
      // Tokens that are no items: the digits after a decimal comma, a word without "=" at the
      // end, text glued to a quoted value; on control cards and LAYER cards alike.
      {"CASE MN=2,5", -2, "INPUT ERROR:  CASE NOT AN ITEM: 5"},
      {"CASE 12 MN=2", -2, "INPUT ERROR:  CASE NOT AN ITEM: 12"},
      {"LOOPX 12 FINV=3", -2, "INPUT ERROR:  LOOPX NOT AN ITEM: 12"},
      {"OUTPUT MODTAB=1 FOO", -2, "INPUT ERROR:  OUTPUT NOT AN ITEM: FOO"},
      {"LOOPX1 ILX='TL'LAYCH=3", -2, "INPUT ERROR:  LOOPX NOT AN ITEM: LAYCH=3"},
      {"LAYER NREAL=3,476 TL=0.22", -2, "INPUT ERROR:  LAYER NOT AN ITEM: 476"},
      {"LAYER NREAL=3.4 -0.2", -2, "INPUT ERROR:  LAYER NOT AN ITEM: -0.2"},
      // Values the parser does not accept, and values an integer field cannot hold.
      {"CASE EPS1=1.0.0", -2, "INPUT ERROR:  CASE EPS1"},
      {"CASE EPS1=+1", -2, "INPUT ERROR:  CASE EPS1"},
      {"CASE EPS1=1X", -2, "INPUT ERROR:  CASE EPS1"},
      {"CASE KASE='A'", -2, "INPUT ERROR:  CASE KASE"},
      {"CASE KASE='NOQUOTE", -2, "INPUT ERROR:  CASE KASE"},
      {"CASE KASE=", -2, "INPUT ERROR:  CASE KASE"},
      {"CASE KASE=1E20", -2, "INPUT ERROR:  CASE KASE"},
      {"MODCON YB1I='X'", -2, "INPUT ERROR:  MODCON YB1I"},
      {"GAMOUT GAMALL=", -2, "INPUT ERROR:  LAYOUT GAMALL"},
      // Counted lists and indexed values.
      {many_y, -2, "INPUT ERROR:  CASE YESTI"},
      {"CASE Y=1", -2, "INPUT ERROR:  CASE Y"},
      {"CASE SL=41 DY=1", -2, "INPUT ERROR:  CASE DY"},
      {"CASE SL=-1 Y=1", -2, "INPUT ERROR:  CASE Y"},
      {"CASE QCNT=0 QZMI=1", -2, "INPUT ERROR:  CASE QZMI"},
      {"CASE EXACT=2", -2, "INPUT ERROR:  CASE EXACT"},
      {"CASE EXACT='1'", -2, "INPUT ERROR:  CASE EXACT"},
      {"GAMOUT LAYGAM=3 99999999999999", -2, "INPUT ERROR:  LAYOUT LAYGAM"},
      // More modes or confinement entries than memory holds.
      {"CASE MN=2000000000", -2, "INPUT ERROR:  CASE MN: OUT OF MEMORY FOR 2000000000 MODES"},
      {"CASE QCNT=1000000000 QZMR=1", -2,
       "INPUT ERROR:  CASE QZMR: OUT OF MEMORY FOR 1000000000 MODES"},
      {"GAMOUT LAYGAM=1-2000000000", -2,
       "INPUT ERROR:  LAYOUT LAYGAM: OUT OF MEMORY FOR 2000000000 ENTRIES"},
      {"GAMOUT LAYGAM=2,3GAMALL=1", -2, "INPUT ERROR:  LAYOUT LAYGAM"},
      // Sweep levels and names.
      {"LOOPX1 ILX='TLX'", -2, "INPUT ERROR:  LOOPX ILX"},
      {"LOOPX1 ILX=''", -2, "INPUT ERROR:  LOOPX ILX"},
      {"LOOPZ1 ILZ='ALPERC2'", -2, "INPUT ERROR:  LOOPZ ILZ"},
      {"LOOPX ILX='TL'", -2, "INPUT ERROR:  LOOPX WITHOUT LEVEL NUMBER"},
      {"LOOPZ FINV=1", -2, "INPUT ERROR:  LOOPZ WITHOUT LEVEL NUMBER"},
      {"LOOPX1 ILX='NONE'\nLOOPX LAYCH=2", -2, "INPUT ERROR:  LOOPX WITHOUT LEVEL NUMBER"},
      {"LOOPX0 ILX=1", -2, "INPUT ERROR:  LOOPX LEVEL 0 OUTSIDE 1..40"},
      {"LOOPX00 ILX=1", -2, "INPUT ERROR:  LOOPX LEVEL 0 OUTSIDE 1..40"},
      {"LOOPX41 ILX=1", -2, "INPUT ERROR:  LOOPX LEVEL 41 OUTSIDE 1..40"},
      {"LOOPZ21 ILZ=1", -2, "INPUT ERROR:  LOOPZ LEVEL 21 OUTSIDE 1..20"},
      {many_loopx, -2, "INPUT ERROR:  LOOPX LEVEL 7: MORE THAN 40 ENTRIES"},
      {many_loopz, -2, "INPUT ERROR:  LOOPZ LEVEL 3: MORE THAN 20 ENTRIES"},
  };
  // ERRMES and NERR are cleared by hand because each read adds to the same state; these errors
  // must come back in s.err, never as a throw.
  for (const auto& c : cases) {
    s.err.NERR = 0;
    s.err.ERRMES.clear();
    ASSERT_NO_THROW(read(c.deck)) << c.deck;
    EXPECT_EQ(s.err.NERR, c.nerr) << c.deck;
    EXPECT_EQ(s.err.ERRMES, c.message) << c.deck;
  }
  // None of these errors writes to the console, unlike the reports that end the program.
  EXPECT_EQ(con.output(), "");
}

// The comma splits "3,476" into the value 3 and a separate token 476, which is rejected as no item
// and carries the shared hint note.
TEST_F(DeckTest, ADecimalCommaIsACardErrorWithAHint) {
  // It used to read as NREAL=3 and pass the 476 over without a word.
  read("LAYER NREAL=1.444 TL=0\nLAYER NREAL=3,476 TL=0.22\nLAYER NREAL=1.0 TL=0\n");
  EXPECT_EQ(s.err.ERRMES, "INPUT ERROR:  LAYER NOT AN ITEM: 476");
  EXPECT_EQ(s.err.NOTE, deck::kNotAnItemNote);
}

// pad is 63 blanks, so text after "CASE MN=2" starts in column 73. Columns 73 to 80 form a
// sequence field that is read silently when filled with digits or letters, while text from column
// 81 on is named. In the cut-keyword row, 9 + 59 blanks put KASE=3 in columns 69 to 74: no error,
// MN still 2, and the warning names the whole item.
TEST_F(DeckTest, TextPastColumn72IsNamedUnlessItIsACommentOrASequenceField) {
  const std::string pad(72 - 9, ' ');  // "CASE MN=2" fills columns 1 to 9
  const struct {
    const char* what;
    std::string line;
    std::string named;  // the text the warning names; empty: no warning
  } cases[] = {
      {"an item", "CASE MN=2" + pad + "KASE=3", "KASE=3"},
      {"an item beyond the sequence columns", "CASE MN=2" + pad + "        X=1 Y", "X=1 Y"},
      {"an item cut in its keyword", "CASE MN=2" + std::string(59, ' ') + "KASE=3", "KASE=3"},
      {"a sequence number", "CASE MN=2" + pad + "00000010", ""},
      {"a sequence field with letters", "CASE MN=2" + pad + "DECK0010", ""},
      {"a comment that started before column 72", "CASE MN=2 ! note" + pad + "more", ""},
      {"a comment of its own", "CASE MN=2" + pad + "   ! a remark", ""},
      {"blanks", "CASE MN=2" + pad + "      \t ", ""},
  };
  // Each case starts from the defaults and an empty console capture so its MN, warnings and screen
  // text stand alone.
  for (const auto& c : cases) {
    state::INITIALV(s);
    con.clear_output();
    read(c.line + "\n");
    ASSERT_EQ(s.err.NERR, 0) << c.what << ": " << s.err.ERRMES;
    EXPECT_EQ(s.kasets.MN, 2) << c.what;
    if (c.named.empty()) {
      EXPECT_TRUE(s.deck_warnings.empty()) << c.what;
      EXPECT_EQ(con.output(), "") << c.what;
    } else {
      // The warning quotes the line number and the TFILE name set in the fixture.
      const std::string w =
          " *** WARNING ...  LINE 1 OF deck.t98 GOES ON PAST COLUMN 72; ONLY "
          "COLUMNS 1 TO 72 ARE READ. NOT READ: " +
          c.named;
      ASSERT_EQ(s.deck_warnings.size(), 1u) << c.what;
      EXPECT_EQ(s.deck_warnings[0], w);
      EXPECT_NE(con.output().find(w), std::string::npos) << c.what;
    }
  }
}

TEST_F(DeckTest, ErrorKeepsWhatCameBeforeAndRejectsWithoutStoring) {
  read("CASE MN=3\nCASE QZMR=5 QCNT=0 QZMR=7\nCASE MN=4\n");
  EXPECT_EQ(s.err.NERR, -2);
  EXPECT_EQ(s.kasets.MN, 3);
  EXPECT_EQ(s.modset.QZMR, 5);
  EXPECT_EQ(s.intz.INTQZMR, 5);
  EXPECT_EQ(s.modset.QZM(1), cplx(5, 0));
  EXPECT_EQ(s.laycom.TL(1), 0);
  // No start values are kept after an error.
  s.err.NERR = 0;
  s.laycom.PER(2) = 4;
  read("CASE MO=1");
  EXPECT_EQ(s.input.INPER(2), 0);
}

// These throw ProgramEnd after a report and the exit prompt. "CASE" plus 64 blanks is 68 columns,
// so the digits of MN=1234 run past column 72. The sweep name is written in lower case, so ILZ
// names are matched without regard to case.
TEST_F(DeckTest, ReportsThatEndTheProgram) {
  const std::string press = " Press Enter to exit program...";
  const std::string too_long =
      "\n  Tarnix98 Error Report: INPUT FILE LINE TO LONG:\n"
      "  One line in the input file: deck.t98 exceeds 72 characters.\n"
      "  Modify the file and restart Tarnix98\n\n\n" +
      press;
  const std::string alperc =
      "  Tarnix98 Error Report: OUTDATED INPUT CARD:\n"
      "  > Possible problem: ALPERC1 Input Card used.\n"
      "    Use MATSYS and XPERC Cards instead.\n\n" +
      press;
  const struct {
    std::string deck;
    std::string screen;
  } cases[] = {
      {"CASE" + std::string(64, ' ') + "MN=1234", too_long},
      {"CASE MN=1\nLOOPZ1 ILZ='alperc1' ZINC=1", alperc},
  };
  for (const auto& c : cases) {
    con.clear_output();
    EXPECT_THROW(read(c.deck), state::ProgramEnd) << c.deck;
    EXPECT_EQ(con.output(), c.screen) << c.deck;
  }

  // A file that cannot be opened ends the program with a report, unlike a path that opens but
  // cannot be read (see the last test).
  con.clear_output();
  EXPECT_THROW(deck::RDNPT(s, "missing.t98"), state::ProgramEnd);
  EXPECT_EQ(con.output(),
            "\n  Tarnix98 Error Report: ERROR OPENING FILE / FILE SHARING ERROR:\n"
            "  > Possible problem: another program is currently using: missing.t98\n"
            "    Close the file in the other program and restart Tarnix98\n\n" +
                press);
}

// The comma after EPS1's value separates items like a blank. PMR and PMI land in slot 1, and SL=3
// makes Y and DY land in slot 3. B, WC, ALPHA0, KXTL and PRINTF are accepted without error; TLY=5
// is given, yet every TLY entry, 40 by 8, is expected to stay zero.
TEST_F(DeckTest, CaseCardFields) {
  read(
      "CASE M0=-1 EPS1=1E-8, EPS2=1E-7 IL=50 KXTL=0 PMR=2 PMI=-1\n"
      "CASE GAMEPS=1E-4 LXYOPT=-1 JE=100 AUTOQW=1 NEFF=0 LAYER=4 XAXLEN=3\n"
      "CASE INTHM=2 DXIN=0.5 THETAX=60 PRINTF=1\n"
      "CASE ALPHA0=1 B='TEXT' WC=^3 SL=3 Y=2 DY=4 TLY=5 KOUZ=0 KDOS=2 QZNR=11\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.kasets.MO, -1);
  EXPECT_EQ(s.kasets.EPS1, parsed("1E-8"));
  EXPECT_EQ(s.kasets.EPS2, parsed("1E-7"));
  EXPECT_EQ(s.kasets.IL, 50);
  EXPECT_EQ(s.laycom.KXTL, 0);
  EXPECT_EQ(s.laycom.PMR(1), 2);
  EXPECT_EQ(s.laycom.PMI(1), -1);
  EXPECT_EQ(s.qeffir.GAMEPS, parsed("1E-4"));
  EXPECT_EQ(s.qeffir.LXYOPT, -1);
  EXPECT_EQ(s.qeffir.JE, 100);
  EXPECT_EQ(s.input.INJE, 100);
  EXPECT_EQ(s.gamsel.AUTOQW, 1);
  EXPECT_EQ(s.grin.NEFFFL, 0);
  EXPECT_EQ(s.cfint.LAYER, 4);
  EXPECT_EQ(s.plot.XAXLEN, 3);
  EXPECT_EQ(s.plot.INTHM, 2);
  EXPECT_EQ(s.fourtr.DXIN, parsed("0.5"));
  EXPECT_EQ(s.fourtr.THETAX, 60);
  EXPECT_EQ(s.fourtr.PRINTF, 1);
  EXPECT_EQ(s.qeffir.Y(3), 2);
  EXPECT_EQ(s.qeffir.DY(3), 4);
  EXPECT_EQ(s.kasets.KOUZ, 0);
  EXPECT_EQ(s.kasets.KDOS, 2);
  EXPECT_EQ(s.kasets.QZNR, 11);
  for (int i = 1; i <= 40; ++i)
    for (int k = 1; k <= 8; ++k) ASSERT_EQ(s.qeffir.TLY(i, k), 0);
}

// NQW=^3 is expected to give 3; WVL lands both in WVL and in its start copy INTWVL.
TEST_F(DeckTest, StructCardItemsGoToTheStructureVocabulary) {
  read("STRUCT WVL=0.9 NQW=^3 LN=40\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 40);
  EXPECT_EQ(s.laycom.WVL, parsed("0.9"));
  EXPECT_EQ(s.intz.INTWVL, parsed("0.9"));
  EXPECT_EQ(s.grin.NQW, 3);
}

// Trace: slot 1 gets (10.9,-0.001); QCNT=2 moves to slot 2, and QZMR=10.5 reuses the last
// imaginary part -0.001; QCNT=4 skips slot 3, which stays (0,0), and slot 4 gets (9,-2). INTQZMR
// and INTQZMI keep the last pair.
TEST_F(DeckTest, InitialGuessPairsFollowTheSlotCounter) {
  read("CASE QZMI=-0.001 QZMR=10.9\nCASE QCNT=2 QZMR=10.5\nCASE QCNT=4 QZMI=-2 QZMR=9\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.modset.QZM(1), cplx(parsed("10.9"), parsed("-0.001")));
  EXPECT_EQ(s.modset.QZM(2), cplx(parsed("10.5"), parsed("-0.001")));
  EXPECT_EQ(s.modset.QZM(3), cplx(0, 0));
  EXPECT_EQ(s.modset.QZM(4), cplx(9, -2));
  EXPECT_EQ(s.intz.INTQZMR, 9);
  EXPECT_EQ(s.intz.INTQZMI, -2);
  // A second read starts at slot 1 again and keeps the other slots.
  read("CASE QZMR=8");
  // The slot counter is back at 1, but the imaginary part -2 from the previous read still pairs
  // with the new real part.
  EXPECT_EQ(s.modset.QZM(1), cplx(8, -2));
  EXPECT_EQ(s.modset.QZM(4), cplx(9, -2));
}

// Each KM fills the next slot (3, 4, 7), and slot 4 keeps the default 5; XCUTOF fills 2 then 3,
// slot 3 keeps 1e10. Each YESTI stores one entry whose real part is the latest YESTR: (1,2),
// (1,3), (4,5), and the fourth entry, (4,6), lands in YEST(1,2).
TEST_F(DeckTest, CountedListsRunOverTheWholeRead) {
  read(
      "CASE KM=3 KM=4\nCASE KM=7 XCUTOF=2 LCUTOF=-2\nCASE XCUTOF=3\n"
      "CASE YESTR=1 YESTI=2 YESTI=3 YESTR=4 YESTI=5 YESTI=6\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.modset.KM(1), 3);
  EXPECT_EQ(s.modset.KM(2), 4);
  EXPECT_EQ(s.modset.KM(3), 7);
  EXPECT_EQ(s.modset.KM(4), 5);
  EXPECT_EQ(s.cutoff.XCUTOF(1), 2);
  EXPECT_EQ(s.cutoff.XCUTOF(2), 3);
  EXPECT_EQ(s.cutoff.XCUTOF(3), 1e10);
  EXPECT_EQ(s.cutoff.LCUTOF(1), -2);
  EXPECT_EQ(s.qeffir.YEST(1, 1), cplx(1, 2));
  EXPECT_EQ(s.qeffir.YEST(2, 1), cplx(1, 3));
  EXPECT_EQ(s.qeffir.YEST(3, 1), cplx(4, 5));
  EXPECT_EQ(s.qeffir.YEST(1, 2), cplx(4, 6));
  // A second read counts from slot 1 again.
  read("CASE KM=6");
  // KM counts from slot 1 again, while slot 2 keeps the 4 from the first read.
  EXPECT_EQ(s.modset.KM(1), 6);
  EXPECT_EQ(s.modset.KM(2), 4);
}

// The deck decides how many modes, confinement entries and layers the arrays hold: MN, the
// counted lists, QCNT and LAYGAM go past the ten modes and forty entries of the old layout.
TEST_F(DeckTest, ModeAndLayerCountsGrowWithTheDeck) {
  // LAYGAM=2,50-120 gives 1 + 71 = 72 entries, so LAYCNT is 72 with LAYOUT(1)=2 and
  // LAYOUT(72)=120; MN=25, slot 17 and LN=77 all go past the fixed sizes the arrays would
  // otherwise need.
  std::string deck = "CASE MN=25\nCASE QCNT=17 QZMR=3 QZMI=-1\nGAMOUT LAYGAM=2,50-120\n";
  for (int i = 1; i <= 12; ++i)
    deck += "CASE KM=" + std::to_string(i) + " XCUTOF=" + std::to_string(i) + " LCUTOF=-" +
            std::to_string(i) + "\n";
  deck += "STRUCT LN=77\n";
  read(deck);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.kasets.MN, 25);
  EXPECT_GE(state::mode_capacity(s), 25);
  EXPECT_EQ(s.modset.QZM(17), cplx(3, -1));
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(s.modset.KM(m), m);
    EXPECT_EQ(s.cutoff.XCUTOF(m), m);
    EXPECT_EQ(s.cutoff.LCUTOF(m), -m);
  }
  // Modes no item named keep the defaults every mode starts with.
  EXPECT_EQ(s.modset.KM(13), 5);
  EXPECT_EQ(s.cutoff.XCUTOF(25), 1e10);
  EXPECT_EQ(s.cutoff.LCUTOF(25), -1e10);
  ASSERT_EQ(s.loop.LAYCNT, 72);
  EXPECT_EQ(s.loop.LAYOUT(1), 2);
  EXPECT_EQ(s.loop.LAYOUT(72), 120);
  EXPECT_EQ(s.laycom.LN, 77);
  EXPECT_GE(state::layer_capacity(s), 77);
}

// CASE EXACT=1 reads every number of the deck, those before the item and on LAYER cards
// included, as the double nearest its decimal value; the next deck without it reads in single
// precision again.
TEST_F(DeckTest, ExactNumbersForTheWholeDeck) {
  // EXACT=1 comes last, yet the STRUCT and LAYER numbers before it are expected to read as exact
  // doubles.
  const char* deck =
      "STRUCT WVL=0.83\nLAYER NREAL=3.17 TL=0\nLAYER NREAL=3.6 TL=.1\nLAYER NREAL=3.17 TL=0\n"
      "CASE GAMEPS=1.5E-3 EXACT=1\n";
  read(deck);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.kasets.EXACT, 1);
  EXPECT_EQ(s.laycom.WVL, 0.83);
  EXPECT_EQ(s.qeffir.NREAL(1), 3.17);
  EXPECT_EQ(s.laycom.TL(2), 0.1);
  EXPECT_EQ(s.qeffir.GAMEPS, 1.5e-3);
  for (const char* text : {"0.6328", "-2.75E2", "123456789012345", "7.", "1E-99", "9.87654321E-7"})
    EXPECT_EQ(parsed(text), std::stod(text)) << text;

  // Without the item, WVL is expected to differ from the double 0.83 yet lie within 1e-7 of it,
  // which is single-precision rounding.
  read("STRUCT WVL=0.83\n");
  EXPECT_EQ(s.kasets.EXACT, 0);
  EXPECT_NE(s.laycom.WVL, 0.83);
  EXPECT_NEAR(s.laycom.WVL, 0.83, 1e-7);
  // The last item decides.
  read("CASE EXACT=1\nSTRUCT WVL=0.83\nCASE EXACT=0\n");
  EXPECT_EQ(s.kasets.EXACT, 0);
  EXPECT_NE(s.laycom.WVL, 0.83);
}

// Boundary values are built from separate real and imaginary items, which may come in any order
// and across cards: YB1I alone gives (0,0.5), ZB1R with ZB1I gives (3,1).
TEST_F(DeckTest, ModconAndBoundaryPairs) {
  read(
      "MODCON KPOL=2 KBC1=2 KBD2=1 APB1=0.5 F1=4\n"
      "MODCON YB1I=0.5 ZB1R=3 YB2R=2 YB2I=-1 ZB1I=1\nMODCON ZB2R=7\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.bdycon.KPOL, 2);
  EXPECT_EQ(s.bdycon.KBC1, 2);
  EXPECT_EQ(s.bdycon.KBD2, 1);
  EXPECT_EQ(s.bdycon.APB1, parsed("0.5"));
  EXPECT_EQ(s.cfint.F1, 4);
  EXPECT_EQ(s.bdycon.YB1, cplx(0, parsed("0.5")));  // no real part given: 0
  EXPECT_EQ(s.bdycon.ZB1, cplx(3, 1));
  EXPECT_EQ(s.bdycon.YB2, cplx(2, -1));
  EXPECT_EQ(s.bdycon.ZB2, cplx(1, 0));  // a real part alone has no effect
}

// Each case starts from NFPLT = IFFPLT = 5, and item order matters. FFPLT=1 sets both switches and
// both half-power flags; a later NFPLT=0 clears all four, while FFPLT=0 after NFPLT=1 clears only
// the far field. NFPLT=2 leaves IFFPLT at its old 5.
TEST_F(DeckTest, FieldPlotSwitches) {
  const struct {
    const char* deck;
    int nfplt, iffplt, fwhpno, fwhpfo;
  } cases[] = {
      {"CASE NFPLT=0", 0, 0, 0, 0},         {"CASE FFPLT=1", 1, 1, 1, 1},
      {"CASE NFPLT=1 FFPLT=0", 1, 0, 1, 0}, {"CASE FFPLT=1 NFPLT=0", 0, 0, 0, 0},
      {"CASE NFPLT=2", 2, 5, 1, 0},
  };
  for (const auto& c : cases) {
    s.plot.NFPLT = 5;
    s.plot.IFFPLT = 5;
    read(c.deck);
    EXPECT_EQ(s.plot.NFPLT, c.nfplt) << c.deck;
    EXPECT_EQ(s.plot.IFFPLT, c.iffplt) << c.deck;
    EXPECT_EQ(s.outflag.FWHPNO, c.fwhpno) << c.deck;
    EXPECT_EQ(s.outflag.FWHPFO, c.fwhpfo) << c.deck;
  }
}

// GAMMAO is expected in RAO and SFXFL in SPLTFL; WZRO stays 0 because no item sets it.
TEST_F(DeckTest, OutputCardColumnsAndFiles) {
  read("OUTPUT GAMMAO=1 QZRO=1 KMO=1 ITO=2 SFXFL=2 MODOUT=0 DBOUT=0 LPRINT=3\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.outflag.RAO, 1);
  EXPECT_EQ(s.outflag.QZRO, 1);
  EXPECT_EQ(s.outflag.KMO, 1);
  EXPECT_EQ(s.outflag.ITO, 2);
  EXPECT_EQ(s.outflag.WZRO, 0);
  EXPECT_EQ(s.fileflag.SPLTFL, 2);
  EXPECT_EQ(s.fileflag.MODOUT, 0);
  EXPECT_EQ(s.fileflag.DBOUT, 0);
  EXPECT_EQ(s.print.LPRINT, 3);
  EXPECT_EQ(s.fileflag.MODTAB, 0);

  // The per-mode table and its identities last for the deck that asks for them.
  read("OUTPUT MODTAB=1 MODEID=1\n");
  EXPECT_EQ(s.fileflag.MODTAB, 1);
  EXPECT_EQ(s.fileflag.MODEID, 1);
  read("OUTPUT DBOUT=1\n");
  EXPECT_EQ(s.fileflag.MODTAB, 0);
  EXPECT_EQ(s.fileflag.MODEID, 0);
}

// Entries are kept sorted with duplicates (3,3 1 gives 1,3,3); a reversed range gives nothing, 0
// is dropped, "2- 4" is still a range, and a second GAMOUT card merges into the same sorted list.
// Each read resets LAYCNT, so the cases do not mix.
TEST_F(DeckTest, LaygamListsRangesAndSorting) {
  const struct {
    const char* deck;
    std::vector<int> layout;
  } cases[] = {
      {"GAMOUT LAYGAM=2,4-6 9", {2, 4, 5, 6, 9}},
      {"GAMOUT LAYGAM=5,3 2", {2, 3, 5}},
      {"GAMOUT LAYGAM=5,3 2\nGAMOUT LAYGAM=4", {2, 3, 4, 5}},
      {"GAMOUT LAYGAM=3-1", {}},
      {"GAMOUT LAYGAM=0 7", {7}},
      {"GAMOUT LAYGAM=3,3 1", {1, 3, 3}},
      {"GAMOUT LAYGAM=2- 4", {2, 3, 4}},
      {"GAMOUT LAYGAM=12 GAMALL=1 COMPGAM=1", {12}},
      {"GAMOUT GAMALL=1 LAYGAM=8,6", {6, 8}},
      {"GAMOUT LAYGAM=1-40", {}},  // checked by count below
  };
  for (const auto& c : cases) {
    read(c.deck);
    ASSERT_EQ(s.err.NERR, 0) << c.deck << " " << s.err.ERRMES;
    if (std::string(c.deck) == "GAMOUT LAYGAM=1-40") {
      EXPECT_EQ(s.loop.LAYCNT, 40);
      EXPECT_EQ(s.loop.LAYOUT(40), 40);
      continue;
    }
    std::vector<int> got;
    for (int i = 1; i <= s.loop.LAYCNT; ++i) got.push_back(s.loop.LAYOUT(i));
    EXPECT_EQ(got, c.layout) << c.deck;
  }
  read("GAMOUT LAYGAM=12 GAMALL=1 COMPGAM=1");
  // GAMALL=1 is expected to set GAMCALC.
  EXPECT_EQ(s.gamsel.GAMCALC, 1);
  EXPECT_EQ(s.gamsel.COMPGAM, 1);
}

// Sweep names become codes: 'TL' and 'tl' give 1, 'PEI' gives 5, and a number is stored as it
// stands. 'NONE' withdraws the entry being written, so level 1 keeps a count of 2. The unnumbered
// "LOOPX FINV=3" continues the last numbered level, 12.
TEST_F(DeckTest, LayerSweepEntries) {
  read(
      "LOOPX1 ILX='TL' LAYCH=2 XINC=0.1 FINV=1\n"
      "LOOPX1 ILX='tl' LAYCH=4 XINC=0.1 FINV=1\n"
      "LOOPX2 ILX=6 XINC=100 FINV=1000\n"
      "LOOPX1 ILX='NONE' LAYCH=9\n"
      "LOOPX12 ILX='PEI' LAYCH=3\n"
      "LOOPX FINV=3\n"
      "LOOPX3 LAYCH=5 XINC=2 ILX=0 FINV=8\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.loop.LCNT(1), 2);
  EXPECT_EQ(s.loop.ILX(1, 1), 1);
  EXPECT_EQ(s.loop.LAYCH(1, 1), 2);
  EXPECT_EQ(s.loop.XINC(1, 1), parsed("0.1"));
  EXPECT_EQ(s.loop.FINV(1, 1), 1);
  EXPECT_EQ(s.loop.ILX(1, 2), 1);
  EXPECT_EQ(s.loop.LAYCH(1, 2), 4);
  // The withdrawn third entry of level 1: its code is stored, LAYCH is never read.
  EXPECT_EQ(s.loop.ILX(1, 3), 0);
  EXPECT_EQ(s.loop.LAYCH(1, 3), 0);
  EXPECT_EQ(s.loop.LCNT(2), 1);
  EXPECT_EQ(s.loop.ILX(2, 1), 6);
  EXPECT_EQ(s.loop.FINV(2, 1), 1000);
  EXPECT_EQ(s.loop.LCNT(12), 1);
  EXPECT_EQ(s.loop.ILX(12, 1), 5);
  EXPECT_EQ(s.loop.FINV(12, 1), 3);  // continued by an unnumbered card
  // Withdrawn after LAYCH and XINC: they stay in the slot, FINV is not read.
  EXPECT_EQ(s.loop.LCNT(3), 0);
  EXPECT_EQ(s.loop.LAYCH(3, 1), 5);
  EXPECT_EQ(s.loop.FINV(3, 1), 0);
}

// Each read is a fresh deck with one level-2 entry, so NLOOPZ is 2 and LZCNT(2) is 1; GRW/GRW1 and
// QWS/NUMQWS are pairs of names for one code.
TEST_F(DeckTest, StructureSweepEntries) {
  const struct {
    const char* name;
    int code;
  } names[] = {{"WVL", 1},    {"GRW", 2},     {"GRW1", 2},   {"QW", 3},      {"NQW", 4},
               {"XPERC1", 5}, {"XPERC4", 8},  {"GRW4", 11},  {"NSLC", 12},   {"NSLC2", 13},
               {"BW", 14},    {"NBAR", 15},   {"QWS", 16},   {"NUMQWS", 16}, {"QZMR", 17},
               {"QZMI", 18},  {"YPERC1", 19}, {"YPERC4", 22}};
  for (const auto& n : names) {
    read(std::string("LOOPZ2 ILZ='") + n.name + "' ZINC=0.01 FINV=0.9");
    ASSERT_EQ(s.err.NERR, 0) << n.name << " " << s.err.ERRMES;
    EXPECT_EQ(s.nloop.NLOOPZ, 2) << n.name;
    EXPECT_EQ(s.loopz.LZCNT(2), 1) << n.name;
    EXPECT_EQ(s.loopz.ILZ(2, 1), n.code) << n.name;
    EXPECT_EQ(s.loopz.ZINC(2, 1), parsed("0.01")) << n.name;
    EXPECT_EQ(s.loopz.ZFINV(2, 1), parsed("0.9")) << n.name;
  }
  // A sweep of code 3 clears AUTOQW whether it is named 'QW', given as 3.7 and cut to 3, or set on
  // an unnumbered card after AUTOQW=1.
  for (const char* deck : {"CASE AUTOQW=1\nLOOPZ1 ILZ='QW'", "CASE AUTOQW=1\nLOOPZ1 ILZ=3.7",
                           "LOOPZ1 ILZ=1\nCASE AUTOQW=1\nLOOPZ ILZ=3"}) {
    read(deck);
    EXPECT_EQ(s.gamsel.AUTOQW, 0) << deck;
  }
  // ILZ=4 leaves AUTOQW alone. 'OFF' withdraws the second level-1 entry, so its ZINC=5 is not
  // kept, and the unnumbered card that follows writes ZINC=2 into entry 1.
  read("CASE AUTOQW=1\nLOOPZ1 ILZ=4\nLOOPZ1 ILZ='OFF' ZINC=5\nLOOPZ ZINC=2");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.gamsel.AUTOQW, 1);
  EXPECT_EQ(s.loopz.LZCNT(1), 1);
  EXPECT_EQ(s.loopz.ZINC(1, 1), 2);
  EXPECT_EQ(s.loopz.ZINC(1, 2), 0);
}

// EPS1, KM slot 2 and KPOL survive a second read; the output flags, LAYGAM list and both sweep
// tables do not.
TEST_F(DeckTest, SecondReadKeepsWhatItDoesNotReset) {
  read(
      "CASE EPS1=1E-6 MN=3 KM=4 KM=6\nMODCON KPOL=2\nOUTPUT QZRO=1 WZRO=1\n"
      "GAMOUT LAYGAM=3\nLOOPX1 ILX=1 LAYCH=2 XINC=1 FINV=2\nLOOPZ4 ILZ=1 ZINC=1\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  read("CASE MN=1 KM=7\nOUTPUT PHMO=1\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.kasets.EPS1, parsed("1E-6"));
  EXPECT_EQ(s.kasets.MN, 1);
  EXPECT_EQ(s.modset.KM(1), 7);
  EXPECT_EQ(s.modset.KM(2), 6);
  EXPECT_EQ(s.bdycon.KPOL, 2);
  EXPECT_EQ(s.outflag.QZRO, 0);
  EXPECT_EQ(s.outflag.WZRO, 0);
  EXPECT_EQ(s.outflag.PHMO, 1);
  EXPECT_EQ(s.loop.LAYCNT, 0);
  EXPECT_EQ(s.loop.LCNT(1), 0);
  EXPECT_EQ(s.loop.ILX(1, 1), 0);
  EXPECT_EQ(s.loopz.LZCNT(4), 0);
  EXPECT_EQ(s.nloop.NLOOPZ, 4);  // the shell recomputes it before a run
}

// Four LAYER cards give LN 4 and also fill the start copies INTL and INNREAL.
TEST_F(DeckTest, LayerCardsGoToTheStructurePass) {
  const std::string stack =
      "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.4 TL=1\nLAYER NREAL=3.6 TL=0.5\nLAYER NREAL=3.2 TL=0\n";
  read("CASE MN=1\n" + stack + "END\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 4);
  EXPECT_EQ(s.grin.LSTART, 4);
  EXPECT_EQ(s.laycom.TL(2), 1);
  EXPECT_EQ(s.input.INTL(2), 1);
  EXPECT_EQ(s.input.INTL(3), parsed("0.5"));
  EXPECT_EQ(s.input.INNREAL(3), parsed("3.6"));

  // LAYER cards after END are not seen by the reader, so they do not start the pass.
  s.laycom.LN = 6;
  read("CASE MN=1\nEND\n" + stack);
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 6);
  EXPECT_EQ(s.grin.LSTART, 1);
  EXPECT_EQ(s.laycom.TL(2), 0);

  // A LAYER card before END starts the pass, which reads the whole file.
  read("LAYER NREAL=3.2 TL=0\nEND\nLAYER NREAL=3.4 TL=2\nLAYER NREAL=3.2 TL=0\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  EXPECT_EQ(s.laycom.LN, 3);
  EXPECT_EQ(s.laycom.TL(2), 2);

  // An error of the pass is returned without keeping start values.
  s.input.INTL(2) = -1;
  read("LAYER NREAL=3.2 TL=0\nLAYER FOO=1\n");
  EXPECT_EQ(s.err.NERR, -2);
  EXPECT_EQ(s.err.ERRMES, "INPUT ERROR:  LAYER FOO");
  EXPECT_EQ(s.input.INTL(2), -1);
}

// With MYEDITFILE=1 the read also takes TEMP_MODII after the deck. Its MN=4 applies, while MN=9
// after its END does not; the deck's KASE=2 holds, since KASE=3 follows END. Its two LAYER cards
// redefine layer 8 (TL 5, NREAL 2) and add layer 9, so LN goes from 8 to 9.
TEST_F(DeckTest, EditorScratchLinesFollowTheDeck) {
  std::string eight;
  for (int i = 1; i <= 8; ++i)
    eight += "LAYER NREAL=3." + std::to_string(i) + " TL=" + (i == 1 || i == 8 ? "0" : "1") + "\n";
  testutil::write_file("TEMP_MODII",
                       "CASE MN=4\nLAYER NREAL=2 TL=5\nLAYER NREAL=2.5 TL=0\nEND\nCASE MN=9\n");
  s.edfl.MYEDITFILE = 1;
  read("CASE KASE=2\n" + eight + "END\nCASE KASE=3\n");
  ASSERT_EQ(s.err.NERR, 0) << s.err.ERRMES;
  // The read clears the mark and leaves the scratch file on disk.
  EXPECT_EQ(s.edfl.MYEDITFILE, 0);
  EXPECT_EQ(s.kasets.KASE, 2);
  EXPECT_EQ(s.kasets.MN, 4);
  // The scratch file's first unnumbered card defines the deck's last layer again.
  EXPECT_EQ(s.laycom.LN, 9);
  EXPECT_EQ(s.laycom.TL(8), 5);
  EXPECT_EQ(s.qeffir.NREAL(8), 2);
  EXPECT_EQ(s.qeffir.NREAL(9), parsed("2.5"));
  EXPECT_EQ(s.input.INTL(8), 5);
  EXPECT_TRUE(std::filesystem::exists("TEMP_MODII"));

  // The mark is cleared: the next read takes the deck alone.
  s.kasets.MN = 1;
  read("CASE KASE=2\n" + eight);
  EXPECT_EQ(s.kasets.MN, 1);
  EXPECT_EQ(s.laycom.LN, 8);

  // A scratch file without LAYER cards keeps the deck's stack.
  testutil::write_file("TEMP_MODII", "CASE MN=5\n");
  s.edfl.MYEDITFILE = 1;
  read("CASE KASE=2\n" + eight);
  EXPECT_EQ(s.kasets.MN, 5);
  EXPECT_EQ(s.laycom.LN, 8);
}

// With the mark set and no scratch file written, the read ends the program with the same report as
// a deck that cannot be opened.
TEST_F(DeckTest, MissingScratchFileIsReported) {
  s.edfl.MYEDITFILE = 1;
  EXPECT_THROW(read("CASE MN=2\n"), state::ProgramEnd);
  EXPECT_NE(con.output().find("another program is currently using: TEMP_MODII"), std::string::npos);
}

TEST_F(DeckTest, MarksAndLineEndsReadAlike) {
  // One deck written five ways: every way gives the same case and stack.
  const std::string lines[] = {"CASE MN=2 KASE=3", "LAYER NREAL=3.2 TL=0", "LAYER NREAL=3.4 TL=1",
                               "LAYER NREAL=3.2 TL=0", "END"};
  const struct {
    const char* what;
    const char* mark;
    const char* end;
  } cases[] = {
      {"LF", "", "\n"},
      {"CR LF", "", "\r\n"},
      {"lone CR", "", "\r"},
      {"byte-order mark, LF", "\xEF\xBB\xBF", "\n"},
      {"byte-order mark, lone CR", "\xEF\xBB\xBF", "\r"},
  };
  // INITIALV between cases so LN and TL come only from the current text.
  for (const auto& c : cases) {
    state::INITIALV(s);
    std::string text = c.mark;
    for (const auto& l : lines) text += l + c.end;
    read(text);
    ASSERT_EQ(s.err.NERR, 0) << c.what << ": " << s.err.ERRMES;
    EXPECT_EQ(s.kasets.MN, 2) << c.what;
    EXPECT_EQ(s.kasets.KASE, 3) << c.what;
    EXPECT_EQ(s.laycom.LN, 3) << c.what;
    EXPECT_EQ(s.laycom.TL(2), 1) << c.what;
  }
}

// The note is expected only when the failing line holds non-blank text past column 72. "OUTPUT"
// plus 62 blanks puts ITO=1 in columns 69 to 73, so its value falls beyond column 72; blanks past
// 72 add no note, and a long earlier comment line of "!" neither ends the program nor adds the
// note.
TEST_F(DeckTest, CardErrorOnALongLineSaysOnlySeventyTwoColumnsAreRead) {
  const std::string cut = "THE LINE IS LONGER THAN 72 COLUMNS: ONLY COLUMNS 1 TO 72 ARE READ";

  const struct {
    const char* what;
    std::string deck;
    std::string errmes;
    std::string note;
  } cases[] = {
      {"value cut at column 72", "OUTPUT" + std::string(62, ' ') + "ITO=1\n",
       "INPUT ERROR:  OUTPUT ITO", cut},
      {"error on a short line", "CASE FOO=1\n", "INPUT ERROR:  CASE FOO", ""},
      {"long line, blanks past column 72", "CASE FOO=1" + std::string(90, ' ') + "\n",
       "INPUT ERROR:  CASE FOO", ""},
      {"structure pass", "LAYER NREAL=3.2 TL=0\nLAYER FOO=1" + std::string(70, ' ') + "X\n",
       "INPUT ERROR:  LAYER FOO", cut},
      {"an earlier long line does not count", std::string(100, '!') + "\nCASE FOO=1\n",
       "INPUT ERROR:  CASE FOO", ""},
  };
  for (const auto& c : cases) {
    // Clears NERR, ERRMES and NOTE together so no note is left from the previous case.
    s.err = {};
    read(c.deck);
    EXPECT_NE(s.err.NERR, 0) << c.what;
    EXPECT_EQ(s.err.ERRMES, c.errmes) << c.what;
    EXPECT_EQ(s.err.NOTE, c.note) << c.what;
  }
}

// A directory opens as a path but cannot be read: this is expected as an input error naming the
// path, with a note and no throw.
TEST_F(DeckTest, ReadErrorIsAnErrorNotTheEndOfTheDeck) {
  std::filesystem::create_directory("dir.t98");
  s.kasets.MN = 7;
  deck::RDNPT(s, "dir.t98");
  EXPECT_EQ(s.err.NERR, -2);
  EXPECT_EQ(s.err.ERRMES, "INPUT ERROR:  CANNOT READ dir.t98");
  EXPECT_NE(s.err.NOTE, "");
}

}  // namespace
