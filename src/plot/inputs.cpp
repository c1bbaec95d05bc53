// Reading the per-mode table, the layer summary or index profile, and the field files.
#include "plot/inputs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace plot {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

bool read_all_lines(const std::string& name, std::vector<std::string>& lines) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return true;
}

// A whole cell as a number; NaN when it is not one.
double cell_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return kNaN;
  if (text.front() == '+') text.remove_prefix(1);
  double v = kNaN;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return kNaN;
  return v;
}

// The number after "key=" in a line; NaN when the key is missing.
double keyed(const std::string& line, const std::string& key) {
  const auto p = line.find(key);
  if (p == std::string::npos) return kNaN;
  std::size_t b = p + key.size();
  while (b < line.size() && line[b] == ' ') ++b;
  std::size_t e = b;
  while (e < line.size() && line[e] != ' ') ++e;
  return cell_number(std::string_view(line).substr(b, e - b));
}

// Staircase and boundaries from per-layer (index, thickness) pairs, the first layer ending
// at 0 and the last one open-ended: both outer layers get a stretch of one unit here, which
// the figure cuts to its range.
void staircase_from_layers(const std::vector<std::pair<double, double>>& layers, Curve& c,
                           std::vector<double>& boundaries) {
  const std::size_t n = layers.size();
  double x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double tl = (i == 0 || i + 1 == n) ? 1.0 : layers[i].second;
    const double a = i == 0 ? -tl : x, b = i == 0 ? 0 : x + tl;
    c.x.push_back(a);
    c.y.push_back(layers[i].first);
    c.x.push_back(b);
    c.y.push_back(layers[i].first);
    if (i + 1 < n) boundaries.push_back(b);
    x = b;
  }
}

}  // namespace

int ModeRows::col(const std::string& name) const {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return static_cast<int>(i);
  return -1;
}

double ModeRows::num(const Row& r, int c) const {
  if (c < 0 || static_cast<std::size_t>(c) >= r.cells.size()) return kNaN;
  return cell_number(r.cells[static_cast<std::size_t>(c)]);
}

std::vector<int> ModeRows::sweep_cols() const {
  std::vector<int> out;
  const int m = col("M");
  for (int i = 1; i < m; ++i) out.push_back(i);
  return out;
}

namespace {

// One table file as read.
struct TableFile {
  std::string path, suffix;
  std::filesystem::file_time_type time;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  double low = 0, high = 0;  // its lowest and highest point
};

// A split suffix as the file set writes it: "_" and tokens of letters, digits and '-' (a
// name with anything else is not a file of the set).
bool split_suffix(std::string_view sfx) {
  if (sfx.empty()) return true;
  if (sfx.size() < 2 || sfx[0] != '_') return false;
  for (char c : sfx)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// Reads a table file: its header and the rows with a number in POINT and M and one cell for
// each column.
bool read_table(TableFile& f) {
  std::vector<std::string> lines;
  if (!read_all_lines(f.path, lines)) return false;
  if (lines.empty()) return true;
  f.header = split_tabs(lines[0]);
  int point = -1, mode = -1;
  for (std::size_t c = 0; c < f.header.size(); ++c) {
    if (f.header[c] == "POINT" && point < 0) point = static_cast<int>(c);
    if (f.header[c] == "M" && mode < 0) mode = static_cast<int>(c);
  }
  if (point < 0 || mode < 0) return true;
  bool first = true;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto cells = split_tabs(lines[i]);
    if (cells.size() != f.header.size()) continue;
    const double p = cell_number(cells[static_cast<std::size_t>(point)]);
    if (!std::isfinite(p) || !std::isfinite(cell_number(cells[static_cast<std::size_t>(mode)])))
      continue;
    f.low = first ? p : std::min(f.low, p);
    f.high = first ? p : std::max(f.high, p);
    first = false;
    f.rows.push_back(std::move(cells));
  }
  return true;
}

}  // namespace

ModeRows read_modes(const std::string& base, std::vector<std::string>& left_out) {
  namespace fs = std::filesystem;
  ModeRows t;
  const fs::path b(base);
  const fs::path dir = b.has_parent_path() ? b.parent_path() : fs::path(".");
  const std::string stem = b.filename().string() + ".modes";
  std::vector<TableFile> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string f = e.path().filename().string();
    if (f.compare(0, stem.size(), stem) != 0 || !split_suffix(f.substr(stem.size()))) continue;
    TableFile tf;
    tf.path = (dir / f).string();
    tf.suffix = f.substr(stem.size());
    std::error_code tec;
    tf.time = fs::last_write_time(e.path(), tec);
    if (!tec && e.is_regular_file(tec) && read_table(tf)) files.push_back(std::move(tf));
  }
  // Newest first; within one moment, the later points first (a run writes them last).
  std::sort(files.begin(), files.end(), [](const TableFile& x, const TableFile& y) {
    if (x.time != y.time) return x.time > y.time;
    if (x.high != y.high) return x.high > y.high;
    return x.path < y.path;
  });
  std::vector<const TableFile*> run;
  for (const TableFile& f : files) {
    const bool joins = run.empty() || (!run.back()->rows.empty() && !f.rows.empty() &&
                                       f.high + 1 == run.back()->low);
    if (joins) {
      run.push_back(&f);
    } else if (!f.rows.empty()) {
      left_out.push_back(f.path);
    }
  }
  // The earliest points first; columns as the file holding them has them, then any others.
  std::reverse(run.begin(), run.end());
  for (const TableFile* f : run) {
    if (f->rows.empty()) continue;
    std::vector<std::size_t> where;
    for (const std::string& name : f->header) {
      int c = t.col(name);
      if (c < 0) {
        c = static_cast<int>(t.header.size());
        t.header.push_back(name);
      }
      where.push_back(static_cast<std::size_t>(c));
    }
    t.files.push_back(f->path);
    for (const auto& cells : f->rows) {
      ModeRows::Row r{std::vector<std::string>(t.header.size()), f->suffix};
      for (std::size_t c = 0; c < cells.size(); ++c) r.cells[where[c]] = cells[c];
      t.rows.push_back(std::move(r));
    }
  }
  for (auto& r : t.rows) r.cells.resize(t.header.size());
  const int p = t.col("POINT");
  std::stable_sort(t.rows.begin(), t.rows.end(),
                   [&](const auto& x, const auto& y) { return t.num(x, p) < t.num(y, p); });
  return t;
}

bool read_layer_summary(const std::string& name, Curve& c, std::vector<double>& boundaries) {
  std::vector<std::string> lines;
  if (!read_all_lines(name, lines)) return false;
  std::vector<std::pair<double, double>> layers;
  for (const auto& l : lines) {
    const bool layer = l.rfind("LAYER", 0) == 0 && l.find("NREAL=") != std::string::npos;
    if (!layer) {
      if (!layers.empty()) break;  // the first summary only: the first point's stack
      continue;
    }
    layers.emplace_back(keyed(l, "NREAL="), keyed(l, "TL="));
  }
  if (layers.size() < 2) return false;
  staircase_from_layers(layers, c, boundaries);
  return true;
}

bool read_index_profile(const std::string& name, Curve& c, std::vector<double>& boundaries) {
  std::vector<std::string> lines;
  if (!read_all_lines(name, lines)) return false;
  for (const auto& l : lines) {
    const auto cells = split_tabs(l);
    if (cells.size() < 2) continue;
    const double x = cell_number(cells[0]), n = cell_number(cells[1]);
    if (std::isnan(x) || std::isnan(n)) continue;
    // A step: the same position with a new index is a boundary.
    if (!c.x.empty() && c.x.back() == x && c.y.back() != n) boundaries.push_back(x);
    c.x.push_back(x);
    c.y.push_back(n);
  }
  if (c.x.size() < 2) return false;
  // The outer layers are open-ended: one unit each way, which the figure cuts to its range.
  c.x.insert(c.x.begin(), c.x.front() - 1);
  c.y.insert(c.y.begin(), c.y.front());
  c.x.push_back(c.x.back() + 1);
  c.y.push_back(c.y.back());
  return true;
}

std::vector<Curve> read_field_blocks(const std::string& name) {
  std::vector<std::string> lines;
  std::vector<Curve> blocks;
  if (!read_all_lines(name, lines)) return blocks;
  for (const auto& l : lines) {
    const auto cells = split_tabs(l);
    const double x = cell_number(cells[0]);
    if (std::isnan(x)) {
      // A header line starts a block; the marker line "*" of graphing programs does not.
      if (l.find_first_not_of(" *") != std::string::npos) blocks.emplace_back();
      continue;
    }
    if (blocks.empty() || cells.size() < 2) continue;
    blocks.back().x.push_back(x);
    blocks.back().y.push_back(cell_number(cells[1]));
  }
  return blocks;
}

}  // namespace plot
