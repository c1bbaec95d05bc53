// PLOT: the profile, far-field and sweep figures of an output base name.
#include "plot/plot.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "plot/gnuplot.h"
#include "plot/inputs.h"
#include "plot/quote.h"
#include "plot/templates.h"
#include "plot/xml.h"
#include "state/files.h"
#include "state/run.h"

namespace plot {

namespace {

namespace fs = std::filesystem;
using Row = ModeRows::Row;

// Shortest text of a double; "NaN" for a missing value (gnuplot skips it).
std::string num(double v) {
  if (!std::isfinite(v)) return "NaN";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Six significant digits, for legends: the deck's 1.1 rather than its widened 1.1000000238.
std::string short_num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// One figure as written: the script, its data and where they go.
struct Figure {
  std::string stem;     // <base>_profile
  std::string title;    // plain text, quoted where the script uses it
  std::string sources;  // the files it is drawn from
  std::string data;
  std::string body;  // the script after the common head
  std::string key = "top right";
  int width = 900, height = 560;
};

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// The label of a mode: polarization and order, "TE0".
std::string mode_name(const ModeRows& t, const Row& r) {
  const int pol = t.col("POL"), mm = t.col("MM");
  const std::string p = pol >= 0 ? shown(r.cells[static_cast<std::size_t>(pol)]) : "mode";
  const double o = t.num(r, mm);
  return p + (std::isnan(o) ? std::string("?") : std::to_string(static_cast<long>(o)));
}

// The rows of the first point, and of its file set.
struct FirstPoint {
  std::vector<const Row*> rows;  // modes of the first point
  std::vector<const Row*> set;   // every row of the file set holding it, in file order
  std::string suffix;
};

FirstPoint first_point(const ModeRows& t) {
  FirstPoint f;
  if (t.rows.empty()) return f;
  const int p = t.col("POINT");
  const double first = t.num(t.rows.front(), p);
  f.suffix = t.rows.front().suffix;
  for (const Row& r : t.rows) {
    if (r.suffix != f.suffix) continue;
    f.set.push_back(&r);
    if (t.num(r, p) == first) f.rows.push_back(&r);
  }
  return f;
}

// Matches the blocks of a field file to the modes of the first point. Every mode that got a
// field wrote the same number of blocks (the last is its final field): the converged modes
// of the set, or failing that the modes with a width in `width_col`. Empty when neither fits.
std::vector<const Curve*> match_blocks(const ModeRows& t, const FirstPoint& f,
                                       const std::vector<Curve>& blocks, int width_col) {
  const int km = t.col("KM");
  using Pick = bool (*)(const ModeRows&, const Row&, int, int);
  const Pick picks[] = {
      [](const ModeRows& tt, const Row& r, int k, int) { return tt.num(r, k) >= 5; },
      [](const ModeRows& tt, const Row& r, int, int w) { return !std::isnan(tt.num(r, w)); },
  };
  for (Pick pick : picks) {
    std::size_t with = 0;
    for (const Row* r : f.set) with += pick(t, *r, km, width_col) ? 1 : 0;
    if (with == 0 || blocks.empty() || blocks.size() % with != 0) continue;
    const std::size_t per = blocks.size() / with;
    std::vector<const Curve*> out;
    std::size_t j = 0;
    for (const Row* r : f.rows) {
      if (pick(t, *r, km, width_col)) {
        out.push_back(&blocks[(j + 1) * per - 1]);
        ++j;
      } else {
        out.push_back(nullptr);
      }
    }
    return out;
  }
  return {};
}

// The data block of a curve: one "x y" line per sample.
std::string block(const std::string& about, const std::vector<double>& x,
                  const std::vector<double>& y) {
  std::string out = comment(about);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    out += num(x[i]) + "\t" + num(y[i]) + "\n";
  return out + "\n\n";
}

// Half-power crossings of a curve normalized to its peak: the first rise above one half and
// the next fall below it, interpolated linearly. False when the curve has no such pair.
bool half_power(const Curve& c, double& lo, double& hi) {
  double peak = 0;
  for (double v : c.y) peak = std::max(peak, v);
  if (!(peak > 0)) return false;
  const std::size_t n = std::min(c.x.size(), c.y.size());
  auto at = [&](std::size_t i, std::size_t j) {
    const double a = c.y[i] / peak - 0.5, b = c.y[j] / peak - 0.5;
    return c.x[i] + (c.x[j] - c.x[i]) * a / (a - b);
  };
  std::size_t i = 1;
  while (i < n && !(c.y[i] / peak > 0.5 && c.y[i - 1] / peak <= 0.5)) ++i;
  if (i >= n) return false;
  lo = at(i - 1, i);
  std::size_t k = i + 1;
  while (k < n && !(c.y[k] / peak < 0.5)) ++k;
  if (k >= n) return false;
  hi = at(k - 1, k);
  return true;
}

struct Inputs {
  std::string base;
  ModeRows table;
  FirstPoint first;
  Curve index;
  std::vector<double> boundaries;
  std::string index_file;
  std::vector<Curve> near_blocks, far_blocks;
  std::string near_file, far_file;
};

std::string joined_curves(const std::vector<std::string>& curves) {
  std::string joined;
  for (const auto& c : curves) joined += (joined.empty() ? "" : ", \\\n     ") + c;
  return joined;
}

bool profile_figure(const Inputs& in, Report& rep, Figure& fig) {
  const ModeRows& t = in.table;
  std::vector<const Curve*> fields;
  if (!in.near_blocks.empty()) fields = match_blocks(t, in.first, in.near_blocks, t.col("FWHPN"));
  if (!in.near_blocks.empty() && fields.empty())
    rep.lines.push_back("The near-field blocks of " + in.near_file + " do not match the modes of " +
                        in.base + ".modes: fields not drawn.");
  const bool with_index = !in.index.x.empty();
  bool any_field = false;
  for (const Curve* c : fields) any_field = any_field || (c != nullptr && !c->x.empty());
  if (!with_index && !any_field) return false;

  fig.stem = in.base + "_profile";
  fig.title = "Index profile and near fields of the first point";
  fig.sources = with_index ? file_name(in.index_file) : "";
  if (any_field) fig.sources += (fig.sources.empty() ? "" : ", ") + file_name(in.near_file);
  std::vector<std::string> curves;
  int index = 0;
  // The whole stack, and the fields' window around it.
  double xmin = 1e300, xmax = -1e300;
  for (const Curve* c : fields)
    if (c != nullptr && !c->x.empty()) {
      xmin = std::min(xmin, c->x.front());
      xmax = std::max(xmax, c->x.back());
    }
  if (!in.boundaries.empty()) {
    const double margin =
        any_field ? 0 : std::max(0.5, 0.1 * (in.boundaries.back() - in.boundaries.front()));
    xmin = std::min(xmin, in.boundaries.front() - margin);
    xmax = std::max(xmax, in.boundaries.back() + margin);
  }
  if (!(xmin < xmax)) {
    xmin = -1;
    xmax = 1;
  }
  std::string marks;
  if (with_index) {
    // The outer layers are open-ended: drawn to the edges of the figure.
    Curve stairs = in.index;
    stairs.x.front() = std::min(stairs.x.front(), xmin);
    stairs.x.back() = std::max(stairs.x.back(), xmax);
    fig.data += block("Re n against x (um)", stairs.x, stairs.y);
    curves.push_back("datafile index 0 using 1:2 with lines lw 2 lc rgb 'black' title 'Re n'");
    ++index;
    for (double b : in.boundaries)
      if (b >= xmin && b <= xmax)
        marks += "set arrow from " + num(b) + ", graph 0 to " + num(b) +
                 ", graph 1 nohead dt 2 lc rgb '#a0a0a0'\n";
  }
  const int neffr = t.col("NEFFR");
  for (std::size_t j = 0; j < fields.size(); ++j) {
    const Curve* c = fields[j];
    if (c == nullptr || c->x.empty()) continue;
    const Row& r = *in.first.rows[j];
    const double neff = t.num(r, neffr);
    const std::string label =
        mode_name(t, r) + (std::isnan(neff) ? std::string() : "  n_eff = " + fixed(neff, 4));
    double peak = 0;
    for (double v : c->y) peak = std::max(peak, v);
    std::vector<double> y = c->y;
    if (peak > 0)
      for (double& v : y) v /= peak;
    fig.data += block(label + " (near-field intensity, peak 1)", c->x, y);
    curves.push_back("datafile index " + std::to_string(index++) + " using 1:2" +
                     (with_index ? " axes x1y2" : "") + " with lines lw 1.5 lc " +
                     std::to_string(j + 1) + " title " + gp_quote(label));
  }
  const std::string y2 = with_index && any_field
                             ? "set ytics nomirror\nset y2tics\nset y2range [0:1.05]\n"
                               "set y2label \"near-field intensity (normalized)\"\n"
                             : "";
  fig.body = fill(kProfile,
                  {{"title", gp_quote(fig.title)},
                   {"ylabel", gp_quote(with_index ? "Re n" : "near-field intensity (normalized)")},
                   {"y2axis", y2},
                   {"xmin", num(xmin)},
                   {"xmax", num(xmax)},
                   {"boundaries", marks},
                   {"curves", joined_curves(curves)}});
  return true;
}

bool farfield_figure(const Inputs& in, Report& rep, Figure& fig) {
  const ModeRows& t = in.table;
  if (in.far_blocks.empty()) return false;
  const auto fields = match_blocks(t, in.first, in.far_blocks, t.col("FWHPF"));
  if (fields.empty()) {
    rep.lines.push_back("The far-field blocks of " + in.far_file + " do not match the modes of " +
                        in.base + ".modes: no far-field figure.");
    return false;
  }
  fig.stem = in.base + "_farfield";
  fig.title = "Far fields of the first point";
  fig.sources = file_name(in.far_file);
  std::vector<std::string> curves;
  std::string marks;
  double xmin = 0, xmax = 0;
  int index = 0;
  for (std::size_t j = 0; j < fields.size(); ++j) {
    const Curve* c = fields[j];
    if (c == nullptr || c->x.empty()) continue;
    xmin = std::min(xmin, c->x.front());
    xmax = std::max(xmax, c->x.back());
    const Row& r = *in.first.rows[j];
    const double width = t.num(r, t.col("FWHPF"));
    std::string label = mode_name(t, r);
    if (!std::isnan(width)) label += "  FWHP = " + fixed(width, 1) + " deg";
    const std::string colour = std::to_string(j + 1);
    double lo = 0, hi = 0;
    if (half_power(*c, lo, hi))
      marks += "set arrow from " + num(lo) + ", 0.5 to " + num(hi) + ", 0.5 heads lw 1.5 lc " +
               colour + "\n";
    fig.data += block(label + " (far-field intensity, peak 1)", c->x, c->y);
    curves.push_back("datafile index " + std::to_string(index++) +
                     " using 1:2 with lines lw 1.5 lc " + colour + " title " + gp_quote(label));
  }
  if (curves.empty()) return false;
  if (!(xmin < xmax)) {
    xmin = -90;
    xmax = 90;
  }
  fig.body = fill(kFarField, {{"title", gp_quote(fig.title)},
                              {"xmin", num(xmin)},
                              {"xmax", num(xmax)},
                              {"markers", marks},
                              {"curves", joined_curves(curves)}});
  return true;
}

// The axis label of a swept quantity: its column name and unit. Names are those of the
// per-mode table: "WVL", "QW", "TL(12)", a repeated one with "_2".
std::string swept_label(const std::string& column) {
  const std::string name = column.substr(0, column.find_first_of("(_"));
  static const std::pair<const char*, const char*> kUnits[] = {
      {"WVL", "um"},  {"TL", "um"},   {"QW", "um"},   {"BW", "um"},      {"GRW1", "um"},
      {"GRW2", "um"}, {"GRW3", "um"}, {"GRW4", "um"}, {"NLOSS", "1/um"}, {"JE", "current density"}};
  for (const auto& [n, unit] : kUnits)
    if (name == n) return shown(column) + " (" + unit + ")";
  return shown(column);  // indices, compositions, counts and QZMR/QZMI have no unit
}

// One panel of the sweep figure: a column against the swept quantity.
struct Panel {
  int col;
  std::string label;
};

// The panels: n_eff, loss, the widths when they were computed, every confinement factor.
std::vector<Panel> sweep_panels(const ModeRows& t) {
  std::vector<Panel> panels;
  auto any_value = [&](int c) {
    for (const Row& r : t.rows)
      if (!std::isnan(t.num(r, c))) return true;
    return false;
  };
  for (const auto& [name, label] : {std::pair{"NEFFR", "n_eff"},
                                    {"LOSS", "modal loss (1/cm)"},
                                    {"FWHPN", "near-field FWHP (um)"},
                                    {"FWHPF", "far-field FWHP (degrees)"}}) {
    const int c = t.col(name);
    const bool width = name[0] == 'F';
    if (c >= 0 && (!width || any_value(c))) panels.push_back({c, label});
  }
  for (std::size_t c = 0; c < t.header.size(); ++c)
    if (t.header[c].rfind("GAMMA", 0) == 0)
      panels.push_back({static_cast<int>(c), "confinement factor " + shown(t.header[c])});
  return panels;
}

// The modal loss as drawn. A lossless guide gives losses of rounding size (1e-14/cm with
// either sign); drawn at full scale they would look like data. A loss is drawn as 0 when
// its mode's Im n_eff is below 1e-9 of Re n_eff (the loss is below 1e-9 of twice the
// propagation constant), or when it is below 1e-9 of the panel's largest loss.
std::vector<double> drawn_losses(const ModeRows& t, int loss) {
  const int re = t.col("NEFFR"), im = t.col("NEFFI");
  std::vector<double> v(t.rows.size());
  double largest = 0;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    v[i] = t.num(t.rows[i], loss);
    if (std::isfinite(v[i])) largest = std::max(largest, std::abs(v[i]));
  }
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const double nr = t.num(t.rows[i], re), ni = t.num(t.rows[i], im);
    const bool rounding = std::abs(ni) <= 1e-9 * std::abs(nr);
    if (std::isfinite(v[i]) && (rounding || std::abs(v[i]) <= 1e-9 * largest)) v[i] = 0;
  }
  return v;
}

bool sweep_figure(const Inputs& in, Figure& fig) {
  const ModeRows& t = in.table;
  const std::vector<int> sweeps = t.sweep_cols();
  const std::vector<Panel> panels = sweep_panels(t);
  if (sweeps.empty() || t.rows.empty() || panels.empty()) return false;
  const int x = sweeps.back(), pcol = t.col("POINT");
  // With identities (OUTPUT MODEID=1) a curve is one identity; a row without one (a mode that
  // was not found) is not drawn. Without them, one curve per mode number.
  const int idcol = t.col("MODE_ID"), mcol = idcol >= 0 ? idcol : t.col("M");
  // The first row of every point (rows are in point order).
  std::vector<const Row*> firsts;
  for (const Row& r : t.rows)
    if (firsts.empty() || t.num(*firsts.back(), pcol) != t.num(r, pcol)) firsts.push_back(&r);
  // The innermost sweep restarts from its start value: that fixes the length of a run, and
  // the columns that change within a run belong to the innermost level with it.
  const std::string& x0 = firsts.front()->cells[static_cast<std::size_t>(x)];
  std::size_t run = firsts.size();
  for (std::size_t i = 1; i < firsts.size(); ++i)
    if (firsts[i]->cells[static_cast<std::size_t>(x)] == x0) {
      run = i;
      break;
    }
  std::vector<int> outer;
  for (int c : sweeps) {
    if (c == x) continue;
    const auto cell = [&](std::size_t i) { return firsts[i]->cells[static_cast<std::size_t>(c)]; };
    bool varies = false;
    for (std::size_t i = 1; i < run && !varies; ++i) varies = cell(i) != cell(0);
    if (!varies) outer.push_back(c);
  }
  // Curves: one per mode and outer value, in order of appearance; found by the cells' text.
  struct Curve {
    double m;
    const Row* first;
    std::vector<std::size_t> rows;  // indexes into t.rows
  };
  std::vector<Curve> keys;
  std::unordered_map<std::string, std::size_t> key_of;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const Row& r = t.rows[i];
    if (idcol >= 0 && std::isnan(t.num(r, idcol))) continue;
    std::string key = r.cells[static_cast<std::size_t>(mcol)];
    for (int c : outer) key += '\t' + r.cells[static_cast<std::size_t>(c)];
    const auto [it, added] = key_of.emplace(std::move(key), keys.size());
    if (added) keys.push_back({t.num(r, mcol), &r, {}});
    keys[it->second].rows.push_back(i);
  }
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a].m < keys[b].m; });
  // Colour by mode, dash pattern by outer value.
  std::map<double, int> colour, dashes;
  std::vector<int> dash(order.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    const double m = keys[order[n]].m;
    colour.emplace(m, static_cast<int>(colour.size()) + 1);
    dash[n] = ++dashes[m];
  }

  fig.stem = in.base + "_sweep";
  fig.title = "Modes against " + shown(t.header[static_cast<std::size_t>(x)]);
  fig.sources = file_name(in.base + ".modes");
  std::vector<std::vector<double>> values;  // of each panel, by row
  std::string columns = t.header[static_cast<std::size_t>(x)];
  for (const Panel& p : panels) {
    columns += "\t" + t.header[static_cast<std::size_t>(p.col)];
    if (t.header[static_cast<std::size_t>(p.col)] == "LOSS") {
      values.push_back(drawn_losses(t, p.col));
      continue;
    }
    values.emplace_back();
    for (const Row& r : t.rows) values.back().push_back(t.num(r, p.col));
  }
  std::vector<std::string> labels;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const Curve& k = keys[order[n]];
    std::string label = mode_name(t, *k.first);
    if (idcol >= 0) label = "#" + std::to_string(static_cast<long>(k.m)) + " " + label;
    for (int c : outer)
      label += "  " + shown(t.header[static_cast<std::size_t>(c)]) + " = " +
               short_num(t.num(*k.first, c));
    labels.push_back(label);
    fig.data += comment(label) + comment(columns);
    double last = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i : k.rows) {
      // An identity missing at points between two of its rows: a gap (an empty line).
      const double point = t.num(t.rows[i], pcol);
      if (idcol >= 0 && point > last + 1) fig.data += "\n";
      last = point;
      fig.data += num(t.num(t.rows[i], x));
      for (const auto& v : values) fig.data += "\t" + num(v[i]);
      fig.data += "\n";
    }
    fig.data += "\n\n";
  }
  const int cols = panels.size() > 1 ? 2 : 1;
  const int rows = static_cast<int>((panels.size() + 1) / 2);
  fig.width = 520 * cols + 260;
  fig.height = 380 * rows;
  fig.key = "outside right top";
  fig.body = "set multiplot layout " + std::to_string(rows) + "," + std::to_string(cols) +
             " title " + gp_quote(fig.title) + "\n";
  const std::string xlabel = swept_label(t.header[static_cast<std::size_t>(x)]);
  for (std::size_t p = 0; p < panels.size(); ++p) {
    std::string joined;
    for (std::size_t n = 0; n < order.size(); ++n) {
      const std::string title = p == 0 ? " title " + gp_quote(labels[n]) : " notitle";
      joined += (joined.empty() ? "" : ", \\\n     ") + std::string("datafile index ") +
                std::to_string(n) + " using 1:" + std::to_string(p + 2) +
                " with linespoints pt 7 ps 0.5 lw 1.5 lc " +
                std::to_string(colour[keys[order[n]].m]) + " dt " + std::to_string(dash[n]) + title;
    }
    fig.body += fill(kSweepPanel, {{"title", gp_quote(panels[p].label)},
                                   {"xlabel", gp_quote(xlabel)},
                                   {"ylabel", gp_quote(panels[p].label)},
                                   {"key", p == 0 ? "" : "unset key\n"},
                                   {"curves", joined}});
  }
  fig.body += "unset multiplot\n";
  return true;
}

// Room kept free beyond the new files' size when they replace the old ones.
constexpr std::uintmax_t kRoomMargin = 64 * 1024;

// A figure's three files: their names and new contents.
struct Prepared {
  std::string gp, dat, svg;           // the names
  std::string script, data, drawing;  // the contents; drawing empty when not drawn
};

std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

// Temporary files, removed on every way out of the scope that holds them.
struct Temporaries {
  std::vector<std::string> names;
  ~Temporaries() {
    for (const auto& n : names) ::unlink(n.c_str());
  }
};

// Writes `content` to a new temporary file beside `name`; its name, or "" after a message.
std::string write_temporary(const std::string& name, const std::string& content, Report& rep,
                            Temporaries& temporaries) {
  std::string made;
  const int fd = state::create_unique(name, made);
  if (fd < 0) {
    rep.lines.push_back("Could not write " + name + ": " + reason(errno) + ".");
    return {};
  }
  temporaries.names.push_back(made);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  const int error = errno;
  if (::close(fd) != 0 || done < content.size()) {
    rep.lines.push_back("Could not write " + name + ": " +
                        reason(done < content.size() ? error : errno) + ".");
    return {};
  }
  return made;
}

std::string read_whole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Draws a figure from temporary copies of its script and data into a temporary SVG and keeps
// the drawing when it is complete. False after a message; `stopped` when a stop request
// ended gnuplot.
bool draw(Prepared& f, const Options& opt, const std::function<bool()>& stopped, Report& rep) {
  Temporaries temporaries;
  const std::string gp = write_temporary(f.gp, f.script, rep, temporaries);
  const std::string dat = gp.empty() ? "" : write_temporary(f.dat, f.data, rep, temporaries);
  std::string svg;
  const int fd = dat.empty() ? -1 : state::create_unique(f.svg, svg);
  if (dat.empty()) return false;
  if (fd < 0) {
    rep.lines.push_back("Could not write " + f.svg + ": " + reason(errno) + ".");
    return false;
  }
  ::close(fd);
  temporaries.names.push_back(svg);
  // Every name goes to gnuplot quoted and with a folder in front ("./"), so that none is
  // taken for an option or for one of gnuplot's special names ("<command", "|command", "-").
  const auto here = [](const std::string& name) { return gp_quote("./" + file_name(name)); };
  std::string output;
  const int status = run_in(
      fs::path(f.gp).parent_path().string(),
      {opt.gnuplot, "-e", "outfile=" + here(svg) + "; datafile=" + here(dat), "./" + file_name(gp)},
      output, stopped);
  if (status == kRunStopped) return false;
  if (status != 0) {
    const std::string first = shown(output.substr(0, output.find('\n')));
    rep.lines.push_back("gnuplot could not draw " + f.gp + (first.empty() ? "" : ": " + first));
    return false;
  }
  f.drawing = read_whole(svg);
  std::string why;
  if (!complete_svg(f.drawing, why)) {
    f.drawing.clear();
    rep.lines.push_back("The figure gnuplot drew for " + f.svg + " is incomplete (" + why +
                        "): is the disk full?");
    return false;
  }
  return true;
}

// The files of a figure in the order they are put in place: the figure first.
std::vector<std::pair<const std::string*, const std::string*>> files_of(const Prepared& f) {
  std::vector<std::pair<const std::string*, const std::string*>> files;
  if (!f.drawing.empty()) files.push_back({&f.svg, &f.drawing});
  files.push_back({&f.dat, &f.data});
  files.push_back({&f.gp, &f.script});
  return files;
}

// Puts the prepared files in place of the old ones; stops at the first failure, naming the
// file and those left as they were.
void commit(const std::vector<Prepared>& figs, Report& rep) {
  for (std::size_t k = 0; k < figs.size(); ++k) {
    const auto files = files_of(figs[k]);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::error_code ec = state::rewrite_text(*files[i].first, *files[i].second);
      if (!ec) continue;
      rep.lines.push_back("Could not replace " + *files[i].first + ": " + ec.message() + ".");
      std::string kept;
      for (std::size_t j = k; j < figs.size(); ++j) {
        rep.unwritten.push_back(figs[j].gp);
        const auto left = files_of(figs[j]);
        for (std::size_t n = j == k ? i : 0; n < left.size(); ++n)
          kept += (kept.empty() ? "" : ", ") + *left[n].first;
      }
      rep.lines.push_back("Left as they were: " + kept + ".");
      return;
    }
    const Prepared& f = figs[k];
    rep.scripts.push_back(f.gp);
    if (!f.drawing.empty()) {
      rep.figures.push_back(f.svg);
      rep.lines.push_back("Figure " + f.svg + "  (script " + file_name(f.gp) + ", data " +
                          file_name(f.dat) + ")");
    }
  }
}

}  // namespace

std::string fill(std::string_view tmpl, const std::map<std::string, std::string>& slots) {
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const std::size_t open = tmpl.find("{{", i);
    if (open == std::string_view::npos) {
      out += tmpl.substr(i);
      break;
    }
    const std::size_t close = tmpl.find("}}", open);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed slot in template");
    out += tmpl.substr(i, open - i);
    const std::string name(tmpl.substr(open + 2, close - open - 2));
    const auto it = slots.find(name);
    if (it == slots.end()) throw std::invalid_argument("no value for slot " + name);
    out += it->second;
    i = close + 2;
  }
  return out;
}

namespace {

Report plot_files(const std::string& base, const Options& opt) {
  Report rep;
  if (!state::name_problem(base, true).empty() || base.empty()) {
    // The name is not shown: it may hold terminal escapes.
    rep.lines.push_back("The output name is empty or holds control characters: nothing plotted.");
    return rep;
  }
  const std::function<bool()> stopped =
      opt.stopped ? opt.stopped : [] { return state::RunControl().stop_signal() != 0; };
  Inputs in;
  in.base = base;
  std::vector<std::string> left_out;
  in.table = read_modes(base, left_out);
  for (const auto& f : left_out)
    rep.lines.push_back("Left out " + f + ": a per-mode table of an earlier run.");
  if (!left_out.empty() && !in.table.files.empty()) {
    std::string used;
    for (const auto& f : in.table.files) used += (used.empty() ? "" : ", ") + f;
    rep.lines.push_back("The per-mode table is read from " + used + ".");
  }
  const bool table = in.table.col("POINT") == 0 && in.table.col("M") > 0 && !in.table.rows.empty();
  if (!table)
    rep.lines.push_back("No per-mode table " + base +
                        ".modes: set OUTPUT MODTAB=1 in the deck and EVAL again; "
                        "only the index profile can be drawn.");
  in.first = first_point(in.table);
  const std::string sfx = in.first.suffix;
  if (read_layer_summary(base + ".ly" + sfx, in.index, in.boundaries)) {
    in.index_file = base + ".ly" + sfx;
  } else {
    in.index = {};
    in.boundaries.clear();
    if (read_index_profile(base + ".ip", in.index, in.boundaries)) {
      in.index_file = base + ".ip";
    } else {
      in.index = {};
      in.boundaries.clear();
      rep.lines.push_back("No layer summary " + base + ".ly" + sfx +
                          " (OUTPUT LYROUT=1) or index "
                          "profile " +
                          base + ".ip (PROFILE): no index profile.");
    }
  }
  if (table) {
    in.near_file = base + ".nf" + sfx;
    in.far_file = base + ".ff" + sfx;
    in.near_blocks = read_field_blocks(in.near_file);
    in.far_blocks = read_field_blocks(in.far_file);
    if (in.near_blocks.empty())
      rep.lines.push_back("No near fields in " + in.near_file +
                          " (CASE NFPLT=1, OUTPUT NFOUT=1): modes not drawn on the profile.");
    if (in.far_blocks.empty())
      rep.lines.push_back("No far fields in " + in.far_file +
                          " (CASE FFPLT=1, OUTPUT FFOUT=1): no far-field figure.");
  }

  std::vector<Figure> figs;
  Figure f;
  if (profile_figure(in, rep, f)) figs.push_back(f);
  if (table) {
    Figure g;
    if (farfield_figure(in, rep, g)) figs.push_back(g);
    Figure h;
    if (sweep_figure(in, h)) figs.push_back(h);
  }
  if (figs.empty()) {
    rep.lines.push_back("Nothing to plot for " + base + ".");
    return rep;
  }

  std::vector<Prepared> prepared;
  for (const Figure& fig : figs) {
    Prepared p{fig.stem + ".gp", fig.stem + ".dat", fig.stem + ".svg", {}, fig.data, {}};
    const std::string about = comment(fig.title) +
                              comment("Written by Tarnix98 PLOT from " + fig.sources + ".") +
                              comment("Edit freely and redraw with:  gnuplot " + file_name(p.gp));
    p.script = fill(kHead, {{"about", about},
                            {"svg", gp_quote("./" + file_name(p.svg))},
                            {"data", gp_quote("./" + file_name(p.dat))},
                            {"width", std::to_string(fig.width)},
                            {"height", std::to_string(fig.height)},
                            {"key", fig.key}}) +
               fig.body;
    prepared.push_back(std::move(p));
  }
  const bool have = find_program(opt.gnuplot);
  bool complete = true;
  for (Prepared& p : prepared) {
    if (stopped() || !complete) break;
    complete = !have || draw(p, opt, stopped, rep);
  }
  if (stopped()) {
    rep.stopped = true;
    rep.lines.push_back(
        "PLOT was stopped: every earlier figure, script and data file is as it was.");
    for (const Prepared& p : prepared) rep.unwritten.push_back(p.gp);
    return rep;
  }
  if (!complete) {
    rep.lines.push_back("No figure, script or data file of " + base +
                        " was changed: the earlier ones are as they were.");
    for (const Prepared& p : prepared) rep.unwritten.push_back(p.gp);
    return rep;
  }
  // The new files take room before the old ones give theirs back: with too little left, a
  // replacement would fail part way through the figures.
  std::uintmax_t size = 0;
  for (const Prepared& p : prepared) size += p.script.size() + p.data.size() + p.drawing.size();
  std::error_code ec;
  const fs::path dir = fs::path(base).has_parent_path() ? fs::path(base).parent_path() : ".";
  const std::uintmax_t room = fs::space(dir, ec).available;
  if (!ec && room < size + kRoomMargin) {
    rep.lines.push_back("Not enough room on the disk for the new figures of " + base + " (" +
                        std::to_string(size / 1024 + 1) + " KiB): no figure, script or data " +
                        "file was changed.");
    for (const Prepared& p : prepared) rep.unwritten.push_back(p.gp);
    return rep;
  }
  commit(prepared, rep);
  if (!have) {
    rep.lines.push_back(opt.gnuplot + " was not found: the scripts are written; draw them with");
    for (const auto& s : rep.scripts) rep.lines.push_back("   gnuplot " + s);
  }
  return rep;
}

}  // namespace

Report plot_base(const std::string& base, const Options& opt) {
  // Nothing may escape to the front end, which then could not release the base's lock; the
  // temporary files are removed on the way out.
  try {
    return plot_files(base, opt);
  } catch (const std::exception& e) {
    Report rep;
    rep.lines.push_back(std::string("PLOT failed: ") + e.what());
    return rep;
  }
}

}  // namespace plot
