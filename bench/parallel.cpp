// Benchmark of the parallel sweep on the 40-layer, ten-mode stack of the sweep benchmark
// (every point searched afresh for all its modes, KGSS=4, so the points are independent):
// the speed-up of two threads over one in wall time, the processor time each takes, and what
// eight shares and their merge cost in processor time over a single run (the shares run one
// after the other here, so their times add up to the work a cluster spreads over eight
// machines). The modes of every point are counted from the per-mode table; the run fails when
// a point lost a mode or points are missing, so a figure never times a smaller workload.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "deck/rdnpt.h"
#include "state/state.h"
#include "sweeps/sweeps.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kModes = 10;
constexpr int kShares = 8;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Times {
  double wall = 0, cpu = 0;
};

class Quiet : public state::Console {
 public:
  void write(std::string_view) override {}
  bool read_line(std::string&) override { return false; }
};

// Ends the parallel bench as failed (caught in bench_parallel, which cleans up).
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A fresh case state on a quiet console, unattended.
std::unique_ptr<state::State> fresh_state(Quiet& con) {
  auto s = std::make_unique<state::State>();
  s->io.set_console(con);
  state::INITIALV(*s);
  s->io.run().set_unattended(true);
  return s;
}

// One evaluation of sweep.t98 in the current directory into the files of `base`.
Times evaluate(const sweeps::Options& o, const std::string& base) {
  Quiet con;
  auto owner = fresh_state(con);
  state::State& s = *owner;
  s.filesm.TFILE = "sweep.t98";
  s.filesm.IFILE = base;
  const auto t0 = Clock::now();
  const double c0 = cpu_seconds();
  deck::RDNPT(s, s.filesm.TFILE);
  sweeps::EVALUATE(s, o);
  if (s.err.NERR != 0) fail(s.err.ERRMES);
  if (s.modes_uncertain != 0) fail("a complete mode search could not confirm its mode count");
  return {std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds() - c0};
}

Times merge(const std::string& base) {
  Quiet con;
  auto owner = fresh_state(con);
  const auto t0 = Clock::now();
  const double c0 = cpu_seconds();
  int status = 0;
  const std::string problem = sweeps::merge_shards(*owner, base, kShares, "", status);
  if (!problem.empty() || status != 0) fail("merge: " + problem);
  return {std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds() - c0};
}

// The modes of the per-mode table: points, and the distinct converged modes (status 5 to 7,
// no two roots the same) of each point.
struct Modes {
  long points = 0;
  int min = 0;
  double mean = 0;
};

Modes count_modes(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) fail("no per-mode table " + file);
  auto split = [](const std::string& l) {
    std::vector<std::string> cells;
    std::stringstream ss(l);
    for (std::string c; std::getline(ss, c, '\t');) cells.push_back(c);
    return cells;
  };
  const std::vector<std::string> head = split(line);
  auto col = [&](const char* name) {
    const auto it = std::find(head.begin(), head.end(), name);
    if (it == head.end()) fail(file + " has no column " + name);
    return static_cast<std::size_t>(it - head.begin());
  };
  const std::size_t point = col("POINT"), km = col("KM"), qzr = col("QZR");
  std::map<long, std::vector<double>> roots;  // converged roots of each point
  while (std::getline(in, line)) {
    const std::vector<std::string> c = split(line);
    if (c.size() < head.size()) fail("short row in " + file);
    std::vector<double>& r = roots[std::atol(c[point].c_str())];
    const int status = std::atoi(c[km].c_str());
    const double q = std::atof(c[qzr].c_str());
    const bool repeated = std::any_of(
        r.begin(), r.end(), [&](double p) { return std::abs(p - q) <= 1e-8 * std::abs(q); });
    if (status >= 5 && status <= 7 && !repeated) r.push_back(q);
  }
  Modes m;
  m.points = static_cast<long>(roots.size());
  m.min = kModes;
  long sum = 0;
  for (const auto& [p, r] : roots) {
    m.min = std::min(m.min, static_cast<int>(r.size()));
    sum += static_cast<long>(r.size());
  }
  m.mean = m.points > 0 ? static_cast<double>(sum) / static_cast<double>(m.points) : 0;
  return m;
}

// Checks the workload of a run: every point there, every point with all its modes.
Modes check(const std::string& base, long points) {
  const Modes m = count_modes(base + ".modes");
  if (m.points != points || m.min < kModes)
    fail(base + ": " + std::to_string(m.points) + " of " + std::to_string(points) +
         " points, a point with only " + std::to_string(m.min) + " of " + std::to_string(kModes) +
         " modes converged");
  return m;
}

// Keeps the best wall time and the least processor time seen.
void keep_best(Times& best, const Times& t, int rep) {
  best.wall = rep == 0 ? t.wall : std::min(best.wall, t.wall);
  best.cpu = rep == 0 ? t.cpu : std::min(best.cpu, t.cpu);
}

double load() {
  double l[1] = {0};
  return ::getloadavg(l, 1) == 1 ? l[0] : -1;
}

bool same_file(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
      return false;
    if (fa.gcount() == 0) return true;
  }
}

// The files of two bases are the same, byte for byte.
void compare(const std::string& a, const std::string& b, bool output) {
  for (const char* ext : {".modes", ".db", ".ly", ".nf", ".ff", ".ot"}) {
    if (!output && std::string(ext) != ".modes") continue;
    if (!same_file(a + ext, b + ext)) fail(a + ext + " and " + b + ext + " differ");
  }
}

// -j 1, -j 2, and 8 shares and their merge.
void bench_output(bool output, int nz, int nx, int reps) {
  const long points = static_cast<long>(nz) * nx;
  std::string deck = bench_stack_deck(nz, nx, output);
  if (deck.find("KGSS=4") == std::string::npos) fail("the bench deck's points are not independent");
  deck.insert(deck.rfind("END"), "OUTPUT MODTAB=1\n");  // the modes are counted from it
  std::ofstream("sweep.t98") << deck;

  sweeps::Options one;
  one.jobs = 1;
  one.dots = false;
  sweeps::Options two = one;
  two.jobs = 2;
  // The three ways in turn, `reps` times, so that each meets the same load on a shared
  // machine; the best of each.
  Times t1, t2, shared;
  const double load0 = load();
  for (int rep = 0; rep < reps; ++rep) {
    keep_best(t1, evaluate(one, "one"), rep);
    keep_best(t2, evaluate(two, "two"), rep);
    Times all;
    for (int k = 1; k <= kShares; ++k) {
      sweeps::Options o = one;
      o.shard = k;
      o.shards = kShares;
      o.shard_file = sweeps::shard_name("merged", k, kShares);
      o.identity = "bench";
      const Times t = evaluate(o, "merged");
      all.wall += t.wall;
      all.cpu += t.cpu;
    }
    const Times tm = merge("merged");
    all.wall += tm.wall;
    all.cpu += tm.cpu;
    keep_best(shared, all, rep);
  }
  const double load1 = load();
  const Modes m = check("one", points);
  check("two", points);
  check("merged", points);
  compare("one", "two", output);
  compare("one", "merged", output);

  std::printf(
      "parallel sweep %dx%d KGSS=4, 40 layers, %s: %ld points, %.2f modes per point (min %d), "
      "best of %d, load %.1f to %.1f\n",
      nz, nx, output ? "every output on" : "output off (but the per-mode table)", points, m.mean,
      m.min, reps, load0, load1);
  std::printf("  -j 1                               %.3f s wall, %.3f s cpu, %.1f points/s\n",
              t1.wall, t1.cpu, points / t1.wall);
  std::printf(
      "  -j 2                               %.3f s wall, %.3f s cpu (%+.1f%%), speed-up %.2f "
      "(%u cores)\n",
      t2.wall, t2.cpu, 100 * (t2.cpu - t1.cpu) / t1.cpu, t1.wall / t2.wall,
      std::thread::hardware_concurrency());
  std::printf("  8 shares + merge, one after another %.3f s cpu, %+.1f%% over the -j 1 run's cpu\n",
              shared.cpu, 100 * (shared.cpu - t1.cpu) / t1.cpu);
}

}  // namespace

bool bench_parallel(bool quick, const std::filesystem::path& dir) {
  const int nz = quick ? 2 : 5, nx = quick ? 3 : 40, reps = quick ? 1 : 5;
  const auto run_dir = dir / "parallel";
  bool ok = true;
  for (const bool output : {false, true}) {
    std::filesystem::remove_all(run_dir);
    std::filesystem::create_directories(run_dir);
    std::filesystem::current_path(run_dir);
    try {
      bench_output(output, nz, nx, reps);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "parallel bench: FAILED: %s\n", e.what());
      ok = false;
    }
    std::filesystem::current_path(dir);
  }
  std::filesystem::remove_all(run_dir);
  return ok;
}
