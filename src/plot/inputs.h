// Readers of the files PLOT draws from; exposed for the tests.
#pragma once

#include <string>
#include <vector>

namespace plot {

// The per-mode table of a base name, merged over the split files of one run and ordered by
// point. Rows whose POINT or M is not a number are left out; a file whose columns differ from
// the others' adds its own columns (its rows leave the others' cells empty).
struct ModeRows {
  std::vector<std::string> header;
  struct Row {
    std::vector<std::string> cells;
    std::string suffix;  // split suffix of the file the row comes from ("" or "_T13")
  };
  std::vector<Row> rows;
  std::vector<std::string> files;  // the table files read

  // Column index of a name, or -1.
  int col(const std::string& name) const;
  // The number in a cell; NaN when it is empty or not a number.
  double num(const Row& r, int col) const;
  // The swept-value columns: those between POINT and M.
  std::vector<int> sweep_cols() const;
};

// Reads the per-mode table of the latest run on `base`: <base>.modes or its split files
// <base>.modes_<suffix>. Every run numbers its points from 1 and writes its split files in
// point order, so the newest file belongs to the latest run, and an older file belongs to it
// only when its points come right before those already taken. The files of earlier runs
// (the stale split files of a differently split or shorter run) are named in `left_out`. An
// empty newest file (the table switched off) means the latest run has none.
ModeRows read_modes(const std::string& base, std::vector<std::string>& left_out);

// One curve: abscissae and values.
struct Curve {
  std::vector<double> x, y;
};

// The Re n staircase of the first layer summary in a ".ly" file, or of an ".ip" profile;
// boundaries are the positions between layers. False when the file gives no layer.
bool read_layer_summary(const std::string& name, Curve& staircase, std::vector<double>& boundaries);
bool read_index_profile(const std::string& name, Curve& staircase, std::vector<double>& boundaries);

// The blocks of a near-field (".nf": position, intensity) or far-field (".ff": angle,
// intensity) file, in file order.
std::vector<Curve> read_field_blocks(const std::string& name);

}  // namespace plot
