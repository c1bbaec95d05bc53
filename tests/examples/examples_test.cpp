// Every example deck evaluates end to end, and its results obey what the physics guarantees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "state/state.h"
#include "support/testutil.h"

namespace {

using testutil::read_file;

// Runs the program once in automatic mode on an example deck; returns the console text.
std::string run_auto(const std::string& deck, const std::string& base,
                     const std::string& command = "EVAL") {
  // Copies the example deck into the fixture's temporary directory, overwriting the copy from an
  // earlier case of the same test.
  std::filesystem::copy_file(testutil::source_path("examples/" + deck), deck,
                             std::filesystem::copy_options::overwrite_existing);
  // After three header lines and OFF, the configuration gives the deck, the output base name, AUTO
  // and the command, so the run needs no console input; stdin is /dev/null below.
  testutil::write_file("tarnix98.cfg",
                       " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
                       " This file is auto-generated. Modifications may be overwritten.\n"
                       " --------------------------------------------------------------\n"
                       " OFF\n " +
                           deck + "\n " + base + "\n AUTO\n " + command + "\n");
  // Console output and errors both go to console.txt, which the caller scans; TX_BINARY is a macro
  // giving the program to run.
  const std::string cmd = std::string(TX_BINARY) + " < /dev/null > console.txt 2>&1";
  // A nonzero exit status fails the case, but the console text is still returned so the caller's
  // checks still run.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << deck;
  return read_file("console.txt");
}

// Each line made only of dots adds its length, so "..." adds 3; an empty line matches too but adds
// 0, and the total is compared with the number of sweep points.
int count_dots(const std::string& console) {
  // The progress dots stand on a line of their own after the file creation lines.
  std::istringstream in(console);
  std::string line;
  int dots = 0;
  while (std::getline(in, line))
    if (line.find_first_not_of('.') == std::string::npos) dots += static_cast<int>(line.size());
  return dots;
}

// A result table: column labels and rows of numbers.
struct Table {
  std::vector<std::string> labels;
  std::vector<std::vector<double>> rows;
  // Returns the first column with this label; a missing label records a failure and returns 0 so
  // the test can go on.
  int col(const std::string& label) const {
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (labels[i] == label) return static_cast<int>(i);
    ADD_FAILURE() << "no column " << label;
    return 0;
  }
};

// Splits on tabs and trims spaces at both ends of each cell, dropping all-blank cells: "  A\t B \t
// " gives {"A", "B"}.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '\t')) {
    const auto b = cell.find_first_not_of(' ');
    if (b == std::string::npos) continue;  // the closing blank
    out.push_back(cell.substr(b, cell.find_last_not_of(' ') - b + 1));
  }
  return out;
}

// The first line that is not " *" is the header; every later line must be all numbers, since
// std::stod throws on any other cell.
Table read_table(const std::string& name) {
  Table t;
  std::istringstream in(read_file(name));
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    // Marker lines of " *" are skipped wherever they stand, before or after the header.
    if (line == " *") continue;
    auto cells = split_tabs(line);
    if (header) {
      t.labels = cells;
      header = false;
      continue;
    }
    std::vector<double> row;
    for (const auto& c : cells) row.push_back(std::stod(c));
    t.rows.push_back(row);
  }
  return t;
}

// Confinement factors of every layer from the listing: one map per FLDINT call, mode -> sum.
std::vector<std::map<int, double>> gamma_sums(const std::string& listing) {
  std::vector<std::map<int, double>> out;
  // Captures mode number, layer number and GAMMA value from each confinement line.
  const std::regex gamma(R"(MODE\s+(\d+):\s+LAYER=\s*(\d+)\s+GAMMA=\s*(\S+))");
  std::istringstream in(listing);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    // Each FLDINT heading opens a new map; GAMMA lines add to their mode's sum over layers, and
    // lines before the first heading are dropped by the empty check.
    if (line.find("OUTPUT OF SUBROUTINE FLDINT:") != std::string::npos) out.emplace_back();
    if (std::regex_search(line, m, gamma) && !out.empty())
      out.back()[std::stoi(m[1])] += std::stod(m[3]);
  }
  return out;
}

// Fields follow the captures of roots: mode MM, real and imaginary QZ, PHM in units of pi, and KM.
struct Root {
  int mm;
  double qzr, qzi, phm;
  int km;
};

// The roots of the last search in a listing.
std::vector<Root> roots(const std::string& listing) {
  // rfind takes the last search heading, so only the final search is parsed; no heading gives an
  // empty list.
  const auto at = listing.rfind("RESULTS FROM EIGENVALUE ROOT SEARCH.");
  std::vector<Root> out;
  if (at == std::string::npos) return out;
  const std::regex row(
      R"(^\s+\d+ MM=\s*(-?\d+)\s+QZ=\(\s*(\S+),\s*(\S+)\)\s+PHM=\(\s*(\S+)PI,.*KM=\s*(\d+))");
  std::istringstream in(listing.substr(at));
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, row))
      out.push_back(
          {std::stoi(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stoi(m[5])});
  return out;
}

// Values as the deck reader parses them (single-precision scaling).
double deck_value(const std::string& text) {
  // Parses the text through the deck reader's own FNAME and VALU on a padded CASE card, so
  // expected values carry the same single-precision scaling as the deck inputs they are compared
  // with.
  state::State s;
  std::string by = state::pad("CASE X=" + text, deck::kLineWidth);
  int i = 5;
  std::string name, chval;
  double v = 0;
  deck::FNAME(by, i, name);
  deck::VALU(s, i, by, v, chval);
  return v;
}

class Examples : public ::testing::Test {
 protected:
  testutil::TempDir dir;
};

// Each case gives the deck, its number of sweep points, and whether a .nf file should be written.
TEST_F(Examples, EveryDeckEvaluatesItsSweepPoints) {
  const struct {
    const char* deck;
    int points;
    bool near_far;
  } cases[] = {
      {"grinsch_sqw.t98", 1, true},
      {"dqw_sweep.t98", 9, true},
      {"ingaasp_mqw_gain.t98", 3, false},
      {"tm_multimode.t98", 1, false},
      {"metal_clad.t98", 4, false},
      {"overlap_design_a.t98", 1, true},
      {"ingaasp_laser_threshold.t98", 5, false},
      {"soi_substrate_leakage.t98", 5, false},
  };
  for (const auto& c : cases) {
    // stem drops ".t98", so "dqw_sweep.t98" writes dqw_sweep.db, dqw_sweep.nf and so on.
    const std::string base = std::filesystem::path(c.deck).stem();
    const std::string console = run_auto(c.deck, base);
    EXPECT_EQ(count_dots(console), c.points) << c.deck;
    EXPECT_EQ(console.find("ERROR"), std::string::npos) << c.deck << console;
    const Table t = read_table(base + ".db");
    ASSERT_EQ(static_cast<int>(t.rows.size()), c.points) << c.deck;
    // KM of every result row must be at least 5.
    for (const auto& r : t.rows) EXPECT_GE(r[static_cast<std::size_t>(t.col("KM"))], 5) << c.deck;
    EXPECT_EQ(std::filesystem::exists(base + ".nf"), c.near_far) << c.deck;
  }
}

TEST_F(Examples, ConfinementFactorsOfAllLayersSumToOne) {
  for (const char* deck :
       {"grinsch_sqw.t98", "dqw_sweep.t98", "ingaasp_mqw_gain.t98", "metal_clad.t98"}) {
    const std::string base = std::filesystem::path(deck).stem();
    run_auto(deck, base);
    const auto sums = gamma_sums(read_file(base + ".ot"));
    ASSERT_FALSE(sums.empty()) << deck;
    for (const auto& point : sums)
      for (const auto& [mode, sum] : point) EXPECT_NEAR(sum, 1.0, 2e-3) << deck << " mode " << mode;
  }
}

// The far-field file is a FFIELD header and 181 rows of three cells; row 90 is the middle at theta
// 0, and row i is compared with row 180 - i.
TEST_F(Examples, SymmetricStackHasSymmetricFarFieldWithPeakOne) {
  run_auto("grinsch_sqw.t98", "g");
  std::istringstream in(read_file("g.ff"));
  std::string line;
  std::getline(in, line);
  ASSERT_NE(line.find("FFIELD"), std::string::npos);
  std::vector<double> theta, ff;
  while (std::getline(in, line)) {
    const auto cells = split_tabs(line);
    ASSERT_EQ(cells.size(), 3u) << line;
    theta.push_back(std::stod(cells[0]));
    ff.push_back(std::stod(cells[1]));
  }
  ASSERT_EQ(ff.size(), 181u);
  EXPECT_EQ(theta[90], 0.0);
  EXPECT_EQ(*std::max_element(ff.begin(), ff.end()), 1.0);
  for (std::size_t i = 0; i < ff.size(); ++i) EXPECT_NEAR(ff[i], ff[ff.size() - 1 - i], 1e-3) << i;
}

TEST_F(Examples, ModalGainIsTheConfinementWeightedMaterialGain) {
  run_auto("ingaasp_mqw_gain.t98", "q");
  const Table t = read_table("q.db");
  ASSERT_EQ(t.rows.size(), 3u);
  // Each well adds GAMMA * 2 n g / ko to Im QZ: with ko = 2 pi / 1.3, about 4.833, that is about
  // -0.0294 per unit GAMMA; layers 3, 5, 7, 9 and 11 are the wells, and the tolerance is 2 %.
  const double ko = 2 * 3.1415926535898 / deck_value("1.3");
  const double n_well = deck_value("3.55"), g_well = deck_value("-0.02");
  // First-order perturbation: Im QZ = sum over layers of GAMMA * Im(permittivity).
  for (const auto& r : t.rows) {
    double expect = 0;
    for (const char* l : {"GAMMA( 3)", "GAMMA( 5)", "GAMMA( 7)", "GAMMA( 9)", "GAMMA(11)"})
      expect += r[static_cast<std::size_t>(t.col(l))] * 2 * n_well * g_well / ko;
    const double qzi = r[static_cast<std::size_t>(t.col("QZI"))];
    EXPECT_LT(qzi, 0);
    EXPECT_NEAR(qzi, expect, 0.02 * std::fabs(expect));
  }
}

TEST_F(Examples, ThresholdFallsAsTheCladdingKeepsTheModeFromTheContact) {
  run_auto("ingaasp_laser_threshold.t98", "th");
  const Table t = read_table("th.db");
  ASSERT_EQ(t.rows.size(), 5u);
  const auto gth = static_cast<std::size_t>(t.col("GTH"));
  // GTH must fall strictly from each sweep point to the next.
  for (std::size_t i = 1; i < t.rows.size(); ++i)
    EXPECT_LT(t.rows[i][gth], t.rows[i - 1][gth]) << "point " << i + 1;
  // Five wells of 7 nm hold about 5% of the mode: beyond the mirror loss of 22.8 /cm alone.
  for (const auto& r : t.rows) EXPECT_GT(r[gth], 22.8 / 0.06);
}

// Effective index squared of TM mode m of a symmetric slab (core n1, cladding n2,
// thickness d), from its dispersion relation solved by bisection.
double tm_slab_qz(int m, double n1, double n2, double d, double k0) {
  // a is the half-width, v the normalized frequency and r = n1^2 / n2^2 the TM factor; for the
  // test's slab (3.5, 3.4, 3 um at 1 um) v is about 7.83, just under 5 pi / 2, so exactly modes 0
  // to 4 have roots.
  const double a = d / 2, v = k0 * a * std::sqrt(n1 * n1 - n2 * n2), r = n1 * n1 / (n2 * n2);
  auto f = [&](double u) {
    const double w = std::sqrt(std::max(v * v - u * u, 0.0));
    // Even modes solve u sin u = r w cos u and odd modes -u cos u = r w sin u, written without tan
    // so f has no poles inside the bracket.
    return m % 2 == 0 ? std::sin(u) * u - r * w * std::cos(u)
                      : -std::cos(u) * u - r * w * std::sin(u);
  };
  // Mode m's root lies between m pi / 2 and the smaller of (m + 1) pi / 2 and v; the 1e-12 margins
  // keep the ends off the edges, and 200 halvings keep the half with a sign change.
  double lo = m * M_PI / 2 + 1e-12, hi = std::min((m + 1) * M_PI / 2, v) - 1e-12;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
  }
  const double u = (lo + hi) / 2;
  // Returns n1^2 - (u / (k0 a))^2, the squared effective index compared with the listing's real
  // QZ.
  return n1 * n1 - std::pow(u / (k0 * a), 2);
}

// Roots are listed in mode order, so root m must have MM equal to m.
TEST_F(Examples, MultimodeSlabMatchesItsDispersionRelationInModeOrder) {
  run_auto("tm_multimode.t98", "tm");
  const auto found = roots(read_file("tm.ot"));
  ASSERT_EQ(found.size(), 5u);
  const double k0 = 2 * 3.1415926535898 / deck_value("1.0");
  const double n1 = deck_value("3.50"), n2 = deck_value("3.40"), d = deck_value("3.0");
  for (int m = 0; m < 5; ++m) {
    const Root& r = found[static_cast<std::size_t>(m)];
    EXPECT_EQ(r.mm, m);
    EXPECT_GE(r.km, 5);
    EXPECT_NEAR(r.qzr, tm_slab_qz(m, n1, n2, d, k0), 5e-7) << "mode " << m;
    EXPECT_NEAR(r.qzi, 0.0, 1e-8);
    // The phase integral of mode m lies between m and m + 1 half-periods.
    EXPECT_GE(r.phm, m);
    EXPECT_LT(r.phm, m + 1);
  }
}

TEST_F(Examples, OverlapSessionComparesTwoDesigns) {
  run_auto("overlap_design_a.t98", "overlap_design_a");
  run_auto("overlap_design_b.t98", "overlap_design_b");
  // After OVERLAP come near-field file names ended by "."; the report should then hold two kappas,
  // design a against itself and design a against design b.
  testutil::write_file("tarnix98.cfg",
                       " TARNIX98 Configuration FILE: (Infile, Outfile, Auto/Man, CMD)\n"
                       " x\n ---\n OFF\n overlap_design_a.t98\n overlap_design_a\n AUTO\n OVERLAP\n"
                       " overlap_design_a.nf\n overlap_design_a.nf\n overlap_design_b.nf\n .\n");
  ASSERT_EQ(std::system((std::string(TX_BINARY) + " < /dev/null > console.txt 2>&1").c_str()), 0);
  const std::string report = read_file("overlap_design_a.ovp");
  const std::regex kappa(R"(NORMALIZED INTENSITY OVERLAP \(KAPPA\)=\s*(\S+))");
  std::vector<double> k;
  // Collects every KAPPA in report order, so k[0] is the self-overlap and k[1] the comparison.
  for (std::sregex_iterator it(report.begin(), report.end(), kappa), end; it != end; ++it)
    k.push_back(std::stod((*it)[1]));
  ASSERT_EQ(k.size(), 2u) << report;
  EXPECT_NEAR(k[0], 1.0, 1e-5);  // a design against itself
  EXPECT_GT(k[1], 0.5);          // similar guides couple well, but not perfectly
  EXPECT_LT(k[1], 0.999);
}

}  // namespace
