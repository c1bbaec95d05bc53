// PLOT: the profile, far-field and sweep figures of an output base name.
#include "plot/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "plot/gnuplot.h"
#include "plot/inputs.h"
#include "plot/templates.h"
#include "state/io.h"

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

// A text inside single quotes of a gnuplot script.
std::string gp_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// One figure as written: the script, its data and where they go.
struct Figure {
  std::string stem;  // <base>_profile
  std::string title;
  std::string sources;
  std::string data;
  std::string body;  // the script after the common head
  std::string key = "top right";
  int width = 900, height = 560;
};

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// The label of a mode: polarization and order, "TE0".
std::string mode_name(const ModeRows& t, const Row& r) {
  const int pol = t.col("POL"), mm = t.col("MM");
  const std::string p = pol >= 0 ? r.cells[static_cast<std::size_t>(pol)] : "mode";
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
std::string block(const std::string& comment, const std::vector<double>& x,
                  const std::vector<double>& y) {
  std::string out = "# " + comment + "\n";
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

bool profile_figure(const Inputs& in, Report& rep, Figure& fig) {
  const ModeRows& t = in.table;
  std::vector<const Curve*> fields;
  if (!in.near_blocks.empty()) fields = match_blocks(t, in.first, in.near_blocks, t.col("FWHPN"));
  if (!in.near_blocks.empty() && fields.empty())
    rep.lines.push_back("The near-field blocks of " + in.near_file + " do not match the modes of " +
                        in.base + ".modes: fields not drawn.");
  const bool with_index = !in.index.x.empty();
  bool any_field = false;
  for (const Curve* c : fields) any_field = any_field || c != nullptr;
  if (!with_index && !any_field) return false;

  fig.stem = in.base + "_profile";
  fig.title = "Index profile and near fields of the first point";
  fig.sources = with_index ? file_name(in.index_file) : "";
  if (any_field) fig.sources += (fig.sources.empty() ? "" : ", ") + file_name(in.near_file);
  const std::string data = gp_quote(file_name(fig.stem + ".dat"));
  std::vector<std::string> curves;
  int index = 0;
  double xmin = 1e300, xmax = -1e300;
  if (any_field) {
    for (const Curve* c : fields)
      if (c != nullptr && !c->x.empty()) {
        xmin = std::min(xmin, c->x.front());
        xmax = std::max(xmax, c->x.back());
      }
  } else {
    xmin = in.boundaries.empty() ? -1 : in.boundaries.front() - 0.5;
    xmax = in.boundaries.empty() ? 1 : in.boundaries.back() + 0.5;
  }
  std::string marks;
  if (with_index) {
    fig.data += block("Re n against x (um)", in.index.x, in.index.y);
    curves.push_back(data + " index 0 using 1:2 with lines lw 2 lc rgb 'black' title 'Re n'");
    ++index;
    for (double b : in.boundaries)
      if (b >= xmin && b <= xmax)
        marks += "set arrow from " + num(b) + ", graph 0 to " + num(b) +
                 ", graph 1 nohead dt 2 lc rgb '#a0a0a0'\n";
  }
  const int neffr = t.col("NEFFR");
  for (std::size_t j = 0; j < fields.size(); ++j) {
    const Curve* c = fields[j];
    if (c == nullptr) continue;
    const Row& r = *in.first.rows[j];
    const std::string label = mode_name(t, r) + "  n_eff = " + fixed(t.num(r, neffr), 4);
    double peak = 0;
    for (double v : c->y) peak = std::max(peak, v);
    std::vector<double> y = c->y;
    if (peak > 0)
      for (double& v : y) v /= peak;
    fig.data += block(label + " (near-field intensity, peak 1)", c->x, y);
    curves.push_back(data + " index " + std::to_string(index++) + " using 1:2" +
                     (with_index ? " axes x1y2" : "") + " with lines lw 1.5 lc " +
                     std::to_string(j + 1) + " title " + gp_quote(label));
  }
  std::string joined;
  for (const auto& c : curves) joined += (joined.empty() ? "" : ", \\\n     ") + c;
  const std::string y2 = with_index && any_field
                             ? "set ytics nomirror\nset y2tics\nset y2range [0:1.05]\n"
                               "set y2label \"near-field intensity (normalized)\"\n"
                             : "";
  fig.body = fill(kProfile, {{"title", fig.title},
                             {"ylabel", with_index ? "Re n" : "near-field intensity (normalized)"},
                             {"y2axis", y2},
                             {"xmin", num(xmin)},
                             {"xmax", num(xmax)},
                             {"boundaries", marks},
                             {"curves", joined}});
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
  const std::string data = gp_quote(file_name(fig.stem + ".dat"));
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
    curves.push_back(data + " index " + std::to_string(index++) +
                     " using 1:2 with lines lw 1.5 lc " + colour + " title " + gp_quote(label));
  }
  if (curves.empty()) return false;
  std::string joined;
  for (const auto& c : curves) joined += (joined.empty() ? "" : ", \\\n     ") + c;
  fig.body = fill(kFarField, {{"title", fig.title},
                              {"xmin", num(xmin)},
                              {"xmax", num(xmax)},
                              {"markers", marks},
                              {"curves", joined}});
  return true;
}

bool sweep_figure(const Inputs& in, Figure& fig) {
  const ModeRows& t = in.table;
  const std::vector<int> sweeps = t.sweep_cols();
  if (sweeps.empty() || t.rows.empty()) return false;
  const int x = sweeps.back(), pcol = t.col("POINT"), mcol = t.col("M");
  // The innermost sweep restarts from its start value: that fixes the length of a run, and
  // the columns that change within a run belong to the innermost level with it.
  std::vector<double> points;
  for (const Row& r : t.rows) {
    const double p = t.num(r, pcol);
    if (points.empty() || points.back() != p) points.push_back(p);
  }
  auto first_row = [&](double p) -> const Row* {
    for (const Row& r : t.rows)
      if (t.num(r, pcol) == p) return &r;
    return nullptr;
  };
  const double x0 = t.num(*first_row(points.front()), x);
  std::size_t run = points.size();
  for (std::size_t i = 1; i < points.size(); ++i)
    if (t.num(*first_row(points[i]), x) == x0) {
      run = i;
      break;
    }
  std::vector<int> outer;
  for (int c : sweeps) {
    if (c == x) continue;
    bool varies = false;
    for (std::size_t i = 1; i < std::min(run, points.size()); ++i)
      varies = varies || t.num(*first_row(points[i]), c) != t.num(*first_row(points[0]), c);
    if (!varies) outer.push_back(c);
  }
  // Panels: n_eff, loss, and every confinement factor.
  std::vector<std::pair<int, std::string>> panels = {{t.col("NEFFR"), "n_eff"},
                                                     {t.col("LOSS"), "modal loss (1/cm)"}};
  for (std::size_t c = 0; c < t.header.size(); ++c)
    if (t.header[c].rfind("GAMMA", 0) == 0)
      panels.push_back({static_cast<int>(c), "confinement factor " + t.header[c]});
  // Curves: one per mode and outer value, in order of appearance.
  struct Key {
    double m;
    std::vector<double> outer;
    bool operator==(const Key& o) const { return m == o.m && outer == o.outer; }
  };
  std::vector<Key> keys;
  std::vector<std::vector<const Row*>> members;
  for (const Row& r : t.rows) {
    Key k{t.num(r, mcol), {}};
    for (int c : outer) k.outer.push_back(t.num(r, c));
    auto it = std::find(keys.begin(), keys.end(), k);
    if (it == keys.end()) {
      keys.push_back(k);
      members.emplace_back();
      it = keys.end() - 1;
    }
    members[static_cast<std::size_t>(it - keys.begin())].push_back(&r);
  }
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a].m < keys[b].m; });

  fig.stem = in.base + "_sweep";
  fig.title = "Modes against " + t.header[static_cast<std::size_t>(x)];
  fig.sources = in.base + ".modes";
  const std::string data = gp_quote(file_name(fig.stem + ".dat"));
  std::vector<std::string> labels;
  std::string columns = t.header[static_cast<std::size_t>(x)];
  for (const auto& p : panels) columns += "\t" + t.header[static_cast<std::size_t>(p.first)];
  for (std::size_t n = 0; n < order.size(); ++n) {
    const std::size_t k = order[n];
    std::string label = mode_name(t, *members[k].front());
    for (std::size_t o = 0; o < outer.size(); ++o)
      label +=
          "  " + t.header[static_cast<std::size_t>(outer[o])] + " = " + short_num(keys[k].outer[o]);
    labels.push_back(label);
    fig.data += "# " + label + "\n# " + columns + "\n";
    for (const Row* r : members[k]) {
      fig.data += num(t.num(*r, x));
      for (const auto& p : panels) fig.data += "\t" + num(t.num(*r, p.first));
      fig.data += "\n";
    }
    fig.data += "\n\n";
  }
  // Colour by mode, dash pattern by outer value.
  std::vector<double> modes;
  for (const Key& k : keys)
    if (std::find(modes.begin(), modes.end(), k.m) == modes.end()) modes.push_back(k.m);
  const int cols = panels.size() > 1 ? 2 : 1;
  const int rows = static_cast<int>((panels.size() + 1) / 2);
  fig.width = 520 * cols + 260;
  fig.height = 380 * rows;
  fig.key = "outside right top";
  fig.body = "set multiplot layout " + std::to_string(rows) + "," + std::to_string(cols) +
             " title " + gp_quote(fig.title) + "\n";
  for (std::size_t p = 0; p < panels.size(); ++p) {
    std::string joined;
    for (std::size_t n = 0; n < order.size(); ++n) {
      const Key& k = keys[order[n]];
      const auto mi = std::find(modes.begin(), modes.end(), k.m) - modes.begin() + 1;
      std::size_t dash = 1;
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == n) break;
        if (keys[order[i]].m == k.m) ++dash;
      }
      const std::string title = p == 0 ? " title " + gp_quote(labels[n]) : " notitle";
      joined += (joined.empty() ? "" : ", \\\n     ") + data + " index " + std::to_string(n) +
                " using 1:" + std::to_string(p + 2) + " with linespoints pt 7 ps 0.5 lw 1.5 lc " +
                std::to_string(mi) + " dt " + std::to_string(dash) + title;
    }
    fig.body += fill(kSweepPanel, {{"title", panels[p].second},
                                   {"xlabel", t.header[static_cast<std::size_t>(x)]},
                                   {"ylabel", panels[p].second},
                                   {"key", p == 0 ? "" : "unset key\n"},
                                   {"curves", joined}});
  }
  fig.body += "unset multiplot\n";
  return true;
}

// Writes the script and data of a figure, then draws it when gnuplot is there. The figure
// is drawn into a temporary file and renamed into place, so a failed drawing leaves the old
// figure as it was.
void emit(const Figure& fig, const Options& opt, bool have_gnuplot, Report& rep) {
  const std::string gp = fig.stem + ".gp", dat = fig.stem + ".dat", svg = fig.stem + ".svg";
  const std::string head = fill(kHead, {{"title", fig.title},
                                        {"sources", fig.sources},
                                        {"script", file_name(gp)},
                                        {"svg", file_name(svg)},
                                        {"width", std::to_string(fig.width)},
                                        {"height", std::to_string(fig.height)},
                                        {"key", fig.key}});
  if (!state::replace_file(dat, fig.data) || !state::replace_file(gp, head + fig.body)) {
    rep.lines.push_back("Could not write " + gp + " or " + dat + ".");
    rep.unwritten.push_back(gp);
    return;
  }
  rep.scripts.push_back(gp);
  if (!have_gnuplot) return;
  const fs::path dir = fs::path(gp).parent_path();
  const std::string tmp = file_name(svg) + ".part";
  std::string output;
  const int status =
      run_in(dir.string(), {opt.gnuplot, "-e", "outfile=" + gp_quote(tmp), file_name(gp)}, output);
  std::error_code ec;
  const fs::path tmp_path = dir / tmp;
  if (status == 0 && fs::exists(tmp_path, ec)) {
    fs::rename(tmp_path, svg, ec);
    if (!ec) {
      rep.figures.push_back(svg);
      rep.lines.push_back("Figure " + svg + "  (script " + file_name(gp) + ", data " +
                          file_name(dat) + ")");
      return;
    }
  }
  fs::remove(tmp_path, ec);
  const std::string first = output.substr(0, output.find('\n'));
  rep.lines.push_back("gnuplot could not draw " + gp + (first.empty() ? "" : ": " + first));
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

Report plot_base(const std::string& base, const Options& opt) {
  Report rep;
  Inputs in;
  in.base = base;
  std::vector<std::string> skipped;
  in.table = read_modes(base, skipped);
  for (const auto& f : skipped)
    rep.lines.push_back(f + " has other columns than " + in.table.files.front() + ": left out.");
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

  const bool have = find_program(opt.gnuplot);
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
  for (const Figure& fig : figs) emit(fig, opt, have, rep);
  if (!have) {
    rep.lines.push_back(opt.gnuplot + " was not found: the scripts are written; draw them with");
    for (const auto& s : rep.scripts) rep.lines.push_back("   gnuplot " + s);
  }
  return rep;
}

}  // namespace plot
