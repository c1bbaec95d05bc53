// The per-mode rows of one sweep point as they wait for their identities (OUTPUT MODEID=1):
// the rows with an empty MODE_ID cell and, for each mode that has one, the field it has at the
// point. Identities are given where the rows are written in sweep order (sweeps/identity.h);
// until then the point's record carries this text form, also through a share file, where it
// is untrusted: read_tracked checks all of it.
#pragma once

#include <complex>
#include <string>
#include <string_view>
#include <vector>

namespace state {

// The boundary fields of one mode as the closed-form field takes them (the core's
// modes::StackField, in plain values): layers 1..layers, index 0 unused, boundary m at x[m].
// layers = 0: the mode has no field (not converged, or no field computed), so no identity.
struct ModeShape {
  int pol = 0;  // 1 TE, 2 TM
  int layers = 0;
  std::vector<double> x;
  std::vector<std::complex<double>> k, g, fy, fz;
  bool wall_first = false, wall_last = false;
  double reach_first = 6, reach_last = 6;
};

struct TrackedRows {
  int column = 0;                 // the MODE_ID cell: after this many TABs of each row
  std::vector<std::string> rows;  // the rows, without line ends
  std::vector<ModeShape> shapes;  // one per row
};

// The text form: "<column> <rows>" and a line end, then for each row its text and a line end,
// then "-" or "F <pol> <layers> <wall_first> <wall_last> <reach_first> <reach_last>" and, for
// each layer, "<x> <k> <g> <fy> <fz>" (complex numbers as two reals), each line ended. Reals in
// hexadecimal floating point, so they read back exactly.
std::string write_tracked(const TrackedRows& t);
// Reads the text form; false on anything else (a row without its MODE_ID cell, a count or a
// number out of range, boundaries that do not increase, a field that is not finite).
bool read_tracked(std::string_view in, TrackedRows& t);

// Row `i` with `id` in its MODE_ID cell (empty for a negative id).
std::string row_with_id(const TrackedRows& t, std::size_t i, long id);

}  // namespace state
