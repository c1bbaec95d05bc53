// The configuration file: the token rule, reading at start, rewriting, the overlap list.
#include "shell/config.h"

#include <gtest/gtest.h>

#include "session.h"

using shelltest::file_lines;
using shelltest::Scripted;
using shelltest::write_config;

namespace {

// Leading blanks and tabs are skipped, and the token ends at a blank, tab or '!'. Quotes, '#' and
// bytes above 127 are kept. A 73-character token is still returned but sets too_long.
TEST(ConfigToken, TakesTheFirstWordUpToASeparator) {
  const struct {
    std::string line, token;
    bool too_long;
  } cases[] = {
      {"  deck.t98 ! my deck", "deck.t98", false},
      {"deck.t98!remark", "deck.t98", false},
      {"\tdeck.t98\tx", "deck.t98", false},
      {"a\"b#c", "a\"b#c", false},
      {"", "", false},
      {"      ", "", false},
      {"!deck", "", false},
      {std::string(72, 'x'), std::string(72, 'x'), false},
      {"  " + std::string(73, 'x') + " ! long", std::string(73, 'x'), true},
      {"na\xc3\xafve.t98", "na\xc3\xafve.t98", false},  // bytes above 127 belong to the name
  };
  for (const auto& c : cases) {
    bool too_long = false;
    EXPECT_EQ(shell::config_token(c.line, too_long), c.token) << c.line;
    EXPECT_EQ(too_long, c.too_long) << c.line;
  }
}

TEST(ConfigRead, LinesFourToEight) {
  testutil::TempDir dir;
  testutil::write_file("tarnix98.cfg",
                       "x\ny\nz\n ON\n  deck.t98 ! remark\n run1\n MANUAL\n PROF\n");
  Scripted x;
  state::State& s = *x.s;
  s.filesm.TFILE = "default.t98";
  bool ac = true;
  std::string cmd;
  shell::CONFIG(s, ac, cmd);
  EXPECT_TRUE(s.outflag.CRICKET);
  EXPECT_EQ(s.filesm.TFILE, "deck.t98");
  EXPECT_EQ(s.filesm.IFILE, "run1");
  EXPECT_FALSE(ac);
  EXPECT_EQ(cmd, "PROF");
  // A readable file produces no console output.
  EXPECT_TRUE(x.out().empty());
}

// Only uppercase matches count. A line-4 token starting "ON" ("ONWARD") switches on, while " on"
// and "   OFF ON" do not. A line-7 token starting with 'A' means automatic, while " auto" and
// "MAUTO" do not.
TEST(ConfigRead, CricketAndModeSwitches) {
  const struct {
    const char* l4;
    const char* l7;
    bool cricket, automatic;
  } cases[] = {
      {" ON", " MANUAL", true, false}, {" OFF", " AUTO", false, true},
      {"ONWARD", " A", true, true},    {" on", " auto", false, false},
      {"", "", false, false},          {"   OFF ON", "MAUTO", false, false},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    testutil::write_file("tarnix98.cfg",
                         std::string("1\n2\n3\n") + c.l4 + "\nd.t98\nd\n" + c.l7 + "\nEVAL\n");
    Scripted x;
    bool ac = false;
    std::string cmd;
    shell::CONFIG(*x.s, ac, cmd);
    EXPECT_EQ(x.s->outflag.CRICKET, c.cricket) << c.l4;
    EXPECT_EQ(ac, c.automatic) << c.l7;
    // Automatic mode announces itself on the console.
    EXPECT_EQ(x.out().find("Autocalc in progress...") != std::string::npos, c.automatic);
  }
}

TEST(ConfigRead, BlankLinesKeepTheStartValues) {
  testutil::TempDir dir;
  testutil::write_file("tarnix98.cfg", "1\n2\n3\n\n\n  \n\n\n");
  Scripted x;
  x.s->filesm.TFILE = "default.t98";
  x.s->filesm.IFILE = "default";
  bool ac = true;
  std::string cmd = "EVAL";
  shell::CONFIG(*x.s, ac, cmd);
  EXPECT_EQ(x.s->filesm.TFILE, "default.t98");
  EXPECT_EQ(x.s->filesm.IFILE, "default");
  EXPECT_FALSE(ac);
  EXPECT_EQ(cmd, "NONE");
}

TEST(ConfigRead, UnusableFilesEndTheProgramAndStayAsTheyAre) {
  const std::string cases[] = {
      "1\n2\n3\nON\nd.t98\nd\nMANUAL\n",                               // ends before line 8
      "",                                                              // empty
      "1\n2\n3\nON\n" + std::string(73, 'd') + "\nd\nMANUAL\nNONE\n",  // name too long
  };
  for (const auto& text : cases) {
    testutil::TempDir dir;
    testutil::write_file("tarnix98.cfg", text);
    shelltest::Session r({"never read"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out().find(" Error Reading Tarnix98.cfg\n"), std::string::npos);
    EXPECT_EQ(testutil::read_file("tarnix98.cfg"), text);
    EXPECT_EQ(r.con.unread(), 1u);
  }
}

TEST(ConfigWrite, RewriteReplacesTheWholeFile) {
  testutil::TempDir dir;
  write_config("a.t98", "a", "MANUAL", "EVAL", {" ref.nf", " x.nf", " ."});
  Scripted x;
  x.s->filesm.TFILE = "b.t98";
  x.s->filesm.IFILE = "b";
  x.s->outflag.CRICKET = true;
  EXPECT_TRUE(shell::UPDATECFG(*x.s, "MANUAL", "LAYER"));
  EXPECT_EQ(testutil::read_file("tarnix98.cfg"),
            " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
            " This file is auto-generated. Modifications may be overwritten.\n"
            " --------------------------------------------------------------\n"
            " ON\n b.t98\n b\n MANUAL\n LAYER\n");
  // What the program writes it reads back.
  Scripted y;
  bool ac = true;
  std::string cmd;
  shell::CONFIG(*y.s, ac, cmd);
  EXPECT_TRUE(y.s->outflag.CRICKET);
  EXPECT_EQ(y.s->filesm.TFILE, "b.t98");
  EXPECT_EQ(cmd, "LAYER");
}

TEST(ConfigWrite, FailedRewriteIsReportedAndKeepsTheOldFile) {
  testutil::TempDir dir;
  write_config("a.t98");
  // A file under the name another session might use for its temporary file is no obstacle:
  // every rewrite makes a temporary file of its own.
  std::filesystem::create_directory("tarnix98.cfg.tmp~");
  Scripted x;
  x.s->filesm.TFILE = "b.t98";
  EXPECT_TRUE(shell::UPDATECFG(*x.s, "MANUAL", "NONE"));
  EXPECT_EQ(shelltest::file_lines("tarnix98.cfg")[4], " b.t98");

  // A configuration file that cannot take the new content is reported with the reason.
  std::filesystem::remove("tarnix98.cfg");
  // Writes to /dev/full fail with "No space left on device", so this makes the rewrite itself
  // fail.
  std::filesystem::create_symlink("/dev/full", "tarnix98.cfg");
  Scripted y;
  EXPECT_FALSE(shell::UPDATECFG(*y.s, "MANUAL", "NONE"));
  EXPECT_NE(y.out().find(" Error Writing Tarnix98.cfg: the settings of this run are not kept\n"
                         "  > No space left on device\n"),
            std::string::npos)
      << y.out();
  // The link is not replaced by a regular file when the write fails.
  EXPECT_TRUE(std::filesystem::is_symlink("tarnix98.cfg"));
}

TEST(ConfigOverlapList, ReadsLinesNineOnward) {
  const struct {
    std::vector<std::string> extra;
    bool ok;
    std::string reference;
    std::vector<std::string> files;
  } cases[] = {
      {{" ref.nf"}, true, "ref.nf", {}},
      {{" ref.nf !ref", " a.nf b.nf", "", " 'my file.nf'", "c.nf,d.nf", " .", " e.nf"},
       true,
       "ref.nf",
       {"a.nf", "my file.nf", "c.nf"}},
      {{}, false, "", {}},
      {{"   "}, false, "", {}},
      {{" ref.nf", " " + std::string(73, 'f')}, false, "ref.nf", {}},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    write_config("d.t98", "d", "AUTO", "OVER", c.extra);
    Scripted x;
    std::string reference;
    std::vector<std::string> files;
    EXPECT_EQ(shell::read_overlap_list(*x.s, reference, files), c.ok);
    if (!c.ok) {
      EXPECT_NE(x.out().find(" Error Reading Tarnix98.cfg\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(reference, c.reference);
    EXPECT_EQ(files, c.files);
  }
}

TEST(ConfigOverlapList, AtMostTwentyNames) {
  testutil::TempDir dir;
  std::vector<std::string> extra = {"ref.nf"};
  for (int i = 1; i <= 25; ++i) extra.push_back("f" + std::to_string(i) + ".nf");
  write_config("d.t98", "d", "AUTO", "OVER", extra);
  Scripted x;
  std::string reference;
  std::vector<std::string> files;
  ASSERT_TRUE(shell::read_overlap_list(*x.s, reference, files));
  // Names past the twentieth are dropped, not reported.
  ASSERT_EQ(files.size(), 20u);
  EXPECT_EQ(files.back(), "f20.nf");
}

}  // namespace
