// Modes keep their identity through a sweep: the modes of two neighbouring points are matched
// by the overlap of their normalised fields, as the assignment of largest total overlap.
#pragma once

#include <vector>

#include "modes/field.h"

namespace modes {

// The inner product <a, b> = integral of FY_a conj(FY_b) over all x of two closed-form fields,
// which may belong to different stacks (positions are the profiles' own, so both must measure
// x from the same place). Each stretch between consecutive boundaries of either profile holds
// one closed-form piece of each: it is integrated by the ten-point Gauss rule on sub-intervals
// of (|k_a| + |k_b|) h <= 1, at most 4096 of them (the error is then below 1e-15 of the
// stretch's scale); where both fields are tails to infinity the integral is exact. Zero where
// either profile holds no field.
cplx field_inner(const Profile& a, const Profile& b);

// The number of Gauss sub-intervals field_inner(a, b) integrates (its stretches' count, without
// the exact tails): the measure of its work, found from the boundaries and wave numbers alone.
long long field_inner_pieces(const Profile& a, const Profile& b);

// The normalised overlap of two fields, |<a, b>|^2 / (<a, a> <b, b>), in [0, 1]: the power
// form, 1 for fields of the same shape whatever their scale and phase, 0 for fields that do not
// meet. 0 when either field is zero or not finite.
double field_overlap(const Profile& a, const Profile& b);

// Overlaps below this are never matched: a mode of the next point that overlaps no mode of
// the previous one by at least half is a new mode. Half keeps both guides' identities at a
// crossing of uncoupled guides (overlap near 1 with itself, near 0 with the other) and
// refuses a match between fields of different shape.
constexpr double kMatchMin = 0.5;

// The assignment of modes of the previous point (rows) to modes of the next (columns) that
// maximises the total overlap, overlap[i][j] in [0, 1]; pairs below `min_overlap` are not
// matched. Returns, for each column, its row or -1 (a new mode). Rows may differ in number
// from columns; every row of the matrix has the same length.
std::vector<int> match_modes(const std::vector<std::vector<double>>& overlap,
                             double min_overlap = kMatchMin);

// Identities along a sweep, in sweep order: feed each point's overlaps with the point before
// (an empty matrix for the first point, with the point's mode count), get each mode's
// identity. A mode that is matched keeps its identity; any other gets the next new one
// (0, 1, 2, ... in order of appearance). The result depends only on the overlaps, so points
// computed on other threads or machines get the same identities when fed in sweep order.
class ModeTracker {
 public:
  // The identities of the next point's modes. `overlap` has one row per mode of the previous
  // point and one column per mode of this one; for the first point (or after a point without
  // modes) give `count` modes and no rows.
  std::vector<int> next(const std::vector<std::vector<double>>& overlap, int count,
                        double min_overlap = kMatchMin);

 private:
  std::vector<int> last_;
  int issued_ = 0;
};

// The most work FieldTracker spends on one point, in Gauss sub-intervals (one to three
// microseconds each, so two to five minutes of one core). The work of a point is counted before
// any integral: 1 + field_inner_pieces for each of its fields with itself and for each
// comparison of a field of the point before with one of this point of the same polarization
// (one per move of the boundaries, see FieldTracker), a 64th of the pieces of both fields per
// comparison for walking their boundaries, and n^3 / 1000 for the assignment (n = both points'
// mode count). Real stacks need less: 100 modes of one polarization on a
// 1000-layer stack take 1.0 * 10^7 (twice that with a layer's thickness swept), the 150 modes of
// one polarization of a 100-um slab 2.7 * 10^7 (5.4 * 10^7 with its thickness swept;
// docs/output.md). A point asking more (thousands of modes, wave numbers times thicknesses of
// millions on many layers) comes from a damaged or crafted share, and is not matched.
constexpr long long kTrackWorkMax = 100'000'000;

// Identities along a sweep from the modes' fields: each point's modes are matched with those of
// the point before by field_overlap (fields of different polarization never match). Where the
// inner layer boundaries moved between the points (a layer's thickness swept), a mode of the
// point before is also compared moved as the boundary nearest its field (largest |FY|) moved,
// and the better overlap counts: a lower cladding swept in thickness carries the guide above
// it, and its modes keep their identities. A point whose work exceeds kTrackWorkMax is not matched:
// no integral is taken, its modes get new identities, and the point after it is compared with none
// (its modes get new ones too).
class FieldTracker {
 public:
  struct Field {
    int polarization = 0;  // any tag: only equal tags are compared
    Profile profile;
  };
  // The identities of the next point's modes, in the order given.
  std::vector<int> next(std::vector<Field> fields, double min_overlap = kMatchMin);
  // The work the last point asked for (counted no further than just past the limit).
  long long work() const { return work_; }
  // False when the last point's work exceeded kTrackWorkMax, so that it was not matched.
  bool matched() const { return work_ <= kTrackWorkMax; }
  // The work `fields` would ask for as the next point, counted until it exceeds `limit`.
  long long work_of(const std::vector<Field>& fields, long long limit = kTrackWorkMax) const;

 private:
  ModeTracker tracker_;
  std::vector<Field> last_;
  std::vector<double> last_norm_;  // <f, f> of each field of last_
  long long work_ = 0;
};

}  // namespace modes
