// The per-mode table (".modes") of whole evaluations: every mode's row against the listing,
// the header for the switches that shape it, split file sets and modes that did not converge.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "output/format.h"
#include "support/program.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;

// A TAB-separated table read as the reader of a data-analysis library reads it: the first
// line names the columns, every other line holds exactly one cell per column.
struct Tsv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // Looks a column up by exact name in a linear search. A missing name records a non-fatal failure
  // and returns column 0, so the test goes on and reports what follows instead of stopping.
  std::size_t col(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
  // The row index is not bounds-checked, so callers must keep row below rows.size(); the column
  // comes from col().
  std::string at(std::size_t row, const std::string& name) const { return rows[row][col(name)]; }
};

// Starts with one empty cell and opens another at each TAB, so n TABs give n+1 cells. For example,
// "a\t\tb" gives {"a", "", "b"}, a trailing TAB gives a trailing empty cell, and an empty line
// gives one empty cell.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A number cell must be the shortest text of its double: read in full and written back alike.
bool shortest_form(const std::string& text) {
  double v = 0;
  // from_chars must consume the whole text. Text such as "1.5x", or a value out of range, fails
  // here instead of being read in part.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  char buf[32];
  // to_chars without a precision writes the shortest text that reads back to v. So "1.50" fails
  // because it comes back as "1.5", while "2" and "1e-05" pass.
  const auto w = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, w.ptr) == text;
}

// The first line becomes the header and every later line a row. Each row must match the header's
// width, and each cell must be empty, a polarization label or a number in shortest form. An empty
// file yields an empty header and no rows.
Tsv read_tsv(const std::string& name) {
  Tsv t;
  std::istringstream in(read_file(name));
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first) {
      t.header = cells(line);
      first = false;
      for (const auto& h : t.header) {
        EXPECT_FALSE(h.empty()) << name << ": an unnamed column";
        // A space or CR in a name would show padding or CRLF line endings, which the exact-name
        // lookup in col() would then miss.
        EXPECT_EQ(h.find_first_of(" \r"), std::string::npos) << "padded name " << h;
      }
      continue;
    }
    t.rows.push_back(cells(line));
    EXPECT_EQ(t.rows.back().size(), t.header.size()) << name << ": " << line;
    for (const auto& c : t.rows.back()) {
      // An empty cell is a result the run did not have; TE and TM are the only text the POL column
      // holds.
      const bool text = c.empty() || c == "TE" || c == "TM";
      EXPECT_TRUE(text || shortest_form(c)) << c;
    }
  }
  return t;
}

// std::stod throws on an empty cell, so callers use this only on cells known to hold a number.
double num(const std::string& text) { return std::stod(text); }

// Cards go before END. The loss test finds the layer lines by their exact text "NREAL=3.40 TL=0\n"
// and "NREAL=3.50 TL=2.0\n", so changing these lines breaks it.
std::string slab_deck(const std::string& cards) {
  return "CASE KASE=4 MN=3 M0=-1 KGSS=3 NFPLT=1 FFPLT=1\n"
         "MODCON KPOL=1\n"
         "LAYER NREAL=3.40 TL=0\n"
         "LAYER NREAL=3.50 TL=2.0\n"
         "LAYER NREAL=3.40 TL=0\n"
         "STRUCT WVL=1.0\n" +
         cards + "END\n";
}

// The example stack of the manual (wells in layers 4 and 6) with extra cards.
std::string well_deck(const std::string& cards) {
  // Layers 4 and 6 are the wells. The header and well-sum tests expect GAMMA_QW only when the
  // LAYGAM range covers them.
  return "CASE KASE=1 MN=1 QZMR=11.8 QZMI=0\n"
         "MODCON KPOL=1\n"
         "STRUCT WVL=0.83 MATSYS1=0 XPERC1=0.4 YPERC1=0 XPERC2=0.2\n"
         "STRUCT QW=0.008 NQW=3.6 BW=0.01 NBAR=3.45\n"
         "LAYER MATSYS=0 XPERC=^1 YPERC=0 TL=0\n"
         "LAYER XPERC=^1 TL=1.5\n"
         "LAYER XPERC=^2 TL=0.1\n"
         "LAYER NUMQW=2\n"
         "LAYER XPERC=^2 TL=0.1\n"
         "LAYER XPERC=^1 TL=0\n" +
         cards + "END\n";
}

// Writes the deck into the current directory, normally a TempDir, and runs it with the output base
// "run". The results land in run.modes, run.ot, run.db and so on.
testutil::ProgramRun evaluate(const std::string& deck) {
  testutil::write_file("deck.t98", deck);
  return testutil::run_automatic("deck.t98", "run", "EVAL");
}

// What the listing prints for one mode, as printed.
struct Listed {
  // Each field is kept as the listing's fixed-width text, so the tests compare them with the
  // output of the edit_* formatters, not as numbers.
  std::string qzr, qzi, phm, km, it, fwhpn, fwhpf;
  // Keyed by layer number.
  std::map<int, std::string> gamma;
};

// The listing's figures of every mode, one vector per sweep point.
std::vector<std::map<int, Listed>> listed_modes(const std::string& listing) {
  // Captures the mode number and the two-character IT field from a line of the root-search result
  // table.
  const std::regex result(R"(^\s+(\d+) MM=\s*-?\d+\s+QZ=\(.*IT=(.{2}))");
  const std::regex field(
      R"(^ M=\s*(\d+), MM=.{3}\.  QZ=\((.{13}),(.{13})\).*PHM=\((.{8}),.{8}\)  KM=(.{2}))");
  const std::regex gamma(R"(MODE\s+(\d+):\s+LAYER=\s*(\d+)\s+GAMMA= (.{12}))");
  const std::regex near(R"(FWHP OF THE NEAR FIELD IS  (.{12}))");
  const std::regex far(R"(FWHP OF THE FAR FIELD IS (.{12}))");
  std::vector<std::map<int, Listed>> points;
  std::istringstream in(listing);
  std::string line;
  std::smatch m;
  // Result-table lines are read only between the search header and "RE-STATE MODE SET", so that
  // other lines of the same shape elsewhere in the listing are not taken for IT.
  bool results = false;
  int mode = 0;
  while (std::getline(in, line)) {
    if (line.find("RESULTS FROM EIGENVALUE ROOT SEARCH.") != std::string::npos) {
      // Each search header opens a new sweep point; every line after it fills the latest point.
      points.emplace_back();
      results = true;
    } else if (line.find("RE-STATE MODE SET") != std::string::npos) {
      results = false;
    } else if (results && std::regex_search(line, m, result)) {
      points.back()[std::stoi(m[1])].it = m[2];
    } else if (std::regex_search(line, m, field)) {
      // The FWHP lines carry no mode number, so they attach to the mode of the last field line
      // seen.
      mode = std::stoi(m[1]);
      Listed& l = points.back()[mode];
      l.qzr = m[2], l.qzi = m[3], l.phm = m[4], l.km = m[5];
    } else if (std::regex_search(line, m, near)) {
      points.back()[mode].fwhpn = m[1];
    } else if (std::regex_search(line, m, far)) {
      points.back()[mode].fwhpf = m[1];
    } else if (std::regex_search(line, m, gamma)) {
      // GAMMA lines name both their mode and their layer, so they need no remembered mode.
      points.back()[std::stoi(m[1])].gamma[std::stoi(m[2])] = m[3];
    }
  }
  return points;
}

// TL of layer 2 runs 2.0, 2.5, 3.0, giving 3 points of 3 modes each, or 9 rows ordered point by
// point.
TEST(ModeTable, EveryModeOfAMultimodeSweepCarriesTheListedFigures) {
  testutil::TempDir dir;
  const auto r = evaluate(
      slab_deck("OUTPUT MODTAB=1\nGAMOUT LAYGAM=1-3\nLOOPX1 ILX='TL' LAYCH=2 XINC=0.5 FINV=3.0\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const Tsv t = read_tsv("run.modes");
  EXPECT_EQ(t.header,
            (std::vector<std::string>{"POINT", "TL(2)", "M", "MM", "POL", "QZR", "QZI", "NEFFR",
                                      "NEFFI", "LOSS", "PHM", "KM", "IT", "FWHPN", "FWHPF",
                                      "GAMMA(1)", "GAMMA(2)", "GAMMA(3)"}));
  const auto points = listed_modes(read_file("run.ot"));
  ASSERT_EQ(points.size(), 3u);
  ASSERT_EQ(t.rows.size(), 9u);
  using output::edit_E;
  using output::edit_F;
  using output::edit_I;
  // k0 = 2π/λ with λ in µm.
  const double k0 = 2 * 3.14159265358979323846 / 1.0;  // WVL = 1 um
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    // Rows run point-major; for example i = 4 gives point 2, mode 2.
    const int point = static_cast<int>(i / 3) + 1, mode = static_cast<int>(i % 3) + 1;
    SCOPED_TRACE("point " + std::to_string(point) + " mode " + std::to_string(mode));
    EXPECT_EQ(t.at(i, "POINT"), std::to_string(point));
    EXPECT_NEAR(num(t.at(i, "TL(2)")), 2.0 + 0.5 * (point - 1), 1e-6);
    EXPECT_EQ(t.at(i, "M"), std::to_string(mode));
    EXPECT_EQ(t.at(i, "MM"), std::to_string(mode - 1));
    EXPECT_EQ(t.at(i, "POL"), "TE");
    const Listed& l = points[static_cast<std::size_t>(point - 1)].at(mode);
    // The table's value, printed with the listing's format, must reproduce the listing's text
    // exactly.
    EXPECT_EQ(edit_F(13, 8, num(t.at(i, "QZR"))), l.qzr);
    EXPECT_EQ(edit_F(13, 8, num(t.at(i, "QZI"))), l.qzi);
    EXPECT_EQ(edit_F(8, 3, num(t.at(i, "PHM"))), l.phm);
    EXPECT_EQ(edit_I(2, std::stol(t.at(i, "KM"))), l.km);
    EXPECT_EQ(edit_I(2, std::stol(t.at(i, "IT"))), l.it);
    EXPECT_EQ(edit_E(12, 6, num(t.at(i, "FWHPN"))), l.fwhpn);
    EXPECT_EQ(edit_E(12, 6, num(t.at(i, "FWHPF"))), l.fwhpf);
    for (int layer = 1; layer <= 3; ++layer)
      EXPECT_EQ(edit_E(12, 6, num(t.at(i, "GAMMA(" + std::to_string(layer) + ")"))),
                l.gamma.at(layer));
    // n_eff is the principal square root of QZ; the loss is 2 k0 Im n_eff per centimetre.
    const std::complex<double> qz(num(t.at(i, "QZR")), num(t.at(i, "QZI")));
    const std::complex<double> n(num(t.at(i, "NEFFR")), num(t.at(i, "NEFFI")));
    EXPECT_GT(n.real(), 0);
    // Relative tolerance: n² must equal QZ to about machine precision, and the positive real part
    // picks the principal root.
    EXPECT_LT(std::abs(n * n - qz), 1e-14 * std::abs(qz));
    // The factor 1e4 turns per-µm into per-cm. For example, Im n = 1e-6 gives 2 × 6.2832 × 1e-6 ×
    // 1e4 ≈ 0.1257 per cm.
    EXPECT_NEAR(num(t.at(i, "LOSS")), 2 * k0 * n.imag() * 1e4, 1e-12);
  }
}

TEST(ModeTable, HeaderFollowsSweepsFieldsAndSelectedLayers) {
  // base.substr(5) drops "POINT" and keeps the leading TAB. Sweep columns are thereby spliced in
  // right after POINT, for example "POINT\tTL(3)\tM\t…".
  const std::string base = "POINT\tM\tMM\tPOL\tQZR\tQZI\tNEFFR\tNEFFI\tLOSS\tPHM\tKM\tIT";
  const struct {
    const char* what;
    std::string cards;
    std::string header;
  } cases[] = {
      {"no sweep, no fields, no layers", "", base},
      {"layer sweep, near field, a guide layer",
       "CASE NFPLT=1\nGAMOUT LAYGAM=3\nLOOPX1 ILX='TL' LAYCH=3 XINC=0.1 FINV=0.2\n",
       "POINT\tTL(3)" + base.substr(5) + "\tFWHPN\tGAMMA(3)"},
      {"both sweeps, both fields, wells among the layers",
       "CASE NFPLT=1 FFPLT=1\nGAMOUT LAYGAM=3-5\nLOOPZ1 ILZ='WVL' ZINC=0.01 FINV=0.84\n"
       "LOOPX1 ILX='TL' LAYCH=3 XINC=0.1 FINV=0.2\n",
       "POINT\tWVL\tTL(3)" + base.substr(5) +
           "\tFWHPN\tFWHPF\tGAMMA(3)\tGAMMA(4)\tGAMMA(5)\tGAMMA_QW"},
      {"power shares of the selected layers", "GAMOUT LAYGAM=3-4 POWGAM=1\n",
       base + "\tGAMMA(3)\tGAMMA(4)\tGAMMA_QW\tPGAMMA(3)\tPGAMMA(4)"},
      {"one quantity swept on two levels",
       "LOOPX1 ILX='TL' LAYCH=3 XINC=0.1 FINV=0.2\nLOOPX2 ILX='TL' LAYCH=3 XINC=0.1 FINV=0.2\n",
       "POINT\tTL(3)\tTL(3)_2" + base.substr(5)},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    const auto r = evaluate(well_deck("OUTPUT MODTAB=1\n" + c.cards));
    ASSERT_EQ(r.status, 0) << c.what << r.console;
    const std::string text = read_file("run.modes");
    EXPECT_EQ(text.substr(0, text.find('\n')), c.header) << c.what;
    // Called only for its checks: every row must be as wide as the header and every cell well
    // formed.
    read_tsv("run.modes");  // every row as wide as the header
  }
}

TEST(ModeTable, WellSumAddsTheSelectedWells) {
  testutil::TempDir dir;
  // Layers 3 to 7 take in both wells.
  const auto r = evaluate(well_deck("OUTPUT MODTAB=1\nGAMOUT LAYGAM=3-7\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const Tsv t = read_tsv("run.modes");
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_EQ(t.at(0, "KM"), "7");
  // Exact equality holds because every cell is the shortest text of its double, so the cells read
  // back the very sums the program wrote.
  EXPECT_EQ(num(t.at(0, "GAMMA_QW")), num(t.at(0, "GAMMA(4)")) + num(t.at(0, "GAMMA(6)")));
  EXPECT_GT(num(t.at(0, "GAMMA(4)")), 0);
}

TEST(ModeTable, AWellGivenGainOnALaterCardStaysAWell) {
  // Gain in both wells through LAYERn cards: the well sum used to drop out of the table.
  testutil::TempDir dir;
  const auto r = evaluate(
      well_deck("OUTPUT MODTAB=1\nGAMOUT LAYGAM=3-7\nLAYER4 NLOSS=-0.02\nLAYER6 NLOSS=-0.02\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const Tsv t = read_tsv("run.modes");
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(num(t.at(0, "GAMMA_QW")), num(t.at(0, "GAMMA(4)")) + num(t.at(0, "GAMMA(6)")));
  // A negative LOSS shows the gain was applied.
  EXPECT_LT(num(t.at(0, "LOSS")), 0);  // the gain is there
}

// Point numbers must continue across the files of a split set and must not restart in each file.
TEST(ModeTable, SplitFileSetsKeepEverySweptValueAndTheirPointNumbers) {
  const struct {
    std::string cards;
    std::vector<std::string> files;
    std::vector<std::string> header_sweeps;
  } cases[] = {
      {"OUTPUT SPLTFL=2\nLOOPX1 ILX='TL' LAYCH=2 XINC=0.5 FINV=2.5\n",
       {"run.modes_T200", "run.modes_T250"},
       {"TL(2)"}},
      {"OUTPUT SPLTFL=1\nLOOPZ1 ILZ='WVL' ZINC=0.01 FINV=1.01\n"
       "LOOPX1 ILX='TL' LAYCH=2 XINC=0.5 FINV=2.5\n",
       {"run.modes_W10000", "run.modes_W10100"},
       {"WVL", "TL(2)"}},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    const auto r = evaluate(slab_deck("OUTPUT MODTAB=1\n" + c.cards));
    ASSERT_EQ(r.status, 0) << r.console;
    // Once the set is split, the single table is not written at all.
    EXPECT_FALSE(fs::exists("run.modes"));
    int point = 0;
    for (const auto& f : c.files) {
      SCOPED_TRACE(f);
      ASSERT_TRUE(fs::exists(f));
      const Tsv t = read_tsv(f);
      for (std::size_t k = 0; k < c.header_sweeps.size(); ++k)
        EXPECT_EQ(t.header[k + 1], c.header_sweeps[k]);
      // Three modes per point, so each file holds whole points.
      ASSERT_EQ(t.rows.size() % 3, 0u);
      for (std::size_t i = 0; i < t.rows.size(); ++i) {
        if (i % 3 == 0) ++point;
        EXPECT_EQ(t.at(i, "POINT"), std::to_string(point));
      }
    }
    // Two wavelengths by two thicknesses give 4 points; the thickness split alone gives 2.
    EXPECT_EQ(point, c.files.size() == 2 && c.header_sweeps.size() == 2 ? 4 : 2);
  }
}

TEST(ModeTable, ModesThatDidNotConvergeKeepTheirRowWithoutResults) {
  testutil::TempDir dir;
  // The manual's example: its guess does not lead the root finder to the modes.
  std::string deck = read_file(testutil::source_path("tests/golden/example/deck.t98"));
  // The table card goes in front of the deck's last END, leaving the rest of the example
  // unchanged.
  deck.insert(deck.rfind("END"), "OUTPUT MODTAB=1\n");
  const auto r = evaluate(deck);
  ASSERT_NE(r.status, 0) << r.console;  // no mode at any point: the run fails
  const Tsv t = read_tsv("run.modes");
  // Only rows with KM of 5 or more carry results; every other row keeps its mode and IT but leaves
  // every result cell empty.
  ASSERT_EQ(t.rows.size(), 10u);
  int failed = 0;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const int km = std::stoi(t.at(i, "KM"));
    EXPECT_FALSE(t.at(i, "IT").empty());
    for (const char* c : {"QZR", "QZI", "NEFFR", "NEFFI", "LOSS", "PHM", "GAMMA(3)", "GAMMA(4)",
                          "GAMMA(5)", "GAMMA_QW"})
      EXPECT_EQ(t.at(i, c).empty(), km < 5) << "row " << i << " " << c;
    failed += km < 5;
  }
  EXPECT_GT(failed, 0);
  // Nothing about the table changes the other files.
  for (const char* f : {"run.db", "run.ot", "run.ly"})
    EXPECT_EQ(read_file(f),
              read_file(testutil::source_path(std::string("tests/golden/example/expected/") + f)))
        << f;
}

// Without QZERR=1 there is neither a QZERR column nor a "QZ ERROR" line in the listing.
TEST(ModeTable, ErrorColumnOnlyWhenAskedForAndOnlyForTheCompleteSearch) {
  testutil::TempDir dir;
  std::string deck = slab_deck("OUTPUT MODTAB=1\n");
  ASSERT_EQ(evaluate(deck).status, 0);
  const Tsv plain = read_tsv("run.modes");
  EXPECT_EQ(std::count(plain.header.begin(), plain.header.end(), "QZERR"), 0);
  const std::string listing = read_file("run.ot");
  EXPECT_EQ(listing.find("QZ ERROR"), std::string::npos);
  for (const char* kgss : {"KGSS=3", "KGSS=4"}) {
    SCOPED_TRACE(kgss);
    std::string d = slab_deck("OUTPUT MODTAB=1 QZERR=1\n");
    // Both strings are 6 characters long, so the replacement leaves the rest of the deck intact.
    d.replace(d.find("KGSS=3"), 6, kgss);
    ASSERT_EQ(evaluate(d).status, 0);
    const Tsv t = read_tsv("run.modes");
    const bool complete = std::string(kgss) == "KGSS=4";
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      // Rows below KM 5 have no results and are not checked.
      if (std::stoi(t.at(i, "KM")) < 5) continue;
      const std::string e = t.at(i, "QZERR");
      // Only the complete search (KGSS=4) fills QZERR; with KGSS=3 the cell stays empty.
      EXPECT_EQ(e.empty(), !complete) << i;
      // A slab's roots are known to a few units in the last place of QZ.
      if (complete) {
        EXPECT_LT(num(e), 1e-13 * num(t.at(i, "QZR"))) << i;
      }
    }
    EXPECT_EQ(read_file("run.ot").find(" QZ ERROR=") != std::string::npos, complete);
  }
}

TEST(ModeTable, LossIsTheModalPowerLossAndNegativeForGain) {
  // Every layer with the same loss coefficient a (1/um): to first order in a the power loss
  // of a TE mode is 2 a sum(Gamma_i n_i) / n_eff (perturbation of the permittivity 2 n_i a/k0).
  for (const double a : {1e-4, -1e-4}) {
    testutil::TempDir dir;
    std::ostringstream cards;
    cards << "CASE NFPLT=0 FFPLT=0\nOUTPUT MODTAB=1\nGAMOUT LAYGAM=1-3\n";
    std::string deck = slab_deck(cards.str());
    // std::to_string prints 6 decimals, so a = 1e-4 becomes " NLOSS=0.000100" and -1e-4 becomes "
    // NLOSS=-0.000100".
    const std::string loss = " NLOSS=" + std::to_string(a);
    for (const char* layer : {"NREAL=3.40 TL=0\n", "NREAL=3.50 TL=2.0\n"}) {
      // Inserts the loss before each matching line's newline. The edited line no longer matches,
      // so the search from p+1 moves on to the other cladding line.
      for (auto p = deck.find(layer); p != std::string::npos; p = deck.find(layer, p + 1))
        deck.insert(p + std::string(layer).size() - 1, loss);
    }
    const auto r = evaluate(deck);
    ASSERT_EQ(r.status, 0) << r.console;
    const Tsv t = read_tsv("run.modes");
    ASSERT_EQ(t.rows.size(), 3u) << deck;
    const double n[] = {3.40, 3.50, 3.40};
    for (std::size_t i = 0; i < 3; ++i) {
      // Only converged rows carry the GAMMA and NEFFR cells used below.
      ASSERT_GE(std::stoi(t.at(i, "KM")), 5);
      // The factors of the outer layers leave out the far tails; their sum scales them back.
      double weighted = 0, sum = 0;
      for (int layer = 1; layer <= 3; ++layer) {
        const double g = num(t.at(i, "GAMMA(" + std::to_string(layer) + ")"));
        weighted += g * n[layer - 1];
        sum += g;
      }
      // 2a Σ(Γᵢnᵢ) / ΣΓ / n_eff, scaled by 1e4 to per cm.
      const double want = 2 * a * weighted / sum / num(t.at(i, "NEFFR")) * 1e4;  // 1/cm
      // A 1e-4 relative tolerance leaves room for the terms beyond first order in a.
      EXPECT_NEAR(num(t.at(i, "LOSS")), want, 1e-4 * std::fabs(want)) << "mode " << i + 1;
    }
  }
}

}  // namespace
