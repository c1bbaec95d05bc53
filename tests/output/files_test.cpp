/*
 * Tests output::FILES, which opens the result files named from the base name in IFILE on fixed
 * units, and the calls that finish a set: writes go to staged files that replace the old ones only
 * in commit_result_files, and close_result_files closes them. With a split level set, the table
 * name gets a suffix of the swept values. Refusals and failed opens or writes print a report, wait
 * for Enter and end by throwing state::ProgramEnd. The fixture gives the state s, the console con
 * and the sweep helpers zsweep and xsweep.
 */
#include "output/files.h"

#include <filesystem>
#include <iterator>
#include <string>

#include "output/report.h"
#include "output_fixture.h"

namespace {

using testutil::read_file;
using testutil::write_file;

using FilesTest = OutputTest;

// With near and far field both switched on, all five units open under the base name.
TEST_F(FilesTest, OpensTheSwitchedOnFilesUnderTheBaseName) {
  s.plot.NFPLT = 1;
  s.plot.IFFPLT = 1;
  output::FILES(s);
  EXPECT_EQ(s.fileflag.OPENF, 1);
  const struct {
    int unit;
    const char* name;
  } want[] = {{4, "run1.ot"}, {10, "run1.db"}, {3, "run1.ly"}, {5, "run1.nf"}, {6, "run1.ff"}};
  for (const auto& w : want) {
    EXPECT_TRUE(s.io.unit(w.unit).is_open()) << w.name;
    EXPECT_EQ(s.io.unit(w.unit).name(), w.name);
  }
  // The files are announced in the order of want, after two blank lines.
  EXPECT_EQ(con.output(),
            "\n\n Created OUTPUT file:   run1.ot\n Created OUTPUT file:   run1.db\n"
            " Created OUTPUT file:   run1.ly\n Created OUTPUT file:   run1.nf\n"
            " Created OUTPUT file:   run1.ff\n");
}

// Each swept level adds a letter and its value scaled to an integer: WVL 0.83 gives W8300, TL(3)
// 0.125 gives 12.5 and so T13, and QZMI -0.006 gives -0.6 and so -1.
TEST_F(FilesTest, SplitSuffixCarriesTheSweptValues) {
  struct Case {
    const char* what;
    int split;
    void (*setup)(FilesTest&);
    const char* want;  // name of the result table
    // SPLTFL as FILES leaves it; split 1 with one level has nothing left to split and drops to 0.
    int split_after;
  };
  const Case cases[] = {
      {"split 2: wavelength and thickness, halves away from zero", 2,
       [](FilesTest& t) {
         t.zsweep(1);
         t.s.laycom.WVL = state::sp(0.83f);
         t.xsweep(1, 1, 3);
         t.s.laycom.TL(3) = 0.125;
       },
       "run1.db_W8300T13", 2},
      {"QZMI -0.004 rounds to 0", 2,
       [](FilesTest& t) {
         t.zsweep(18);
         t.s.modset.QZMI = -0.004;
       },
       "run1.db_QI0", 2},
      {"QZMI -0.006 rounds to -1", 2,
       [](FilesTest& t) {
         t.zsweep(18);
         t.s.modset.QZMI = -0.006;
       },
       "run1.db_QI-1", 2},
      {"integer slice count", 2,
       [](FilesTest& t) {
         t.zsweep(12);
         t.s.grin.NSLC1 = 7;
       },
       "run1.db_S7", 2},
      {"permittivity sweep, our own token", 2,
       [](FilesTest& t) {
         t.xsweep(1, 4, 2);
         t.s.laycom.PER(2) = 11.56;
       },
       "run1.db_PR1156", 2},
      {"split 1 leaves out the only level and switches itself off", 1,
       [](FilesTest& t) { t.zsweep(1); }, "run1.db_", 0},
      {"split 1 leaves out the innermost layer level", 1,
       [](FilesTest& t) {
         t.zsweep(1);
         t.s.laycom.WVL = 0.85;
         t.xsweep(1, 2, 4);
         t.s.qeffir.NREAL(4) = 3.456;
         t.xsweep(2, 1, 3);
       },
       "run1.db_W8500N346", 1},
  };
  // Resetting the state and every loop keeps sweeps set by an earlier case out of this one.
  for (const Case& c : cases) {
    state::INITIALV(s);
    s.filesm.IFILE = "run1";
    s.nloop = {};
    s.loop = {};
    s.loopz = {};
    c.setup(*this);
    // The split level is set after setup so that INITIALV cannot undo it.
    s.fileflag.SPLTFL = c.split;
    output::FILES(s);
    EXPECT_EQ(s.filesm.DFILE, c.want) << c.what;
    EXPECT_EQ(s.io.unit(10).name(), c.want) << c.what;
    // Only the result table carries the suffix; the listing name begins as always.
    EXPECT_EQ(s.filesm.OFILE.substr(0, 7), "run1.ot") << c.what;
    EXPECT_EQ(s.fileflag.SPLTFL, c.split_after) << c.what;
  }
}

// MODOUT 0 switches off the listing and NFPLT 0 the near field; the far-field file and both FWHP
// flags end up off too, though IFFPLT is 1.
TEST_F(FilesTest, SwitchedOffFilesAreEmptiedNotCreated) {
  write_file("run1.ot", "old listing\n");
  write_file("run1.nf", "old near field\n");
  write_file("run1.ff", "old far field\n");
  s.fileflag.MODOUT = 0;
  s.plot.NFPLT = 0;  // near field off, far field on
  s.plot.IFFPLT = 1;
  s.outflag.FWHPNO = s.outflag.FWHPFO = 1;
  output::FILES(s);
  // Emptied together with the rest of the new set, once it is committed.
  EXPECT_EQ(read_file("run1.ot"), "old listing\n");
  output::commit_result_files(s);
  EXPECT_EQ(read_file("run1.ot"), "");
  EXPECT_EQ(read_file("run1.nf"), "");
  EXPECT_EQ(read_file("run1.ff"), "");
  EXPECT_FALSE(s.io.unit(4).is_open());
  EXPECT_FALSE(s.io.unit(5).is_open());
  EXPECT_FALSE(s.io.unit(6).is_open());
  EXPECT_EQ(s.outflag.FWHPNO, 0);
  EXPECT_EQ(s.outflag.FWHPFO, 0);
  // A file that is not created is not announced either.
  EXPECT_EQ(con.output().find("run1.ot"), std::string::npos);
}

// The same round is run without and then with a commit; closing alone must leave the old files as
// they were.
TEST_F(FilesTest, ANewSetReplacesTheOldOneOnlyWhenCommitted) {
  const char* names[] = {"run1.ot", "run1.db", "run1.ly", "run1.nf", "run1.ff"};
  s.plot.NFPLT = s.plot.IFFPLT = 1;
  for (bool commit : {false, true}) {
    for (const char* f : names) write_file(f, "old\n");
    output::FILES(s);
    for (int n : output::kResultUnits) s.io.unit(n).line("new");
    for (const char* f : names) EXPECT_EQ(read_file(f), "old\n") << f;
    if (commit) output::commit_result_files(s);
    output::close_result_files(s);
    for (const char* f : names) EXPECT_EQ(read_file(f), commit ? "new\n" : "old\n") << f;
    // The directory holds only the five result files afterwards, whether the set was committed or
    // not.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              5)
        << "no temporary file is left";
  }
}

TEST_F(FilesTest, FailedOpenReportsAndEndsTheProgram) {
  s.filesm.IFILE = "nodir/run1";
  // The empty line answers the Press Enter prompt that comes before the program ends.
  con.add_input("");
  EXPECT_THROW(output::FILES(s), state::ProgramEnd);
  EXPECT_EQ(con.output(),
            "\n\n  Tarnix98 Error Report: ERROR OPENING FILE \\ FILE SHARING ERROR:\n"
            "  > Possible problem: another program is currently using: nodir/run1.ot\n"
            "    Close the file in the other program and restart Tarnix98\n"
            "  > Possible problem: directory does not exist.\n"
            "\n Press Enter to exit program...\n");
}

TEST_F(FilesTest, FailedWriteIsReportedWhenTheFileIsClosed) {
  // Opening /dev/full succeeds, but writing to it fails for lack of space, so the failure shows
  // only once the file is flushed on close.
  ASSERT_TRUE(s.io.unit(10).open_replace("/dev/full"));
  s.io.unit(10).line(std::string(100, 'x'));
  con.add_input("");
  EXPECT_THROW(output::close_result_files(s), state::ProgramEnd);
  EXPECT_NE(con.output().find(" Tarnix98 Error Report: ERROR WRITING FILE:\n"), std::string::npos);
  EXPECT_NE(con.output().find("removed: /dev/full\n"), std::string::npos);
}

TEST_F(FilesTest, NamesTooLongOrThatAreInputsAreRefused) {
  const struct {
    const char* what;
    std::string base;
    std::string deck;  // written before the set is opened
    const char* report;
  } cases[] = {
      {"split suffix past the name limit", std::string(250, 'r'), "", "FILE NAME TOO LONG"},
      {"table is the deck", "run1", "run1.db", "OUTPUT FILE WOULD REPLACE AN INPUT FILE"},
      {"deck under another spelling", "./run1", "run1.nf", "OUTPUT FILE WOULD REPLACE"},
      {"editor scratch file", "TEMP_MODII", "", ""},  // outputs have extensions: no clash
  };
  for (const auto& c : cases) {
    state::INITIALV(s);
    con.clear_output();
    s.filesm.IFILE = c.base;
    s.filesm.TFILE = c.deck;
    s.nloop = {};
    s.loop = {};
    s.loopz = {};
    zsweep(1);
    s.laycom.WVL = 0.83;
    // Only the long base name gets a split level, so its suffix is what pushes the name over the
    // limit.
    s.fileflag.SPLTFL = c.base.size() > 200 ? 2 : 0;
    if (!c.deck.empty()) write_file(c.deck, "CASE MN=1\n");
    // An empty report marks a name that must be accepted; discard_staged drops the staged set so
    // nothing is written.
    if (*c.report == '\0') {
      output::FILES(s);
      s.io.discard_staged();
      continue;
    }
    EXPECT_THROW(output::FILES(s), state::ProgramEnd) << c.what;
    EXPECT_NE(con.output().find(c.report), std::string::npos) << c.what << con.output();
    // A refused name must not be blamed on another program holding the file.
    EXPECT_EQ(con.output().find("another program"), std::string::npos) << c.what;
    if (!c.deck.empty()) {
      EXPECT_EQ(read_file(c.deck), "CASE MN=1\n") << c.what;
    }
    // After a refusal no result unit is left open.
    for (int n : {3, 4, 5, 6, 10}) EXPECT_FALSE(s.io.unit(n).is_open()) << c.what;
  }
}

}  // namespace
