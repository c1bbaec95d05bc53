// EVALUATE on several threads and in shares: the files and the console text must be exactly
// those of the evaluation in order (LOOPZSUB), whatever order the points are computed in.
#include <csignal>
#include <filesystem>
#include <map>

#include "output/report.h"
#include "sweeps/sweeps.h"
#include "sweeps_fixture.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Takes every file the run wrote (all but the deck) out of the working directory.
Files take_outputs() {
  Files f;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name == "slab.t98") continue;
    f[name] = testutil::read_file(name);
    fs::remove(e.path());
  }
  return f;
}

class ParallelTest : public SweepTest, public ::testing::WithParamInterface<int> {
 protected:
  // 3 wavelengths x 3 guide thicknesses, every output on, points searched afresh.
  void SetUp() override {
    SweepTest::SetUp();
    zsweep(1, 0.80, 0.01, 0.82);
    xsweep(1, 1, 2, 0.05, 0.2);
    s.input.INTL(2) = 0.1;
    s.kasets.KGSS = 4;
    s.fileflag.MODOUT = s.fileflag.LYROUT = 1;
    s.fileflag.SPLTFL = GetParam();
    s.plot.NFPLT = s.plot.IFFPLT = 1;
    s.fileflag.NFOUT = s.fileflag.FFOUT = 1;
    state::OUTFLAG& o = s.outflag;
    o.QZRO = o.QZIO = o.PHMO = o.KMO = o.FWHPNO = o.FWHPFO = 1;
    fresh = std::make_unique<state::State>(s);
    // The reference: the evaluation in order, as the shell runs it.
    sweeps::count_sweeps(s);
    s.fileflag.OPENF = 0;
    sweeps::LOOPZSUB(s, 1);
    EXPECT_EQ(s.err.NERR, 0) << s.err.ERRMES;
    reference = take_outputs();
    reference_console = con.output();
  }

  // A copy of the case state as it was before the reference run, on its own console.
  std::unique_ptr<state::State> copy(state::ScriptConsole& c) const {
    auto t = std::make_unique<state::State>(*fresh);
    t->io.set_console(c);
    return t;
  }

  std::unique_ptr<state::State> fresh;
  Files reference;
  std::string reference_console;
};

TEST_P(ParallelTest, ThreadsWriteTheFilesOfTheRunInOrder) {
  ASSERT_GE(reference.size(), 5u);
  for (int jobs : {2, 4}) {
    state::ScriptConsole c;
    auto t = copy(c);
    sweeps::Options o;
    o.jobs = jobs;
    long last = 0, total = 0;
    o.progress = [&](long done, long n) {
      EXPECT_EQ(done, last + 1);
      last = done;
      total = n;
    };
    sweeps::EVALUATE(*t, o);
    EXPECT_EQ(t->err.NERR, 0);
    EXPECT_EQ(take_outputs(), reference) << jobs << " threads";
    EXPECT_EQ(c.output(), reference_console) << jobs << " threads";
    EXPECT_EQ(last, 9);
    EXPECT_EQ(total, 9);
    for (int n : {3, 4, 5, 6, 10}) EXPECT_FALSE(t->io.unit(n).is_open());
  }
}

TEST_P(ParallelTest, SharesMergeIntoTheFilesOfOneRun) {
  // 3 shares of 9 points (one run with 2 threads per share), then the join.
  std::vector<std::string> names;
  for (int k = 1; k <= 3; ++k) {
    state::ScriptConsole c;
    auto t = copy(c);
    sweeps::Options o;
    o.jobs = k == 2 ? 2 : 1;
    o.shard = k;
    o.shards = 3;
    o.shard_file = "part" + std::to_string(k);
    o.identity = "slab run1";
    // The share is written as its points finish, under another name until it is whole.
    o.progress = [&](long, long) { EXPECT_FALSE(fs::exists(o.shard_file)); };
    sweeps::EVALUATE(*t, o);
    ASSERT_EQ(t->err.NERR, 0) << t->err.ERRMES;
    names.push_back(o.shard_file);
  }
  Files parts = take_outputs();
  ASSERT_EQ(parts.size(), 3u) << "a share writes only its own file";

  // A share stopped after its first point ends its file without the other points.
  Files stopped = parts;
  {
    state::ScriptConsole c;
    auto t = copy(c);
    sweeps::Options o;
    o.shard = 2;
    o.shards = 3;
    o.shard_file = "part2";
    o.identity = "slab run1";
    o.progress = [](long, long) { state::request_stop(SIGINT); };
    sweeps::EVALUATE(*t, o);
    state::clear_stop_request();
    stopped["part2"] = take_outputs().at("part2");
    ASSERT_LT(stopped["part2"].size(), parts["part2"].size());
  }

  auto merge = [&](const Files& present, const std::vector<std::string>& order,
                   std::string& problem) {
    for (const auto& [name, text] : present) testutil::write_file(name, text);
    state::ScriptConsole c;
    auto t = copy(c);
    int status = -1;
    problem =
        sweeps::merge_shards(*t, "run1", static_cast<int>(order.size()), "", status,
                             [&order](int k) { return order[static_cast<std::size_t>(k - 1)]; });
    t.reset();
    Files out = take_outputs();
    for (const auto& [name, text] : present) out.erase(name);
    if (problem.empty()) {
      EXPECT_EQ(c.output(), reference_console);
    }
    return out;
  };
  std::string problem;
  EXPECT_EQ(merge(parts, names, problem), reference);
  EXPECT_EQ(problem, "");

  // Refused, with nothing written: a missing share, shares in the wrong places, a share of
  // another run, a damaged share.
  Files missing = parts;
  missing.erase("part2");
  Files foreign = parts;
  foreign["part2"].replace(foreign["part2"].find("slab run1"), 9, "slab run2");
  Files cut = parts;
  cut["part3"].resize(cut["part3"].size() / 2);
  // A share naming a file of the set with the ending of the program's unfinished files.
  Files temporary = parts;
  {
    std::string& t = temporary["part1"];
    const std::size_t at = t.find("\nS ") + 3, unit_end = t.find(' ', at);
    const std::size_t len_end = t.find(' ', unit_end + 1), eol = t.find('\n', len_end);
    const std::string name = t.substr(len_end + 1, eol - len_end - 1) + ".tmp";
    t.replace(unit_end + 1, eol - unit_end - 1, std::to_string(name.size()) + " " + name);
  }
  const struct {
    const Files& files;
    std::vector<std::string> order;
    const char* says;
  } refused[] = {
      {missing, names, "missing share 2"},
      {parts, {"part2", "part1", "part3"}, "foreign share"},
      {parts, {"part1", "part2"}, "foreign share"},
      {foreign, names, "foreign share"},
      {cut, names, "damaged"},
      {temporary, names, "damaged"},
      {stopped, names, "incomplete"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(merge(r.files, r.order, problem), Files{}) << r.says;
    EXPECT_NE(problem.find(r.says), std::string::npos) << problem;
  }

  // A stop request while the shares are joined (here at the first console text): the merge
  // ends at once and every earlier file stays as it was.
  struct StopAtOnce : state::ScriptConsole {
    void write(std::string_view text) override {
      state::request_stop(SIGTERM);
      ScriptConsole::write(text);
    }
  } stopping;
  Files earlier = parts;
  for (const auto& [name, text] : reference) earlier[name] = "earlier " + name + "\n";
  for (const auto& [name, text] : earlier) testutil::write_file(name, text);
  auto t = copy(stopping);
  int status = -1;
  EXPECT_EQ(
      sweeps::merge_shards(*t, "run1", 3, "", status,
                           [&names](int k) { return names[static_cast<std::size_t>(k - 1)]; }),
      "");
  EXPECT_EQ(t->io.run().stop_signal(), SIGTERM);
  state::clear_stop_request();
  t.reset();
  EXPECT_EQ(take_outputs(), earlier);
}

TEST_P(ParallelTest, StopSignalEndsTheSweepBetweenPointsWithCompleteFiles) {
  for (int jobs : {1, 3}) {
    state::ScriptConsole c;
    auto t = copy(c);
    sweeps::Options o;
    o.jobs = jobs;
    o.progress = [](long done, long) {
      if (done == 4) state::request_stop(SIGINT);
    };
    sweeps::EVALUATE(*t, o);
    EXPECT_EQ(t->io.run().stop_signal(), SIGINT);
    state::clear_stop_request();
    for (int n : output::kResultUnits) EXPECT_FALSE(t->io.unit(n).is_open());
    // Whole points only, the first ones of the run (the points already handed to threads
    // are finished and written, so a parallel run may write them all).
    const Files out = take_outputs();
    if (GetParam() == 0) {
      const std::string& db = out.at("run1.db");
      const std::string& full = reference.at("run1.db");
      EXPECT_EQ(full.compare(0, db.size(), db), 0) << jobs;
      const auto rows = std::count(db.begin(), db.end(), '\n') - 1;
      EXPECT_GE(rows, 4) << jobs;
      if (jobs == 1) {
        EXPECT_EQ(rows, 4);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SplitModes, ParallelTest, ::testing::Values(0, 1, 2));

TEST_F(SweepTest, ContinuationPointsRunInOrderAndCannotBeShared) {
  zsweep(1, 0.80, 0.01, 0.81);
  s.kasets.KGSS = 3;
  sweeps::Options o;
  o.jobs = 4;
  std::vector<std::string> notes;
  o.note = [&](const std::string& t) { notes.push_back(t); };
  sweeps::EVALUATE(s, o);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("in order on one thread"), std::string::npos);
  EXPECT_EQ(rows("run1.db").size(), 2u);

  o.shard = 1;
  o.shards = 2;
  o.shard_file = "part1";
  sweeps::EVALUATE(s, o);
  EXPECT_EQ(s.err.NERR, -1);
  EXPECT_NE(s.err.ERRMES.find("KGSS=4"), std::string::npos);
  EXPECT_FALSE(state::file_exists("part1"));
}

}  // namespace
