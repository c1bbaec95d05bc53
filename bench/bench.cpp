// Benchmark: cost of the characteristic function, of one converged mode, and of a full
// evaluation of a 40-layer graded stack over a 20 x 20 sweep, with and without output.
//
//   tx_bench           full run (the figures of docs/performance.md)
//   tx_bench --quick   a 3 x 3 sweep and fewer repetitions (CI smoke run)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "deck/rdnpt.h"
#include "solver/solver.h"
#include "state/state.h"
#include "sweeps/sweeps.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// A 40-layer AlGaAs graded-index stack with two wells, wide enough for ten modes.
std::string bench_deck(int npoints, bool output) {
  const double wvl0 = 0.83, bw0 = 0.002;
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "CASE KASE=1 MN=10 M0=-1 KGSS=3 NFPLT=1 FFPLT=1\n"
                "MODCON KPOL=1\n"
                "OUTPUT QZRO=1 QZIO=1 PHMO=1 GAMMAO=1 FWHPNO=1 FWHPFO=1 KMO=1 ITO=1\n"
                "OUTPUT MODOUT=%d DBOUT=%d LYROUT=%d NFOUT=%d FFOUT=%d\n"
                "GAMOUT LAYGAM=19-21 GAMALL=1\n"
                "STRUCT WVL=%.3f MATSYS1=0 XPERC1=0.6 YPERC1=0 MATSYS2=0 XPERC2=0.1 YPERC2=0\n"
                "STRUCT GRW1=2.0 NSLC1=16 NSLC2=17 NUMQW=2 QW=0.008 NQW=3.64 BW=%.3f NBAR=3.56\n"
                "LAYER SYM=1\n"
                "LOOPZ1 ILZ='WVL' ZINC=0.001 FINV=%.3f\n"
                "LOOPX1 ILX='TL' LAYCH=20 XINC=0.001 FINV=%.3f\n"
                "END\n",
                output, output, output, output, output, wvl0,
                bw0, wvl0 + 0.001 * (npoints - 1), bw0 + 0.001 * (npoints - 1));
  return buf;
}

struct Eval {
  int points = 0;
  double seconds = 0;
};

Eval run_eval(const std::string& text) {
  auto owner = std::make_unique<state::State>();
  state::State& s = *owner;
  state::ScriptConsole con;
  s.io.set_console(con);
  state::INITIALV(s);
  s.filesm.TFILE = "bench.t98";
  s.filesm.IFILE = "bench";
  {
    std::ofstream out(s.filesm.TFILE);
    out << text;
  }
  const auto t0 = Clock::now();
  deck::RDNPT(s, s.filesm.TFILE);
  if (s.err.NERR != 0) {
    std::fprintf(stderr, "deck error: %s\n", s.err.ERRMES.c_str());
    std::exit(1);
  }
  s.nloop.NLOOPZ = 0;
  for (int l = 1; l <= 20; ++l)
    for (int e = 1; e <= 20; ++e)
      if (s.loopz.ILZ(l, e) > 0) s.nloop.NLOOPZ = 1;
  s.lastm.XLASTLOOP = 0;
  s.nloop.LOOPN = 0;
  for (int l = 1; l <= 40; ++l)
    for (int e = 1; e <= 40; ++e)
      if (s.loop.ILX(l, e) > 0) {
        ++s.nloop.LOOPN;
        s.lastm.XLASTLOOP = l;
      }
  s.fileflag.OPENF = 0;
  sweeps::LOOPZSUB(s, 1);
  Eval r;
  r.seconds = seconds_since(t0);
  // The progress dots follow the last line end of the console output.
  const std::string& out = con.output();
  const auto last = out.find_last_of('\n', out.find_last_not_of(". \n"));
  for (std::size_t i = last == std::string::npos ? 0 : last; i < out.size(); ++i)
    if (out[i] == '.') ++r.points;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int npoints = quick ? 3 : 20;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tx98-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  std::printf("Tarnix98 benchmark%s\n", quick ? " (quick mode)" : "");

  // Characteristic function and one converged mode on the 40-layer stack.
  {
    auto owner = std::make_unique<state::State>();
    state::State& s = *owner;
    state::ScriptConsole con;
    s.io.set_console(con);
    state::INITIALV(s);
    {
      std::ofstream out("stack.t98");
      out << bench_deck(1, false);
    }
    s.filesm.TFILE = "stack.t98";
    deck::RDNPT(s, s.filesm.TFILE);
    s.fileflag.MODOUT = 0;
    solver::PUTSIN(s);
    const int finite = s.laycom.LN - 2;
    const int calls = quick ? 20000 : 400000;
    const state::cplx qz0(12.0, -1e-4);
    volatile double sink = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
      const state::cplx f = solver::EIGEQF(s, qz0 + state::cplx(1e-9 * (i % 1000), 0), 1);
      sink = sink + f.real();
    }
    const double t = seconds_since(t0);
    std::printf("layers                               %d (%d finite)\n", s.laycom.LN, finite);
    std::printf("characteristic function              %.1f ns per call, %.2f ns per layer\n",
                1e9 * t / calls, 1e9 * t / calls / finite);

    // One mode from a fresh guess near the fundamental.
    const int roots = quick ? 50 : 500;
    long evals = 0;
    t0 = Clock::now();
    for (int i = 0; i < roots; ++i) {
      s.czecom.NN = 1;
      s.czecom.Z0(1) = state::cplx(12.6 + 1e-4 * (i % 7), 0);
      s.czecom.KR(1) = 3;
      s.czecom.EPSZ = 1e-8;
      s.czecom.EPSF = 1e-8;
      s.czecom.II = 30;
      s.czecom.KTUO = 0;
      solver::CZEROM(s, 1);
      evals += 4 + s.czecom.IT(1);
    }
    const double tr = seconds_since(t0);
    std::printf("converged mode                       %.1f evaluations, %.1f us (code %d)\n",
                static_cast<double>(evals) / roots, 1e6 * tr / roots, s.czecom.KR(1));
  }

  for (const bool output : {true, false}) {
    const Eval r = run_eval(bench_deck(npoints, output));
    std::printf("EVAL %2dx%-2d 10 modes, %s  %d points, %.1f points/s, %.2f ms/point\n",
                npoints, npoints, output ? "all output on " : "output off    ", r.points,
                r.points / r.seconds, 1e3 * r.seconds / std::max(r.points, 1));
  }
  std::printf("peak memory                          %ld KiB\n", peak_rss_kib());

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
