// The gnuplot script templates of the figures; slots are {{name}}. Every text a slot receives
// is a quoted gnuplot string (gp_quote), a number, or lines PLOT composed itself.
#pragma once

namespace plot {

// Lines every script starts with: comment lines saying what it draws and how to redraw it,
// the file names, the SVG terminal. The output and data names can be given from outside
// (gnuplot -e "outfile='x.svg'; datafile='x.dat'"), which PLOT uses to draw from temporary
// files first.
inline constexpr const char* kHead = R"gp({{about}}if (!exists("outfile")) outfile = {{svg}}
if (!exists("datafile")) datafile = {{data}}
set terminal svg size {{width}},{{height}} dynamic font "sans,12" noenhanced
set output outfile
set datafile missing "NaN"
set grid back lc rgb "#e0e0e0"
set key {{key}}
)gp";

// Index profile with the near fields of the first point on a second axis.
inline constexpr const char* kProfile = R"gp(set title {{title}}
set xlabel "x (um)"
set ylabel {{ylabel}}
{{y2axis}}set xrange [{{xmin}}:{{xmax}}]
{{boundaries}}plot {{curves}}
)gp";

// Far fields of the first point, the half-power width of each marked by a double arrow.
inline constexpr const char* kFarField = R"gp(set title {{title}}
set xlabel "angle from the normal (degrees)"
set ylabel "far-field intensity (normalized)"
set xrange [{{xmin}}:{{xmax}}]
set yrange [0:1.05]
{{markers}}plot {{curves}}
)gp";

// One panel of the sweep figure.
inline constexpr const char* kSweepPanel = R"gp(set title {{title}}
set xlabel {{xlabel}}
set ylabel {{ylabel}}
{{key}}plot {{curves}}
)gp";

}  // namespace plot
