// Figures of an evaluation, drawn by gnuplot from the files of an output base name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct Options {
  std::string gnuplot = "gnuplot";  // the program that draws the scripts (searched on PATH)
  // Asked between the steps and while gnuplot runs: true ends PLOT at once, every earlier
  // file as it was. When empty, a stop signal recorded by state::StopSignals.
  std::function<bool()> stopped;
};

// What a PLOT run did, for the front end to show.
struct Report {
  std::vector<std::string> lines;      // messages, one per screen line
  std::vector<std::string> scripts;    // gnuplot scripts written
  std::vector<std::string> figures;    // SVG files drawn
  std::vector<std::string> unwritten;  // scripts of figures whose files were left as they were
  bool stopped = false;                // a stop request ended PLOT before it changed a file
};

// Writes <base>_profile, <base>_farfield and (for a sweep) <base>_sweep: a gnuplot script
// (.gp) and its data (.dat) each, and the figure (.svg) when gnuplot is there. Reads the
// per-mode table of the latest run (<base>.modes or its split files), the layer summary
// <base>.ly (or the index profile <base>.ip) and the field files <base>.nf and <base>.ff of
// the file set that holds the first point. Missing inputs are reported and leave their figure
// out or simpler.
//
// Every file is prepared first (gnuplot draws from temporary copies, and its SVG must be
// complete) and only then put in place of the old one, keeping its permissions and links: a
// failed drawing, a full disk or a stop request leaves every earlier file as it was. A base
// name with control characters is refused. Nothing here ends the program.
Report plot_base(const std::string& base, const Options& options = {});

// Fills the slots {{name}} of a script template. A slot without a value throws
// std::invalid_argument, so a template and its filler cannot drift apart unnoticed.
std::string fill(std::string_view tmpl, const std::map<std::string, std::string>& slots);

}  // namespace plot
