// Benchmark: cost of the characteristic function, of one converged mode, and of a full
// evaluation of a 40-layer graded stack with ten guided modes over a 1000-point sweep, with
// every output on, with the listing off and with all output off; and the threshold gain of its
// fundamental mode over the same 1000 points (THRESH, listing off).
//
//   tx_bench              full run (the figures of docs/performance.md)
//   tx_bench --quick      a 3 x 3 sweep and fewer repetitions (CI smoke run)
//   tx_bench --sweep      only the sweeps (for profiles of the evaluation)
//   tx_bench --keep DIR   also leave the files of the sweep with every output on in DIR (for
//                         comparing two builds byte for byte)
//   tx_bench --repeat N   run each sweep N times and report the best wall time
//
// Every point of a timed sweep must have all ten modes converged and distinct, and the
// confinement factors of all its layers (GAMOUT GAMALL=1) adding up to 1; the run fails
// (exit status 1) when a point lost either, so a figure never times a search that gave up or
// a workload that shrank. Every point of the threshold sweep must have its threshold.
#include "bench.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "deck/rdnpt.h"
#include "modes/stack.h"
#include "solver/solver.h"
#include "state/state.h"
#include "sweeps/sweeps.h"

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Processor time of the process so far: on a machine shared with other work it varies less
// than the wall time.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

constexpr int kModes = 10;

struct Options {
  bool quick = false;
  bool sweep_only = false;
  int repeat = 1;
  std::filesystem::path keep;
};

// Which files a sweep writes.
enum class Output { kAll, kNoListing, kNone };

const char* output_name(Output o) {
  switch (o) {
    case Output::kAll:
      return "every output on";
    case Output::kNoListing:
      return "listing off    ";
    case Output::kNone:
      return "all output off ";
  }
  return "";
}

// A 40-layer AlGaAs graded-index stack with two wells and ten guided modes. The sweep runs
// the wavelength outside (nz points) and the thickness of the barrier, layer 20, inside (nx
// points). Every point is searched afresh for all its guided modes (KGSS=4).
std::string bench_deck(int nz, int nx, Output output) {
  const double wvl0 = 0.83, bw0 = 0.002, zinc = 0.001, xinc = 0.0005;
  const int listing = output == Output::kAll;
  const int files = output != Output::kNone;
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "CASE KASE=1 MN=10 M0=-1 KGSS=4 NFPLT=1 FFPLT=1\n"
                "MODCON KPOL=1\n"
                "OUTPUT QZRO=1 QZIO=1 PHMO=1 GAMMAO=1 FWHPNO=1 FWHPFO=1 KMO=1 ITO=1\n"
                "OUTPUT MODOUT=%d DBOUT=%d LYROUT=%d NFOUT=%d FFOUT=%d\n"
                "GAMOUT LAYGAM=19-21 GAMALL=1\n"
                "STRUCT WVL=%.4f MATSYS1=0 XPERC1=0.6 YPERC1=0 MATSYS2=0 XPERC2=0.1 YPERC2=0\n"
                "STRUCT GRW1=2.0 NSLC1=16 NSLC2=17 NUMQW=2 QW=0.008 NQW=3.64 BW=%.4f NBAR=3.56\n"
                "LAYER SYM=1\n"
                "LOOPZ1 ILZ='WVL' ZINC=%.4f FINV=%.4f\n"
                "LOOPX1 ILX='TL' LAYCH=20 XINC=%.4f FINV=%.4f\n"
                "END\n",
                listing, files, files, files, files, wvl0, bw0, zinc, wvl0 + zinc * (nz - 1), xinc,
                bw0 + xinc * (nx - 1));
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
    out << bench_deck(1, 1, Output::kNone);
  }
  s.filesm.TFILE = "stack.t98";
  deck::RDNPT(s, s.filesm.TFILE);
  s.fileflag.MODOUT = 0;
  solver::PUTSIN(s);
  return owner;
}

// The 40-layer stack as the core takes it (the case after PUTSIN: open sides, TE).
modes::Stack core_stack(const state::State& s) {
  modes::Stack st;
  std::string why;
  if (!solver::core_stack(s, st, why)) {
    std::fprintf(stderr, "the bench stack is no stack of the core: %s\n", why.c_str());
    std::exit(1);
  }
  return st;
}

// The threshold sweep: the same stack and sweep with one mode, the threshold gain of its two
// wells at the mirror loss of a 500 um cavity at every point, the listing off, no fields.
std::string threshold_deck(int nz, int nx) {
  std::string d = bench_deck(nz, nx, Output::kNoListing);
  auto swap = [&d](const std::string& from, const std::string& to) {
    d.replace(d.find(from), from.size(), to);
  };
  swap("MN=10 M0=-1 KGSS=4 NFPLT=1 FFPLT=1", "MN=1 M0=-1 KGSS=4");
  swap("OUTPUT QZRO=1 QZIO=1 PHMO=1 GAMMAO=1 FWHPNO=1 FWHPFO=1 KMO=1 ITO=1",
       "OUTPUT QZRO=1 QZIO=1 KMO=1 GTH=1 NFOUT=0 FFOUT=0");
  swap("GAMOUT LAYGAM=19-21 GAMALL=1", "THRESH MODTH=0 CAVL=500");
  return d;
}

// Number of distinct converged modes in the mode set: status 5 to 7, and no two roots the same.
int converged_modes(const state::State& s) {
  int count = 0;
  for (int m = 1; m <= s.kasets.MN; ++m) {
    const int km = s.modset.KM(m);
    if (km < 5 || km > 7) continue;
    bool repeated = false;
    for (int k = 1; k < m; ++k)
      if (s.modset.KM(k) >= 5 && s.modset.KM(k) <= 7 &&
          std::abs(s.modset.QZM(k) - s.modset.QZM(m)) <= 1e-8 * std::abs(s.modset.QZM(m)))
        repeated = true;
    if (!repeated) ++count;
  }
  return count;
}

// True when the confinement factors of every layer (GAMALL=1) of every converged mode of the
// point add up to 1: the factors of all layers were computed.
bool all_layer_factors(const state::State& s) {
  for (int m = 1; m <= s.kasets.MN; ++m) {
    if (s.modset.KM(m) < 5 || s.modset.KM(m) > 7) continue;
    double sum = 0;
    for (int l = 1; l <= s.laycom.LN; ++l) sum += s.rat1.RA(m, l);
    if (!(std::abs(sum - 1) <= 1e-9)) return false;
  }
  return true;
}

// Console of the sweeps: at every progress mark (one "." per evaluated point) it counts the
// point, the distinct converged modes the point left in the state, the points whose factors
// of all layers were computed and the thresholds converged (with their searches); keeps the
// rest for an error report.
class BenchConsole : public state::Console {
 public:
  explicit BenchConsole(const state::State& s) : s_(s) {}
  void write(std::string_view text) override {
    if (text == ".") {
      ++points_;
      const int m = converged_modes(s_);
      modes_ += m;
      min_modes_ = std::min(min_modes_, m);
      if (all_layer_factors(s_)) ++factored_;
      if (s_.thresh.converged) {
        ++thresholds_;
        searches_ += s_.thresh.searches;
      }
    } else if (text_.size() < 65536) {
      text_.append(text);
    }
  }
  bool read_line(std::string&) override { return false; }
  int points() const { return points_; }
  long modes() const { return modes_; }
  int min_modes() const { return points_ > 0 ? min_modes_ : 0; }
  int factored() const { return factored_; }
  int thresholds() const { return thresholds_; }
  long searches() const { return searches_; }
  const std::string& text() const { return text_; }

 private:
  const state::State& s_;
  int points_ = 0;
  long modes_ = 0;
  int min_modes_ = kModes;
  int factored_ = 0;
  int thresholds_ = 0;
  long searches_ = 0;
  std::string text_;
};

// Starts the mode set of the first sweep point at its ten guided modes, converged: a guess
// where the phase integral of the real trial value is m + 1/2 for each order m, then the
// search from these guesses.
void seed_modes(state::State& s) {
  const int modout = s.fileflag.MODOUT;
  s.fileflag.MODOUT = 0;
  solver::PUTSIN(s);
  auto phase = [&](double q) {
    solver::SYSMAT(s, state::cplx(q, 0), s.strct.KCC, 2);
    return s.matsys.PHR.real() / 3.141592653589793;
  };
  for (int m = 0; m < kModes; ++m) {
    double lo = 9.0, hi = 14.0;  // the phase integral falls as QZ grows
    for (int k = 0; k < 60; ++k) {
      const double mid = (lo + hi) / 2;
      (phase(mid) > m + 0.5 ? lo : hi) = mid;
    }
    s.modset.QZM(m + 1) = state::cplx((lo + hi) / 2, 0);
    s.modset.KM(m + 1) = 3;
  }
  solver::SEARCH(s);
  s.fileflag.MODOUT = modout;
}

struct Eval {
  int points = 0;
  long modes = 0;
  int min_modes = 0;
  int factored = 0;    // points with the factors of all layers
  int thresholds = 0;  // thresholds converged
  long searches = 0;   // their complete searches
  double seconds = 0;
  double cpu = 0;
};

Eval run_eval(const std::string& text) {
  auto owner = std::make_unique<state::State>();
  state::State& s = *owner;
  BenchConsole con(s);
  s.io.set_console(con);
  state::INITIALV(s);
  s.filesm.TFILE = "bench.t98";
  s.filesm.IFILE = "bench";
  {
    std::ofstream out(s.filesm.TFILE);
    out << text;
  }
  deck::RDNPT(s, s.filesm.TFILE);
  if (s.err.NERR != 0) {
    std::fprintf(stderr, "deck error: %s\n", s.err.ERRMES.c_str());
    std::exit(1);
  }
  const auto t0 = Clock::now();
  const double c0 = cpu_seconds();
  sweeps::count_sweeps(s);
  s.fileflag.OPENF = 0;
  sweeps::LOOPZSUB(s, 1);
  Eval r;
  r.seconds = seconds_since(t0);
  r.cpu = cpu_seconds() - c0;
  r.points = con.points();
  r.modes = con.modes();
  r.min_modes = con.min_modes();
  r.factored = con.factored();
  r.thresholds = con.thresholds();
  r.searches = con.searches();
  return r;
}

// Characteristic function and one converged mode on the 40-layer stack.
void bench_characteristic(const Options& opt) {
  state::ScriptConsole con;
  const auto owner = stack_case(con);
  state::State& s = *owner;
  const int finite = s.laycom.LN - 2;
  const int calls = opt.quick ? 20000 : 400000;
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

  // One converged mode: every timed root search starts slightly off the fundamental (a
  // relative offset of 2e-4 to 1.4e-3).
  seed_modes(s);
  if (s.modset.KM(1) < 5 || s.modset.KM(1) > 7) {
    std::fprintf(stderr, "the fundamental mode of the bench stack did not converge\n");
    std::exit(1);
  }
  const state::cplx root = s.modset.QZM(1);
  const int roots = opt.quick ? 50 : 500;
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
  std::printf("fundamental mode                     QZ = (%.8f, %.3e)\n", root.real(), root.imag());
  std::printf(
      "converged mode                       %.1f evaluations, %.1f us (%d of %d converged)\n",
      static_cast<double>(evals) / roots, 1e6 * tr / roots, converged, roots);
}

// Every guided mode (CASE KGSS=4) of the 40-layer stack and of a four-film glass guide; false
// when a search was not certified.
bool bench_all_modes(const Options& opt) {
  const int reps = opt.quick ? 20 : 2000;
  auto all_modes = [&](const char* name, state::State& s) {
    solver::GuidedModes g;
    // Processor time of this thread: the machine may be shared, and the goal is per core.
    const double t0 = thread_seconds();
    for (int i = 0; i < reps; ++i) g = solver::guided_modes(s);
    const double t = (thread_seconds() - t0) / reps;
    const std::size_t n = g.roots.size();
    std::printf(
        "all modes, %-26s %zu modes (count %d, %s), %.1f evaluations per mode, %.1f us CPU\n", name,
        n, g.count, g.certified ? "certified" : "NOT CERTIFIED",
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
  if (!ok) std::fprintf(stderr, "a complete mode search of the benchmark was not certified\n");
  return ok;
}

// The full evaluation over the sweep, once for each output choice; false when a point lost a
// mode.
bool bench_sweeps(const Options& opt, const std::filesystem::path& dir) {
  const int nz = opt.quick ? 3 : 25, nx = opt.quick ? 3 : 40;
  bool ok = true;
  for (const Output output : {Output::kAll, Output::kNoListing, Output::kNone}) {
    // Each run in a directory of its own, so that the files of the run with output are kept apart.
    const auto run_dir = dir / (output == Output::kAll ? "all" : "part");
    Eval best;
    for (int rep = 0; rep < opt.repeat; ++rep) {
      std::filesystem::remove_all(run_dir);
      std::filesystem::create_directories(run_dir);
      std::filesystem::current_path(run_dir);
      const Eval r = run_eval(bench_deck(nz, nx, output));
      std::filesystem::current_path(dir);
      if (rep == 0 || r.seconds < best.seconds) best = r;
      best.cpu = rep == 0 ? r.cpu : std::min(best.cpu, r.cpu);
      if (r.points != nz * nx || r.min_modes < kModes || r.factored != r.points) {
        std::fprintf(stderr,
                     "FAILED: %d of %d points evaluated; a point with only %d of %d modes; "
                     "%d points with the confinement factors of all layers\n",
                     r.points, nz * nx, r.min_modes, kModes, r.factored);
        ok = false;
      }
    }
    if (output == Output::kAll && !opt.keep.empty()) {
      std::filesystem::create_directories(opt.keep);
      std::filesystem::copy(run_dir, opt.keep,
                            std::filesystem::copy_options::overwrite_existing |
                                std::filesystem::copy_options::recursive);
    }
    std::printf(
        "EVAL %dx%d, 10 modes, %s %4d points, %.2f modes per point (min %d), factors of all "
        "layers at %d points, %.3f s wall (%.2f ms/point), %.3f s cpu\n",
        nz, nx, output_name(output), best.points,
        static_cast<double>(best.modes) / std::max(best.points, 1), best.min_modes, best.factored,
        best.seconds, 1e3 * best.seconds / std::max(best.points, 1), best.cpu);
  }
  return ok;
}

// The threshold sweep over the same points; false when a point has no threshold or lost its
// mode, or the searches per threshold exceed the goal of 8.
bool bench_threshold_sweep(const Options& opt, const std::filesystem::path& dir) {
  const int nz = opt.quick ? 3 : 25, nx = opt.quick ? 3 : 40;
  const auto run_dir = dir / "threshold";
  Eval best;
  bool ok = true;
  for (int rep = 0; rep < opt.repeat; ++rep) {
    std::filesystem::remove_all(run_dir);
    std::filesystem::create_directories(run_dir);
    std::filesystem::current_path(run_dir);
    const Eval r = run_eval(threshold_deck(nz, nx));
    std::filesystem::current_path(dir);
    if (rep == 0 || r.cpu < best.cpu) best = r;
    if (r.points != nz * nx || r.thresholds != r.points || r.min_modes < 1) {
      std::fprintf(stderr, "FAILED: %d of %d points evaluated, %d thresholds converged\n", r.points,
                   nz * nx, r.thresholds);
      ok = false;
    }
  }
  const double per = static_cast<double>(best.searches) / std::max(best.thresholds, 1);
  std::printf(
      "EVAL %dx%d, threshold of mode 0, listing off: %d points, %d thresholds converged, %.2f "
      "searches each, %.3f s wall (%.2f ms/point), %.3f s cpu\n",
      nz, nx, best.points, best.thresholds, per, best.seconds,
      1e3 * best.seconds / std::max(best.points, 1), best.cpu);
  if (per > 8) {
    std::fprintf(stderr, "FAILED: %.2f searches per threshold (goal: at most 8)\n", per);
    ok = false;
  }
  return ok;
}

}  // namespace

std::string bench_stack_deck(int nz, int nx, bool output) {
  return bench_deck(nz, nx, output ? Output::kAll : Output::kNone);
}

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      opt.quick = true;
    } else if (a == "--sweep") {
      opt.sweep_only = true;
    } else if (a == "--keep" && i + 1 < argc) {
      opt.keep = std::filesystem::absolute(argv[++i]);
    } else if (a == "--repeat" && i + 1 < argc) {
      opt.repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: tx_bench [--quick] [--sweep] [--keep DIR] [--repeat N]\n");
      return 2;
    }
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("tx98-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  std::printf("Tarnix98 benchmark%s\n", opt.quick ? " (quick mode)" : "");
  bool ok = true;
  if (!opt.sweep_only) {
    bench_characteristic(opt);
    ok = bench_all_modes(opt) && ok;
    state::ScriptConsole con;
    ok = bench_core(opt.quick, core_stack(*stack_case(con))) && ok;
  }
  ok = bench_sweeps(opt, dir) && ok;
  ok = bench_threshold_sweep(opt, dir) && ok;
  if (!opt.sweep_only) ok = bench_parallel(opt.quick, dir) && ok;
  if (!opt.sweep_only) ok = bench_plot(dir) && ok;
  std::printf("peak memory                          %ld KiB\n", peak_rss_kib());

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
