// The identities: each mode with a field is matched with the modes of the point written before
// by the normalised overlap of their fields (modes of other polarizations overlap 0), the
// assignment of largest total overlap with the core's threshold (kMatchMin); a mode without a
// field gets no identity, and a point without modes ends every identity.
#include "sweeps/identity.h"

#include <string>
#include <utility>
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
  bool rows(std::string_view text, std::string& out) override {
    state::TrackedRows t;
    if (!state::read_tracked(text, t)) return false;
    std::vector<std::pair<int, modes::Profile>> now;  // polarization and field
    for (const state::ModeShape& m : t.shapes)
      if (m.layers > 0) now.emplace_back(m.pol, modes::Profile(stack_field(m)));
    std::vector<std::vector<double>> overlap;
    if (!now.empty())
      for (const auto& [pol, field] : last_) {
        overlap.emplace_back();
        for (const auto& [p, f] : now)
          overlap.back().push_back(p == pol ? modes::field_overlap(field, f) : 0.0);
      }
    const std::vector<int> ids = tracker_.next(overlap, static_cast<int>(now.size()));
    std::size_t k = 0;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      out += state::row_with_id(t, i, t.shapes[i].layers > 0 ? ids[k++] : -1);
      out += '\n';
    }
    last_ = std::move(now);
    return true;
  }

 private:
  modes::ModeTracker tracker_;
  std::vector<std::pair<int, modes::Profile>> last_;
};

}  // namespace

std::unique_ptr<state::RowTracker> identity_tracker() { return std::make_unique<Identities>(); }

}  // namespace sweeps
