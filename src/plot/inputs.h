// Readers of the files PLOT draws from; exposed for the tests.
#pragma once

#include <string>
#include <vector>

namespace plot {

// The per-mode table of a base name, merged over its split files and ordered by point.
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

// Reads <base>.modes and every <base>.modes_<suffix>; an empty result when there is none.
// Files whose header differs from the first one's are left out (named in `skipped`).
ModeRows read_modes(const std::string& base, std::vector<std::string>& skipped);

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
