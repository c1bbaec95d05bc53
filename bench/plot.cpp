// Benchmark of PLOT's sweep figure on large per-mode tables: 10,000 and 20,000 points (two
// wavelengths outside, the thickness inside, three modes each), read, sorted into curves and
// written as script and data without gnuplot. The time of the larger table over the smaller
// one shows how the work grows (2 for linear work). The run fails when the figure's data does
// not hold every row of the table, so a figure never times a smaller workload.
#include "plot/plot.h"

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench.h"

namespace {

constexpr int kModes = 3;

// Writes <base>.modes: `points` points over two wavelengths, kModes modes each.
void write_table(const std::string& base, int points) {
  std::ofstream out(base + ".modes", std::ios::binary);
  out << "POINT\tWVL\tTL(2)\tM\tMM\tPOL\tQZR\tQZI\tNEFFR\tNEFFI\tLOSS\tPHM\tKM\tIT\tGAMMA(2)\n";
  const int inner = points / 2;
  for (int p = 1; p <= points; ++p) {
    const int i = (p - 1) % inner, o = (p - 1) / inner;
    for (int m = 1; m <= kModes; ++m) {
      const double n = 3.5 - 0.01 * m - 1e-6 * i;
      out << p << '\t' << 1.0 + 0.1 * o << '\t' << 0.1 + 1e-4 * i << '\t' << m << '\t' << m - 1
          << "\tTE\t" << n * n << "\t0\t" << n << "\t0\t0\t" << 0.8 * m << "\t5\t4\t"
          << 0.9 - 0.1 * m << '\n';
    }
  }
}

// Data lines of the sweep figure's data file.
long data_rows(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  long rows = 0;
  for (std::string line; std::getline(in, line);) rows += !line.empty() && line[0] != '#';
  return rows;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

bool bench_plot(const std::filesystem::path& dir) {
  const auto here = dir / "plot";
  std::filesystem::create_directories(here);
  plot::Options o;
  o.gnuplot = "tx-no-such-gnuplot";
  bool ok = true;
  double first = 0;
  for (const int points : {10000, 20000}) {
    const std::string base = (here / ("t" + std::to_string(points))).string();
    write_table(base, points);
    const double t0 = cpu_seconds();
    plot::plot_base(base, o);
    const double t = cpu_seconds() - t0;
    const long rows = data_rows(base + "_sweep.dat"), all = static_cast<long>(points) * kModes;
    std::printf("plot: sweep figure of %5d points     %7.3f s processor time (%ld of %ld rows)\n",
                points, t, rows, all);
    if (rows != all) {
      std::printf("plot: FAILED: the figure's data lost rows\n");
      ok = false;
    }
    if (first > 0) std::printf("plot: 20,000 points against 10,000:  x%.2f\n", t / first);
    first = t;
  }
  return ok;
}
