// Reading a page (REFERENCES, COMMENTS, DATA) and the index it gives.
#include "materials/page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "materials/formulas.h"
#include "materials/yaml_text.h"

namespace materials {

namespace {

// 64 << 20 bytes is 64 MiB, the limit the header promises for Page::read.
constexpr std::size_t kPageLimit = std::size_t{64} << 20;  // the largest page is 2.6 MB
// A wavelength this close to a range end (relative) counts as the end.
constexpr double kRangeTolerance = 1e-6;

constexpr Error::Kind kPage = Error::Kind::Page;

// Six significant digits: 0.188 prints as "0.188", and 12345678 prints as "1.23457e+07".
std::string um_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// Disjoint ranges give lo above hi, which Range::empty reports.
Range intersect(Range a, Range b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// A table entry: its rows in wavelength order (a few pages list a row out of order).
void read_table(const YAML::Node& entry, std::string_view type, const std::string& file,
                std::string_view source, std::size_t columns, Dispersion* n, Dispersion* k) {
  const YAML::Node data = entry["data"];
  const long at = yaml::line_of(entry, -1);
  if (!data.IsDefined() || !data.IsScalar())
    yaml::fail(kPage, file, at, std::string(type) + " without its data rows");
  // The rows of a block (data: |) start on the line after the mark.
  long line = yaml::line_of(data, at);
  // A null mark has a negative position, so it is clamped to 0 before indexing the source.
  const std::size_t pos = static_cast<std::size_t>(std::max(0, data.Mark().pos));
  // A block scalar indicator means the rows begin on the next line. A plain or quoted scalar
  // starts on the line of its key.
  if (pos < source.size() && (source[pos] == '|' || source[pos] == '>')) ++line;

  struct Row {
    double w, a, b;
  };
  std::vector<Row> rows;
  const std::string& text = data.Scalar();
  std::size_t start = 0;
  // The condition start <= size lets a last row without a trailing newline be read. row_line
  // advances on blank lines too, so messages point at the right source line.
  for (long row_line = line; start <= text.size(); ++row_line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string_view> w =
        yaml::words(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (w.empty()) continue;
    // Every row needs exactly the column count, checked before any number is parsed.
    if (w.size() != columns) {
      yaml::fail(kPage, file, row_line,
                 std::string(type) + " rows hold " + std::to_string(columns) +
                     " numbers, this one " + std::to_string(w.size()));
    }
    double v[3] = {0, 0, 0};
    for (std::size_t c = 0; c < columns; ++c) {
      if (!yaml::number(w[c], v[c]))
        yaml::fail(kPage, file, row_line, "\"" + std::string(w[c]) + "\" is not a number");
    }
    // Written as a negation so that a NaN wavelength is rejected too.
    if (!(v[0] > 0)) yaml::fail(kPage, file, row_line, "a wavelength must be above 0");
    rows.push_back({v[0], v[1], v[2]});
  }
  if (rows.empty()) yaml::fail(kPage, file, at, std::string(type) + " without data rows");
  // Stable sorting keeps rows with the same wavelength in file order, so Dispersion::at sees the
  // later one last.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.w < y.w; });
  auto fill = [&rows](Dispersion& d, bool second) {
    for (const Row& r : rows) {
      d.wavelength.push_back(r.w);
      d.value.push_back(second ? r.b : r.a);
    }
    // After sorting, the first and last rows bound the range.
    d.range = {rows.front().w, rows.back().w};
  };
  if (n != nullptr) fill(*n, false);
  // k takes the third column only when n took the second. A k-only table fills k from the second
  // column.
  if (k != nullptr) fill(*k, n != nullptr);
}

void read_formula(const YAML::Node& entry, int type, const std::string& file, Dispersion& d) {
  const long at = yaml::line_of(entry, -1);
  const std::string name = "formula " + std::to_string(type);
  const std::string range = yaml::text(entry, "wavelength_range", file, kPage);
  const std::string coefficients = yaml::text(entry, "coefficients", file, kPage);
  const std::vector<std::string_view> r = yaml::words(range);
  const long range_line = yaml::line_of(entry["wavelength_range"], at);
  if (r.size() != 2 || !yaml::number(r[0], d.range.lo) || !yaml::number(r[1], d.range.hi))
    yaml::fail(kPage, file, range_line, name + " needs wavelength_range: two numbers");
  // A single-point range is allowed. A NaN end fails the test.
  if (!(d.range.lo > 0 && d.range.hi >= d.range.lo))
    yaml::fail(kPage, file, range_line, "wavelength_range " + range + " is not a range above 0");
  const long c_line = yaml::line_of(entry["coefficients"], at);
  const std::vector<std::string_view> c = yaml::words(coefficients);
  const std::size_t most = static_cast<std::size_t>(formula_coefficients(type));
  // The type is always 1..9 when this runs, so the upper bound is at least 4.
  if (c.empty() || c.size() > most) {
    yaml::fail(kPage, file, c_line,
               name + " takes 1 to " + std::to_string(most) + " coefficients, not " +
                   std::to_string(c.size()));
  }
  for (std::string_view w : c) {
    double v = 0;
    if (!yaml::number(w, v))
      yaml::fail(kPage, file, c_line, "coefficient \"" + std::string(w) + "\" is not a number");
    d.coefficients.push_back(v);
  }
  // The formula is set last, so d counts as defined only after every coefficient parsed.
  d.formula = type;
}

}  // namespace

double Dispersion::at(double um) const {
  if (formula != 0) return formula_index(formula, coefficients, um);
  // Linear in wavelength between the rows around um; at a wavelength given twice the later
  // row counts.
  const auto it = std::upper_bound(wavelength.begin(), wavelength.end(), um);
  // Outside the rows the end value is held, with no extrapolation.
  if (it == wavelength.begin()) return value.front();
  if (it == wavelength.end()) return value.back();
  const std::size_t j = static_cast<std::size_t>(it - wavelength.begin());
  const std::size_t i = j - 1;
  // Example: rows 0.5→1.4 and 0.6→1.5 at 0.55 give i = 0, j = 1, t = 0.5 and 1.45. upper_bound
  // makes wavelength[j] strictly greater than um, so the divisor is never 0. With rows 0.5→1.4,
  // 0.5→1.6, 0.6→1.5, asking for 0.5 gives i = 1 and 1.6.
  const double t = (um - wavelength[i]) / (wavelength[j] - wavelength[i]);
  return value[i] + t * (value[j] - value[i]);
}

std::string range_text(Range r) { return um_text(r.lo) + "-" + um_text(r.hi) + " um"; }

Page Page::parse(std::string_view source, const std::string& file, const std::string& name) {
  // A node used in a way the text does not allow is a fault of the file like any other.
  try {
    Page p;
    p.name_ = name;
    p.file_ = file;
    const YAML::Node root = yaml::load(source, file, kPage);
    if (!root.IsMap()) yaml::fail(kPage, file, yaml::line_of(root, -1), "not a page (no DATA)");
    p.references_ = yaml::text(root, "REFERENCES", file, kPage);
    p.comments_ = yaml::text(root, "COMMENTS", file, kPage);
    const YAML::Node data = root["DATA"];
    if (!data.IsDefined() || !data.IsSequence() || data.size() == 0)
      yaml::fail(kPage, file, yaml::line_of(data, -1), "not a page (no DATA entries)");
    bool n2 = false;
    for (const YAML::Node& entry : data) {
      const long at = yaml::line_of(entry, -1);
      if (!entry.IsMap()) yaml::fail(kPage, file, at, "a DATA entry is not a map");
      const std::string written = yaml::text(entry, "type", file, kPage);
      const std::vector<std::string_view> t = yaml::words(written);
      std::string type;
      // The type is rebuilt with single spaces, so "tabulated   nk" matches "tabulated nk".
      for (std::string_view w : t) type += (type.empty() ? "" : " ") + std::string(w);
      p.types_.push_back(type);
      // The first entry that gives n (or k) is the page's n (or k).
      Dispersion* n = p.n_.defined() ? nullptr : &p.n_;
      Dispersion* k = p.k_.defined() ? nullptr : &p.k_;
      Dispersion scratch_n, scratch_k;
      if (n == nullptr) n = &scratch_n;
      if (k == nullptr) k = &scratch_k;
      int formula = 0;
      if (type == "tabulated n") {
        read_table(entry, type, file, source, 2, n, nullptr);
      } else if (type == "tabulated k") {
        read_table(entry, type, file, source, 2, nullptr, k);
      } else if (type == "tabulated nk") {
        read_table(entry, type, file, source, 3, n, k);
      } else if (type == "tabulated n2") {
        // n2 rows are validated but never become the page's n.
        read_table(entry, type, file, source, 2, &scratch_n, nullptr);
        n2 = true;
      } else if (t.size() == 2 && t[0] == "formula" && t[1].size() == 1 && t[1][0] >= '1' &&
                 t[1][0] <= '9') {
        formula = t[1][0] - '0';
        read_formula(entry, formula, file, *n);
      } else {
        yaml::fail(
            kPage, file, yaml::line_of(entry["type"], at),
            type.empty() ? "a DATA entry without its type" : "unknown data type \"" + type + "\"");
      }
    }
    // A page counts as nonlinear only when n2 was its sole data; a page with n or k as well
    // answers normally.
    p.nonlinear_ = n2 && !p.n_.defined() && !p.k_.defined();
    return p;
  } catch (const YAML::Exception& e) {
    // The YAML error is rethrown as Kind::Page, carrying its line when the mark has one.
    yaml::fail(kPage, file, e.mark.is_null() ? -1 : e.mark.line, "not a page (" + e.msg + ")");
  }
}

Page Page::read(const std::filesystem::path& file, const std::string& name) {
  return parse(yaml::read_file(file, kPageLimit, kPage), file.string(), name);
}

Range Page::range() const {
  // A k-only page reports k's range; index() still refuses it for having no n.
  if (!n_.defined()) return k_.range;
  return k_.defined() ? intersect(n_.range, k_.range) : n_.range;
}

Index Page::index(double um) const {
  if (nonlinear_)
    throw Error(Error::Kind::Index, name_ + " gives the nonlinear index n2, not n and k");
  if (!n_.defined()) throw Error(Error::Kind::Index, name_ + " gives k only, no n");
  const Range r = range();
  std::string covers = "covers " + range_text(r);
  // The message names both ranges only when they differ, and only then can the intersection be
  // empty.
  if (k_.defined() && (k_.range.lo != n_.range.lo || k_.range.hi != n_.range.hi)) {
    covers = "gives n for " + range_text(n_.range) + " and k for " + range_text(k_.range);
    if (r.empty()) {
      throw Error(Error::Kind::Range, name_ + " " + covers + ": no wavelength has both");
    }
  }
  // The tolerance is relative: with hi = 1.937, values up to about 1.937001937 pass. A NaN
  // wavelength fails both tests and gets a Range error.
  if (!(um >= r.lo * (1 - kRangeTolerance) && um <= r.hi * (1 + kRangeTolerance))) {
    throw Error(Error::Kind::Range,
                um_text(um) + " um is outside the range of " + name_ + ", which " + covers);
  }
  // Clamping moves a value within the tolerance onto the range end before evaluating.
  const double x = std::clamp(um, r.lo, r.hi);
  const Index i{n_.at(x), k_.defined() ? k_.at(x) : 0.0};
  // This catches the NaN from a negative n² and the infinity a formula gives at a pole.
  if (!std::isfinite(i.n) || !std::isfinite(i.k)) {
    throw Error(Error::Kind::Index,
                name_ + ": its formula gives no real index at " + um_text(um) + " um");
  }
  return i;
}

}  // namespace materials
