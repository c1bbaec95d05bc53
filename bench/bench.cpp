// Benchmark: cost of the characteristic function, of one converged mode, and of a full
// evaluation of a 40-layer graded stack over a 20 x 20 sweep, with and without output.
//
//   tx_bench              full run (the figures of docs/performance.md)
//   tx_bench --quick      a 3 x 3 sweep and fewer repetitions (CI smoke run)
//   tx_bench --keep DIR   also leave the files of the evaluation with output in DIR (for
//                         comparing two builds byte for byte)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "deck/rdnpt.h"
#include "solver/solver.h"
#include "state/state.h"
#include "sweeps/sweeps.h"

// The parallel sweep (parallel.cpp), run in a folder of its own below dir.
void bench_parallel(bool quick, const std::filesystem::path& dir);

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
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
                output, output, output, output, output, wvl0, bw0, wvl0 + 0.001 * (npoints - 1),
                bw0 + 0.001 * (npoints - 1));
  return buf;
}

// The 40-layer stack, set up for the solver (listing off).
std::unique_ptr<state::State> stack_case(state::ScriptConsole& con) {
  auto owner = std::make_unique<state::State>();
  state::State& s = *owner;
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
  return owner;
}

// Console of the runs: counts the progress marks (one "." written per evaluated point) and
// keeps the rest for an error report.
class BenchConsole : public state::Console {
 public:
  void write(std::string_view text) override {
    if (text == ".")
      ++points_;
    else if (text_.size() < 65536)
      text_.append(text);
  }
  bool read_line(std::string&) override { return false; }
  int points() const { return points_; }
  const std::string& text() const { return text_; }

 private:
  int points_ = 0;
  std::string text_;
};

struct Eval {
  int points = 0;
  double seconds = 0;
};

Eval run_eval(const std::string& text) {
  auto owner = std::make_unique<state::State>();
  state::State& s = *owner;
  BenchConsole con;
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
  sweeps::count_sweeps(s);
  s.fileflag.OPENF = 0;
  sweeps::LOOPZSUB(s, 1);
  Eval r;
  r.seconds = seconds_since(t0);
  r.points = con.points();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::filesystem::path keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--keep" && i + 1 < argc) {
      keep = std::filesystem::absolute(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: tx_bench [--quick] [--keep DIR]\n");
      return 2;
    }
  }
  const int npoints = quick ? 3 : 20;
  const auto dir =
      std::filesystem::temp_directory_path() / ("tx98-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  std::printf("Tarnix98 benchmark%s\n", quick ? " (quick mode)" : "");

  // Characteristic function and one converged mode on the 40-layer stack.
  {
    state::ScriptConsole con;
    const auto owner = stack_case(con);
    state::State& s = *owner;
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

    // One converged mode: the search finds the modes of the stack first; every timed root
    // search then starts slightly off the fundamental (a relative offset of 2e-4 to 1.4e-3).
    solver::SEARCH(s);
    int found = 0;
    for (int m = 1; m <= s.kasets.MN && found == 0; ++m)
      if (s.modset.KM(m) >= 5 && s.modset.KM(m) <= 7) found = m;
    if (found == 0) {
      std::fprintf(stderr, "the search found no converged mode of the bench stack\n");
      return 1;
    }
    const state::cplx root = s.modset.QZM(found);
    const int roots = quick ? 50 : 500;
    long evals = 0;
    int converged = 0;
    t0 = Clock::now();
    for (int i = 0; i < roots; ++i) {
      s.czecom.NN = 1;
      s.czecom.Z0(1) = root * state::cplx(1 + 2e-4 * (1 + i % 7), 2e-5);
      s.czecom.KR(1) = 3;
      s.czecom.EPSZ = 1e-8;
      s.czecom.EPSF = 1e-8;
      s.czecom.II = 30;
      s.czecom.KTUO = 0;
      solver::CZEROM(s, 1);
      evals += 4 + s.czecom.IT(1);  // four start points, one evaluation per iteration
      if (s.czecom.KR(1) >= 5 && s.czecom.KR(1) <= 7) ++converged;
    }
    const double tr = seconds_since(t0);
    std::printf("mode found by the search             QZ = (%.8f, %.3e)\n", root.real(),
                root.imag());
    std::printf(
        "converged mode                       %.1f evaluations, %.1f us (%d of %d converged)\n",
        static_cast<double>(evals) / roots, 1e6 * tr / roots, converged, roots);
  }

  // Every guided mode (CASE KGSS=4) of the 40-layer stack and of a four-film glass guide.
  {
    const int reps = quick ? 20 : 2000;
    auto all_modes = [&](const char* name, state::State& s) {
      solver::GuidedModes g;
      // Processor time of this thread: the machine may be shared, and the goal is per core.
      const double t0 = thread_seconds();
      for (int i = 0; i < reps; ++i) g = solver::guided_modes(s);
      const double t = (thread_seconds() - t0) / reps;
      const std::size_t n = g.roots.size();
      std::printf(
          "all modes, %-26s %zu modes (count %d, %s), %.1f evaluations per mode, %.1f us CPU\n",
          name, n, g.count, g.certified ? "certified" : "NOT CERTIFIED",
          n ? static_cast<double>(g.evaluations) / static_cast<double>(n) : 0.0, 1e6 * t);
      return g.certified;
    };
    bool ok = true;
    {
      state::ScriptConsole con;
      ok = all_modes("40-layer stack", *stack_case(con)) && ok;
    }
    // The four-film guide, lossless and with absorbing third and fourth films (extinction
    // 2e-3 and 1e-3; the search then cannot use the mirror symmetry of a lossless stack).
    for (const bool lossy : {false, true}) {
      auto owner = std::make_unique<state::State>();
      state::State& s = *owner;
      state::ScriptConsole con;
      s.io.set_console(con);
      state::INITIALV(s);
      const double tl[] = {0, 0.5, 0.5, 0.5, 0.5, 0}, n[] = {1.50, 1.66, 1.60, 1.53, 1.66, 1.0};
      const double kappa[] = {0, 0, 0, 2e-3, 1e-3, 0};
      s.laycom.LN = 6;
      s.laycom.WVL = 0.6328;
      for (int l = 1; l <= 6; ++l) {
        s.laycom.TL(l) = tl[l - 1];
        s.qeffir.NREAL(l) = n[l - 1];
        if (lossy) s.qeffir.NLOSS(l) = kappa[l - 1] * 6.2831853071796 / s.laycom.WVL;
      }
      s.fileflag.MODOUT = 0;
      solver::PUTSIN(s);
      ok = all_modes(lossy ? "four-film guide, lossy" : "four-film guide (TE)", s) && ok;
    }
    if (!ok) {
      std::fprintf(stderr, "a complete mode search of the benchmark was not certified\n");
      return 1;
    }
  }

  for (const bool output : {true, false}) {
    // Each run in a directory of its own, so that the files of the run with output are kept apart.
    const auto run_dir = dir / (output ? "on" : "off");
    std::filesystem::create_directories(run_dir);
    std::filesystem::current_path(run_dir);
    const Eval r = run_eval(bench_deck(npoints, output));
    std::filesystem::current_path(dir);
    if (output && !keep.empty()) {
      std::filesystem::create_directories(keep);
      std::filesystem::copy(run_dir, keep,
                            std::filesystem::copy_options::overwrite_existing |
                                std::filesystem::copy_options::recursive);
    }
    std::printf("EVAL %2dx%-2d 10 modes, %s  %d points, %.1f points/s, %.2f ms/point\n", npoints,
                npoints, output ? "all output on " : "output off    ", r.points,
                r.points / r.seconds, 1e3 * r.seconds / std::max(r.points, 1));
  }
  bench_parallel(quick, dir);
  std::printf("peak memory                          %ld KiB\n", peak_rss_kib());

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
