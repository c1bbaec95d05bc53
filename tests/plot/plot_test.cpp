// PLOT: the figures of an evaluation. The SVG files are read as XML, never as pixels.
#include "plot/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/figures.h"
#include "plot/gnuplot.h"
#include "plot/inputs.h"

namespace {

namespace fs = std::filesystem;
using namespace plottest;
using testutil::read_file;

TEST(PlotTemplate, FillsEverySlotAndRefusesAMissingOne) {
  EXPECT_EQ(plot::fill("a {{x}} b {{y}}{{x}}", {{"x", "1"}, {"y", "two"}}), "a 1 b two1");
  EXPECT_EQ(plot::fill("no slots", {}), "no slots");
  EXPECT_THROW(plot::fill("a {{x}} {{z}}", {{"x", "1"}}), std::invalid_argument);
  EXPECT_THROW(plot::fill("a {{x", {{"x", "1"}}), std::invalid_argument);
}

TEST(Plot, FiguresOfAMultimodeSweep) {
  if (!has_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox)";
  testutil::TempDir dir;
  evaluate(kDeck);
  // The shell command, unattended, as the configuration file's automatic command.
  const auto r = testutil::run_automatic("deck.t98", "run", "PLOT");
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* f : {"run_profile", "run_farfield", "run_sweep"})
    for (const char* ext : {".gp", ".dat", ".svg"})
      EXPECT_TRUE(fs::exists(std::string(f) + ext)) << f << ext << "\n" << r.console;
  EXPECT_NE(r.console.find("Figure run_sweep.svg"), std::string::npos) << r.console;

  // Legends carry n_eff of each mode of the first point from the per-mode table.
  std::vector<std::string> skipped;
  const plot::ModeRows t = plot::read_modes("run", skipped);
  ASSERT_EQ(t.rows.size(), 18u);
  std::vector<std::string> legends;
  for (int m = 0; m < 3; ++m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "TE%d  n_eff = %.4f", m,
                  t.num(t.rows[static_cast<std::size_t>(m)], t.col("NEFFR")));
    legends.push_back(buf);
  }
  const auto profile = svg("run_profile.svg");
  EXPECT_EQ(curves(profile), 4u);  // Re n and three near fields
  for (const auto& l : legends) EXPECT_EQ(texts(profile, l), 1u) << l;
  // Axis labels; "Re n" is also the legend of the index curve.
  for (const auto& [label, n] :
       {std::pair{"x (um)", 1u}, {"Re n", 2u}, {"near-field intensity (normalized)", 1u}})
    EXPECT_EQ(texts(profile, label), n) << label;

  const auto far = svg("run_farfield.svg");
  EXPECT_EQ(curves(far), 3u);
  for (int m = 0; m < 3; ++m) {
    const double w = t.num(t.rows[static_cast<std::size_t>(m)], t.col("FWHPF"));
    char buf[64];
    std::snprintf(buf, sizeof buf, "TE%d  FWHP = %.1f deg", m, w);
    EXPECT_EQ(texts(far, buf), 1u) << buf;
  }
  EXPECT_EQ(texts(far, "angle from the normal (degrees)"), 1u);
  // The half-power width is marked by one double arrow per mode.
  const std::string fgp = read_file("run_farfield.gp");
  std::size_t arrows = 0;
  for (auto p = fgp.find(" heads "); p != std::string::npos; p = fgp.find(" heads ", p + 1))
    ++arrows;
  EXPECT_EQ(arrows, 3u);

  // Sweep: five panels (n_eff, loss, the two widths, GAMMA(2)), one curve per mode and
  // wavelength in each; the legend once, in the first panel; the swept thickness with its unit.
  const auto sweep = svg("run_sweep.svg");
  EXPECT_EQ(curves(sweep), 5u * 6u);
  for (int m = 0; m < 3; ++m)
    for (const char* w : {"1", "1.1"}) {
      const std::string l = "TE" + std::to_string(m) + "  WVL = " + w;
      EXPECT_EQ(texts(sweep, l), 1u) << l;
    }
  for (const char* title : {"n_eff", "modal loss (1/cm)", "near-field FWHP (um)",
                            "far-field FWHP (degrees)", "confinement factor GAMMA(2)"})
    EXPECT_EQ(texts(sweep, title), 2u) << title;  // panel title and axis label
  EXPECT_EQ(texts(sweep, "TL(2) (um)"), 5u);

  // Re-running a kept script redraws its figure.
  fs::remove("run_profile.svg");
  std::string out;
  EXPECT_EQ(plot::run_in("", {"gnuplot", "run_profile.gp"}, out), 0) << out;
  EXPECT_EQ(curves(svg("run_profile.svg")), 4u);
}

TEST(Plot, WithoutGnuplotTheScriptsAreWrittenAndTheRunGoesOn) {
  testutil::TempDir dir;
  evaluate(kDeck);
  const plot::Report r = plot::plot_base("run", drawn_by("tx-no-such-gnuplot"));
  EXPECT_EQ(r.figures.size(), 0u);
  EXPECT_EQ(r.scripts,
            (std::vector<std::string>{"run_profile.gp", "run_farfield.gp", "run_sweep.gp"}));
  const std::string said = joined(r);
  EXPECT_NE(said.find("tx-no-such-gnuplot was not found"), std::string::npos) << said;
  EXPECT_NE(said.find("   gnuplot run_sweep.gp"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists("run_profile.svg"));
  // The data holds one block per curve of the script: index, then the three near fields.
  const std::string dat = read_file("run_profile.dat");
  std::size_t blocks = 0;
  for (auto p = dat.find("\n\n\n"); p != std::string::npos; p = dat.find("\n\n\n", p + 1)) ++blocks;
  EXPECT_EQ(blocks, 4u);
  EXPECT_NE(read_file("run_profile.gp").find("index 3 using 1:2 axes x1y2"), std::string::npos);
}

TEST(Plot, MissingInputsAreNamedAndAFailedDrawingKeepsTheOldFigure) {
  testutil::TempDir dir;
  {
    const plot::Report r = plot::plot_base("run", drawn_by("tx-no-such-gnuplot"));
    const std::string said = joined(r);
    EXPECT_NE(said.find("No per-mode table run.modes: set OUTPUT MODTAB=1"), std::string::npos);
    EXPECT_NE(said.find("Nothing to plot for run."), std::string::npos) << said;
    EXPECT_TRUE(r.scripts.empty());
  }
  // A deck without the table and without fields: the index profile alone.
  std::string deck = kDeck;
  deck.replace(deck.find("OUTPUT MODTAB=1"), 15, "OUTPUT MODTAB=0");
  deck.replace(deck.find("NFPLT=1 FFPLT=1"), 15, "NFPLT=0 FFPLT=0");
  evaluate(deck);
  // A failed drawing changes none of the figure's files: they always belong together.
  for (const char* ext : {".svg", ".gp", ".dat"})
    testutil::write_file(std::string("run_profile") + ext, std::string("old ") + ext);
  const plot::Report r =
      plot::plot_base("run", drawn_by("false"));  // a "gnuplot" that always fails
  const std::string said = joined(r);
  EXPECT_NE(said.find("No per-mode table"), std::string::npos) << said;
  EXPECT_NE(said.find("gnuplot could not draw run_profile.gp"), std::string::npos) << said;
  EXPECT_NE(said.find("No figure, script or data file of run was changed"), std::string::npos);
  EXPECT_TRUE(r.scripts.empty());
  EXPECT_EQ(r.unwritten, (std::vector<std::string>{"run_profile.gp"}));
  for (const char* ext : {".svg", ".gp", ".dat"})
    EXPECT_EQ(read_file(std::string("run_profile") + ext), std::string("old ") + ext);
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << e.path();
  plot::plot_base("run", drawn_by("tx-no-such-gnuplot"));
  EXPECT_NE(read_file("run_profile.gp").find("title 'Re n'"), std::string::npos);
}

TEST(Plot, SplitFileSetsDrawTheFirstPointFromItsOwnFiles) {
  testutil::TempDir dir;
  std::string deck = kDeck;
  deck.insert(deck.find("GAMOUT"), "OUTPUT SPLTFL=2\n");
  evaluate(deck);
  const plot::Report r = plot::plot_base("run", drawn_by("tx-no-such-gnuplot"));
  ASSERT_EQ(r.scripts.size(), 3u) << joined(r);
  const std::string gp = read_file("run_profile.gp");
  EXPECT_NE(gp.find("from run.ly_W10000T200, run.nf_W10000T200."), std::string::npos) << gp;
  // Every point is in the sweep data, from all four files.
  const std::string dat = read_file("run_sweep.dat");
  EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n') - 2 * 6 /* comments */ - 2 * 6 /* gaps */, 18);
}

TEST(PlotInputs, FieldBlocksAndLayerSummary) {
  testutil::TempDir dir;
  testutil::write_file("a.nf",
                       "*\n XXFT\tNFINT\n 1.0E+00\t 2.0E+00\t0\n 2.0E+00\t 4.0E+00\t0\n"
                       "*\n XXFT\tNFINT\n 3.0E+00\t 5.0E+00\t0\n");
  const auto b = plot::read_field_blocks("a.nf");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].x, (std::vector<double>{1, 2}));
  EXPECT_EQ(b[0].y, (std::vector<double>{2, 4}));
  EXPECT_EQ(b[1].y, (std::vector<double>{5}));
  testutil::write_file("a.ly",
                       "   TL( 3)=0.1000    \n\n\n # of layers = 3\n"
                       "LAYER01  NLOSS= 0.00000     NREAL= 3.20000     TL= 0.00000\n"
                       "LAYER02  NLOSS= 0.00000     NREAL= 3.50000     TL= 0.25000\n"
                       "LAYER03  NLOSS= 0.00000     NREAL= 3.30000     TL= 0.00000\n\n"
                       "LAYER01  NLOSS= 0.00000     NREAL= 9.00000     TL= 0.00000\n");
  plot::Curve c;
  std::vector<double> bounds;
  ASSERT_TRUE(plot::read_layer_summary("a.ly", c, bounds));
  EXPECT_EQ(c.x, (std::vector<double>{-1, 0, 0, 0.25, 0.25, 1.25}));
  EXPECT_EQ(c.y, (std::vector<double>{3.2, 3.2, 3.5, 3.5, 3.3, 3.3}));
  EXPECT_EQ(bounds, (std::vector<double>{0, 0.25}));
}

// The data lines of block `index` of a figure's data file (blocks end with two empty lines,
// comment lines left out), each split into its cells.
std::vector<std::vector<std::string>> data_block(const std::string& name, std::size_t index) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(read_file(name));
  std::size_t block = 0, empty = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (++empty == 2) ++block;
      continue;
    }
    empty = 0;
    if (block != index || line[0] == '#') continue;
    rows.emplace_back();
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '\t');) rows.back().push_back(c);
  }
  return rows;
}

TEST(PlotFigures, SweptQuantitiesHaveUnitsAndLossNoiseIsDrawnAsZero) {
  testutil::TempDir dir;
  // Two modes over three points: the first lossless (its loss is rounding noise of either
  // sign), the second lossy; widths were asked for, the far ones computed.
  const auto table = [](const std::string& swept) {
    std::string t = "POINT\t" + swept + "\tM\tMM\tPOL\tNEFFR\tNEFFI\tLOSS\tFWHPN\tFWHPF\n";
    const char* noise[] = {"4.1e-14", "-3.9e-14", "2e-14"};
    for (int p = 1; p <= 3; ++p) {
      const std::string x = std::to_string(p);
      t += x + "\t" + x + "\t1\t0\tTE\t3.3\t" + (p == 2 ? "-" : "") + "3e-19\t" + noise[p - 1] +
           "\t\t20\n";
      t += x + "\t" + x + "\t2\t1\tTE\t3.2\t1e-5\t1.25\t\t30\n";
    }
    return t;
  };
  const struct {
    const char* column;
    const char* label;
  } cases[] = {
      {"WVL", "WVL (um)"},
      {"TL(12)", "TL(12) (um)"},
      {"TL(12)_2", "TL(12)_2 (um)"},
      {"QW", "QW (um)"},
      {"GRW3", "GRW3 (um)"},
      {"NLOSS(3)", "NLOSS(3) (1/um)"},
      {"XPERC1", "XPERC1"},
      {"NREAL(2)", "NREAL(2)"},
      {"NUMQW", "NUMQW"},
      {"JE", "JE (current density)"},
      {"QZMR", "QZMR"},
  };
  for (const auto& c : cases) {
    testutil::write_file("s.modes", table(c.column));
    plot::plot_base("s", drawn_by("tx-no-such-gnuplot"));
    const std::string gp = read_file("s_sweep.gp");
    EXPECT_NE(gp.find(std::string("set xlabel '") + c.label + "'\n"), std::string::npos)
        << c.column << "\n"
        << gp;
  }
  const std::string gp = read_file("s_sweep.gp");
  EXPECT_NE(gp.find("set ylabel 'far-field FWHP (degrees)'"), std::string::npos);
  EXPECT_EQ(gp.find("near-field FWHP"), std::string::npos) << "no width computed, no panel";
  // Columns: swept value, n_eff, loss, far-field width.
  for (const auto& row : data_block("s_sweep.dat", 0)) EXPECT_EQ(row.at(2), "0");
  for (const auto& row : data_block("s_sweep.dat", 1)) EXPECT_EQ(row.at(2), "1.25");
}

TEST(PlotFigures, OneCurvePerIdentityWithGapsWhereItIsMissing) {
  testutil::TempDir dir;
  // Identities 0 and 1 cross (their mode numbers swap); 2 exists at points 2 and 4 only; a mode
  // that was not found has no identity and is not drawn.
  const char* rows[] = {
      "1\t1\t1\t0\t0\tTE\t3.4",  "1\t1\t2\t1\t1\tTE\t3.3", "1\t1\t3\t2\t\tTE\t",
      "2\t2\t1\t0\t1\tTE\t3.45", "2\t2\t2\t1\t0\tTE\t3.4", "2\t2\t3\t2\t2\tTE\t3.2",
      "3\t3\t1\t0\t1\tTE\t3.5",  "3\t3\t2\t1\t0\tTE\t3.4", "4\t4\t1\t0\t1\tTE\t3.55",
      "4\t4\t2\t1\t0\tTE\t3.4",  "4\t4\t3\t2\t2\tTE\t3.21"};
  std::string t = "POINT\tTL(4)\tM\tMM\tMODE_ID\tPOL\tNEFFR\n";
  for (const char* r : rows) t += std::string(r) + "\n";
  testutil::write_file("s.modes", t);
  plot::plot_base("s", drawn_by("tx-no-such-gnuplot"));
  const std::vector<std::vector<std::string>> want[] = {
      {{"1", "3.4"}, {"2", "3.4"}, {"3", "3.4"}, {"4", "3.4"}},
      {{"1", "3.3"}, {"2", "3.45"}, {"3", "3.5"}, {"4", "3.55"}},
      {{"2", "3.2"}, {"4", "3.21"}},
  };
  for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(data_block("s_sweep.dat", b), want[b]) << b;
  EXPECT_TRUE(data_block("s_sweep.dat", 3).empty());
  const std::string dat = read_file("s_sweep.dat"), gp = read_file("s_sweep.gp");
  EXPECT_NE(dat.find("2\t3.2\n\n4\t3.21\n"), std::string::npos) << dat;  // the gap
  for (const char* label : {"'#0 TE0'", "'#1 TE1'", "'#2 TE2'"})
    EXPECT_NE(gp.find(label), std::string::npos) << label << "\n" << gp;
}

TEST(PlotFigures, TheOuterLayersReachTheEdgesOfTheProfile) {
  testutil::TempDir dir;
  testutil::write_file("p.modes", "POINT\tM\tMM\tPOL\tNEFFR\tKM\n1\t1\t0\tTE\t3.3\t5\n");
  testutil::write_file("p.ly",
                       "LAYER01  NLOSS= 0.00000     NREAL= 3.20000     TL= 0.00000\n"
                       "LAYER02  NLOSS= 0.00000     NREAL= 3.50000     TL= 0.25000\n"
                       "LAYER03  NLOSS= 0.00000     NREAL= 3.30000     TL= 0.00000\n");
  // The near field's window reaches 3 um below and 4.75 um above the stack.
  std::string nf = "*\n XXFT\tNFINT\n";
  for (int i = 0; i <= 32; ++i)
    nf += " " + std::to_string(-3 + 0.25 * i) + "\t" + std::to_string(i * (32 - i)) + "\t0\n";
  testutil::write_file("p.nf", nf);
  plot::plot_base("p", drawn_by("tx-no-such-gnuplot"));
  EXPECT_NE(read_file("p_profile.gp").find("set xrange [-3:5]"), std::string::npos)
      << read_file("p_profile.gp");
  const auto index = data_block("p_profile.dat", 0);
  ASSERT_EQ(index.size(), 6u);
  EXPECT_EQ(index.front(), (std::vector<std::string>{"-3", "3.2"}));
  EXPECT_EQ(index.back(), (std::vector<std::string>{"5", "3.3"}));
}

}  // namespace
