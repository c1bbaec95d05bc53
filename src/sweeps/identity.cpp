// The identities: each mode with a field is matched with the modes of the point written before
// by the normalised overlap of their fields (modes of other polarizations overlap 0), the
// assignment of largest total overlap with the core's threshold (kMatchMin); a mode without a
// field gets no identity, and a point without modes ends every identity. A point the core's
// tracker leaves unmatched (its work over modes::kTrackWorkMax) gets a warning naming it.
#include "sweeps/identity.h"

#include <string>
#include <vector>

#include "modes/tracking.h"
#include "state/tracked.h"

namespace sweeps {

namespace {

modes::StackField stack_field(const state::ModeShape& m) {
  modes::StackField f;
  f.layers = m.layers;
  f.x = m.x;
  f.k = m.k;
  f.g = m.g;
  f.fy = m.fy;
  f.fz = m.fz;
  f.wall_first = m.wall_first;
  f.wall_last = m.wall_last;
  f.reach_first = m.reach_first;
  f.reach_last = m.reach_last;
  return f;
}

class Identities : public state::RowTracker {
 public:
  bool rows(std::string_view text, std::string& out, std::string& warning) override {
    state::TrackedRows t;
    if (!state::read_tracked(text, t)) return false;
    std::vector<modes::FieldTracker::Field> now;
    for (const state::ModeShape& m : t.shapes)
      if (m.layers > 0) now.push_back({m.pol, modes::Profile(stack_field(m))});
    const std::vector<int> ids = tracker_.next(std::move(now));
    ++point_;
    if (!tracker_.matched())
      warning = " *** WARNING ...  MODE IDENTITIES OF POINT " + std::to_string(point_) +
                " NOT MATCHED: THE FIELD OVERLAPS WOULD TAKE MORE THAN " +
                std::to_string(modes::kTrackWorkMax) +
                " GAUSS PIECES.  ITS MODES AND THOSE OF THE NEXT POINT GET NEW IDENTITIES.";
    std::size_t k = 0;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      out += state::row_with_id(t, i, t.shapes[i].layers > 0 ? ids[k++] : -1);
      out += '\n';
    }
    return true;
  }

 private:
  modes::FieldTracker tracker_;
  long point_ = 0;  // the points given identities so far
};

}  // namespace

std::unique_ptr<state::RowTracker> identity_tracker() { return std::make_unique<Identities>(); }

}  // namespace sweeps
