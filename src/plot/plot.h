// Figures of an evaluation, drawn by gnuplot from the files of an output base name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct Options {
  std::string gnuplot = "gnuplot";  // the program that draws the scripts (searched on PATH)
};

// What a PLOT run did, for the front end to show.
struct Report {
  std::vector<std::string> lines;      // messages, one per screen line
  std::vector<std::string> scripts;    // gnuplot scripts written
  std::vector<std::string> figures;    // SVG files drawn
  std::vector<std::string> unwritten;  // scripts whose script or data could not be written
};

// Writes <base>_profile, <base>_farfield and (for a sweep) <base>_sweep: a gnuplot script
// (.gp) and its data (.dat) each, and the figure (.svg) when gnuplot is there. Reads the
// per-mode table <base>.modes (split files <base>.modes_* too), the layer summary <base>.ly
// (or the index profile <base>.ip) and the field files <base>.nf and <base>.ff of the file set
// that holds the first point. Missing inputs are reported and leave their figure out or
// simpler; nothing here fails the run.
Report plot_base(const std::string& base, const Options& options = {});

// Fills the slots {{name}} of a script template. A slot without a value throws
// std::invalid_argument, so a template and its filler cannot drift apart unnoticed.
std::string fill(std::string_view tmpl, const std::map<std::string, std::string>& slots);

}  // namespace plot
