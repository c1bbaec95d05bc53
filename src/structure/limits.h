// Values of the STRUCT and LAYER cards that make no physical sense for a planar guide. A deck
// value outside its range is a card error, and a sweep whose final value lies outside is a
// range error, so a hostile or mistyped deck can never set the mode search an unbounded task
// (a guide a metre thick, an index of 1e38, a wavelength of 1e-30 um).
#pragma once

#include <string>
#include <string_view>

namespace structure {

struct ValueRange {
  double lo, hi;
};

// The range of a keyword (or of a sweep parameter of the same name), or nullptr when the
// keyword has none: wavelengths 1e-3..1e3 um, thicknesses -1e4..1e4 um (0 is a half-space),
// indices and losses -1e3..1e3.
const ValueRange* value_range(std::string_view keyword);

// "" when `v` is within the range of `keyword` (or it has none), else the note for the user:
// " > TL=1E+06 IS OUTSIDE -10000 TO 10000". A value that is not a number is outside.
std::string range_problem(std::string_view keyword, double v);

}  // namespace structure
