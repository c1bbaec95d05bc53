// The batch command line: parsing, progress, and the built program run as a child process
// (stdin closed) for every verb, its exit statuses, its files and its signals.
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

TEST(CliParse, VerbsOptionsAndUsageErrors) {
  const struct {
    std::vector<std::string> argv;
    const char* verb;  // expected verb, or nullptr for a usage error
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
  };
  for (const auto& c : cases) {
    const cli::Args a = cli::parse(c.argv);
    std::string line;
    for (const auto& w : c.argv) line += w + " ";
    if (c.verb != nullptr) {
      EXPECT_EQ(a.error, "") << line;
      EXPECT_EQ(a.verb, c.verb) << line;
    } else {
      EXPECT_NE(a.error.find(c.error_part), std::string::npos) << line << "-> " << a.error;
    }
  }
  const cli::Args a = cli::parse({"eval", "-o", "out", "--", "-x.t98", "-j", "--shard", "2/4"});
  EXPECT_EQ(a.base, "out");
  EXPECT_EQ(a.operands.size(), 1u + 3u) << "after --, options are operands";
  const cli::Args b = cli::parse({"eval", "d.t98", "-j4", "--shard=2/4", "-o", "x"});
  EXPECT_EQ(b.jobs, 4);
  EXPECT_EQ(b.shard, 2);
  EXPECT_EQ(b.shards, 4);
  EXPECT_EQ(b.base, "x");
}

TEST(CliProgress, TerminalRedrawsAtMostFourTimesASecondElseTenLines) {
  using Clock = cli::Progress::Clock;
  Clock::time_point now{};
  auto clock = [&] { return now; };
  std::ostringstream term, log;
  cli::Progress t(term, true, clock), l(log, false, clock);
  for (long done = 1; done <= 1000; ++done) {
    now += std::chrono::milliseconds(10);  // 100 points a second
    t.update(done, 1000);
    l.update(done, 1000);
  }
  const std::string ts = term.str(), ls = log.str();
  // 10 s of points: at most 4 draws a second, plus the final one; one line end at the end.
  const auto draws = std::count(ts.begin(), ts.end(), '\r');
  EXPECT_GE(draws, 30);
  EXPECT_LE(draws, 41);
  EXPECT_EQ(std::count(ts.begin(), ts.end(), '\n'), 1);
  EXPECT_NE(ts.find("\r1000/1000 points, 100.0 points/s, 0:00:00 left"), std::string::npos);
  // Not a terminal: one plain line per tenth, no redraws.
  EXPECT_EQ(std::count(ls.begin(), ls.end(), '\n'), 10);
  EXPECT_EQ(ls.find('\r'), std::string::npos);
  EXPECT_NE(ls.find("100/1000 points, 100.0 points/s, 0:00:09 left\n"), std::string::npos) << ls;
}

// ---- The built program as a child process.

struct Child {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Starts the program with `args`; `path`, when given, is the child's PATH.
pid_t spawn(const std::vector<std::string>& args, const char* path = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (path != nullptr) ::setenv("PATH", path, 1);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    const int o = ::open("child.stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open("child.stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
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
  c.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  c.out = read_file("child.stdout");
  c.err = read_file("child.stderr");
  fs::remove("child.stdout");
  fs::remove("child.stderr");
  return c;
}

Child run(const std::vector<std::string>& args, const char* path = nullptr) {
  return finish(spawn(args, path));
}

// Every file of the working directory except the given inputs, by name.
std::map<std::string, std::string> outputs(const std::vector<std::string>& inputs) {
  std::map<std::string, std::string> f;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    if (std::find(inputs.begin(), inputs.end(), n) == inputs.end()) f[n] = read_file(n);
  }
  return f;
}

void clear_except(const std::vector<std::string>& inputs) {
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

std::string config(const std::string& mode, const std::string& cmd) {
  return " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
         " This file is auto-generated. Modifications may be overwritten.\n"
         " --------------------------------------------------------------\n"
         " OFF\n sw.t98\n sw\n " +
         mode + "\n " + cmd + "\n";
}

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override { write_file("sw.t98", kDeck); }
  testutil::TempDir dir;
};

TEST_F(CliRun, EvalFilesMatchTheShellAtAnyThreadCountAndAfterShareAndMerge) {
  // The shell's automatic EVAL is the reference.
  write_file("tarnix98.cfg", config("AUTO", "EVAL"));
  ASSERT_EQ(run({}).status, 0);
  fs::remove("tarnix98.cfg");
  const auto reference = outputs({"sw.t98"});
  ASSERT_GE(reference.size(), 15u) << "three file sets of five files";
  clear_except({"sw.t98"});

  for (const char* jobs : {"1", "4"}) {
    const Child c = run({"eval", "sw.t98", "-j", jobs});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "");
    EXPECT_NE(c.err.find("9/9 points"), std::string::npos) << c.err;
    EXPECT_EQ(outputs({"sw.t98"}), reference) << "-j " << jobs;
    clear_except({"sw.t98"});
  }

  for (const char* k : {"1/3", "2/3", "3/3"}) {
    const Child c = run({"eval", "sw.t98", "--shard", k, "-j", "2"});
    EXPECT_EQ(c.status, 0) << c.err;
  }
  EXPECT_EQ(outputs({"sw.t98"}).size(), 3u) << "the shares wrote only their own files";
  EXPECT_TRUE(fs::exists("sw.shard2-of-3"));
  fs::rename("sw.shard2-of-3", "kept");
  const Child missing = run({"merge", "sw", "--shards", "3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing share 2: sw.shard2-of-3"), std::string::npos);
  EXPECT_EQ(outputs({"sw.t98", "kept"}).size(), 2u) << "nothing written";
  fs::rename("kept", "sw.shard2-of-3");
  const Child merged = run({"merge", "sw", "--shards", "3"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  auto joined = outputs({"sw.t98", "sw.shard1-of-3", "sw.shard2-of-3", "sw.shard3-of-3"});
  EXPECT_EQ(joined, reference);
  EXPECT_FALSE(fs::exists("tarnix98.cfg"));
}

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
      EXPECT_EQ(r.out, read_file("T98LAYER.TMP")) << "the summary on stdout";
    }
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << "usage errors on stderr only";
    }
    clear_except(inputs);
  }
  // Without any configuration file, none is created.
  fs::remove("tarnix98.cfg");
  EXPECT_EQ(run({"eval", "sw.t98"}).status, 0);
  EXPECT_FALSE(fs::exists("tarnix98.cfg"));
}

TEST_F(CliRun, OverlapOfNearFieldsAndAPromptIsAnErrorNotAWait) {
  write_file("one.t98",
             "CASE KASE=1 MN=1 KGSS=3 NFPLT=1\nMODCON KPOL=1\nOUTPUT QZRO=1\n"
             "STRUCT WVL=0.84\nLAYER NREAL=3.2 TL=0\nLAYER NREAL=3.5 TL=0.3\n"
             "LAYER NREAL=3.2 TL=0\nEND\n");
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
  EXPECT_NE(read_file("m.ovp").find(" BLOCK 2 OF 2 VS. REFERENCE BLOCK 2\n"), std::string::npos);

  // An output directory that does not exist: the shell would wait for Enter after the
  // report; here the run fails at once.
  for (const char* jobs : {"1", "2"}) {
    const auto start = std::chrono::steady_clock::now();
    const Child c = run({"eval", "sw.t98", "-o", "nodir/x", "-j", jobs});
    EXPECT_EQ(c.status, 1) << c.err;
    EXPECT_NE(c.err.find("ERROR OPENING FILE"), std::string::npos) << c.err;
    EXPECT_EQ(c.err.find("Press Enter"), std::string::npos) << c.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

bool on_path(const std::string& program) {
  std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

TEST_F(CliRun, PlotDrawsTheFiguresOfABaseAndFailsWithoutGnuplot) {
  std::string deck = kDeck;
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

  if (!on_path("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  const Child with = run({"plot", "pl"});
  EXPECT_EQ(with.status, 0) << with.err;
  for (const std::string stem : stems) {
    EXPECT_NE(read_file(stem + ".svg").find("<svg"), std::string::npos) << stem;
    EXPECT_TRUE(fs::exists(stem + ".gp")) << stem;
    EXPECT_TRUE(fs::exists(stem + ".dat")) << stem;
    EXPECT_NE(with.err.find("Figure " + stem + ".svg"), std::string::npos) << with.err;
  }
  EXPECT_FALSE(fs::exists("pl.lock")) << "the base's lock is released";
}

TEST_F(CliRun, InterruptEndsWith130AndWholeFiles) {
  // A long sweep (2000 points), interrupted once a point has been written.
  std::string deck = kDeck;
  deck.replace(deck.find("SPLTFL=1"), 8, "SPLTFL=0");
  deck.replace(deck.find("ZINC=0.01 FINV=0.86"), 19, "ZINC=1E-5 FINV=0.86");
  write_file("long.t98", deck);
  for (const char* jobs : {"1", "2"}) {
    const pid_t pid = spawn({"eval", "long.t98", "-j", jobs});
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
    EXPECT_EQ(db.back(), '\n');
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
  EXPECT_NE(run({"merge", "long", "--shards", "2"}).err.find("missing share 1"), std::string::npos);
}

}  // namespace
