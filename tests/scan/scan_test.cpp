/*
 * Tests the card scanner. deck::FNAME finds an item's keyword and leaves the column cursor just
 * before its "=". deck::VALU reads the value after it and moves the cursor past it.
 * deck::normalize, deck::read72 and deck::int_value prepare lines and convert results. Each test
 * pads a line to 72 columns and drives a 1-based cursor from column 5, since the card name fills
 * columns 1-4. A value that reaches column 72 ends the program with a console report, so the
 * fixture attaches a scripted console and sets the deck name that the report quotes.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using deck::ValueStatus;

// What one FNAME/VALU pass yields. `value` starts at -777 and `status` at Missing, so a test can
// tell that VALU never wrote them.
struct Item {
  std::string name;
  ValueStatus status = ValueStatus::Missing;
  double value = -777;
  std::string chval;
  bool quoted = false;
  int end = 0;  // cursor after VALU
};

// Scans the first item of a card line (card name in columns 1-4, items from column 5).
Item first_item(state::State& s, const std::string& line) {
  std::string BY = state::pad(line, 72);
  Item it;
  int I = 5;
  deck::FNAME(BY, I, it.name);
  // FNAME ended the line (cursor 72 or beyond, e.g. kEndOfLine), so VALU is not called and the
  // status stays Missing.
  if (I >= 72) return it;
  it.status = deck::VALU(s, I, BY, it.value, it.chval, it.quoted);
  it.end = I;
  return it;
}

struct ScanTest : ::testing::Test {
  state::ScriptConsole con;
  state::State s;
  ScanTest() {
    s.io.set_console(con);
    // The too-long-line report below quotes this deck name.
    s.filesm.TFILE = "deck.t98";
  }
};

// Comparisons are exact. "0.98" must give 0.9800000465475023, and "364E-2" gives a different
// double from "3.64", so the digits and the exponent go through separate single-precision scaling
// steps. Whole numbers such as 123456789 and 2E10 come out exact.
TEST_F(ScanTest, WorkedValuesUseSinglePrecisionScaling) {
  const struct {
    const char* text;
    double want;
  } cases[] = {
      {"2", 2},
      {"2E10", 2e10},
      {"0.98", 0.9800000465475023},
      {"9.1", 9.100000644102693},
      {"5.", 5.000000074505806},
      {"-.5", -0.5000000353902578},
      {"3.64", 3.6400001728907228},
      {"364E-2", 3.640000257641077},
      {"1E-8", 1.000000260376055e-08},
      {"1E-08", 1.000000260376055e-08},
      {"007", 7},
      {"123456789", 123456789},
      {"-40", -40},
  };
  for (const auto& c : cases) {
    Item it = first_item(s, std::string("CASE X=") + c.text);
    EXPECT_EQ(it.status, ValueStatus::Ok) << c.text;
    EXPECT_EQ(it.value, c.want) << c.text;
    EXPECT_EQ(it.chval, "") << c.text;
    EXPECT_FALSE(it.quoted) << c.text;
  }
}

// In "CASE X=1E-123" the digit '3' sits in column 13. It is consumed but ignored, so the value
// equals 1E-12 and the cursor stops on the blank in column 14.
TEST_F(ScanTest, ThreeDigitExponentCountsItsFirstTwoDigits) {
  Item a = first_item(s, "CASE X=1E-123 Y=1");
  Item b = first_item(s, "CASE X=1E-12");
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.end, 14);  // the blank after the skipped digit
}

TEST_F(ScanTest, ReferencesAndTexts) {
  // A leading '^' marks a reference: chval holds "^" and value holds the number after it.
  Item ref = first_item(s, "CASE WVL=^2");
  EXPECT_EQ(ref.value, 2);
  EXPECT_EQ(ref.chval, "^");
  EXPECT_FALSE(ref.quoted);

  Item text = first_item(s, "CASE ILX='TL' LAYCH=3");
  EXPECT_EQ(text.status, ValueStatus::Ok);
  EXPECT_EQ(text.chval, "TL");
  EXPECT_TRUE(text.quoted);
  EXPECT_EQ(text.value, -777);  // a text leaves the value alone
  // For quoted text the cursor stops on the closing quote, column 13 in "CASE ILX='TL'", not past
  // it as it does for numbers.
  EXPECT_EQ(text.end, 13);      // the closing quote

  Item dq = first_item(s, "CASE ILX=\"NREAL\"");
  EXPECT_EQ(dq.chval, "NREAL");
  // Ten characters are the most text accepted; the eleven-character "'ABCDEFGHIJK'" is Invalid in
  // a later test.
  Item ten = first_item(s, "CASE ILX='ABCDEFGHIJ'");
  EXPECT_EQ(ten.status, ValueStatus::Ok);
  EXPECT_EQ(ten.chval, "ABCDEFGHIJ");
  Item empty = first_item(s, "CASE ILX=''");
  EXPECT_TRUE(empty.quoted);
  EXPECT_EQ(empty.chval, "");
}

// Commas and blanks both separate items, blanks may surround "=", and empty items between commas
// are skipped. After the last item FNAME gives kEndOfLine and an empty name.
TEST_F(ScanTest, ItemSeparators) {
  for (const char* line :
       {"CASE MN=2,KASE=3", "CASE MN=2 KASE=3", "CASE MN = 2 , KASE = 3", "CASE ,MN=2,,KASE=3,"}) {
    std::string BY = state::pad(line, 72);
    int I = 5;
    std::string name;
    double v = 0;
    std::string ch;
    deck::FNAME(BY, I, name);
    EXPECT_EQ(name, "MN") << line;
    EXPECT_EQ(deck::VALU(s, I, BY, v, ch), ValueStatus::Ok) << line;
    EXPECT_EQ(v, 2) << line;
    deck::FNAME(BY, I, name);
    EXPECT_EQ(name, "KASE") << line;
    EXPECT_EQ(deck::VALU(s, I, BY, v, ch), ValueStatus::Ok) << line;
    EXPECT_EQ(v, 3) << line;
    deck::FNAME(BY, I, name);
    EXPECT_EQ(I, deck::kEndOfLine) << line;
    EXPECT_EQ(name, "") << line;
  }
}

// The keyword starts at the first letter, keeps inner blanks and digits, and drops blanks before
// "=". In "CASE KASE 3 MN=2", K is in column 6 and "=" in 15, so the name is "KASE 3 MN" with the
// cursor at 14.
TEST_F(ScanTest, KeywordRunsFromItsFirstLetterToTheEquals) {
  const struct {
    const char* line;
    const char* name;
    int cursor;  // column before the "="
  } cases[] = {
      {"CASE KASE=1", "KASE", 9},
      {"CASE KASE =1", "KASE", 10},
      {"CASE KASE 3 MN=2", "KASE 3 MN", 14},
      {"CASE 12 -3 KASE=1", "KASE", 15},
      {"CASE M0=1", "M0", 7},
      {"CASE ABCDEFGHIJKL=1", "ABCDEFGHIJKL", 17},
  };
  for (const auto& c : cases) {
    std::string BY = state::pad(c.line, 72), name;
    int I = 5;
    deck::FNAME(BY, I, name);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(I, c.cursor) << c.line;
  }
}

TEST_F(ScanTest, KeywordScanEndsTheLine) {
  const struct {
    std::string line;
    int start;
  } cases[] = {
      {"CASE", 5},
      {"CASE KASE 3", 5},                 // no "="
      {"CASE ! KASE=3", 5},               // "!" before the keyword
      {"CASE KA!SE=3", 5},                // "!" inside the keyword
      {"CASE KASE=3", 9},                 // inside the keyword's own token ("=" passed)
      {std::string(71, 'A') + "B", 5},    // one token up to column 72
      {std::string(70, ' ') + "KA", 70},  // keyword start in column 71, no "="
      {std::string(71, ' ') + "K", 71},   // letter in column 72
      {std::string(71, ' ') + "=", 72},   // start at column 72
      {"CASE", 73},                       // card name filling the line
  };
  for (const auto& c : cases) {
    // The name starts as "old" to show that FNAME clears it whenever it ends the line.
    std::string BY = state::pad(c.line, 72), name = "old";
    int I = c.start;
    deck::FNAME(BY, I, name);
    EXPECT_EQ(I, deck::kEndOfLine) << c.line;
    EXPECT_EQ(name, "") << c.line;
  }
}

TEST_F(ScanTest, InvalidValuesAreReported) {
  // Each form is refused: a leading '+', a second point, letters, a 'D' or signed-plus exponent,
  // an exponent with no digits or with trailing text, a bare sign or point, a blank after the
  // sign, 16 digits, 11-character or unclosed text, exponents 99 and 39 even on a zero mantissa, a
  // lone '^', and '!' after digits.
  for (const char* text : {"+5",
                           "1.2.3",
                           "12A",
                           "1D5",
                           "1E+5",
                           "1E",
                           "1E-",
                           "1EX",
                           "1E1X",
                           "1E12Y",
                           "-",
                           ".",
                           "-.",
                           "- 5",
                           "1234567890123456",
                           "'ABCDEFGHIJK'",
                           "'OPEN",
                           "0E99",
                           "1E39",
                           "^",
                           "3!"}) {
    Item it = first_item(s, std::string("CASE X=") + text);
    EXPECT_EQ(it.status, ValueStatus::Invalid) << text;
    EXPECT_EQ(it.value, -777) << text;
  }
  // Fifteen digits are still a number; leading zeros count.
  EXPECT_EQ(first_item(s, "CASE X=123456789012345").value, 123456789012345.0);
  EXPECT_EQ(first_item(s, "CASE X=000000000000001").value, 1.0);
}

// A "=" with nothing after it, only separators after it, "=" in column 72, or no "=" at all: VALU
// returns Missing, leaves the value at 5, and moves the cursor to column 72 or beyond.
TEST_F(ScanTest, MissingValue) {
  const struct {
    std::string line;
    int start;
    bool keyword;  // FNAME first
  } cases[] = {
      {"CASE X=", 5, true},
      {"CASE X= , ,", 5, true},
      {std::string(70, ' ') + "X=", 5, true},  // "=" in column 72
      {std::string(71, ' ') + "=", 71, false},
      {"CASE NOEQUALS", 5, false},
  };
  for (const auto& c : cases) {
    std::string BY = state::pad(c.line, 72), name, ch;
    int I = c.start;
    double v = 5;
    if (c.keyword) deck::FNAME(BY, I, name);
    // Guards that FNAME left a usable cursor; otherwise the VALU check would test nothing.
    ASSERT_LT(I, 72) << c.line;
    EXPECT_EQ(deck::VALU(s, I, BY, v, ch), ValueStatus::Missing) << c.line;
    EXPECT_EQ(v, 5) << c.line;
    EXPECT_GE(I, 72) << c.line;
  }
}

TEST_F(ScanTest, ValueEndingInColumn71IsReadAndEndsTheLine) {
  // "CASE" plus 61 blanks puts "MN=123" in columns 66-71, so the value ends one column before the
  // limit.
  std::string line = "CASE" + std::string(61, ' ') + "MN=123";  // "3" in column 71
  ASSERT_EQ(line.size(), 71u);
  std::string BY = state::pad(line, 72), name, ch;
  int I = 5;
  double v = 0;
  deck::FNAME(BY, I, name);
  EXPECT_EQ(deck::VALU(s, I, BY, v, ch), ValueStatus::Ok);
  EXPECT_EQ(v, 123);
  EXPECT_EQ(I, 72);
  deck::FNAME(BY, I, name);
  EXPECT_EQ(I, deck::kEndOfLine);
  // No report is written, unlike the column-72 case below.
  EXPECT_EQ(con.output(), "");
}

TEST_F(ScanTest, ValueReachingColumn72EndsTheProgramWithAReport) {
  const std::string report =
      "\n"
      "  Tarnix98 Error Report: INPUT FILE LINE TO LONG:\n"
      "  One line in the input file: deck.t98 exceeds 72 characters.\n"
      "  Modify the file and restart Tarnix98\n"
      "\n"
      "\n"
      " Press Enter to exit program...";
  for (const char* tail : {"MN=1234", "MN=1E12", "MN=12E1", "MN=1.5E", "M=^", "MN=1E-", "MN=-"}) {
    std::string t(tail);
    // Pads each tail so that its last character lands in column 72; "MN=1234" gets 61 blanks.
    std::string line = "CASE" + std::string(68 - t.size(), ' ') + t;
    ASSERT_EQ(line.size(), 72u) << tail;
    std::string BY = state::pad(line, 72), name, ch;
    int I = 5;
    double v = 0;
    con.clear_output();
    deck::FNAME(BY, I, name);
    EXPECT_THROW(deck::VALU(s, I, BY, v, ch), state::ProgramEnd) << tail;
    EXPECT_EQ(con.output(), report) << tail;
  }
}

// normalize raises case, turns tabs into blanks, and blanks from '!' onward when asked (otherwise
// "!x" stays as "!X"). The card name is the run of letters from column 1, and `start` is the
// column after it. A line not starting with a letter is no card.
TEST(Normalize, RaisesCaseFindsTheCardAndBlanksComments) {
  const struct {
    const char* line;
    bool blank_comments;
    bool card;
    const char* pname;
    int start;
    const char* rest;  // columns from start, trailing blanks dropped
  } cases[] = {
      {"case mn=2", true, true, "CASE", 5, " MN=2"},
      {"CASE MN=2 ! KASE=5", true, true, "CASE", 5, " MN=2"},
      {"CASE MN=2!KASE=5", true, true, "CASE", 5, " MN=2"},
      {"LAYER TL=0.1!x", false, true, "LAYER", 6, " TL=0.1!X"},
      {"CASE\tMN=2\tKASE=1", true, true, "CASE", 5, " MN=2 KASE=1"},
      {"loopz1 ilz=1", true, true, "LOOPZ", 6, "1 ILZ=1"},
      {"CASEKASE=1", true, true, "CASEKASE", 9, "=1"},
      {"END", true, true, "END", 4, ""},
      {"   CASE MN=2", true, false, "", 1, ""},
      {"1CASE", true, false, "", 1, ""},
      {"! note", true, false, "", 1, ""},
      {"", true, false, "", 1, ""},
      {"\tCASE", true, false, "", 1, ""},
  };
  for (const auto& c : cases) {
    std::string BY = state::pad(c.line, 72), pname = "x";
    int start = 0;
    EXPECT_EQ(deck::normalize(BY, c.blank_comments, pname, start), c.card) << c.line;
    if (!c.card) continue;
    EXPECT_EQ(pname, c.pname) << c.line;
    EXPECT_EQ(start, c.start) << c.line;
    // `start` is 1-based, hence the minus one.
    EXPECT_EQ(state::trim_right(BY.substr(static_cast<size_t>(start - 1))), c.rest) << c.line;
  }
  std::string full(72, 'a'), pname;
  int start = 0;
  EXPECT_TRUE(deck::normalize(full, true, pname, start));
  // A line of 72 letters makes the whole line the card name, so `start` lands one past the last
  // column.
  EXPECT_EQ(start, 73);
  EXPECT_EQ(pname, std::string(72, 'A'));
}

// Longer lines are cut to 72 columns and shorter ones are padded with blanks. A "\r" before the
// line end is dropped, and a final line without a newline is still read. False comes only once the
// stream is exhausted.
TEST(Read72, KeepsExactlyTheFirst72Columns) {
  std::istringstream in(std::string(80, 'X') + "\nshort\r\n\nlast");
  std::string BY;
  ASSERT_TRUE(deck::read72(in, BY));
  EXPECT_EQ(BY, std::string(72, 'X'));
  ASSERT_TRUE(deck::read72(in, BY));
  EXPECT_EQ(BY, state::pad("short", 72));
  ASSERT_TRUE(deck::read72(in, BY));
  EXPECT_EQ(BY, std::string(72, ' '));
  ASSERT_TRUE(deck::read72(in, BY));
  EXPECT_EQ(BY, state::pad("last", 72));
  EXPECT_FALSE(deck::read72(in, BY));
}

// Truncation toward zero means 2147483647.5 still fits as the largest int, while 2147483648.0 and
// anything beyond are refused.
TEST(IntValue, TruncatesTowardZeroAndRefusesWhatDoesNotFit) {
  const struct {
    double v;
    bool ok;
    int want;
  } cases[] = {{2.9, true, 2},
               {-2.9, true, -2},
               {-0.5, true, 0},
               {2.7, true, 2},
               {2147483647.5, true, 2147483647},
               {-2147483648.9, true, -2147483647 - 1},
               {2147483648.0, false, 0},
               {-3e9, false, 0},
               {1e300, false, 0}};
  for (const auto& c : cases) {
    int out = 99;
    EXPECT_EQ(deck::int_value(c.v, out), c.ok) << c.v;
    if (c.ok) {
      EXPECT_EQ(out, c.want) << c.v;
    }
  }
}

}  // namespace
