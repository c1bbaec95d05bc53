// The gnuplot script templates of the figures; slots are {{name}}.
#pragma once

namespace plot {

// Lines every script starts with: what it draws, how to redraw, the SVG terminal. The output
// name can be given from outside (gnuplot -e "outfile='x.svg'"), which PLOT uses to draw into
// a temporary file first.
inline constexpr const char* kHead = R"gp(# {{title}}
# Written by Tarnix98 PLOT from {{sources}}.
# Edit freely and redraw with:  gnuplot {{script}}
if (!exists("outfile")) outfile = '{{svg}}'
set terminal svg size {{width}},{{height}} dynamic font "sans,12" noenhanced
set output outfile
set datafile missing "NaN"
set grid back lc rgb "#e0e0e0"
set key {{key}}
)gp";

// Index profile with the near fields of the first point on a second axis.
inline constexpr const char* kProfile = R"gp(set title '{{title}}'
set xlabel "x (um)"
set ylabel '{{ylabel}}'
{{y2axis}}set xrange [{{xmin}}:{{xmax}}]
{{boundaries}}plot {{curves}}
)gp";

// Far fields of the first point, the half-power width of each marked by a double arrow.
inline constexpr const char* kFarField = R"gp(set title '{{title}}'
set xlabel "angle from the normal (degrees)"
set ylabel "far-field intensity (normalized)"
set xrange [{{xmin}}:{{xmax}}]
set yrange [0:1.05]
{{markers}}plot {{curves}}
)gp";

// One panel of the sweep figure.
inline constexpr const char* kSweepPanel = R"gp(set title '{{title}}'
set xlabel '{{xlabel}}'
set ylabel '{{ylabel}}'
{{key}}plot {{curves}}
)gp";

}  // namespace plot
