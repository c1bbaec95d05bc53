// Unattended runs of the whole program: exit statuses, stop signals, file sets replaced
// whole or not at all, full disks, and two runs on one output base.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "session.h"
#include "support/child.h"

namespace {

namespace fs = std::filesystem;
using shelltest::count;
using shelltest::Session;
using shelltest::write_config;
using testutil::read_file;
using testutil::write_file;

// Replaces the one occurrence of `what` in `text`.
std::string with(std::string text, const std::string& what, const std::string& by) {
  // Only the first match is replaced. If `what` is absent, find returns npos and replace throws
  // std::out_of_range, so a changed golden deck fails the test loudly instead of running unedited.
  text.replace(text.find(what), what.size(), by);
  return text;
}

// The example laser deck, one mode, its guide thickness swept from 0.1 in `points` steps.
std::string deck(const std::string& extra = "", int points = 3, const std::string& output = "") {
  // Every deck starts from the golden example in the source tree, so all tests share its cards
  // apart from the edits below.
  std::string d = read_file(testutil::source_path("tests/golden/example/deck.t98"));
  // `extra` is appended to the end of the mode card, so callers can add or repeat keywords there,
  // e.g. " FFPLT=1" or " MN=0".
  d = with(d, "MN=2 QZMR=11.5 QZMI=0", "MN=1 QZMR=11.8 QZMI=0" + extra);
  // `output` lands on the GAMMAO card, where the output switches such as MODOUT and LYROUT are
  // added.
  d = with(d, "GAMMAO=1", "GAMMAO=1" + output);
  // With a step of 0.0001 from 0.1, the end is 0.1 + 0.0001*(points-1): points=3 gives 0.100200
  // (three points), points=5000 gives 0.599900, and points=-5 gives 0.099400, below the start,
  // which triggers the range error case.
  return with(d, "XINC=0.05 FINV=0.3",
              "XINC=0.0001 FINV=" + std::to_string(0.1 + 0.0001 * (points - 1)));
}

// Every file name of the current directory.
std::set<std::string> listing() {
  std::set<std::string> names;
  // Only names in the working directory are listed, not subdirectories. The set keeps them sorted,
  // so comparisons do not depend on directory order.
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// Files whose names show they are temporaries or locks a run left behind.
std::vector<std::string> leftovers() {
  std::vector<std::string> bad;
  for (const std::string& n : listing())
    if (n.ends_with(".tmp") || n.ends_with(".lock")) bad.push_back(n);
  // An empty result means the run removed every temporary and lock it made.
  return bad;
}

TEST(UnattendedStatus, EveryFailureEndsWithANonZeroStatusAndNobodyIsAsked) {
  const struct {
    const char* what;
    // An empty deck means d.t98 is never written, so the program reports it as not found.
    std::string deck;  // empty: no deck at all
    const char* base;
    const char* command;
    // The exit status the whole program must return for this case.
    int status;
    // A substring that must appear somewhere in the console output.
    const char* says;
  } cases[] = {
      {"a whole evaluation", deck(), "run", "EVAL", 0, " Created OUTPUT file:   run.db"},
      {"an index profile", deck(), "run", "PROFILE", 0, "File Converted! ( run.ip )"},
      {"a deck card error", "CASE MN=1\nBOGUS X=1\n", "run", "EVAL", 1, "CARD INPUT ERROR:  BOGUS"},
      {"no deck", "", "run", "EVAL", 1, "FILE NOT FOUND: d.t98"},
      {"a value reaching column 72", "CASE" + std::string(64, ' ') + "MN=1234\n", "run", "EVAL", 1,
       "exceeds 72 characters"},
      {"a sweep range error", deck("", -5), "run", "EVAL", 1, "ENDPOINT < STARTPOINT"},
      {"an output directory that does not exist", deck(), "nodir/run", "EVAL", 1,
       "ERROR OPENING FILE"},
      {"the far-field step dialogue", deck(" FFPLT=1 DTHETA=0.1"), "run", "EVAL", 1,
       "AN ANSWER IS NEEDED IN AN UNATTENDED RUN"},
      {"a stored command written in lower case", deck(), "run", "eval", 1, "Unrecognized Command"},
      {"a profile without a deck", "", "run", "PROF", 1, "FILE NOT FOUND: d.t98"},
  };
  // Each case gets a fresh TempDir, so files from one case cannot satisfy the next.
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // The configuration asks for an AUTO run of `command`, with `base` as the output base name.
    write_config("d.t98", c.base, "AUTO", c.command);
    if (!c.deck.empty()) write_file("d.t98", c.deck);
    Session r({"an answer nobody should read"});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out();
    EXPECT_NE(r.out().find(c.says), std::string::npos) << c.what << "\n" << r.out();
    EXPECT_EQ(r.con.unread(), 1u) << c.what;  // the console was never read
    EXPECT_EQ(r.out().find("Press Enter"), std::string::npos) << c.what;
    // The seventh line of the configuration must be back to MANUAL after every outcome, including
    // failures, so a later start is not unattended by accident.
    EXPECT_EQ(shelltest::file_lines("tarnix98.cfg")[6], " MANUAL") << c.what;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
  }
}

TEST(UnattendedStatus, OverlapFailuresCount) {
  // Writes a near-field table of 41 rows, x from -2 to 2 in steps of 0.1. The amplitude is
  // exp(-x^2), the intensity is its square, and phase and imaginary part are zero.
  const auto nf = [](const std::string& name) {
    std::ostringstream t;
    t << "XXFT\tNFINT\tPHASE\tNFREAL\tNFIMAG\n";
    for (int i = -20; i <= 20; ++i) {
      const double x = 0.1 * i, a = std::exp(-x * x);
      t << x << "\t" << a * a << "\t0\t" << a << "\t0\n";
    }
    write_file(name, t.str());
  };
  const struct {
    const char* what;
    std::vector<std::string> list;
    int status;
  } cases[] = {
      {"every file compared", {" ref.nf", " a.nf", " ."}, 0},
      {"a comparison file missing", {" ref.nf", " a.nf", " gone.nf", " ."}, 1},
      {"no reference", {" none.nf", " a.nf", " ."}, 1},
  };
  // Both ref.nf and a.nf exist in every case. Only the list in the configuration decides what is
  // missing.
  for (const auto& c : cases) {
    testutil::TempDir dir;
    nf("ref.nf");
    nf("a.nf");
    // The list goes into the configuration as extra lines. Each list ends with " ." and the first
    // entry is the reference.
    write_config("d.t98", "d", "AUTO", "OVERLAP", c.list);
    Session r({});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out();
  }
}

// Cells of each line of a tab-separated table.
std::vector<std::size_t> cells_per_row(const std::string& text) {
  // Every line, the header included, yields one entry. A line without tabs counts as one cell, so
  // an empty line gives 1.
  std::vector<std::size_t> cells;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) cells.push_back(static_cast<std::size_t>(count(line, "\t")) + 1);
  return cells;
}

// A stopped run: whole rows and blocks in every file, the configuration back to MANUAL.
void expect_whole_files(const std::string& what, std::size_t min_rows) {
  const std::string db = read_file("run.db");
  // ASSERT only returns from this helper. The caller's loop goes on with its next case.
  ASSERT_FALSE(db.empty()) << what;
  // A trailing newline shows no row was cut off part-way through writing.
  EXPECT_EQ(db.back(), '\n') << what;
  // Row 0 is the header. Every data row must have as many cells as it, so no row was cut in the
  // middle.
  const auto cells = cells_per_row(db);
  for (std::size_t k = 1; k < cells.size(); ++k)
    EXPECT_EQ(cells[k], cells[0]) << what << " row " << k;
  const std::size_t rows = cells.size() - 1;
  EXPECT_GE(rows, min_rows) << what;
  // The stopping tests sweep 5000 points. Fewer than 2000 rows shows the stop took effect and the
  // sweep did not simply finish.
  EXPECT_LT(rows, 2000u) << what << ": the sweep ran on";
  for (const char* f : {"run.ot", "run.ly", "run.nf", "run.ff"}) {
    const std::string t = read_file(f);
    ASSERT_FALSE(t.empty()) << what << " " << f;
    EXPECT_EQ(t.back(), '\n') << what << " " << f;
  }
  // One layer summary, near-field block and far-field block per row, each complete.
  EXPECT_EQ(static_cast<std::size_t>(count(read_file("run.ly"), " # of layers = 8\n")), rows)
      << what;
  const std::string ly = read_file("run.ly");
  // The last layer summary starts at its final LAYER08 line. Everything from 58 characters past
  // that point must be the closing rule of stars.
  const std::size_t last = ly.rfind("LAYER08 ");
  ASSERT_NE(last, std::string::npos) << what;
  EXPECT_EQ(ly.substr(last + 58), "\n\n " + std::string(74, '*') + "\n\n")
      << what << ": the last summary is cut";
  // XXFT heads each near-field block and "THETA\t" each far-field block, so each block count must
  // equal the row count.
  EXPECT_EQ(static_cast<std::size_t>(count(read_file("run.nf"), "XXFT")), rows) << what;
  EXPECT_EQ(static_cast<std::size_t>(count(read_file("run.ff"), "THETA\t")), rows) << what;
  EXPECT_EQ(shelltest::file_lines("tarnix98.cfg")[6], " MANUAL") << what;
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << what;
}

TEST(UnattendedStop, ASignalEndsTheSweepBetweenTwoPoints) {
  const struct {
    const char* what;
    int sig;  // 0: the console pipe is closed instead
  } cases[] = {
      {"SIGINT", SIGINT},
      {"SIGTERM", SIGTERM},
      {"SIGHUP", SIGHUP},
      {"a closed console pipe", 0},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // 5000 points with the far field on keep the run busy long enough to be stopped mid-sweep.
    write_file("d.t98", deck(" FFPLT=1", 5000));
    write_config("d.t98", "run", "AUTO", "EVAL");
    testutil::Child p;
    ASSERT_TRUE(p.started());
    // The read waits until three progress dots appear, so at least three points are complete
    // before the stop.
    ASSERT_TRUE(p.read_until("\n\n...")) << p.console();  // three points done
    if (c.sig != 0) {
      p.signal(c.sig);
    } else {
      p.close_output();
    }
    const int status = p.wait();
    // The exit status encodes the signal as 128 plus its number, e.g. SIGTERM (15) gives 143. A
    // closed console pipe must end as SIGPIPE, 141.
    EXPECT_EQ(status, 128 + (c.sig != 0 ? c.sig : SIGPIPE)) << c.what << "\n" << p.console();
    EXPECT_FALSE(p.killed()) << c.what << ": the program did not end by itself";
    if (c.sig != 0) {
      // The case name doubles as the signal's name in the message, which is why the pipe case
      // skips this check.
      EXPECT_NE(p.console().find("STOPPED BY " + std::string(c.what)), std::string::npos)
          << p.console();
    }
    // At least the three points seen on the console must be in the files.
    expect_whole_files(c.what, 3);
  }
}

// An earlier complete set of the base "run", each file holding its own name.
void old_set() {
  // Each file holds its own name as content, so any replacement or truncation shows up as a
  // mismatch.
  for (const char* f : {"run.ot", "run.db", "run.ly", "run.nf", "run.ff"}) write_file(f, f);
}

void expect_old_set(const std::string& what) {
  for (const char* f : {"run.ot", "run.db", "run.ly", "run.nf", "run.ff"})
    EXPECT_EQ(read_file(f), f) << what << ": " << f << " was replaced";
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << what;
}

TEST(UnattendedFileSet, AFailedRunLeavesTheEarlierSetAlone) {
  const struct {
    const char* what;
    std::string deck;
    void (*prepare)();
  } cases[] = {
      {"the layer summary cannot be opened", deck(" FFPLT=1"),
       [] {
         // A directory named run.ly cannot be opened as a file. old_set has just written run.ly,
         // so it is removed first.
         fs::remove("run.ly");
         fs::create_directory("run.ly");
       }},
      {"the problem dimensions are refused", deck(" FFPLT=1 MN=0"), [] {}},
      {"the far-field dialogue cannot be answered", deck(" FFPLT=1 DTHETA=0.1"), [] {}},
      {"switched-off outputs would have been emptied",
       deck(" FFPLT=0 MN=0", 3, " MODOUT=0 LYROUT=0"), [] {}},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    // The old set is written before prepare, because the first case's prepare replaces one of its
    // files.
    old_set();
    c.prepare();
    write_file("d.t98", c.deck);
    write_config("d.t98", "run", "AUTO", "EVAL");
    Session r({});
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out();
    // run.ly is a directory only in the first case. There the other four files are checked one by
    // one.
    if (fs::is_directory("run.ly")) {
      for (const char* f : {"run.ot", "run.db", "run.nf", "run.ff"})
        EXPECT_EQ(read_file(f), f) << c.what;
    } else {
      expect_old_set(c.what);
    }
  }
}

TEST(UnattendedFileSet, ASuccessfulRunReplacesTheWholeSet) {
  testutil::TempDir dir;
  old_set();
  write_file("d.t98", deck("", 3, " MODOUT=0"));  // no near or far field, no listing
  write_config("d.t98", "run", "AUTO", "EVAL");
  ::chmod("run.db", 0640);
  Session r({});
  ASSERT_EQ(r.status, 0) << r.out();
  // Four lines: the header plus one row for each of the three points.
  EXPECT_EQ(cells_per_row(read_file("run.db")).size(), 4u);
  EXPECT_EQ(count(read_file("run.ly"), " # of layers = 8\n"), 3);
  // Outputs this deck does not produce are emptied, not left with the old set's content.
  for (const char* f : {"run.ot", "run.nf", "run.ff"}) EXPECT_EQ(read_file(f), "") << f;
  struct stat st {};
  ASSERT_EQ(::stat("run.db", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST(UnattendedFullDisk, EveryFileThatWasNotWrittenIsNamed) {
  testutil::TempDir dir;
  write_file("d.t98", deck(" FFPLT=1", 3));
  write_config("d.t98", "run", "AUTO", "EVAL");
  // Writes to /dev/full fail with "no space left", so these two outputs fail while the others
  // succeed.
  fs::create_symlink("/dev/full", "run.db");
  fs::create_symlink("/dev/full", "run.nf");
  Session r({});
  EXPECT_EQ(r.status, 1) << r.out();
  for (const char* f : {"run.db", "run.nf"})
    EXPECT_EQ(count(r.out(), "the disk is full or the file was removed: " + std::string(f) + "\n"),
              1)
        << f << "\n"
        << r.out();
  // Exactly two reports: no file that was written is named as well.
  EXPECT_EQ(count(r.out(), "the disk is full"), 2) << r.out();
}

TEST(UnattendedFullDisk, SmallAndReadOnlyFileSystems) {
  const struct {
    const char* what;
    unsigned long flags;
    std::vector<std::string> named;  // each in a report line of its own
  } cases[] = {
      // The listing, near-field and far-field files are the large ones.
      {"a file system that fills up",
       0,
       {"the disk is full or the file was removed: small/run.ot\n",
        "the disk is full or the file was removed: small/run.nf\n",
        "the disk is full or the file was removed: small/run.ff\n"}},
      {"a read-only file system",
       MS_RDONLY,
       {"ERROR OPENING FILE", "another program is currently using: small/run.ot\n"}},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    fs::create_directory("small");
    // A 48 KiB tmpfs fills up partway through the 200-point sweep. Mounting needs privilege, so
    // without it the test is skipped.
    if (::mount("tmpfs", "small", "tmpfs", c.flags, "size=48k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
    // Declared after the TempDir, so it is destroyed first. The tmpfs is unmounted before the
    // directory holding its mount point is removed.
    struct Unmount {
      ~Unmount() { ::umount("small"); }
    } unmount;
    write_file("d.t98", deck(" FFPLT=1", 200));
    write_config("d.t98", "small/run", "AUTO", "EVAL");
    Session r({});
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out();
    for (const std::string& n : c.named)
      EXPECT_EQ(count(r.out(), n), 1) << c.what << ": " << n << "\n" << r.out();
    // The output must hold fewer than 200 dots, so the sweep ended before its 200 points.
    EXPECT_LT(count(r.out(), "."), 200) << c.what << ": the sweep stops early";
  }
}

TEST(UnattendedLock, ASecondRunOnTheSameBaseIsRefused) {
  testutil::TempDir dir;
  // The long deck keeps the first run writing while the second starts. The short deck has two
  // points and a different QZMR, so its rows can be told apart.
  write_file("long.t98", deck("", 5000));
  write_file("short.t98", deck(" QZMR=11.7", 2));
  write_config("long.t98", "run", "AUTO", "EVAL");
  testutil::Child first;
  ASSERT_TRUE(first.started());
  // Two points done, so the first run holds the lock on the base "run".
  ASSERT_TRUE(first.read_until("\n\n..")) << first.console();

  // A second run on the same base, from another configuration directory... the same one here:
  // the lock belongs to the output base, not to the directory of the configuration file.
  fs::create_directory("second");
  // The second run reaches the same base only through ../run, so the lock must match on the base,
  // not on the path as written.
  fs::current_path("second");
  write_config("../short.t98", "../run", "AUTO", "EVAL");
  testutil::Child second;
  // The second child is only waited on: a refused run ends by itself.
  const int refused = second.wait();
  fs::current_path("..");
  // The first run is stopped only after the second one has ended, so the lock was held the whole
  // time.
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 128 + SIGTERM) << first.console();

  EXPECT_EQ(refused, 1) << second.console();
  EXPECT_NE(second.console().find("Another Tarnix98 run is writing the files of: ../run"),
            std::string::npos)
      << second.console();
  // Only the first deck's rows: a single mode search start value throughout.
  const auto cells = cells_per_row(read_file("run.db"));
  // The first run wrote at least the header and two rows before being stopped.
  EXPECT_GE(cells.size(), 3u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // Once the first run has ended, the base is free again.
  fs::current_path("second");
  // The configuration is rewritten because the earlier run set its mode back to MANUAL.
  write_config("../short.t98", "../run", "AUTO", "EVAL");
  testutil::Child third;
  EXPECT_EQ(third.wait(), 0) << third.console();
  fs::current_path("..");
  // Header plus the short deck's two rows: the third run replaced the first run's longer table
  // whole.
  EXPECT_EQ(cells_per_row(read_file("run.db")).size(), 3u);
}

}  // namespace
