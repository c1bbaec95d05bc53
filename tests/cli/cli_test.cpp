// The batch command line: parsing, progress, and the built program run as a child process
// (stdin closed) for every verb, its exit statuses, its files and its signals.
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

// Each row gives an argv to cli::parse. A row with a verb must parse with an empty error and
// exactly that verb. A row with nullptr must produce an error containing error_part; only a
// substring is required, so the wording around it may change.
TEST(CliParse, VerbsOptionsAndUsageErrors) {
  const struct {
    std::vector<std::string> argv;
    const char* verb;  // expected verb, or nullptr for a usage error
    // Substring looked for in the parse error; it is empty and unchecked for rows that must parse.
    const char* error_part;
  } cases[] = {
      {{"eval", "d.t98"}, "eval", ""},
      {{"eval", "-o", "out", "d.t98", "-j", "3"}, "eval", ""},
      {{"eval", "d.t98", "--output=out", "-j2", "--shard=2/5"}, "eval", ""},
      {{"eval", "--", "-d.t98"}, "eval", ""},
      {{"layer", "d.t98"}, "layer", ""},
      {{"profile", "d.t98", "-o", "p"}, "profile", ""},
      {{"overlap", "a.nf", "b.nf", "c.nf"}, "overlap", ""},
      {{"overlap", "a.nf"}, "overlap", ""},
      {{"merge", "base", "--shards", "8"}, "merge", ""},
      {{"plot", "base"}, "plot", ""},
      {{"--help"}, "help", ""},
      {{"--version"}, "version", ""},
      {{}, nullptr, "no verb"},
      {{"frobnicate"}, nullptr, "unknown verb"},
      {{"-j", "2", "eval", "d.t98"}, nullptr, "after the verb"},
      {{"eval"}, nullptr, "missing"},
      {{"eval", "a.t98", "b.t98"}, nullptr, "too many"},
      {{"eval", "d.t98", "-o"}, nullptr, "needs a value"},
      {{"eval", "d.t98", "-j", "0"}, nullptr, "-j needs"},
      {{"eval", "d.t98", "-j", "x"}, nullptr, "-j needs"},
      {{"eval", "d.t98", "--shard", "3/2"}, nullptr, "--shard needs"},
      {{"eval", "d.t98", "--shard", "0/2"}, nullptr, "--shard needs"},
      {{"eval", "d.t98", "--shard", "2"}, nullptr, "--shard needs"},
      {{"eval", "d.t98", "--frob"}, nullptr, "unknown option"},
      {{"layer", "d.t98", "-o", "x"}, nullptr, "takes no option -o"},
      {{"layer", "d.t98", "-j", "2"}, nullptr, "takes no option -j"},
      {{"merge", "base"}, nullptr, "needs --shards"},
      {{"merge", "base", "--shards", "0"}, nullptr, "--shards needs"},
      {{"plot"}, nullptr, "missing"},
      {{"plot", "a", "b"}, nullptr, "too many"},
      {{"plot", "base", "-o", "x"}, nullptr, "takes no option -o"},
      {{"overlap"}, nullptr, "missing"},
      {{"overlap", "r",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9", "10",
        "11",      "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"},
       nullptr,
       "at most 20"},
      {{"eval", std::string(73, 'a')}, nullptr, "at most 72"},
      {{"eval", "my deck.t98"}, "eval", ""},
      {{"eval", "d\n.t98"}, nullptr, "control characters"},
      {{"eval", "d.t98", "-o", "a\033[2Jb"}, nullptr, "control characters"},
      {{"plot", "x\ny"}, nullptr, "control characters"},
      {{"overlap", "a.nf", "b\177.nf"}, nullptr, "control characters"},
      {{"merge", "base", "--shards", "100001"}, nullptr, "--shards needs"},
      {{"merge", "base", "--shards", "100000"}, "merge", ""},
      {{"eval", "d.t98", "--shard", "1/100001"}, nullptr, "at most 100000 shares"},
  };
  for (const auto& c : cases) {
    const cli::Args a = cli::parse(c.argv);
    std::string line;
    // Rebuilds the command as one line, each word followed by a space, so a failing row can be
    // identified in the message.
    for (const auto& w : c.argv) line += w + " ";
    if (c.verb != nullptr) {
      EXPECT_EQ(a.error, "") << line;
      EXPECT_EQ(a.verb, c.verb) << line;
    } else {
      EXPECT_NE(a.error.find(c.error_part), std::string::npos) << line << "-> " << a.error;
    }
  }
  // The -o before "--" still sets the base. Everything after "--" is an operand even when it looks
  // like an option, so the deck plus "-j", "--shard" and "2/4" give 1 + 3 = 4 operands.
  const cli::Args a = cli::parse({"eval", "-o", "out", "--", "-x.t98", "-j", "--shard", "2/4"});
  EXPECT_EQ(a.base, "out");
  EXPECT_EQ(a.operands.size(), 1u + 3u) << "after --, options are operands";
  // The attached forms -j4 and --shard=2/4 must split into jobs 4, shard 2 and shards 4, just like
  // the separated forms in the table.
  const cli::Args b = cli::parse({"eval", "d.t98", "-j4", "--shard=2/4", "-o", "x"});
  EXPECT_EQ(b.jobs, 4);
  EXPECT_EQ(b.shard, 2);
  EXPECT_EQ(b.shards, 4);
  EXPECT_EQ(b.base, "x");
}

// Drives two Progress objects with one fake clock: 1000 updates, 10 ms apart, give 10 s at 100
// points a second. One object is told it writes to a terminal; the other is told it writes to a
// log.
TEST(CliProgress, TerminalRedrawsAtMostFourTimesASecondElseTenLines) {
  using Clock = cli::Progress::Clock;
  Clock::time_point now{};
  // The lambda captures `now` by reference, so every update reads the time as advanced by the
  // loop.
  auto clock = [&] { return now; };
  std::ostringstream term, log;
  // The second argument selects the output style: redraws with '\r' on a terminal, or whole lines
  // elsewhere.
  cli::Progress t(term, true, clock), l(log, false, clock);
  for (long done = 1; done <= 1000; ++done) {
    now += std::chrono::milliseconds(10);  // 100 points a second
    t.update(done, 1000);
    l.update(done, 1000);
  }
  const std::string ts = term.str(), ls = log.str();
  // 10 s of points: at most 4 draws a second, plus the final one; one line end at the end.
  const auto draws = std::count(ts.begin(), ts.end(), '\r');
  // 10 s at no more than 4 draws a second is at most 40, plus the forced final draw makes 41; the
  // lower bound of 30 leaves slack for draws the throttle skips.
  EXPECT_GE(draws, 30);
  EXPECT_LE(draws, 41);
  // Redraws never end a line; only the final draw does.
  EXPECT_EQ(std::count(ts.begin(), ts.end(), '\n'), 1);
  // The final draw reads 1000 points in 10 s, which is 100.0 points/s, with nothing left.
  EXPECT_NE(ts.find("\r1000/1000 points, 100.0 points/s, 0:00:00 left"), std::string::npos);
  // Not a terminal: one plain line per tenth, no redraws.
  EXPECT_EQ(std::count(ls.begin(), ls.end(), '\n'), 10);
  EXPECT_EQ(ls.find('\r'), std::string::npos);
  // At the first tenth, 100 points have taken 1 s, and the remaining 900 points at 100 a second
  // give 9 s, shown as 0:00:09.
  EXPECT_NE(ls.find("100/1000 points, 100.0 points/s, 0:00:09 left\n"), std::string::npos) << ls;
}

// ---- The built program as a child process.

struct Child {
  // Following the shell's convention, a SIGINT shows as 130 and a SIGTERM as 143.
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Starts the program with `args`; `path`, when given, is the child's PATH; `before` runs in
// the child before the program starts (limits, signal dispositions).
pid_t spawn(const std::vector<std::string>& args, const char* path = nullptr,
            const std::function<void()>& before = {}) {
  const pid_t pid = ::fork();
  // Only the child runs this branch. If execv returns, _exit(127) ends the child without running
  // the parent's destructors or test framework teardown in the copy.
  if (pid == 0) {
    // setenv here changes only the child's environment, so execv passes it to the program while
    // the test process keeps its own PATH.
    if (path != nullptr) ::setenv("PATH", path, 1);
    // Runs before exec, so resource limits and ignored signal dispositions set here are inherited
    // by the program.
    if (before) before();
    // Stdin reads /dev/null, so any prompt in the program gets end of file instead of waiting for
    // a keypress.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    // The child's output goes to files in the current directory. Tests poll child.stderr while the
    // child runs, and finish reads both files afterwards.
    const int o = ::open("child.stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open("child.stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // execv wants non-const char pointers, so the arguments are copied into strings the child may
    // point into; argv[0] is the program's own path and the list ends with nullptr.
    std::vector<char*> argv;
    std::string prog = TX_BINARY;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(TX_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

Child finish(pid_t pid) {
  Child c;
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A normal exit gives its status; death by a signal gives 128 plus the signal number.
  c.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  c.out = read_file("child.stdout");
  c.err = read_file("child.stderr");
  // The capture files are removed so that outputs() never counts them among the run's files.
  fs::remove("child.stdout");
  fs::remove("child.stderr");
  return c;
}

// Starts the program and waits for it, for tests that do not act on the child while it runs.
Child run(const std::vector<std::string>& args, const char* path = nullptr,
          const std::function<void()>& before = {}) {
  return finish(spawn(args, path, before));
}

// Every file of the working directory except the given inputs, by name.
std::map<std::string, std::string> outputs(const std::vector<std::string>& inputs) {
  std::map<std::string, std::string> f;
  // Reads every entry of the current directory not named in `inputs`, keyed by file name, so whole
  // file sets can be compared with ==.
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    if (std::find(inputs.begin(), inputs.end(), n) == inputs.end()) f[n] = read_file(n);
  }
  return f;
}

void clear_except(const std::vector<std::string>& inputs) {
  // Removes every entry that outputs() would report, leaving only the named inputs.
  for (const auto& [name, text] : outputs(inputs)) fs::remove(name);
}

// A swept deck whose points are independent: 3 wavelengths x 3 guide thicknesses, every
// output file on, one file set per wavelength.
const char kDeck[] =
    "CASE KASE=1 MN=1 KGSS=4 NFPLT=1 FFPLT=1\n"
    "MODCON KPOL=1\n"
    "OUTPUT QZRO=1 QZIO=1 PHMO=1 GAMMAO=1 FWHPNO=1 FWHPFO=1 KMO=1 SPLTFL=1\n"
    "GAMOUT LAYGAM=3,5 GAMALL=1\n"
    "STRUCT WVL=0.84 MATSYS1=0 XPERC1=0.45 YPERC1=0 MATSYS2=0\n"
    "STRUCT XPERC2=0.25 YPERC2=0\n"
    "STRUCT QW=0.008 NQW=3.62 BW=0.01 NBAR=3.45\n"
    "LAYER MATSYS=^1 XPERC=^1 YPERC=0 TL=0\n"
    "LAYER XPERC=^2 TL=0.1\n"
    "LAYER NUMQW=2\n"
    "LAYER XPERC=^2 TL=0.1\n"
    "LAYER XPERC=^1 TL=0\n"
    "LOOPZ1 ILZ='WVL' ZINC=0.01 FINV=0.86\n"
    "LOOPX1 ILX='TL' LAYCH=2 XINC=0.05 FINV=0.2\n"
    "END\n";

// Builds the configuration file the shell reads: three header lines, then OFF, the deck sw.t98 and
// base sw, then the mode and command given.
std::string config(const std::string& mode, const std::string& cmd) {
  return " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
         " This file is auto-generated. Modifications may be overwritten.\n"
         " --------------------------------------------------------------\n"
         " OFF\n sw.t98\n sw\n " +
         mode + "\n " + cmd + "\n";
}

// Each test starts with kDeck written as sw.t98 under a relative path; `dir` is constructed before
// SetUp runs.
class CliRun : public ::testing::Test {
 protected:
  void SetUp() override { write_file("sw.t98", kDeck); }
  testutil::TempDir dir;
};

// The files of the shell's automatic EVAL are the reference. Evaluation at 1 and 4 threads must
// reproduce them exactly, and so must three shares joined by a merge.
TEST_F(CliRun, EvalFilesMatchTheShellAtAnyThreadCountAndAfterShareAndMerge) {
  // The shell's automatic EVAL is the reference.
  write_file("tarnix98.cfg", config("AUTO", "EVAL"));
  // With no arguments, the program takes the deck, base, mode and command from tarnix98.cfg.
  ASSERT_EQ(run({}).status, 0);
  // The configuration is removed before the snapshot so it is not counted as an output.
  fs::remove("tarnix98.cfg");
  const auto reference = outputs({"sw.t98"});
  // Three wavelengths times five files, because SPLTFL=1 gives each wavelength its own file set.
  ASSERT_GE(reference.size(), 15u) << "three file sets of five files";
  clear_except({"sw.t98"});

  for (const char* jobs : {"1", "4"}) {
    const Child c = run({"eval", "sw.t98", "-j", jobs});
    EXPECT_EQ(c.status, 0) << c.err;
    // Stdout stays empty: progress such as "9/9 points" goes to stderr only.
    EXPECT_EQ(c.out, "");
    EXPECT_NE(c.err.find("9/9 points"), std::string::npos) << c.err;
    EXPECT_EQ(outputs({"sw.t98"}), reference) << "-j " << jobs;
    clear_except({"sw.t98"});
  }

  for (const char* k : {"1/3", "2/3", "3/3"}) {
    const Child c = run({"eval", "sw.t98", "--shard", k, "-j", "2"});
    EXPECT_EQ(c.status, 0) << c.err;
  }
  // Each share writes only its own share file, three in all, and no output file.
  EXPECT_EQ(outputs({"sw.t98"}).size(), 3u) << "the shares wrote only their own files";
  EXPECT_TRUE(fs::exists("sw.shard2-of-3"));
  // Hiding share 2 checks that a merge with a share missing names it, ends with status 1 and
  // writes nothing.
  fs::rename("sw.shard2-of-3", "kept");
  const Child missing = run({"merge", "sw", "--shards", "3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing share 2: sw.shard2-of-3"), std::string::npos);
  // Apart from the deck and the hidden share, only shares 1 and 3 remain.
  EXPECT_EQ(outputs({"sw.t98", "kept"}).size(), 2u) << "nothing written";
  fs::rename("kept", "sw.shard2-of-3");
  const Child merged = run({"merge", "sw", "--shards", "3"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  // The shares stay after the merge, so they are excluded; what remains must equal the reference
  // set exactly.
  auto joined = outputs({"sw.t98", "sw.shard1-of-3", "sw.shard2-of-3", "sw.shard3-of-3"});
  EXPECT_EQ(joined, reference);
  EXPECT_FALSE(fs::exists("tarnix98.cfg"));
}

// Runs each verb with the outcome it must have, while a configuration file with a hand-written
// line stays byte for byte as it was after every run.
TEST_F(CliRun, VerbsStatusesAndTheConfigurationFileLeftAlone) {
  const std::string cfg = config("MANUAL", "NONE") + " a hand-written line\n";
  write_file("tarnix98.cfg", cfg);
  write_file("bad.t98", "CASE KASE=1 COLOUR=3\nEND\n");
  const std::vector<std::string> inputs = {"sw.t98", "bad.t98", "tarnix98.cfg"};

  const struct {
    std::vector<std::string> args;
    int status;
    const char* err_part;
    std::vector<std::string> files;  // files the run must leave
  } cases[] = {
      {{"--help"}, 0, "", {}},
      {{"--version"}, 0, "", {}},
      {{"eval", "sw.t98", "-o", "out", "-j", "2"}, 0, "", {"out.db_W8400", "out.ot_W8600"}},
      {{"layer", "sw.t98"}, 0, "", {"T98LAYER.TMP"}},
      {{"profile", "sw.t98", "-o", "prof"}, 0, "", {"T98LAYER.TMP", "prof.ip"}},
      {{"eval", "nosuch.t98"}, 1, "file not found: nosuch.t98", {}},
      {{"layer", "nosuch.t98"}, 1, "file not found", {}},
      {{"eval", "bad.t98"}, 1, "deck error", {}},
      {{"overlap", "nosuch.nf"}, 1, "file not found", {}},
      {{"eval", "sw.t98", "-j"}, 2, "needs a value", {}},
      {{"bogus"}, 2, "unknown verb", {}},
      {{"merge", "sw", "--shards", "2"}, 1, "missing share 1", {}},
      {{"plot", "nosuch"}, 1, "Nothing to plot for nosuch.", {}},
      {{"eval", "sw.t98", "--shard", "1/2", "-o", "x"}, 0, "", {"x.shard1-of-2"}},
  };
  for (const auto& c : cases) {
    const Child r = run(c.args);
    std::string line;
    for (const auto& w : c.args) line += w + " ";
    // An empty err_part is found in any stderr, so rows with no expected error only check the
    // status and the files.
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << line << "\n" << r.err;
    for (const auto& f : c.files) EXPECT_TRUE(fs::exists(f)) << line << ": " << f;
    EXPECT_EQ(read_file("tarnix98.cfg"), cfg) << line;
    if (c.args[0] == "--help") {
      EXPECT_NE(r.out.find("tarnix98 eval DECK"), std::string::npos);
    }
    if (c.args[0] == "--version") {
      EXPECT_NE(r.out.find("TARNIX/98"), std::string::npos);
    }
    if (c.args[0] == "layer") {
      // The layer verb prints the same summary it writes to T98LAYER.TMP.
      EXPECT_EQ(r.out, read_file("T98LAYER.TMP")) << "the summary on stdout";
    }
    // Status 2 marks a usage error, and its text must go to stderr only.
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << "usage errors on stderr only";
    }
    clear_except(inputs);
  }
  // Without any configuration file, none is created.
  fs::remove("tarnix98.cfg");
  // Evaluation itself writes no configuration file when none was there.
  EXPECT_EQ(run({"eval", "sw.t98"}).status, 0);
  EXPECT_FALSE(fs::exists("tarnix98.cfg"));
}

TEST_F(CliRun, OverlapOfNearFieldsAndAPromptIsAnErrorNotAWait) {
  write_file("one.t98",
             "CASE KASE=1 MN=1 KGSS=3 NFPLT=1\nMODCON KPOL=1\nOUTPUT QZRO=1\n"
             "STRUCT WVL=0.84\nLAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.3\n"
             "LAYER NREAL=3.2 TL=0\nEND\n");
  // A single-mode slab written with NFPLT=1 gives the near-field file a.nf to compare with itself.
  ASSERT_EQ(run({"eval", "one.t98", "-o", "a"}).status, 0);
  const Child o = run({"overlap", "a.nf", "a.nf"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists("a.ovp"));
  EXPECT_NE(read_file("a.ovp").find("a.nf vs. a.nf"), std::string::npos);
  // Two modes: a near-field block each, compared block by block.
  write_file("two.t98",
             "CASE KASE=1 MN=2 KGSS=3 NFPLT=1\nMODCON KPOL=1\nOUTPUT QZRO=1\n"
             "STRUCT WVL=0.84\nLAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.6\n"
             "LAYER NREAL=3.2 TL=0\nEND\n");
  ASSERT_EQ(run({"eval", "two.t98", "-o", "m"}).status, 0);
  EXPECT_EQ(run({"overlap", "m.nf", "m.nf"}).status, 0);
  // With MN=2 the near-field file holds two blocks, and block 2 is compared with reference block
  // 2.
  EXPECT_NE(read_file("m.ovp").find(" BLOCK 2 OF 2 VS. REFERENCE BLOCK 2\n"), std::string::npos);

  // An output directory that does not exist: the shell would wait for Enter after the
  // report; here the run fails at once.
  for (const char* jobs : {"1", "2"}) {
    const auto start = std::chrono::steady_clock::now();
    // Base nodir/x lies in a directory that does not exist, so opening the output must fail. The
    // run must end with status 1 instead of prompting, at both thread counts.
    const Child c = run({"eval", "sw.t98", "-o", "nodir/x", "-j", jobs});
    EXPECT_EQ(c.status, 1) << c.err;
    EXPECT_NE(c.err.find("ERROR OPENING FILE"), std::string::npos) << c.err;
    EXPECT_EQ(c.err.find("Press Enter"), std::string::npos) << c.err;
    // The 20 s bound catches a run that waits for input instead of ending.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

bool on_path(const std::string& program) {
  // Splits PATH on ':' and skips empty entries; with PATH unset the list is empty and the answer
  // is false.
  std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

TEST_F(CliRun, PlotDrawsTheFiguresOfABaseAndFailsWithoutGnuplot) {
  std::string deck = kDeck;
  // Replacing "SPLTFL=1" (8 characters) with "MODTAB=1" gives a single unsplit file set plus
  // pl.modes, which are the inputs kept between the two halves.
  deck.replace(deck.find("SPLTFL=1"), 8, "MODTAB=1");
  write_file("pl.t98", deck);
  ASSERT_EQ(run({"eval", "pl.t98"}).status, 0);
  const std::vector<std::string> inputs = {"sw.t98", "pl.t98", "pl.db", "pl.ot",
                                           "pl.ly",  "pl.nf",  "pl.ff", "pl.modes"};
  const char* stems[] = {"pl_profile", "pl_farfield", "pl_sweep"};

  // gnuplot not on PATH: the scripts and data are written, the report says how to draw them,
  // and the run fails because no figure was drawn.
  const Child without = run({"plot", "pl"}, "/nonexistent");
  EXPECT_EQ(without.status, 1) << without.err;
  EXPECT_EQ(without.out, "");
  for (const std::string stem : stems) {
    EXPECT_TRUE(fs::exists(stem + ".gp")) << stem;
    EXPECT_TRUE(fs::exists(stem + ".dat")) << stem;
    EXPECT_FALSE(fs::exists(stem + ".svg")) << stem;
    EXPECT_NE(without.err.find("gnuplot " + stem + ".gp"), std::string::npos) << without.err;
  }
  EXPECT_NE(without.err.find("not every figure of pl was drawn"), std::string::npos);
  clear_except(inputs);

  // The second half needs a real gnuplot, so without one the test stops here as skipped, after the
  // first half has run.
  if (!on_path("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  const Child with = run({"plot", "pl"});
  EXPECT_EQ(with.status, 0) << with.err;
  for (const std::string stem : stems) {
    EXPECT_NE(read_file(stem + ".svg").find("<svg"), std::string::npos) << stem;
    EXPECT_TRUE(fs::exists(stem + ".gp")) << stem;
    EXPECT_TRUE(fs::exists(stem + ".dat")) << stem;
    EXPECT_NE(with.err.find("Figure " + stem + ".svg"), std::string::npos) << with.err;
  }
  // Drawing leaves no lock file for the base behind.
  EXPECT_FALSE(fs::exists("pl.lock")) << "the base's lock is released";
}

TEST_F(CliRun, InterruptEndsWith130AndWholeFiles) {
  // A long sweep (2000 points), interrupted once a point has been written.
  std::string deck = kDeck;
  // SPLTFL=0 keeps one file set, so long.db is a single table. Replacing the 19 characters of the
  // wavelength loop with a 1E-5 step over 0.84 to 0.86 gives about 2000 wavelength steps, each
  // with three thicknesses.
  deck.replace(deck.find("SPLTFL=1"), 8, "SPLTFL=0");
  deck.replace(deck.find("ZINC=0.01 FINV=0.86"), 19, "ZINC=1E-5 FINV=0.86");
  write_file("long.t98", deck);
  for (const char* jobs : {"1", "2"}) {
    const pid_t pid = spawn({"eval", "long.t98", "-j", jobs});
    // Polls for up to 2000 times 10 ms, 20 s in all, until progress text shows that at least one
    // point has been written.
    for (int i = 0; i < 2000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (read_file("child.stderr").find(" points") != std::string::npos) break;
    }
    ::kill(pid, SIGINT);
    const Child c = finish(pid);
    EXPECT_EQ(c.status, 130) << c.err;
    EXPECT_NE(c.err.find("interrupted by signal 2"), std::string::npos) << c.err;
    // Whole rows only: every line of the result table ends, and fewer than all points ran.
    const std::string db = read_file("long.db");
    ASSERT_FALSE(db.empty());
    // A last byte of '\n' means no row of the table was cut off.
    EXPECT_EQ(db.back(), '\n');
    // Three thicknesses for each of about 2000 wavelengths is about 6000 rows, so fewer than 6000
    // lines shows the run stopped early.
    EXPECT_LT(std::count(db.begin(), db.end(), '\n'), 6000);
    clear_except({"sw.t98", "long.t98"});
  }
  // A share killed outright leaves no share file a merge could take for a whole one.
  const pid_t pid = spawn({"eval", "long.t98", "--shard", "1/2", "-j", "1"});
  for (int i = 0; i < 2000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (read_file("child.stderr").find(" points") != std::string::npos) break;
  }
  ::kill(pid, SIGKILL);
  EXPECT_EQ(finish(pid).status, 128 + SIGKILL);
  EXPECT_FALSE(fs::exists("long.shard1-of-2"));
  // With share 1 absent, a merge reports it missing instead of taking a partial file.
  EXPECT_NE(run({"merge", "long", "--shards", "2"}).err.find("missing share 1"), std::string::npos);
}

// Replaces the one file operation naming `from` in a share's text by one naming `to`.
std::string retarget(std::string share, const std::string& from, const std::string& to) {
  // A file operation names its file as " LENGTH NAME\n", for example " 11 sw.db_W8400\n".
  // Rewriting the length together with the name keeps the record well formed, so only the check on
  // the name itself can refuse it.
  const std::string old = " " + std::to_string(from.size()) + " " + from + "\n";
  const std::size_t at = share.find(old);
  // A share without that record fails the test instead of passing the text unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    share.replace(at, old.size(), " " + std::to_string(to.size()) + " " + to + "\n");
  return share;
}

std::string replaced(std::string text, const std::string& what, const std::string& by) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  // Replaces only the first occurrence; a missing `what` fails the test and leaves the text as it
  // was.
  if (at != std::string::npos) text.replace(at, what.size(), by);
  return text;
}

TEST_F(CliRun, ShareRecordsAreDataNeverFileNamesOrTerminalControl) {
  // The runs happen in w/; the victim lies beside it.
  write_file("victim.txt", "precious\n");
  const std::string victim = fs::absolute("victim.txt").string();
  fs::create_directory("w");
  fs::current_path("w");
  write_file("sw.t98", kDeck);
  ASSERT_EQ(run({"eval", "sw.t98", "--shard", "1/1"}).status, 0);
  const std::string share = read_file("sw.shard1-of-1");
  // `end` is the text from the last "U " record to the end of the share. The hostile cases insert
  // a record before it, or replace its first line.
  const std::string end = share.substr(share.rfind("U "));
  const struct {
    std::string text;
    const char* what;
  } hostile[] = {
      {retarget(share, "sw.db_W8400", "../victim.txt"), "a name outside the set"},
      {retarget(share, "sw.db_W8400", victim), "an absolute name"},
      {retarget(share, "sw.db_W8400", "sw.db_x/../../victim.txt"), "a split suffix with a path"},
      {retarget(share, "sw.db_W8400", "sw.ot_W8400"), "another unit's file"},
      {retarget(share, "sw.db_W8400", "sw.db_W\033[2J"), "a control character"},
      {replaced(share, end, "E 256\n" + end), "an end status that would wrap to 0"},
      {replaced(share, end, "U 99999999999999999\n" + end.substr(end.find('\n') + 1)),
       "an uncertain count out of range"},
      {replaced(share, "\n1 1 9\n", "\n1 1 99999999999999999999\n"), "a point count out of range"},
      {replaced(share, "\n1 1 9\n", "\n1 1 -9\n"), "a negative point count"},
  };
  // Each hostile share must be refused as damaged with status 1. The victim must keep its text,
  // and no output may be written.
  for (const auto& h : hostile) {
    write_file("sw.shard1-of-1", h.text);
    const Child c = run({"merge", "sw", "--shards", "1"});
    EXPECT_EQ(c.status, 1) << h.what << "\n" << c.err;
    EXPECT_NE(c.err.find("damaged"), std::string::npos) << h.what << "\n" << c.err;
    EXPECT_EQ(read_file(victim), "precious\n") << h.what;
    EXPECT_EQ(outputs({"sw.t98", "sw.shard1-of-1"}).size(), 0u) << h.what << ": nothing written";
  }

  // Terminal escapes in the console text are shown, not sent.
  write_file("sw.shard1-of-1", replaced(share, "Created OUTPUT", "\033[2J\033[H OUTPUT"));
  // Escape bytes in a share's console text must appear in caret form ("^[") and never as raw ESC.
  const Child shown = run({"merge", "sw", "--shards", "1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err.find('\033'), std::string::npos);
  EXPECT_NE(shown.err.find("^[[2J^[[H OUTPUT file:"), std::string::npos) << shown.err;
  clear_except({"sw.t98"});

  // Shares of another base, renamed: refused while that base is someone else's.
  ASSERT_EQ(run({"eval", "sw.t98", "-o", "run", "--shard", "1/1"}).status, 0);
  // The share records base "run" as its owner, so under the name "other" the merge refuses it as
  // foreign.
  fs::rename("run.shard1-of-1", "other.shard1-of-1");
  const Child other = run({"merge", "other", "--shards", "1"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("foreign share"), std::string::npos) << other.err;
  EXPECT_EQ(outputs({"sw.t98", "other.shard1-of-1"}).size(), 0u);
  // The parent directory, where the victim lies, is checked once all runs in w/ are done.
  fs::current_path("..");
  EXPECT_EQ(read_file("victim.txt"), "precious\n");
}

TEST_F(CliRun, AMergeFromAnotherDirectoryWritesBesideTheShares) {
  // A whole run under base ref, in the top directory, is the reference for the merged files.
  ASSERT_EQ(run({"eval", "sw.t98", "-o", "ref"}).status, 0);
  fs::create_directory("w1");
  fs::create_directory("w2");
  fs::current_path("w1");
  for (const char* k : {"1/2", "2/2"})
    ASSERT_EQ(run({"eval", "../sw.t98", "-o", "run", "--shard", k}).status, 0);
  fs::current_path("../w2");
  // A merge started in w2 must write the output files beside the shares in w1, not in its own
  // working directory.
  const Child c = run({"merge", "../w1/run", "--shards", "2"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(fs::is_empty(".")) << "nothing written in the merge's own directory";
  fs::current_path("..");
  // One file of each kind across the three wavelengths stands for the whole set.
  for (const char* ext : {".db_W8400", ".ot_W8500", ".nf_W8600", ".ff_W8400", ".ly_W8500"})
    EXPECT_EQ(read_file(std::string("w1/run") + ext), read_file(std::string("ref") + ext)) << ext;
  // Copied elsewhere, the shares belong to their first base still.
  fs::create_directory("w3");
  // Copies in w3 keep w1/run as their base in the record, so merging them as w3/run is refused as
  // foreign.
  for (const char* k : {"1", "2"}) {
    const std::string n = std::string("run.shard") + k + "-of-2";
    fs::copy_file("w1/" + n, "w3/" + n);
  }
  const Child moved = run({"merge", "w3/run", "--shards", "2"});
  EXPECT_EQ(moved.status, 1);
  EXPECT_NE(moved.err.find("foreign share"), std::string::npos) << moved.err;
}

TEST_F(CliRun, ASharesInputsAreNeverItsOutputs) {
  // A deck that has the name of its own share file.
  write_file("run.shard1-of-2", kDeck);
  // A deck named exactly as its own share file must be refused as the input file and left
  // untouched.
  const Child deck = run({"eval", "run.shard1-of-2", "-o", "run", "--shard", "1/2"});
  EXPECT_EQ(deck.status, 1) << deck.err;
  EXPECT_NE(deck.err.find("is the input file"), std::string::npos) << deck.err;
  EXPECT_EQ(read_file("run.shard1-of-2"), kDeck);
  fs::remove("run.shard1-of-2");
  // An output of the merge that is (a link to) one of the shares.
  ASSERT_EQ(run({"eval", "sw.t98", "--shard", "1/1"}).status, 0);
  const std::string share = read_file("sw.shard1-of-1");
  // A merge output that is a symbolic link to the share would write through the link into the
  // share, so the merge must refuse it and leave the share as it was.
  fs::create_symlink("sw.shard1-of-1", "sw.ly_W8500");
  const Child merge = run({"merge", "sw", "--shards", "1"});
  EXPECT_EQ(merge.status, 1) << merge.err;
  EXPECT_NE(merge.err.find("is one of the shares"), std::string::npos) << merge.err;
  EXPECT_EQ(read_file("sw.shard1-of-1"), share);
  // Nothing is written besides the deck, the share and the link.
  EXPECT_EQ(outputs({"sw.t98", "sw.shard1-of-1", "sw.ly_W8500"}).size(), 0u);
}

// One point whose complete mode search takes many seconds: a guide 1 cm thick at 0.4 um.
const char kSlowDeck[] =
    "CASE KASE=1 MN=1 KGSS=4\nMODCON KPOL=1\nOUTPUT QZRO=1\nSTRUCT WVL=0.4\n"
    "LAYER NREAL=1.0 TL=0\nLAYER NREAL=3.5 TL=10000\nLAYER NREAL=1.0 TL=0\nEND\n";

// A stop signal must end the run within a second even while one long mode search is under way,
// with no earlier file changed and no temporary or lock file left behind.
TEST_F(CliRun, AStopIsActedOnWithinASecondEvenInsideAPoint) {
  write_file("slow.t98", kSlowDeck);
  for (const char* jobs : {"1", "2"}) {
    // Files from an earlier run, which the interrupted evaluation must not replace.
    for (const char* ext : {".db", ".ot", ".ly"})
      write_file(std::string("slow") + ext, "earlier\n");
    const pid_t pid = spawn({"eval", "slow.t98", "-j", jobs});
    // After 500 ms the slow point's search is under way, with nothing written yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    const Child c = finish(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1)) << jobs;
    // SIGTERM gives 128 + 15 = 143.
    EXPECT_EQ(c.status, 128 + SIGTERM) << c.err;
    for (const char* ext : {".db", ".ot", ".ly"})
      EXPECT_EQ(read_file(std::string("slow") + ext), "earlier\n") << ext << ", -j " << jobs;
    EXPECT_EQ(outputs({"sw.t98", "slow.t98", "slow.db", "slow.ot", "slow.ly"}).size(), 0u)
        << "no temporary or lock file left";
  }
}

TEST_F(CliRun, AnInheritedIgnoredSignalStaysIgnored) {
  std::string deck = kDeck;
  deck.replace(deck.find("ZINC=0.01 FINV=0.86"), 19, "ZINC=1E-5 FINV=0.86");
  write_file("long.t98", deck);
  for (const int sig : {SIGHUP, SIGINT}) {
    const pid_t pid =
        spawn({"eval", "long.t98", "-j", "1"}, nullptr, [sig] { ::signal(sig, SIG_IGN); });
    for (int i = 0; i < 2000 && read_file("child.stderr").find(" points") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, sig);
    // After 300 ms the child must still run; waitpid with WNOHANG returns 0 for a child that has
    // not ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int st = 0;
    EXPECT_EQ(::waitpid(pid, &st, WNOHANG), 0) << "signal " << sig << " stopped the run";
    ::kill(pid, SIGTERM);
    const Child c = finish(pid);
    EXPECT_EQ(c.status, 128 + SIGTERM) << "signal " << sig << "\n" << c.err;
    clear_except({"sw.t98", "long.t98"});
  }
}

// GCC announces the sanitizers with __SANITIZE_* macros and Clang through __has_feature; either
// one sends the limit check below to be skipped.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST_F(CliRun, ThreadsAreCappedAndAThreadTheSystemRefusesIsACleanFailure) {
  // A -j far above what is useful is accepted with a note that gives the number of threads
  // actually used, and the run still ends with status 0.
  const Child many = run({"eval", "sw.t98", "-j", "5000"});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_NE(many.err.find("-j 5000 is more threads than are useful here; using "),
            std::string::npos)
      << many.err;
  // The capped run's files are the set that the refused run below must leave as they were.
  const auto reference = outputs({"sw.t98"});
  if (sanitized()) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  // Threads whose stacks do not fit in the address space the process may have.
  const Child refused = run({"eval", "sw.t98", "-j", "8"}, nullptr, [] {
    // A 512 MiB stack limit, where 512L << 20 is 536870912 bytes, and a 1.5 GiB address space: 8
    // stacks of 512 MiB need 4 GiB, far more than the space allows.
    const rlimit stack{512L << 20, 512L << 20}, space{1536L << 20, 1536L << 20};
    ::setrlimit(RLIMIT_STACK, &stack);
    ::setrlimit(RLIMIT_AS, &space);
  });
  EXPECT_EQ(refused.status, 1) << refused.err;
  // The refusal must end the run with status 1 and its message, not with a crash.
  EXPECT_NE(refused.err.find("CANNOT START THE THREADS"), std::string::npos) << refused.err;
  EXPECT_EQ(outputs({"sw.t98"}), reference) << "the earlier files as they were, no lock left";
}

TEST_F(CliRun, TwoLayerRunsInOneFolderPrintTheirOwnSummaries) {
  write_file("a.t98",
             "CASE KASE=1\nSTRUCT WVL=0.84\nLAYER NREAL=3.2 TL=0\n"
             "LAYER NREAL=3.5 TL=0.25\nLAYER NREAL=3.2 TL=0\nEND\n");
  // A summary printed while no other run shares the folder, which every later run must repeat.
  const std::string summary = run({"layer", "a.t98"}).out;
  ASSERT_NE(summary.find("3.50000"), std::string::npos) << summary;
  // Another run in the same folder puts its own summary in place again and again (whole,
  // by a rename, as the program does) while this one runs 30 times.
  std::atomic<bool> done{false};
  // A second writer keeps replacing T98LAYER.TMP whole, by a rename, for as long as the 30 runs go
  // on.
  std::thread other([&done] {
    while (!done) {
      write_file("other.part", "the summary of another run\n");
      fs::rename("other.part", "T98LAYER.TMP");
    }
  });
  int foreign = 0;
  // Counts the runs whose stdout differs from the reference summary.
  for (int i = 0; i < 30; ++i) foreign += run({"layer", "a.t98"}).out == summary ? 0 : 1;
  // The writer is stopped and joined before the count is checked, so no rename happens after the
  // test ends.
  done = true;
  other.join();
  EXPECT_EQ(foreign, 0) << "runs that printed another run's summary";
}

TEST_F(CliRun, DeckValuesOutsidePhysicalSenseAreCardErrors) {
  const std::string stack = "LAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.3\nLAYER NREAL=3.2 TL=0\n";
  const std::string head = "CASE KASE=1 MN=1 KGSS=4\nMODCON KPOL=1\nOUTPUT QZRO=1\n";
  const struct {
    std::string deck;
    const char* says;
  } cases[] = {
      {head + "STRUCT WVL=1E-30\n" + stack, "WVL=1E-30 IS OUTSIDE 0.001 TO 1000"},
      {head + "STRUCT WVL=2000\n" + stack, "WVL=2000 IS OUTSIDE"},
      {head + "STRUCT WVL=0.84\nLAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=1E6\nLAYER TL=0\n",
       "TL=1E+06 IS OUTSIDE -10000 TO 10000"},
      {head + "STRUCT WVL=0.84\nLAYER NREAL=1E38 TL=0\nLAYER NREAL=3.5 TL=1\n",
       "NREAL=1E+38 IS OUTSIDE -1000 TO 1000"},
      {head + "STRUCT WVL=0.84\nLAYER NREAL=3 NLOSS=-5E3 TL=0\n", "NLOSS=-5000 IS OUTSIDE"},
      {head + "STRUCT WVL=0.84 NQW=2E3\n" + stack, "NQW=2000 IS OUTSIDE"},
      {head + "STRUCT WVL=0.84 QW=2E4\n" + stack, "QW=20000 IS OUTSIDE"},
      {head + "STRUCT WVL=0.84\n" + stack + "LOOPX1 ILX='TL' LAYCH=2 XINC=5E3 FINV=2E4\n",
       "TL LOOP ERROR,  VALUE OUT OF RANGE"},
      {head + "STRUCT WVL=0.84\n" + stack + "LOOPZ1 ILZ='WVL' ZINC=-0.5 FINV=-1\n",
       "WVL LOOP ERROR,  VALUE OUT OF RANGE"},
  };
  // Each out-of-range value must end the run with status 1, naming the value and its bounds,
  // before a result table is written.
  for (const auto& c : cases) {
    write_file("bad.t98", c.deck + "END\n");
    const Child r = run({"eval", "bad.t98"});
    EXPECT_EQ(r.status, 1) << c.deck << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.deck << r.err;
    EXPECT_FALSE(fs::exists("bad.db")) << c.deck;
    clear_except({"sw.t98", "bad.t98"});
  }
  // The edges themselves are values a deck may give.
  write_file("edge.t98", head +
                             "STRUCT WVL=0.84\nLAYER NREAL=1E3 NLOSS=-1E3 TL=0\n"
                             "LAYER NREAL=3.5 TL=1E4\nLAYER NREAL=3.2 TL=0\n"
                             "LOOPZ1 ILZ='WVL' ZINC=1 FINV=1E3\nEND\n");
  // Values exactly at the bounds, NREAL 1E3, NLOSS -1E3, TL 1E4 and a wavelength loop up to 1E3,
  // must be accepted, so the bounds include their ends.
  const Child edge = run({"layer", "edge.t98"});
  EXPECT_EQ(edge.status, 0) << edge.err;
}

TEST_F(CliRun, AFullDiskNeverReplacesTheEarlierSetAndNamesEveryIncompleteFile) {
  fs::create_directory("small");
  // A 4 MiB tmpfs can be filled quickly. Mounting it needs privileges, so without them the test is
  // skipped.
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
  struct Unmount {
    // The destructor detaches the mount even when an assertion ends the test early.
    ~Unmount() { ::umount2("small", MNT_DETACH); }
  } unmount;
  // The share is written before the file system is filled, so the merge below has a whole share to
  // work from.
  ASSERT_EQ(run({"eval", "sw.t98", "-o", "small/sw", "--shard", "1/1"}).status, 0);
  const std::vector<std::string> set = {"small/sw.ot_W8400", "small/sw.db_W8400",
                                        "small/sw.ly_W8400", "small/sw.nf_W8400",
                                        "small/sw.ff_W8400"};
  // Known text in the first wavelength's five files shows whether any of them is replaced.
  for (const std::string& f : set) write_file(f, "earlier " + f + "\n");
  {
    // Fill the rest of the file system.
    std::ofstream fill("small/fill", std::ios::binary);
    const std::string block(1 << 16, 'x');
    // Writes 64 KiB blocks until a write fails, which leaves no free space.
    while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  // Snapshots every file under small except the filler, so a temporary or lock file left by a run
  // also changes the result.
  const auto before = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator("small"))
      if (e.path().filename() != "fill") files[e.path().string()] = read_file(e.path().string());
    return files;
  };
  const auto earlier = before();
  const struct {
    std::vector<std::string> args;
    const char* what;
  } runs[] = {
      {{"eval", "sw.t98", "-o", "small/sw", "-j", "1"}, "eval"},
      {{"eval", "sw.t98", "-o", "small/sw", "-j", "2"}, "eval -j 2"},
      {{"merge", "small/sw", "--shards", "1"}, "merge"},
  };
  // Each run, evaluation at one or two threads and the merge, must end with status 1 and name
  // every file of the set it could not write completely. The directory must then be exactly as
  // before.
  for (const auto& r : runs) {
    const Child c = run(r.args);
    EXPECT_EQ(c.status, 1) << r.what << "\n" << c.err;
    for (const std::string& f : set)
      EXPECT_NE(c.err.find(f), std::string::npos) << r.what << ": " << f << " not named\n" << c.err;
    EXPECT_EQ(before(), earlier) << r.what << ": the earlier set, no temporary or lock file left";
  }
}

}  // namespace
