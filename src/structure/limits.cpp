/*
 * Keeps the plausible ranges of the deck's wavelength, thickness and index keywords in one table.
 * A keyword is looked up there, and a value outside its range becomes a one-line note for the
 * user.
 */
#include "structure/limits.h"

#include <cmath>
#include <cstdio>

namespace structure {

namespace {

constexpr ValueRange kWavelength{1e-3, 1e3};
constexpr ValueRange kThickness{-1e4, 1e4};
constexpr ValueRange kIndex{-1e3, 1e3};

// A linear lookup table. QW, BW and GRW share the thickness range, and keywords not listed have no
// range.
constexpr struct {
  std::string_view keyword;
  const ValueRange* range;
} kRanges[] = {
    {"WVL", &kWavelength}, {"TL", &kThickness},   {"QW", &kThickness}, {"BW", &kThickness},
    {"GRW", &kThickness},  {"GRW1", &kThickness}, {"NREAL", &kIndex},  {"NLOSS", &kIndex},
    {"NQW", &kIndex},      {"NBAR", &kIndex},     {"AIR", &kIndex},
};

}  // namespace

const ValueRange* value_range(std::string_view keyword) {
  for (const auto& r : kRanges)
    if (r.keyword == keyword) return r.range;
  return nullptr;
}

std::string range_problem(std::string_view keyword, double v) {
  const ValueRange* r = value_range(keyword);
  // A NaN fails both comparisons and so gets the note. For example, TL=1e6 gives " > TL=1E+06 IS
  // OUTSIDE -10000 TO 10000".
  if (r == nullptr || (v >= r->lo && v <= r->hi)) return {};
  char buf[96];
  std::snprintf(buf, sizeof buf, "=%.5G IS OUTSIDE %G TO %G", v, r->lo, r->hi);
  return " > " + std::string(keyword) + buf;
}

}  // namespace structure
