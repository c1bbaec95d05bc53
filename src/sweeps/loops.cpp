// LOOPZSUB and LOOPX: the structure sweep and the nested layer sweeps, one evaluation per point.
#include "sweeps/loops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "fields/fields.h"
#include "output/codes.h"
#include "output/files.h"
#include "output/modes.h"
#include "output/report.h"
#include "solver/solver.h"
#include "structure/limits.h"
#include "structure/structure.h"
#include "sweeps/identity.h"
#include "sweeps/sweeps.h"

namespace sweeps {

namespace {

using state::State;

constexpr int kResultUnit = 10;
constexpr int kLayerUnit = 3;

void range_error(State& s, const std::string& name, const char* what) {
  s.err.NERR = -1;
  s.err.ERRMES = state::trim_right(name) + " LOOP ERROR,  " + what;
}

// Count from start to final value in steps of inc, halves of a step rounded away from zero.
// An increment of 0 gives one point.
void count_points(State& s, const std::string& name, double start, double final_value, double inc,
                  int& n) {
  n = 1;
  if (inc != 0) {
    const double q = (final_value - start) / inc;
    const double r = q >= 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5);
    if (!std::isfinite(r) || r + 1 > kMaxPoints) {
      range_error(s, name, "TOO MANY POINTS");
      return;
    }
    n = static_cast<int>(r) + 1;
  }
  if (n < 1) range_error(s, name, "ENDPOINT < STARTPOINT");
}

// A sweep may not take a value where a deck may not give it (structure/limits.h); the start
// value was checked on its card, so the final one decides.
void final_in_range(State& s, const std::string& name, double final_value) {
  if (s.err.NERR == 0 && !structure::range_problem(name, final_value).empty())
    range_error(s, name, "VALUE OUT OF RANGE");
}

// A layer entry naming a layer no array holds cannot be applied: reported like a range error.
bool layers_valid(State& s, int level) {
  for (int j = 1; j <= output::x_entries(s, level); ++j) {
    const int code = s.loop.ILX(level, j);
    const output::XCode* c = output::xcode(code);
    if (c != nullptr && !output::x_valid(s, code, s.loop.LAYCH(level, j))) {
      range_error(s, c->name, "LAYER OUT OF RANGE");
      return false;
    }
  }
  return true;
}

// True when the sweep must end before its next point: a stop was requested by a signal, or
// a result file can no longer be written (a full disk; the files are reported as they close).
bool must_stop(State& s) { return s.io.run().stop_signal() != 0 || output::result_file_failed(s); }

// The per-mode rows of the point just evaluated; points are numbered in sweep order.
void write_mode_rows(State& s) {
  ++s.modetab.point;
  if (s.fileflag.MODTAB > 0) output::mode_table_rows(s, output::kModesUnit, s.modetab.point);
}

}  // namespace

void open_point(State& s, int iz, int i) {
  state::FILEFLAG& ff = s.fileflag;
  const bool new_set = ff.SPLTFL == 2 || (ff.SPLTFL == 1 && ((s.lastm.XLASTLOOP == 0 && iz == 1) ||
                                                             (s.lastm.XLASTLOOP != 0 && i == 1)));
  if (ff.OPENF == 0 || new_set) {
    output::FILES(s);
    for (const std::string& w : s.deck_warnings) state::listing(s, w);
    s.io.blank();
    if (ff.DBOUT > 0) output::LABELS(s, kResultUnit, ff.SPLTFL);
    if (ff.MODTAB > 0) output::mode_table_header(s, output::kModesUnit);
  }
  if (ff.LYROUT > 0) output::OUTLAY(s, kLayerUnit, s.laycom.LN);
}

void pass_point(State& s) {
  solver::next_case(s);
  ++s.modetab.point;
}

void mark_point(State& s) {
  for (int n : output::kResultUnits) s.io.unit(n).mark();
}

void abandon_point(State& s) {
  for (int n : output::kResultUnits) s.io.unit(n).rollback();
}

// A point whose stack has a layer without an index (a material model outside its range):
// its modes are not computed with whatever index the layer held before. The listing and the
// screen say why; every mode gets status 0, so no result is shown for it.
void skip_point(State& s) {
  solver::next_case(s);  // the case numbering goes on as the set-up would take it
  for (const std::string& e : s.index_errors) {
    state::listing(s, e);
    s.io.say(e);
  }
  const std::string why = " *** NO MODES ARE COMPUTED AT THIS POINT: A LAYER HAS NO INDEX.";
  state::listing(s, why);
  s.io.say(why);
  s.modset.NM = std::clamp(s.kasets.MN, 0, state::mode_capacity(s));
  for (int m = 1; m <= state::mode_capacity(s); ++m) s.modset.KM(m) = 0;
  s.modetab.fwhpn.fill(std::numeric_limits<double>::quiet_NaN());
  s.modetab.fwhpf.fill(std::numeric_limits<double>::quiet_NaN());
  s.modetab.qzerr.fill(std::numeric_limits<double>::quiet_NaN());
  s.modetab.leaky.fill(0);
  s.modetab.shapes.clear();
  s.thresh.computed = s.thresh.converged = false;
}

bool compute_point(State& s, bool dot) {
  if (s.index_errors.empty()) {
    solver::PUTSIN(s);
    solver::SEARCH(s);
    if (s.io.run().stop_signal() != 0) return false;
    fields::FIELDS(s);
    fields::FLDINT(s);
    if (s.thresh.on) {
      solver::THRESHOLD(s);
      if (s.io.run().stop_signal() != 0) return false;
    }
  } else {
    ++s.tally.bad_index;
    skip_point(s);
  }
  ++s.tally.points;
  bool found = false;
  for (int m = 1; m <= std::clamp(s.modset.NM, 0, state::mode_capacity(s)); ++m)
    found = found || s.modset.KM(m) >= 5;
  if (!found) ++s.tally.no_mode;
  if (s.thresh.on) {
    ++s.tally.thresholds;
    if (!s.thresh.converged) ++s.tally.no_threshold;
  }
  if (dot) s.io.raw(".");
  if (s.fileflag.DBOUT > 0) output::WRITE(s, kResultUnit, s.fileflag.SPLTFL);
  write_mode_rows(s);
  // The new file set replaces the old one only now that it holds a whole point.
  output::commit_result_files(s);
  return true;
}

namespace {
void walk_x(State& s, int iz, int& m, PointHook* hook);
}  // namespace

void NUMZLP(State& s, double FINV, int ILZ, double ZINC, int& N) {
  s.err.NERR = 0;
  const output::ZCode* c = output::zcode(ILZ);
  if (c == nullptr) {
    N = 1;
    return;
  }
  count_points(s, c->name, output::z_start(s, ILZ), FINV, ZINC, N);
  final_in_range(s, c->name, FINV);
}

void NUMLOO(State& s, double FINV, int ILX, int LAYCH, double XINC, int& N) {
  s.err.NERR = 0;
  const output::XCode* c = output::xcode(ILX);
  if (c == nullptr) {
    N = 1;
    return;
  }
  if (!output::x_valid(s, ILX, LAYCH)) {
    N = 0;
    range_error(s, c->name, "LAYER OUT OF RANGE");
    return;
  }
  count_points(s, c->name, output::x_start(s, ILX, LAYCH), FINV, XINC, N);
  final_in_range(s, c->name, FINV);
}

void ZINCR(State& s, int i, int level) {
  for (int j = 1; j <= output::z_entries(s, level); ++j) {
    const int code = s.loopz.ILZ(level, j);
    const output::ZCode* c = output::zcode(code);
    if (c == nullptr) continue;
    if (i == 1) {
      output::z_set(s, code, output::z_start(s, code));
    } else {
      // Repeated addition; integer parameters truncate toward zero after each step.
      output::z_set(s, code, output::z_get(s, code) + s.loopz.ZINC(level, j));
    }
    if (code == 17 || code == 18) s.modset.QZM(1) = {s.modset.QZMR, s.modset.QZMI};
    if (code == 17) s.kasets.INITGS = 0;
  }
}

void XINCR(State& s, int i, int level) {
  const int ln = s.laycom.LN;
  if (s.laycom.TL.in_range(ln)) s.laycom.TL(ln) = 0;
  for (int j = 1; j <= output::x_entries(s, level); ++j) {
    const int code = s.loop.ILX(level, j), layer = s.loop.LAYCH(level, j);
    if (!output::x_valid(s, code, layer)) continue;
    if (i == 1) {
      output::x_set(s, code, layer, output::x_start(s, code, layer));
    } else {
      output::x_set(s, code, layer, output::x_get(s, code, layer) + s.loop.XINC(level, j));
    }
  }
}

std::vector<std::string> tally_report(const state::RunTally& t, bool& failed) {
  std::vector<std::string> lines;
  const std::string of = " of " + std::to_string(t.points) + " points";
  failed = false;
  if (t.bad_index > 0) {
    lines.push_back("a material model gave no index for a layer at " + std::to_string(t.bad_index) +
                    of + ": no modes were computed there (see the listing)");
    failed = true;
  }
  if (t.points > 0 && t.no_mode == t.points) {
    lines.push_back("no mode was found at any of the " + std::to_string(t.points) + " points");
    failed = true;
  } else if (t.no_mode > 0) {
    lines.push_back("no mode was found at " + std::to_string(t.no_mode) + of);
  }
  // THRESH: the run fails when not one point has a threshold gain (see docs/threshold.md).
  if (t.thresholds > 0 && t.no_threshold == t.thresholds) {
    lines.push_back("no threshold gain was found at any of the " + std::to_string(t.thresholds) +
                    " points (see the listing)");
    failed = true;
  } else if (t.no_threshold > 0) {
    lines.push_back("no threshold gain was found at " + std::to_string(t.no_threshold) + " of " +
                    std::to_string(t.thresholds) + " points (see the listing)");
  }
  return lines;
}

void count_sweeps(State& s) {
  s.nloop.NLOOPZ = 0;
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j)
      if (s.loopz.ILZ(i, j) > 0) s.nloop.NLOOPZ = 1;
  s.lastm.XLASTLOOP = 0;
  s.nloop.LOOPN = 0;
  for (int i = 1; i <= 40; ++i)
    for (int j = 1; j <= 40; ++j)
      if (s.loop.ILX(i, j) > 0) {
        ++s.nloop.LOOPN;
        s.lastm.XLASTLOOP = i;
      }
}

namespace {

void walk_z(State& s, int level, PointHook* hook) {
  const bool known = level >= 1 && level <= 20;
  int n = 1;
  s.modetab.point = 0;
  // Identities start afresh with every evaluation (they are given where rows are written).
  s.io.set_tracker(identity_tracker());
  NUMZLP(s, known ? s.loopz.ZFINV(level, 1) : 0, known ? s.loopz.ILZ(level, 1) : 0,
         known ? s.loopz.ZINC(level, 1) : 0, n);
  if (s.err.NERR != 0) return;
  for (int i = 1; i <= n; ++i) {
    if (must_stop(s)) break;
    ZINCR(s, i, level);
    int line = 1;
    structure::STRUCT(s, line, 0, s.filesm.TFILE);
    s.laycom.LN = line;
    if (s.err.NERR < 0) break;
    if (s.kasets.INITGS > 0) solver::GUESS(s);
    int m = 1;
    walk_x(s, i, m, hook);
    if (s.err.NERR != 0) break;
    if (i == n || s.fileflag.SPLTFL == 2) output::close_result_files(s);
  }
  // An evaluation ended by an error or a stop keeps the points written so far.
  output::close_result_files(s);
}

void walk_x(State& s, int iz, int& m, PointHook* hook) {
  const bool known = m >= 1 && m <= 40;
  int n = 1;
  if (known && layers_valid(s, m)) {
    NUMLOO(s, s.loop.FINV(m, 1), s.loop.ILX(m, 1), s.loop.LAYCH(m, 1), s.loop.XINC(m, 1), n);
  }
  if (s.err.NERR == 0) {
    for (int i = 1; i <= n; ++i) {
      if (must_stop(s)) break;
      XINCR(s, i, m);
      if (m < s.nloop.LOOPN) {
        ++m;
        walk_x(s, iz, m, hook);
        if (s.err.NERR != 0) break;
      } else if (hook != nullptr) {
        hook->at_point(s, iz, i);
      } else {
        mark_point(s);
        open_point(s, iz, i);
        if (!compute_point(s, true)) abandon_point(s);
      }
    }
  }
  --m;
}

}  // namespace

void walk(State& s, PointHook* hook) { walk_z(s, 1, hook); }

bool check_material_points(State& s) {
  if (!s.materials.used()) return true;
  class Skip : public PointHook {
    void at_point(State&, int, int) override {}
  } skip;
  auto c = std::make_unique<State>(s);
  state::Record scratch;
  c->io.record(&scratch);
  c->fileflag.OPENF = 0;
  walk(*c, &skip);
  c->io.record(nullptr);
  // Only a layer pass's error: the sweep's own range errors stay with the evaluation.
  if (c->err.NERR > -2) return true;
  s.err = c->err;
  return false;
}

void LOOPZSUB(State& s, int level) {
  if (level == 1 && !check_material_points(s)) return;
  walk_z(s, level, nullptr);
}

void LOOPX(State& s, int iz, int& m) { walk_x(s, iz, m, nullptr); }

}  // namespace sweeps
