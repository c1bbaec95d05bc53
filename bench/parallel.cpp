// Benchmark of the parallel sweep: speed-up of two threads over one, and what eight shares
// and their merge cost over a single run (the shares run one after the other here, so their
// times add up to the work a cluster would spread over eight machines).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "deck/rdnpt.h"
#include "state/state.h"
#include "sweeps/sweeps.h"

namespace {

using Clock = std::chrono::steady_clock;

// An AlGaAs double-quantum-well laser, every mode searched afresh (KGSS=4), all output on:
// n wavelengths x n guide thicknesses.
std::string sweep_deck(int n) {
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "CASE KASE=2 MN=2 KGSS=4 NFPLT=1 FFPLT=1\n"
                "MODCON KPOL=1\n"
                "OUTPUT QZRO=1 QZIO=1 PHMO=1 GAMMAO=1 FWHPNO=1 FWHPFO=1 KMO=1\n"
                "GAMOUT LAYGAM=3,5 GAMALL=1\n"
                "STRUCT WVL=0.84 MATSYS1=0 XPERC1=0.45 YPERC1=0 MATSYS2=0\n"
                "STRUCT XPERC2=0.25 YPERC2=0\n"
                "STRUCT QW=0.008 NQW=3.62 BW=0.01 NBAR=3.45\n"
                "LAYER MATSYS=^1 XPERC=^1 YPERC=0 TL=0\n"
                "LAYER XPERC=^2 TL=0.1\n"
                "LAYER NUMQW=2\n"
                "LAYER XPERC=^2 TL=0.1\n"
                "LAYER XPERC=^1 TL=0\n"
                "LOOPZ1 ILZ='WVL' ZINC=0.001 FINV=%.3f\n"
                "LOOPX1 ILX='TL' LAYCH=2 XINC=0.005 FINV=%.3f\n"
                "END\n",
                0.84 + 0.001 * (n - 1), 0.1 + 0.005 * (n - 1));
  return buf;
}

class Quiet : public state::Console {
 public:
  void write(std::string_view) override {}
  bool read_line(std::string&) override { return false; }
};

// One evaluation in the current directory; returns its wall time in seconds.
double evaluate(const sweeps::Options& o) {
  auto owner = std::make_unique<state::State>();
  state::State& s = *owner;
  Quiet con;
  s.io.set_console(con);
  state::INITIALV(s);
  s.io.run().set_unattended(true);
  s.filesm.TFILE = "sweep.t98";
  s.filesm.IFILE = "sweep";
  const auto t0 = Clock::now();
  deck::RDNPT(s, s.filesm.TFILE);
  sweeps::EVALUATE(s, o);
  if (s.err.NERR != 0) {
    std::fprintf(stderr, "parallel bench: %s\n", s.err.ERRMES.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double merge(int shares) {
  auto owner = std::make_unique<state::State>();
  Quiet con;
  owner->io.set_console(con);
  state::INITIALV(*owner);
  std::vector<std::string> files;
  for (int k = 1; k <= shares; ++k) files.push_back("part" + std::to_string(k));
  const auto t0 = Clock::now();
  int status = 0;
  const std::string problem = sweeps::merge_shards(*owner, files, status);
  if (!problem.empty()) {
    std::fprintf(stderr, "parallel bench: %s\n", problem.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

void bench_parallel(bool quick, const std::filesystem::path& dir) {
  const int n = quick ? 4 : 12;
  const long points = static_cast<long>(n) * n;
  const auto run_dir = dir / "parallel";
  std::filesystem::create_directories(run_dir);
  std::filesystem::current_path(run_dir);
  std::ofstream("sweep.t98") << sweep_deck(n);

  sweeps::Options one;
  one.jobs = 1;
  const double t1 = evaluate(one);
  sweeps::Options two;
  two.jobs = 2;
  const double t2 = evaluate(two);

  constexpr int kShares = 8;
  double shared = 0;
  for (int k = 1; k <= kShares; ++k) {
    sweeps::Options o;
    o.shard = k;
    o.shards = kShares;
    o.shard_file = "part" + std::to_string(k);
    o.deck_id = "bench";
    shared += evaluate(o);
  }
  const double tm = merge(kShares);

  std::printf("parallel sweep %2dx%-2d KGSS=4, all output on: %ld points\n", n, n, points);
  std::printf("  -j 1                               %.2f s, %.1f points/s\n", t1, points / t1);
  std::printf(
      "  -j 2                               %.2f s, %.1f points/s, speed-up %.2f (%u cores)\n", t2,
      points / t2, t1 / t2, std::thread::hardware_concurrency());
  std::printf("  8 shares + merge                   %.2f s + %.3f s, overhead %.1f%% of the run\n",
              shared, tm, 100 * (shared + tm - t1) / t1);
  std::filesystem::current_path(dir);
}
