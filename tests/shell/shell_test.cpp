// Whole-program sessions: start-up, the command table, the names, automatic mode.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "session.h"
#include "shell/commands.h"

using shelltest::count;
using shelltest::file_lines;
using shelltest::Session;
using shelltest::write_config;

namespace {

// Drives the whole program through scripted sessions, each in a testutil::TempDir, and checks the
// screen text, the exit status, the unread input and the eight-line configuration file the program
// rewrites. The configuration from write_config controls the start: its mode line selects an
// automatic or manual start, its command line names the automatic command, and any lines after it
// hold the overlap names. Typed lines go through shell::split_command and then the command table.
// In manual mode the table matches on leading letters; in automatic mode the configured word must
// be upper case. Tests that need the deck reader or the structure pass skip when the probes in
// session.h fail.
const char* kPrompt = " Tarnix98 BETA v1.1> ";

// What the program wrote in answer to the first typed command.
std::string first_answer(const std::string& out) {
  // The first prompt comes right before the echo of the typed command, so the answer runs from
  // here to the next prompt.
  const std::size_t a = out.find(kPrompt);
  const std::size_t b = out.find(kPrompt, a + 1);
  // With no second prompt, b is npos and substr clamps the length, so the rest of the output is
  // returned.
  return out.substr(a, b - a);
}

TEST(ShellStart, FirstStartCreatesConfigurationAndWelcomes) {
  testutil::TempDir dir;
  // The empty line answers the welcome's request to press return. With no configuration present,
  // the program writes one first.
  Session r({"", "quit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out().find("\n                      Welcome to TARNIX98.\n"), std::string::npos);
  EXPECT_NE(r.out().find("  Press return to continue\n\n"), std::string::npos);  // echo of Enter
  const auto cfg = file_lines("tarnix98.cfg");
  // The cricket flag comes first among the five value lines, ahead of deck, base, mode and
  // command.
  const std::vector<std::string> want = {
      " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)",
      " This file is auto-generated. Modifications may be overwritten.",
      " " + std::string(62, '-'),
      " OFF",
      " default.t98",
      " default",
      " MANUAL",
      " NONE"};
  EXPECT_EQ(cfg, want);
  // Manual start: banner, summary, status line, prompt.
  EXPECT_NE(r.out().find(" View     - View any file              Quit    - Quit Program\n"),
            std::string::npos);
  // The status line comes directly before the first prompt.
  EXPECT_NE(r.out().find(" [Infile=default.t98 : Outfile=default]\n" + std::string(kPrompt)),
            std::string::npos);
}

TEST(ShellStart, BannerHoldsProgramVersionAndDate) {
  testutil::TempDir dir;
  write_config();
  Session r({});
  std::vector<std::string> lines;
  // Collects each complete line. Text after the last newline is dropped, and e is set in the loop
  // condition.
  for (std::size_t b = 0, e; (e = r.out().find('\n', b)) != std::string::npos; b = e + 1) {
    lines.push_back(r.out().substr(b, e - b));
  }
  ASSERT_GE(lines.size(), 17u);
  EXPECT_EQ(lines[0], " " + std::string(72, '*'));
  // Every line between the two star frames fits in 72 columns.
  for (int k = 1; k <= 15; ++k) EXPECT_LE(lines[k].size(), 72u) << k;
  EXPECT_EQ(lines[8].substr(41), " TARNIX/98                     ");
  EXPECT_EQ(lines[9].substr(41), " Version 6.0                   ");
  EXPECT_EQ(lines[10].substr(41), " 01 January 1998               ");
  EXPECT_EQ(lines[16], " " + std::string(72, '*'));
}

TEST(ShellStart, EndOfInputEndsCleanlyAnywhere) {
  // Each script runs out while the program is still waiting for input, at the place its comment
  // names.
  const std::vector<std::vector<std::string>> scripts = {
      {},                          // at the prompt
      {"overlap ref.nf", "a.nf"},  // in the overlap dialogue
      {"edit", "CASE MN=1"},       // in the editor
      {"edit", "CASE MN=1", "x"},  // at the editor's save question
      {"view page.txt"},           // in the pager
      {"edit", "h"},               // in the help reader
  };
  for (const auto& script : scripts) {
    testutil::TempDir dir;
    write_config();
    testutil::write_file("page.txt", "one\n");
    Session r(script);
    EXPECT_EQ(r.status, 0) << script.size();
    // No scripted line is left over, so the program kept reading until input ended and then
    // stopped with status 0.
    EXPECT_EQ(r.con.unread(), 0u);
  }
  testutil::TempDir dir;  // at the welcome text of a first start
  Session r({});
  EXPECT_EQ(r.status, 0);
  // An empty script ends at the welcome text, and the configuration is still written.
  EXPECT_TRUE(state::file_exists("tarnix98.cfg"));
}

TEST(ShellCommands, TableDispatchesOnLeadingLetters) {
  // Fragments expected in the first answer. eval, Eval and EVALUATE all reach evaluation, while
  // EVA, QUI and i are too short. A leading blank leaves the first word empty. INPUT and OUTPUT
  // reach the INFILE and OUTFILE usage because only the leading letters count.
  const struct {
    const char* typed;
    const char* answer;
  } cases[] = {
      {"eval", "FILE NOT FOUND: default.t98"},
      {"Eval", "FILE NOT FOUND: default.t98"},
      {"EVALUATE", "FILE NOT FOUND: default.t98"},
      {" EVAL", "Unrecognized Command"},
      {"", "Unrecognized Command"},
      {"QUI", "Unrecognized Command"},
      {"EVA", "Unrecognized Command"},
      {"INPUT", " Usage:  INFILE <input-filename> [<output-filename>]"},
      {"i", "Unrecognized Command"},
      {"OUTPUT", " Usage: OUTFILE <filename>"},
      {"COMMAND", "Overlap  - Compute Overlap Integral   Quit    - Quit the program"},
      {"help", "FILE NOT FOUND: T98HELP.TXT"},
      {"ABOUT", "FILE NOT FOUND: T98ABOUT.TXT"},
      {"examples", "FILE NOT FOUND: T98EXAMP.TXT"},
      {"view", "Usage: VIEW <filename>"},
      {"OVERLAP", " Usage: OVERLAP <reference-filename>.nf"},
      {"LAYERS", "FILE NOT FOUND: default.t98"},
      {"profile", "FILE NOT FOUND: default.t98"},
      {"cric", "CRICKET GRAPH = ON"},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // The default configuration names default.t98, which is never created, so the deck commands
    // stop at FILE NOT FOUND.
    write_config();
    Session r({c.typed, "quit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(first_answer(r.out()).find(c.answer), std::string::npos) << c.typed;
  }
}

TEST(ShellCommands, UsageTexts) {
  testutil::TempDir dir;
  write_config();
  // Neither command gets a name, so both print their usage; the layout must match, blank lines
  // included.
  Session r({"outfile", "infile"});
  EXPECT_NE(r.out().find(std::string(kPrompt) + "outfile\n\n  Usage: OUTFILE <filename>\n\n"
                                                "  [Where <filename> is the file prefix (no "
                                                "extension please)]\n\n"),
            std::string::npos);
  EXPECT_NE(r.out().find(std::string(kPrompt) +
                         "infile\n\n  Usage:  INFILE <input-filename> [<output-filename>]\n\n"
                         "  [Where <input-filename> is the input file (*.t98) ]\n"
                         "  [and <output-filename> is the file prefix for the ]\n"
                         "  [output files (no extension please).              ]\n"
                         "  [The <output-filename> is optional. if it is not  ]\n"
                         "  [present, the default will be the <input-filename>]\n"
                         "  [prefix.                                          ]\n\n"),
            std::string::npos);
}

TEST(ShellCommands, InfileSetsTheActiveNames) {
  // The base drops a trailing .t98 in any letter case (CASE.T98 gives CASE) and otherwise equals
  // the deck name, so case.T98x, case.dat and a bare .t98 keep their full names. A third word
  // overrides the base.
  const struct {
    const char* typed;
    const char* deck;
    const char* base;
  } cases[] = {
      {"INFILE case.t98", "case.t98", "case"},        {"infile case.t98 run2", "case.t98", "run2"},
      {"IN case.dat", "case.dat", "case.dat"},        {"INFILE CASE.T98", "CASE.T98", "CASE"},
      {"INFILE case.T98x", "case.T98x", "case.T98x"}, {"INFILE .t98", ".t98", ".t98"},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // The stale command EVAL must be reset to NONE once the names change.
    write_config("old.t98", "old", "MANUAL", "EVAL");
    // The deck has to exist, or INFILE refuses it.
    testutil::write_file(c.deck, "");
    Session r({c.typed});
    EXPECT_EQ(r.s->filesm.TFILE, c.deck) << c.typed;
    EXPECT_EQ(r.s->filesm.IFILE, c.base) << c.typed;
    const auto cfg = file_lines("tarnix98.cfg");
    // Index 4 is the deck line, 5 the base line and 7 the command line.
    ASSERT_EQ(cfg.size(), 8u);
    EXPECT_EQ(cfg[4], std::string(" ") + c.deck);
    EXPECT_EQ(cfg[5], std::string(" ") + c.base);
    EXPECT_EQ(cfg[7], " NONE");
    EXPECT_NE(r.out().find("[Infile=" + std::string(c.deck) + " : Outfile=" + c.base + "]"),
              std::string::npos);
  }
}

TEST(ShellCommands, InfileOfMissingFileChangesNothing) {
  testutil::TempDir dir;
  write_config("old.t98", "old");
  Session r({"infile nothere.t98"});
  // The bell is printed on its own line, before the message.
  EXPECT_NE(r.out().find(" \a\n FILE NOT FOUND: nothere.t98\n"), std::string::npos);
  EXPECT_EQ(r.s->filesm.TFILE, "old.t98");
  EXPECT_EQ(file_lines("tarnix98.cfg")[4], " old.t98");
}

TEST(ShellCommands, OutfileSetsBaseAndRewritesConfiguration) {
  testutil::TempDir dir;
  // out abbreviates OUTFILE, and the stale PROF command is cleared when the configuration is
  // rewritten.
  write_config("a.t98", "a", "MANUAL", "PROF");
  Session r({"out run7"});
  EXPECT_EQ(r.s->filesm.IFILE, "run7");
  const auto cfg = file_lines("tarnix98.cfg");
  EXPECT_EQ(cfg[5], " run7");
  EXPECT_EQ(cfg[7], " NONE");
}

TEST(ShellCommands, CricketTogglesAndIsKept) {
  testutil::TempDir dir;
  write_config();
  Session first({"cricket"});
  EXPECT_NE(first.out().find(" CRICKET GRAPH = ON\n"), std::string::npos);
  EXPECT_EQ(file_lines("tarnix98.cfg")[3], " ON");
  Session second({"CRICKET"});  // starts with the flag on
  EXPECT_NE(second.out().find(" CRICKET GRAPH = OFF\n"), std::string::npos);
  EXPECT_EQ(file_lines("tarnix98.cfg")[3], " OFF");
  EXPECT_FALSE(second.s->outflag.CRICKET);
}

TEST(ShellCommands, QuitAndExitLeaveManualModeAndDropHandAddedLines) {
  for (const char* word : {"QUIT", "exit"}) {
    testutil::TempDir dir;
    // The two extra lines stand for hand-added overlap names after the command line.
    write_config("a.t98", "a", "MANUAL", "EVAL", {" ref.nf", " b.nf"});
    Session r({word, "never read"});
    EXPECT_EQ(r.status, 0);
    // One line left unread shows that both words stop the program immediately.
    EXPECT_EQ(r.con.unread(), 1u);
    const auto cfg = file_lines("tarnix98.cfg");
    // The rewrite keeps only the eight standard lines, with mode MANUAL and command NONE.
    ASSERT_EQ(cfg.size(), 8u) << word;
    EXPECT_EQ(cfg[6], " MANUAL");
    EXPECT_EQ(cfg[7], " NONE");
  }
}

TEST(ShellCommands, OverlapDialogue) {
  // prompts is how many File n: prompts appear, and computed is whether the overlap ran. A dot
  // ends the list, even as the first answer. A quoted name containing a blank counts as one file.
  // ! cancels without computing. Blank answers and leading blanks or commas are skipped without a
  // new prompt.
  const struct {
    std::vector<std::string> answers;
    int prompts;
    bool computed;
  } cases[] = {
      {{"a.nf", "'b c.nf'", "."}, 3, true},
      {{"."}, 1, true},
      {{"a.nf", "!"}, 2, false},
      {{"", "  ,a.nf", "!"}, 2, false},  // blank lines wait for a value
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    write_config();
    std::vector<std::string> script = {"overlap ref.nf"};
    script.insert(script.end(), c.answers.begin(), c.answers.end());
    Session r(script);
    const std::string& out = r.out();
    EXPECT_NE(out.find("\n\n Comparison Files: 20 max, (!) to cancel, (.) to signify end of "
                       "list\n File 1:  "),
              std::string::npos);
    int prompts = 0;
    for (int i = 1; i <= 20; ++i) {
      // Prompts below 10 have a blank after File, so File 1: and File10: have the same width.
      prompts += count(out, (i < 10 ? " File " : " File") + std::to_string(i) + ":  ");
    }
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(out.find(" Computing Overlap Integral for: ref.nf\n  Output filename: ref.ovp\n") !=
                  std::string::npos,
              c.computed);
  }
  testutil::TempDir dir;  // twenty names end the list without a "."
  write_config();
  std::vector<std::string> script = {"over ref.nf"};
  for (int i = 1; i <= 20; ++i) script.push_back("f" + std::to_string(i) + ".nf");
  script.push_back("quit");
  Session r(script);
  // The twentieth name goes straight to the computation, and the trailing quit is then read at the
  // prompt.
  EXPECT_NE(r.out().find(" File20:  f20.nf\n Computing"), std::string::npos);
  EXPECT_EQ(r.con.unread(), 0u);
}

TEST(ShellNames, OverlapReportAndDeckBase) {
  // overlap_name replaces one trailing .nf with .ovp and otherwise appends .ovp. deck_base strips
  // only a trailing .t98.
  EXPECT_EQ(shell::overlap_name("ref.nf"), "ref.ovp");
  EXPECT_EQ(shell::overlap_name("run.nf.nf"), "run.nf.ovp");
  EXPECT_EQ(shell::overlap_name("ref.dat"), "ref.dat.ovp");
  EXPECT_EQ(shell::overlap_name("ref"), "ref.ovp");
  EXPECT_EQ(shell::deck_base("a.b.t98"), "a.b");
  EXPECT_EQ(shell::deck_base("a.t98.bak"), "a.t98.bak");
}

TEST(ShellWords, SplittingATypedLine) {
  // The first word is upper-cased and cut to 10 letters (evaluatethecase gives EVALUATETH). Later
  // words keep their case and commas, and words after the third are dropped. Leading blanks leave
  // the first word empty. Any word longer than 30 characters refuses the whole line instead of
  // being cut; a single 71-letter word is refused too, while eval followed by 69 blanks passes.
  const struct {
    std::string line, c1, c2, c3;
    bool ok;
  } cases[] = {
      {"infile Case.t98 Run2", "INFILE", "Case.t98", "Run2", true},
      {"  eval", "", "eval", "", true},
      {"a,b   c,d  e  f", "A,B", "c,d", "e", true},
      {"evaluatethecase now", "EVALUATETH", "now", "", true},
      {"in " + std::string(30, 'x'), "IN", std::string(30, 'x'), "", true},
      {"in " + std::string(31, 'x'), "", "", "", false},
      {"in a " + std::string(31, 'y'), "", "", "", false},
      {"eval" + std::string(66, ' ') + "   ", "EVAL", "", "", true},
      {std::string(71, 'e'), "", "", "", false},
  };
  for (const auto& c : cases) {
    const shell::Words w = shell::split_command(c.line);
    // An empty problem string means the line was accepted.
    EXPECT_EQ(w.problem.empty(), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(w.CMD1, c.c1) << c.line;
    EXPECT_EQ(w.CMD2, c.c2) << c.line;
    EXPECT_EQ(w.CMD3, c.c3) << c.line;
  }
}

TEST(ShellWords, OverlongLinesAreRefusedNotCut) {
  testutil::TempDir dir;
  write_config();
  // A file named by the first 30 letters exists, so a cut word would have found it.
  testutil::write_file(std::string(30, 'n'), "");
  Session r({"infile " + std::string(31, 'n')});
  EXPECT_NE(r.out().find(" Word longer than 30 characters: "), std::string::npos);
  // The active deck stays the default.
  EXPECT_EQ(r.s->filesm.TFILE, "default.t98");
}

TEST(ShellAutomatic, EvalRunsOnceAndReturnsToManual) {
  testutil::TempDir dir;
  // AUTO with EVAL makes the start evaluate case.t98 without reading the console.
  write_config("case.t98", "case", "AUTO", "EVAL");
  testutil::write_file("case.t98",
                       "CASE MN=1 KGSS=4\nLAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.5\n"
                       "LAYER NREAL=3.2 TL=0\n");
  Session r({"never read"});
  EXPECT_EQ(r.status, 0);
  // The scripted line stays unread, and neither the command summary nor the prompt is printed.
  EXPECT_EQ(r.con.unread(), 1u);
  const std::string& out = r.out();
  EXPECT_NE(out.find(" Autocalc in progress...\n"), std::string::npos);
  EXPECT_EQ(out.find("Commands - Command Summary"), std::string::npos);
  EXPECT_EQ(out.find(kPrompt), std::string::npos);
  EXPECT_NE(out.find(" " + std::string(72, '-') + "\n " + std::string(72, '*') +
                     "\n\n  Processing File...\n"),
            std::string::npos);
  const auto cfg = file_lines("tarnix98.cfg");
  ASSERT_EQ(cfg.size(), 8u);
  // The mode goes back to MANUAL for the next start, while the command EVAL is kept.
  EXPECT_EQ(cfg[6], " MANUAL");
  EXPECT_EQ(cfg[7], " EVAL");
}

TEST(ShellAutomatic, UncertifiedModeSearchEndsTheRunWithStatusOne) {
  // A complete mode search (KGSS=4) that cannot be certified (here: a complex frequency
  // factor) warns on the screen and fails the unattended run after all its points.
  for (const char* kci : {"0", "0.1"}) {
    testutil::TempDir dir;
    write_config("case.t98", "case", "AUTO", "EVAL");
    testutil::write_file("case.t98", std::string("CASE MN=1 KGSS=4 KCI=") + kci +
                                         "\nLAYER NREAL=1.5 TL=0\nLAYER NREAL=1.6 TL=1\n"
                                         "LAYER NREAL=1.5 TL=0\nLOOPX1 ILX='TL' LAYCH=2 "
                                         "XINC=0.5 FINV=1.5\nEND\n");
    Session r({});
    // Only a KCI of exactly 0 counts as good: its first character is 0 and nothing follows.
    const bool bad = kci[0] != '0' || kci[1] != 0;
    EXPECT_EQ(r.status, bad ? 1 : 0) << kci;
    // The two warnings in the bad case match the two sweep points of layer 2's TL, at 1 and 1.5.
    EXPECT_EQ(count(r.out(), "KGSS=4 NEEDS A REAL POSITIVE FREQUENCY FACTOR KC"), bad ? 2 : 0);
  }
}

TEST(ShellAutomatic, CommandsAreComparedAsWritten) {
  // In automatic mode, lowercase eval and NONE are unrecognized and give status 1. EVALUATE, LAYER
  // and PROFILE run but fail on the missing deck, which also gives status 1.
  const struct {
    const char* cmd;
    const char* answer;
    int status;
  } cases[] = {
      {"eval", " Unrecognized Command\n", 1},
      {"NONE", " Unrecognized Command\n", 1},
      {"EVALUATE", " FILE NOT FOUND: missing.t98\n", 1},
      {"LAYER", " FILE NOT FOUND: missing.t98\n", 1},
      {"PROFILE", " FILE NOT FOUND: missing.t98\n", 1},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // The mode word is only A, and it still gives an automatic start.
    write_config("missing.t98", "m", "A", c.cmd);
    Session r({});
    EXPECT_EQ(r.status, c.status) << c.cmd;
    EXPECT_NE(r.out().find(c.answer), std::string::npos) << c.cmd;
    EXPECT_EQ(file_lines("tarnix98.cfg")[6], " MANUAL") << c.cmd;  // one start only
  }
}

TEST(ShellAutomatic, OverlapTakesItsListFromTheConfiguration) {
  testutil::TempDir dir;
  // Only the first word of the ninth line is used as the reference. a.nf and b.nf follow, the
  // blank line is skipped, and the dot ends the list before c.nf.
  write_config("d.t98", "d", "AUTO", "OVERLAP",
               {"  ref.nf  ! reference", " a.nf", "", " b.nf", " .", " c.nf"});
  Session r({});
  EXPECT_NE(r.out().find(" Computing Overlap Integral for: ref.nf\n  Output filename: ref.ovp\n"),
            std::string::npos);
  // The automatic run also drops the list lines from the configuration.
  EXPECT_EQ(file_lines("tarnix98.cfg").size(), 8u);

  testutil::TempDir short_dir;  // no line 9
  write_config("d.t98", "d", "AUTO", "OVER");
  // OVER is enough as the automatic command, but with nothing after the command line the list
  // cannot be read.
  Session s({});
  EXPECT_NE(s.out().find(" Error Reading Tarnix98.cfg\n"), std::string::npos);
  EXPECT_EQ(s.out().find("Computing"), std::string::npos);
  // The mode is reset to MANUAL even after the read error.
  EXPECT_EQ(file_lines("tarnix98.cfg")[6], " MANUAL");
}

TEST(ShellDeck, DeckErrorEndsThroughTheExitPrompt) {
  if (!shelltest::deck_reader_ready()) GTEST_SKIP() << "deck reader not linked yet";
  testutil::TempDir dir;
  write_config("bad.t98", "bad");
  // BOGUS is not a card name, so reading stops with a card error.
  testutil::write_file("bad.t98", "CASE MN=1\nBOGUS X=1\n");
  // The empty line answers the exit prompt, and the third line stays unread.
  Session r({"eval", "", "never read"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.con.unread(), 1u);
  // Two bell lines come before the message, which is padded to 72 columns.
  EXPECT_NE(r.out().find(" \a\n \a\n " + state::pad("CARD INPUT ERROR:  BOGUS", 72) + "\n"),
            std::string::npos);
  EXPECT_NE(r.out().find("Press Enter to exit program..."), std::string::npos);
}

TEST(ShellDeck, EvalWithoutSweepsRunsOnePoint) {
  if (!shelltest::deck_reader_ready()) GTEST_SKIP() << "deck reader not linked yet";
  testutil::TempDir dir;
  write_config("one.t98", "one");
  testutil::write_file("one.t98",
                       "CASE KASE=1 MN=1 QZMR=11.5 QZMI=0\nMODCON KPOL=1\nSTRUCT LN=3\n"
                       "LAYER NREAL=3.2 NLOSS=0 TL=0\nLAYER NREAL=3.5 NLOSS=0 TL=0.2\n"
                       "LAYER NREAL=3.2 NLOSS=0 TL=0\n");
  Session r({"eval"});
  // With no LOOPX or LOOPZ cards, every loop counter stays zero.
  EXPECT_EQ(r.s->nloop.NLOOPZ, 0);
  EXPECT_EQ(r.s->nloop.LOOPN, 0);
  EXPECT_EQ(r.s->lastm.XLASTLOOP, 0);
  EXPECT_NE(r.out().find("  Processing File...\n"), std::string::npos);
}

TEST(ShellDeck, SweepEntriesAreCounted) {
  if (!shelltest::deck_reader_ready()) GTEST_SKIP() << "deck reader not linked yet";
  testutil::TempDir dir;
  write_config("sw.t98", "sw");
  // Two entries on level 1 and one on level 3; an empty deck stack keeps the run short.
  testutil::write_file("sw.t98",
                       "LOOPX1 ILX='TL' LAYCH=2 XINC=0.1 FINV=0.2\n"
                       "LOOPX1 ILX='TL' LAYCH=3 XINC=0.1 FINV=0.2\n"
                       "LOOPX3 ILX='TL' LAYCH=2 XINC=0.1 FINV=0.2\n");
  Session r({"eval"});
  // Both counters read 3: there are three entries in all, and the last one is on level 3.
  EXPECT_EQ(r.s->nloop.LOOPN, 3);
  EXPECT_EQ(r.s->lastm.XLASTLOOP, 3);
}

}  // namespace

namespace {

TEST(ShellDeck, LayerAndProfileWriteTheLayerSummary) {
  if (!shelltest::structure_ready()) GTEST_SKIP() << "structure pass not linked yet";
  // Manual LAYER pages T98LAYER.TMP in the viewer, and the q line closes it. The other cases write
  // the summary without paging. Only PROFILE also writes the s.ip file.
  const struct {
    const char* mode;
    const char* cmd;
    bool paged, profile;
  } cases[] = {
      {"MANUAL", "layer", true, false},
      {"MANUAL", "PROFILE", false, true},
      {"AUTO", "LAYER", false, false},
      {"AUTO", "PROF", false, true},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    write_config("s.t98", "s", c.mode, c.cmd);
    testutil::write_file("s.t98",
                         "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.2\n"
                         "LAYER NREAL=3.2 TL=0\n");
    Session r({c.cmd, "q"});
    EXPECT_EQ(r.status, 0);
    const std::string summary = testutil::read_file("T98LAYER.TMP");
    // The second layer's entry shows the fixed-width summary format with five decimals.
    EXPECT_NE(summary.find("LAYER02  NLOSS= 0.00000     NREAL= 3.50000     TL= 0.20000"),
              std::string::npos)
        << c.cmd;
    EXPECT_EQ(r.out().find(" View: T98LAYER.TMP") != std::string::npos, c.paged) << c.cmd;
    EXPECT_EQ(state::file_exists("s.ip"), c.profile) << c.cmd;
  }
}

}  // namespace

namespace {

TEST(ShellPlot, AStopWhileDrawingEndsTheRunAndKeepsTheFiles) {
  if (!shelltest::structure_ready()) GTEST_SKIP() << "structure pass not linked yet";
  testutil::TempDir dir;
  write_config("one.t98", "one");
  testutil::write_file("one.t98",
                       "CASE KASE=1 MN=1 QZMR=11.5 QZMI=0\nMODCON KPOL=1\nOUTPUT MODTAB=1\n"
                       "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.2\nLAYER NREAL=3.2 TL=0\n");
  // A first session evaluates the deck, so the later PLOT session finds the evaluation's files.
  Session evaluated({"eval", "q"});
  ASSERT_EQ(evaluated.status, 0) << evaluated.out();
  // A "gnuplot" that stops the program as soon as it is started, then would draw.
  std::filesystem::create_directory("bin");
  // The stub sends SIGTERM to its parent, the program, before it would draw anything.
  testutil::write_file("bin/gnuplot", "#!/bin/sh\nkill -TERM $PPID\nsleep 3\ntouch drawn\n");
  std::filesystem::permissions("bin/gnuplot", std::filesystem::perms::owner_all);
  // PATH is narrowed so that this stub is the gnuplot found. It is restored right after the
  // session, so later tests see the usual PATH.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", ((std::filesystem::current_path() / "bin").string() + ":/usr/bin:/bin").c_str(),
           1);
  Session r({"plot", "q"});
  ::setenv("PATH", path.c_str(), 1);
  // A stop by signal ends with status 128 plus the signal number.
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.out();
  EXPECT_NE(r.out().find(" Tarnix98: STOPPED BY SIGTERM."), std::string::npos) << r.out();
  EXPECT_NE(r.out().find("PLOT was stopped: every earlier figure"), std::string::npos);
  // The message about points finished before the stop must not appear for PLOT.
  EXPECT_EQ(r.out().find("points finished before the stop"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("drawn"));
  // Neither the stub's marker file nor the profile figure exists after the stop.
  EXPECT_FALSE(std::filesystem::exists("one_profile.svg"));
}

}  // namespace
