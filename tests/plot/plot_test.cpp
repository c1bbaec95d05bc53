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

#include "plot/gnuplot.h"
#include "plot/inputs.h"
#include "plot/xml_check.h"
#include "support/program.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::read_file;

// Three TE modes of a slab; the core thickness swept at two wavelengths.
const char kDeck[] =
    "CASE KASE=4 MN=3 M0=-1 KGSS=3 NFPLT=1 FFPLT=1\n"
    "MODCON KPOL=1\n"
    "OUTPUT MODTAB=1\n"
    "GAMOUT LAYGAM=2\n"
    "LAYER NREAL=3.40 TL=0\n"
    "LAYER NREAL=3.50 TL=2.0\n"
    "LAYER NREAL=3.40 TL=0\n"
    "STRUCT WVL=1.0\n"
    "LOOPZ1 ILZ='WVL' ZINC=0.1 FINV=1.1\n"
    "LOOPX1 ILX='TL' LAYCH=2 XINC=0.5 FINV=3.0\n"
    "END\n";

void evaluate(const std::string& deck) {
  testutil::write_file("deck.t98", deck);
  const auto r = testutil::run_automatic("deck.t98", "run", "EVAL");
  ASSERT_EQ(r.status, 0) << r.console;
}

bool has_gnuplot() { return plot::find_program("gnuplot"); }

// The figure as elements; fails the test when it is not well-formed XML.
std::vector<xmltest::Element> svg(const std::string& name) {
  std::vector<xmltest::Element> el;
  std::string error;
  EXPECT_TRUE(xmltest::parse(read_file(name), el, error)) << name << ": " << error;
  return el;
}

std::size_t curves(const std::vector<xmltest::Element>& el) {
  return static_cast<std::size_t>(std::count_if(el.begin(), el.end(), [](const auto& e) {
    return e.name == "g" && e.attributes.count("id") &&
           e.attributes.at("id").rfind("gnuplot_plot_", 0) == 0;
  }));
}

std::size_t texts(const std::vector<xmltest::Element>& el, const std::string& t) {
  return static_cast<std::size_t>(std::count_if(
      el.begin(), el.end(), [&](const auto& e) { return e.name == "text" && e.text == t; }));
}

std::string joined(const plot::Report& r) {
  std::string s;
  for (const auto& l : r.lines) s += l + "\n";
  return s;
}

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

  // Sweep: three panels (n_eff, loss, GAMMA(2)), one curve per mode and wavelength in each;
  // the legend once, in the first panel.
  const auto sweep = svg("run_sweep.svg");
  EXPECT_EQ(curves(sweep), 3u * 6u);
  for (int m = 0; m < 3; ++m)
    for (const char* w : {"1", "1.1"}) {
      const std::string l = "TE" + std::to_string(m) + "  WVL = " + w;
      EXPECT_EQ(texts(sweep, l), 1u) << l;
    }
  for (const char* title : {"n_eff", "modal loss (1/cm)", "confinement factor GAMMA(2)"})
    EXPECT_EQ(texts(sweep, title), 2u) << title;  // panel title and axis label
  EXPECT_EQ(texts(sweep, "TL(2)"), 3u);

  // Re-running a kept script redraws its figure.
  fs::remove("run_profile.svg");
  std::string out;
  EXPECT_EQ(plot::run_in("", {"gnuplot", "run_profile.gp"}, out), 0) << out;
  EXPECT_EQ(curves(svg("run_profile.svg")), 4u);
}

TEST(Plot, WithoutGnuplotTheScriptsAreWrittenAndTheRunGoesOn) {
  testutil::TempDir dir;
  evaluate(kDeck);
  const plot::Report r = plot::plot_base("run", {"tx-no-such-gnuplot"});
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
    const plot::Report r = plot::plot_base("run", {"tx-no-such-gnuplot"});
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
  testutil::write_file("run_profile.svg", "old figure");
  const plot::Report r = plot::plot_base("run", {"false"});  // a "gnuplot" that always fails
  const std::string said = joined(r);
  EXPECT_NE(said.find("No per-mode table"), std::string::npos) << said;
  EXPECT_NE(said.find("gnuplot could not draw run_profile.gp"), std::string::npos) << said;
  EXPECT_EQ(r.scripts, (std::vector<std::string>{"run_profile.gp"}));
  EXPECT_EQ(read_file("run_profile.svg"), "old figure");
  EXPECT_FALSE(fs::exists("run_profile.svg.part"));
  EXPECT_NE(read_file("run_profile.gp").find("title 'Re n'"), std::string::npos);
}

TEST(Plot, SplitFileSetsDrawTheFirstPointFromItsOwnFiles) {
  testutil::TempDir dir;
  std::string deck = kDeck;
  deck.insert(deck.find("GAMOUT"), "OUTPUT SPLTFL=2\n");
  evaluate(deck);
  const plot::Report r = plot::plot_base("run", {"tx-no-such-gnuplot"});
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

}  // namespace
