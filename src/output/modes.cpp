// The per-mode table (".modes"): one TAB-separated row for every mode of every sweep point.
#include "output/modes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "output/codes.h"

namespace output {

namespace {

using state::cplx;
using state::State;

enum class Kind {
  kPoint,
  kZ,
  kX,
  kM,
  kMM,
  kModeId,
  kPol,
  kQzr,
  kQzi,
  kNeffr,
  kNeffi,
  kLoss,
  kKind,
  kLossDb,
  kPhm,
  kKm,
  kIt,
  kQzerr,
  kFwhpn,
  kFwhpf,
  kGamma,
  kGammaQw,
  kPGamma,
  kGth,
  kGammaTh
};

struct Column {
  Kind kind;
  std::string name;
  int code = 0;   // sweep code
  int layer = 0;  // layer of a per-layer column
};

// Near-field widths exist when the fields are sampled for beam figures; far-field widths
// when the far field is asked for as well.
bool near_widths(const State& s) { return s.plot.NFPLT > 0 || s.plot.IFFPLT > 0; }
bool far_widths(const State& s) { return s.plot.IFFPLT != 0; }

// Entries of the confinement output list.
int selected(const State& s) { return std::clamp(s.loop.LAYCNT, 0, s.loop.LAYOUT.size()); }

bool selected_well(const State& s) {
  for (int i = 1; i <= selected(s); ++i) {
    const int n = s.loop.LAYOUT(i);
    if (s.grin.well.in_range(n) && s.grin.well(n) != 0) return true;
  }
  return false;
}

// The columns of the table, in order. `wells` says whether the well sum is one of them.
std::vector<Column> columns(const State& s, bool wells) {
  std::vector<Column> cols;
  std::set<std::string> used;
  // A quantity swept twice gets a second name rather than a column name that repeats.
  auto add = [&](Column c) {
    std::string name = c.name;
    for (int k = 2; used.count(name) != 0; ++k) name = c.name + "_" + std::to_string(k);
    used.insert(name);
    c.name = name;
    cols.push_back(std::move(c));
  };
  add({Kind::kPoint, "POINT"});
  for (int ii = 1; ii <= std::min(s.nloop.NLOOPZ, 20); ++ii) {
    for (int iii = 1; iii <= z_entries(s, ii); ++iii) {
      const int code = s.loopz.ILZ(ii, iii);
      if (const ZCode* z = zcode(code)) add({Kind::kZ, z->name, code});
    }
  }
  for (int ii = 1; ii <= std::min(s.nloop.LOOPN, 40); ++ii) {
    for (int iii = 1; iii <= x_entries(s, ii); ++iii) {
      const int code = s.loop.ILX(ii, iii), layer = s.loop.LAYCH(ii, iii);
      const XCode* x = xcode(code);
      if (x == nullptr || !x_valid(s, code, layer)) continue;
      add({Kind::kX,
           x->layered ? std::string(x->name) + "(" + std::to_string(layer) + ")" : x->name, code,
           layer});
    }
  }
  // With CASE LEAKY=1: whether each mode is guided or leaky, and its loss in dB/cm.
  const bool leaky = s.kasets.LEAKY > 0;
  add({Kind::kM, "M"});
  add({Kind::kMM, "MM"});
  if (s.fileflag.MODEID > 0) add({Kind::kModeId, "MODE_ID"});
  for (const auto& [kind, name] : {std::pair{Kind::kPol, "POL"},
                                   {Kind::kKind, "KIND"},
                                   {Kind::kQzr, "QZR"},
                                   {Kind::kQzi, "QZI"},
                                   {Kind::kNeffr, "NEFFR"},
                                   {Kind::kNeffi, "NEFFI"},
                                   {Kind::kLoss, "LOSS"},
                                   {Kind::kLossDb, "LOSS_DB"},
                                   {Kind::kPhm, "PHM"},
                                   {Kind::kKm, "KM"},
                                   {Kind::kIt, "IT"}})
    if (leaky || (kind != Kind::kKind && kind != Kind::kLossDb)) add({kind, name});
  if (s.fileflag.QZERR > 0) add({Kind::kQzerr, "QZERR"});
  if (near_widths(s)) add({Kind::kFwhpn, "FWHPN"});
  if (far_widths(s)) add({Kind::kFwhpf, "FWHPF"});
  for (int i = 1; i <= selected(s); ++i) {
    const int n = s.loop.LAYOUT(i);
    add({Kind::kGamma, "GAMMA(" + std::to_string(n) + ")", 0, n});
  }
  if (wells) add({Kind::kGammaQw, "GAMMA_QW"});
  if (s.gamsel.POWGAM > 0) {
    for (int i = 1; i <= selected(s); ++i) {
      const int n = s.loop.LAYOUT(i);
      add({Kind::kPGamma, "PGAMMA(" + std::to_string(n) + ")", 0, n});
    }
  }
  if (s.thresh.on) {
    add({Kind::kGth, "GTH"});
    add({Kind::kGammaTh, "GAMMA_TH"});
  }
  return cols;
}

// Shortest text that reads back as the same double; empty for NaN and infinities.
std::string number(double v) {
  if (!std::isfinite(v)) return {};
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string integer(long v) { return std::to_string(v); }

// What one mode of the point holds, worked out once for its row.
struct ModeRow {
  int m = 0;
  bool converged = false;  // a root: results are shown
  bool fields = false;     // confinement factors were computed for it
  cplx neff;
};

// Power loss of the mode in 1/cm: twice the imaginary part of the propagation coefficient
// KC KO n_eff, lengths in micrometres.
double loss_per_cm(const State& s, const ModeRow& r) {
  const cplx beta = s.strct.KCC * s.laycom.KO * r.neff;
  return 2 * beta.imag() * 1e4;
}

// The confinement factor of layer n, when the confinement part computed it for this point:
// inner layers when selected, the outer layers only as it decides for them.
bool gamma_of(const State& s, const ModeRow& r, int n, double& g) {
  const int ln = s.laycom.LN, laycnt = selected(s);
  if (!r.fields || ln < 2 || ln > state::layer_capacity(s) || n < 1 || n > ln) return false;
  const bool all = s.gamsel.GAMCALC != 0;
  if (n == 1 && !(all || s.loop.LAYOUT(1) == 1)) return false;
  if (n == ln && !(all || (laycnt >= 1 && s.loop.LAYOUT(laycnt) == ln))) return false;
  g = s.rat1.RA(r.m, n);
  return true;
}

std::string cell(const State& s, const Column& c, const ModeRow& r, int point) {
  const int m = r.m;
  switch (c.kind) {
    case Kind::kPoint:
      return integer(point);
    case Kind::kZ:
      if (zcode(c.code)->integer) return integer(static_cast<long>(z_get(s, c.code)));
      return number(z_get(s, c.code));
    case Kind::kX:
      return number(x_get(s, c.code, c.layer));
    case Kind::kM:
      return integer(m);
    case Kind::kMM:
      return integer(static_cast<long>(m) + s.kasets.MO);
    case Kind::kPol:
      return s.bdycon.KPOL == 1 ? "TE" : s.bdycon.KPOL == 2 ? "TM" : integer(s.bdycon.KPOL);
    case Kind::kKm:
      return integer(s.modset.KM(m));
    case Kind::kIt:
      return integer(s.czecom.IT(m));
    case Kind::kGth:
    case Kind::kGammaTh: {
      // On the row of the mode whose threshold was searched (its order MM at zero gain), when
      // the point has one.
      const state::Thresh& t = s.thresh;
      if (!t.converged || static_cast<long>(m) + s.kasets.MO != t.mode) return {};
      return number(c.kind == Kind::kGth ? t.gain : t.gamma);
    }
    default:
      break;
  }
  if (!r.converged) return {};
  switch (c.kind) {
    case Kind::kQzr:
      return number(s.modset.QZM(m).real());
    case Kind::kQzi:
      return number(s.modset.QZM(m).imag());
    case Kind::kNeffr:
      return number(r.neff.real());
    case Kind::kNeffi:
      return number(r.neff.imag());
    case Kind::kLoss:
      return number(loss_per_cm(s, r));
    case Kind::kLossDb:
      return number(10 / std::log(10.0) * loss_per_cm(s, r));
    case Kind::kKind:
      return s.modetab.leaky.in_range(m) && s.modetab.leaky(m) > 0 ? "leaky" : "guided";
    case Kind::kPhm:
      return number(s.modset.PHM(m).real());
    case Kind::kQzerr:
      return number(s.modetab.qzerr(m));
    case Kind::kFwhpn:
      return number(s.modetab.fwhpn(m));
    case Kind::kFwhpf:
      return number(s.modetab.fwhpf(m));
    case Kind::kGamma: {
      double g = 0;
      return gamma_of(s, r, c.layer, g) ? number(g) : std::string();
    }
    case Kind::kPGamma: {
      double g = 0;
      return gamma_of(s, r, c.layer, g) ? number(s.rat1.power(r.m, c.layer)) : std::string();
    }
    case Kind::kGammaQw: {
      if (!r.fields) return {};
      double sum = 0;
      for (int i = 1; i <= selected(s); ++i) {
        const int n = s.loop.LAYOUT(i);
        double g = 0;
        if (s.grin.well.in_range(n) && s.grin.well(n) != 0 && gamma_of(s, r, n, g)) sum += g;
      }
      return number(sum);
    }
    default:
      return {};
  }
}

std::string joined(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  return line;
}

void write_cells(state::Unit& u, const std::vector<std::string>& cells) { u.line(joined(cells)); }

}  // namespace

void mode_table_header(State& s, int unit) {
  s.modetab.wells = s.loop.LAYCNT > 0 && selected_well(s);
  std::vector<std::string> names;
  for (const Column& c : columns(s, s.modetab.wells)) names.push_back(c.name);
  write_cells(s.io.unit(unit), names);
}

void mode_table_rows(State& s, int unit, int point) {
  const std::vector<Column> cols = columns(s, s.modetab.wells);
  const int nm = std::clamp(s.modset.NM, 0, state::mode_capacity(s));
  // With identities, the rows wait for them with the modes' fields (state/tracked.h).
  const bool ids = s.fileflag.MODEID > 0;
  state::TrackedRows tracked;
  for (std::size_t c = 0; c < cols.size(); ++c)
    if (cols[c].kind == Kind::kModeId) tracked.column = static_cast<int>(c);
  for (int m = 1; m <= nm; ++m) {
    ModeRow r;
    r.m = m;
    const int km = s.modset.KM(m);
    r.converged = km >= 5;
    // The confinement factors are computed for the modes that got a field (FLDINT's rule).
    r.fields = km >= std::max(5, s.kasets.KMDO);
    r.neff = std::sqrt(s.modset.QZM(m));
    std::vector<std::string> cells;
    for (const Column& c : cols) cells.push_back(cell(s, c, r, point));
    if (!ids) {
      write_cells(s.io.unit(unit), cells);
      continue;
    }
    tracked.rows.push_back(joined(cells));
    const auto k = static_cast<std::size_t>(m - 1);
    tracked.shapes.push_back(r.fields && k < s.modetab.shapes.size() ? s.modetab.shapes[k]
                                                                     : state::ModeShape{});
  }
  if (ids) s.io.track(unit, state::write_tracked(tracked));
}

}  // namespace output
