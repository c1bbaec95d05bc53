// The pager and the help reader.
#include "shell/view.h"

#include <gtest/gtest.h>

#include "session.h"

using shelltest::count;
using shelltest::Scripted;

namespace {

std::string numbered(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "line " + std::to_string(i) + "\n";
  return t;
}

// The name is padded to 12 columns. Note the two blanks between the closing parenthesis and the
// prompt.
std::string footer(const std::string& name, const char* range) {
  return " " + std::string(72, '-') + "\n View: " + state::pad(name, 12) + " (" + range + ") " +
         " [<RET> to Continue, (Q)uit, (B)ack to Top] ";
}

// Footers in the order they were shown.
std::vector<std::string> ranges(const std::string& out) {
  std::vector<std::string> r;
  for (std::size_t p = out.find(" View: "); p != std::string::npos;
       p = out.find(" View: ", p + 1)) {
    // With " View: " (7) plus the 12-column name plus " (" (2), the range starts 21 characters in.
    // It is 7 wide, e.g. "  1- 23".
    r.push_back(out.substr(p + 21, 7));
  }
  return r;
}

// Pages hold 23 lines: 1-23, then 24-46, then a page past the end labelled 47-46. Three empty
// answers are used and the fourth stays unread.
TEST(Pager, FortySixLinesMakeTwoPagesAndAnEndPage) {
  testutil::TempDir dir;
  testutil::write_file("f46.txt", numbered(46));
  Scripted x({"", "", "", "unused"});
  int status = -1;
  shell::VIEW(*x.s, "f46.txt", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(x.con.unread(), 1u);
  const std::string& out = x.out();
  EXPECT_EQ(ranges(out), (std::vector<std::string>{"  1- 23", " 24- 46", " 47- 46"}));
  EXPECT_NE(out.find(" line 23\n" + footer("f46.txt", "  1- 23")), std::string::npos);
  EXPECT_NE(out.find("\n\n line 24\n"), std::string::npos);  // answer echo, then the empty line
  EXPECT_NE(out.find(" line 46\n" + footer("f46.txt", " 24- 46")), std::string::npos);
  // The end page is the EOF marker plus 22 empty lines, filling the 23 lines.
  EXPECT_NE(out.find("\n\n ----- EOF -----\n" + std::string(22, '\n') +
                     footer("f46.txt", " 47- 46") + "\n\n Exiting VIEW\n"),
            std::string::npos);
  // The output must begin with an empty line.
  EXPECT_EQ(out.rfind("\n", 0), 0u);  // the empty line before the first page
}

// Both B and b go back to the top, and both q and Quit stop. Any other answer on the end page,
// such as "x", leaves the pager. Every scripted answer must be used.
TEST(Pager, BackToTopAndQuit) {
  const struct {
    std::vector<std::string> answers;
    std::vector<std::string> shown;
  } cases[] = {
      {{"b", "", "B", "", "", "x"},
       {"  1- 23", "  1- 23", " 24- 46", "  1- 23", " 24- 46", " 47- 46"}},
      {{"q"}, {"  1- 23"}},
      {{"", "Quit"}, {"  1- 23", " 24- 46"}},
      {{"", "", "b", "q"}, {"  1- 23", " 24- 46", " 47- 46", "  1- 23"}},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    testutil::write_file("f46.txt", numbered(46));
    Scripted x(c.answers);
    int status = -1;
    shell::VIEW(*x.s, "f46.txt", status);
    EXPECT_EQ(ranges(x.out()), c.shown);
    EXPECT_EQ(x.con.unread(), 0u);
    EXPECT_NE(x.out().find(" Exiting VIEW\n"), std::string::npos);
  }
}

TEST(Pager, LinesAreShownAsSeventyTwoColumnsWithTabsAsBlanks) {
  testutil::TempDir dir;
  // Tabs, a carriage return, an 76-column line and a trailing empty line test how each line is cut
  // and cleaned.
  testutil::write_file("t.txt", "a\tb\t\tc\r\n" + std::string(72, 'x') + "TAIL\n\n");
  Scripted x({""});
  int status = -1;
  shell::VIEW(*x.s, "t.txt", status);
  // Each tab becomes a single blank, the carriage return is dropped, the long line is cut after 72
  // columns, and the empty line shows as one blank.
  EXPECT_NE(x.out().find("\n a b  c\n " + std::string(72, 'x') + "\n \n ----- EOF -----\n"),
            std::string::npos);
  EXPECT_EQ(x.out().find("TAIL"), std::string::npos);
  EXPECT_EQ(ranges(x.out()), std::vector<std::string>{"  1-  3"});
}

TEST(Pager, NamesAreUsedAsTyped) {
  testutil::TempDir dir;
  testutil::write_file("grinsch_sqw.db", "long name\n");
  testutil::write_file("grinsch_sqw.", "the cut name\n");
  shelltest::write_config();
  // The long name must not be cut to 8.3 form, or the file grinsch_sqw. would be shown. An escape
  // sequence in a name is refused.
  shelltest::Session r({"view grinsch_sqw.db", "q", "view a\x1b[2Jb", "view short.txt"});
  EXPECT_NE(r.out().find(" long name\n"), std::string::npos);
  EXPECT_EQ(r.out().find("the cut name"), std::string::npos);
  EXPECT_NE(r.out().find(" View: grinsch_sqw.db ("), std::string::npos);
  EXPECT_NE(r.out().find(" File names may not hold control characters\n"), std::string::npos);
  EXPECT_NE(r.out().find(" FILE NOT FOUND: short.txt\n"), std::string::npos);
}

TEST(Pager, MissingFileAndAskedName) {
  testutil::TempDir dir;
  Scripted x;
  int status = -1;
  shell::VIEW(*x.s, "nothere.txt", status);
  EXPECT_EQ(status, 1);
  // A missing file returns status 1 and prints only this message.
  EXPECT_EQ(x.out(), "\n FILE NOT FOUND: nothere.txt\n");

  testutil::write_file("asked.txt", "asked\n");
  // The leading blanks of the typed name are echoed as typed and still open asked.txt.
  Scripted y({"  asked.txt", ""});
  shell::VIEW(*y.s, "", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(y.out().rfind(" VIEW: Enter DOS Style File Name (8.3 Characters) \n  asked.txt\n", 0),
            0u);
  EXPECT_NE(y.out().find(" asked\n"), std::string::npos);
}

TEST(HelpReader, PagesOfThirtyFiveLines) {
  const struct {
    int lines;
    std::vector<std::string> answers;
    int pauses;
    bool last_shown;
  } cases[] = {
      {80, {"", "", ""}, 2, true},  {80, {"", "X", ""}, 2, false},
      {80, {"q", "", ""}, 2, true},  // only X, x and Q stop
      {80, {"Q", ""}, 1, false},    {35, {"", ""}, 1, true},
      {3, {""}, 0, true},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // The help text is read from TARNIX/II_text, relative to the working directory.
    std::filesystem::create_directory("TARNIX");
    testutil::write_file("TARNIX/II_text", numbered(c.lines));
    Scripted x(c.answers);
    shell::HELP(*x.s);
    EXPECT_EQ(x.con.unread(), 0u) << c.lines;
    EXPECT_EQ(count(x.out(), "<return> to continue, <X> to eXit"), c.pauses);
    EXPECT_EQ(x.out().find(" line " + std::to_string(c.lines) + "\n") != std::string::npos,
              c.last_shown);
    EXPECT_NE(x.out().find("\n\n\n FINISHED READING *HELP* FILE <return> to continue\n"),
              std::string::npos);
  }
  testutil::TempDir dir;
  Scripted x({""});
  shell::HELP(*x.s);
  // Without the help file, the reader rings the bell, names the path and waits for one answer.
  EXPECT_EQ(x.out(), "\n \a\n TARNIX/II_text NOT FOUND, <return> to continue\n\n");
}

}  // namespace
