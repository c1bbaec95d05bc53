// What the PLOT tests share: a swept slab deck, its evaluation, and readers of the figures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot/gnuplot.h"
#include "plot/plot.h"
#include "plot/xml.h"
#include "support/program.h"
#include "support/testutil.h"

namespace plottest {

// Three TE modes of a slab; the core thickness swept at two wavelengths.
inline constexpr char kDeck[] =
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

inline void evaluate(const std::string& deck) {
  testutil::write_file("deck.t98", deck);
  const auto r = testutil::run_automatic("deck.t98", "run", "EVAL");
  ASSERT_EQ(r.status, 0) << r.console;
}

inline bool has_gnuplot() { return plot::find_program("gnuplot"); }

// Options naming the program that draws (a missing one, or a stand-in).
inline plot::Options drawn_by(const std::string& program) {
  plot::Options o;
  o.gnuplot = program;
  return o;
}

// The figure as elements; fails the test when it is not well-formed XML.
inline std::vector<plot::XmlElement> svg(const std::string& name) {
  std::vector<plot::XmlElement> el;
  std::string error;
  EXPECT_TRUE(plot::parse_xml(testutil::read_file(name), &el, error)) << name << ": " << error;
  return el;
}

inline std::size_t curves(const std::vector<plot::XmlElement>& el) {
  return static_cast<std::size_t>(std::count_if(el.begin(), el.end(), [](const auto& e) {
    return e.name == "g" && e.attributes.count("id") &&
           e.attributes.at("id").rfind("gnuplot_plot_", 0) == 0;
  }));
}

inline std::size_t texts(const std::vector<plot::XmlElement>& el, const std::string& t) {
  return static_cast<std::size_t>(std::count_if(
      el.begin(), el.end(), [&](const auto& e) { return e.name == "text" && e.text == t; }));
}

inline std::string joined(const plot::Report& r) {
  std::string s;
  for (const auto& l : r.lines) s += l + "\n";
  return s;
}

}  // namespace plottest
