// One page of the refractive-index database: its dispersion data and the complex index it
// gives at a wavelength.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace materials {

// The complex refractive index n + ik at one wavelength (k > 0 absorbs).
struct Index {
  double n = 0;
  double k = 0;
};

// A closed interval of wavelengths in micrometres.
struct Range {
  double lo = 0;
  double hi = 0;
  bool empty() const { return !(lo <= hi); }
};

// What went wrong, for callers that react to the kind (a front end, a Python binding).
class Error : public std::runtime_error {
 public:
  enum class Kind {
    Database,  // no database where one was expected, or an unreadable catalog
    Name,      // no page for a name or page path
    Page,      // a page file that cannot be read or does not follow the format
    Range,     // a wavelength outside the range of a page
    Index,     // a page that gives no refractive index there (k only, n2 only, n^2 < 0)
  };
  Error(Kind kind, const std::string& message, std::vector<std::string> closest = {})
      : std::runtime_error(message), kind_(kind), closest_(std::move(closest)) {}
  Kind kind() const { return kind_; }
  // For Kind::Name: the known names or page paths closest to the one asked for.
  const std::vector<std::string>& closest() const { return closest_; }

 private:
  Kind kind_;
  std::vector<std::string> closest_;
};

// How a page gives n or k: one of the database's dispersion formulas 1..9 over a
// wavelength range, or a table of rows interpolated linearly in wavelength.
struct Dispersion {
  int formula = 0;                   // 1..9; 0 for a table
  std::vector<double> coefficients;  // C1, C2, ... of the formula
  std::vector<double> wavelength;    // table rows (um), ascending
  std::vector<double> value;         // the tabulated n or k of each row
  Range range;                       // where it is defined
  bool defined() const { return formula != 0 || !wavelength.empty(); }
  // The value at a wavelength inside `range`.
  double at(double um) const;
};

// A page read into memory. Values, no I/O after reading; safe to share between threads.
class Page {
 public:
  // Parses the YAML text of a page. `name` identifies the page in messages (its page path
  // or file). Throws Error (Kind::Page) naming `file` and the line of the fault.
  static Page parse(std::string_view text, const std::string& file, const std::string& name);
  // Reads and parses a page file (at most 64 MiB).
  static Page read(const std::filesystem::path& file, const std::string& name);

  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  const std::string& references() const { return references_; }
  const std::string& comments() const { return comments_; }
  // The data types of the page in the order given ("formula 2", "tabulated k").
  const std::vector<std::string>& types() const { return types_; }

  const Dispersion& n() const { return n_; }
  const Dispersion& k() const { return k_; }
  // True for a page of the nonlinear index n2 only, which gives no refractive index.
  bool nonlinear_only() const { return nonlinear_; }

  // Where index() answers: the range of n, narrowed to that of k when the page gives k.
  Range range() const;
  // n + ik at a wavelength in micrometres. Without k data the page describes a transparent
  // material (k = 0). A wavelength outside range() by less than one part in a million (a
  // deck value in single precision) is taken at the end of the range. Throws Error
  // (Kind::Range) outside the range, naming the page and its range; Kind::Index when the
  // page gives no n or its formula no real index there.
  Index index(double um) const;

 private:
  std::string name_, file_, references_, comments_;
  std::vector<std::string> types_;
  Dispersion n_, k_;
  bool nonlinear_ = false;
};

// "0.188-1.937 um", as messages show a range.
std::string range_text(Range r);

}  // namespace materials
