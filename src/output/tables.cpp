// LABELS and WRITE: header and rows of the result table (".db").
#include <string>
#include <vector>

#include "output/codes.h"
#include "output/files.h"
#include "output/format.h"

namespace output {

namespace {

using state::State;

// Ends every label and value cell, so each column of the header and of a row is one TAB-delimited
// field; LABELS and WRITE add no separator of their own.
const char kTab[] = "\t";

// One kind per column. columns() chooses which kinds appear and in what order, while label() and
// value() each switch over the kind, so a new kind needs a case in both.
enum class Kind {
  kZ,
  kX,
  kPhm,
  kGamma,
  kPGamma,
  kCGamma,
  kQzmr,
  kQzmi,
  kWzr,
  kWzi,
  kQzr,
  kQzi,
  kFwhpn,
  kFwhpf,
  kKm,
  kIt,
  kGth
};

// code is read only for kZ and kX columns; layer only for kX and the per-layer confinement columns
// (kGamma, kPGamma, kCGamma).
struct Column {
  Kind kind;
  int code = 0;   // sweep code
  int layer = 0;  // layer number of a per-layer column
};

// The columns of the table, in order. One rule for the header and the rows, so they match.
std::vector<Column> columns(const State& s, int split) {
  std::vector<Column> cols;
  const state::OUTFLAG& of = s.outflag;
  const int nz = s.nloop.NLOOPZ, nx = s.nloop.LOOPN;
  bool qzmr_swept = false, qzmi_swept = false;
  // Values that the file names carry (split modes) are left out.
  for (int ii = 1; ii <= std::min(nz, 20); ++ii) {
    // split 2 drops every z column. split 1 keeps only the entries of the last z loop, and only
    // when there are no x loops: with nz=3, nx=0 only ii=3 stays; with nx=2 none does.
    if (split == 2 || (split == 1 && (nx > 0 || ii != nz))) continue;
    for (int iii = 1; iii <= z_entries(s, ii); ++iii) {
      const int code = s.loopz.ILZ(ii, iii);
      if (zcode(code) == nullptr) continue;
      cols.push_back({Kind::kZ, code});
      // Codes 17 and 18 put QZMR and QZMI among the swept columns, and the flags below then do not
      // add them a second time.
      qzmr_swept = qzmr_swept || code == 17;
      qzmi_swept = qzmi_swept || code == 18;
    }
  }
  for (int ii = 1; ii <= nx; ++ii) {
    // The same rule for x loops: split 1 keeps only the entries of the last x loop.
    if (split == 2 || (split == 1 && ii != nx)) continue;
    for (int iii = 1; iii <= x_entries(s, ii); ++iii) {
      const int code = s.loop.ILX(ii, iii);
      // Code 6 (JE) is a column only when JEO is set.
      if (xcode(code) == nullptr || (code == 6 && of.JEO <= 0)) continue;
      cols.push_back({Kind::kX, code, s.loop.LAYCH(ii, iii)});
    }
  }
  if (of.PHMO > 0) cols.push_back({Kind::kPhm});
  if (of.RAO > 0) {
    // Bounded by both LAYCNT and the list's size, so a count above the list's length reads no
    // further. Each selected layer's GAMMA, PGAMMA and complex GAMMA columns stay side by side.
    for (int i = 1; i <= std::min(s.loop.LAYCNT, s.loop.LAYOUT.size()); ++i) {
      const int n = s.loop.LAYOUT(i);
      cols.push_back({Kind::kGamma, 0, n});
      if (s.gamsel.POWGAM > 0) cols.push_back({Kind::kPGamma, 0, n});
      if (s.gamsel.COMPGAM == 1) cols.push_back({Kind::kCGamma, 0, n});
    }
  }
  if (of.QZMRO > 0 && !qzmr_swept) cols.push_back({Kind::kQzmr});
  if (of.QZMIO > 0 && !qzmi_swept) cols.push_back({Kind::kQzmi});
  // Each positive flag adds its column, in this order.
  const std::pair<int, Kind> tail[] = {{of.WZRO, Kind::kWzr},     {of.WZIO, Kind::kWzi},
                                       {of.QZRO, Kind::kQzr},     {of.QZIO, Kind::kQzi},
                                       {of.FWHPNO, Kind::kFwhpn}, {of.FWHPFO, Kind::kFwhpf},
                                       {of.KMO, Kind::kKm},       {of.ITO, Kind::kIt}};
  for (const auto& [on, kind] : tail)
    if (on > 0) cols.push_back({kind});
  // GTH needs both its output flag and a threshold search (thresh.on).
  if (of.GTHO > 0 && s.thresh.on) cols.push_back({Kind::kGth});
  return cols;
}

// Label layouts.
std::string label_s(std::string_view label) { return Line().X(4).A(5, label).X(4).A(kTab).str(); }
// Wide z codes get a nine-column label with no trailing blanks. label_s gives 4+5+4 = 13 columns.
std::string label_w(std::string_view label) { return Line().X(4).A(9, label).A(kTab).str(); }
// 2+6+2+1+2 = 13 columns while the layer fits two digits: "GAMMA(" with layer 3 gives "  GAMMA( 3)
// ". Layer 123 makes the label one column wider.
std::string label_l(std::string_view text, int n) {
  return Line().X(2).A(6, text).Ifit(2, n).A(1, ")").X(2).A(kTab).str();
}

// Value layouts.
std::string value_r(double v) { return Line().ES(13, 6, v).A(kTab).str(); }
// 4 blanks, I4 and 5 blanks make 13 columns, as wide as the ES13.6 field of value_r.
std::string value_n(long v) { return Line().X(4).I(4, v).X(5).A(kTab).str(); }

std::string label(const State& s, const Column& c) {
  switch (c.kind) {
    case Kind::kZ: {
      const ZCode* z = zcode(c.code);
      return z->wide ? label_w(z->column) : label_s(z->column);
    }
    case Kind::kX:
      // JE has no layer number, so it gets a label of its own.
      if (c.code == 6) return Line().X(2).A(6, "JE").A(kTab).str();
      return label_l(xcode(c.code)->column, c.layer);
    case Kind::kPhm:
      return label_s("PHM");
    case Kind::kGamma:
      return label_l("GAMMA(", c.layer);
    case Kind::kPGamma:
      // 1+7+2+1+2 = 13 columns.
      return Line().X(1).A(7, "PGAMMA(").Ifit(2, c.layer).A(1, ")").X(2).A(kTab).str();
    case Kind::kCGamma: {
      Line l;
      // Two cells, real then imaginary, each 4+11+2+1+2 = 20 columns. This matches the
      // X4,ES13.6,X3 value cells and the 20-blank cells of a mode that was not found.
      l.X(4).A(11, "GAMMA Real(").Ifit(2, c.layer).A(")").X(2).A(kTab);
      l.X(4).A(11, "GAMMA Imag(").Ifit(2, c.layer).A(")").X(2).A(kTab);
      return l.str();
    }
    case Kind::kQzmr:
      return label_s("QZMR");
    case Kind::kQzmi:
      return label_s("QZMI");
    case Kind::kWzr:
      return label_s("WZR");
    case Kind::kWzi:
      return label_s("WZI");
    case Kind::kQzr:
      return label_s("QZR");
    case Kind::kQzi:
      return label_s("QZI");
    case Kind::kFwhpn:
      return label_s("FWHPN");
    case Kind::kFwhpf:
      return label_s("FWHPF");
    case Kind::kKm:
      return label_s("KM");
    case Kind::kIt:
      return label_s("IT");
    case Kind::kGth:
      return label_s("GTH");
  }
  (void)s;
  return {};
}

// True when mode m of the point was found (a converged root): its results are numbers.
bool found(const State& s, int m) { return s.modset.KM.in_range(m) && s.modset.KM(m) >= 5; }

// The first switch returns blank cells where there is no number; the second formats the others.
std::string value(const State& s, const Column& c) {
  // The columns of the last mode (left by the confinement factors) and PHM of mode 1 hold no
  // number for a mode that was not found: empty cells, as in the per-mode table.
  const std::string blank(13, ' ');
  switch (c.kind) {
    case Kind::kGamma:
    case Kind::kPGamma:
    case Kind::kWzr:
    case Kind::kWzi:
    case Kind::kQzr:
    case Kind::kQzi:
    case Kind::kFwhpn:
    case Kind::kFwhpf:
      // Thirteen blanks keep the width of a value_r field.
      if (!found(s, s.mvalue.MM)) return blank + kTab;
      break;
    case Kind::kCGamma:
      if (!found(s, s.mvalue.MM)) return std::string(20, ' ') + kTab + std::string(20, ' ') + kTab;
      break;
    case Kind::kPhm:
      if (!found(s, 1)) return blank + kTab;
      break;
    case Kind::kGth:
      // The point's threshold gain (1/cm); empty where it has none.
      if (!s.thresh.converged) return blank + kTab;
      break;
    default:
      break;
  }
  switch (c.kind) {
    case Kind::kZ:
      if (zcode(c.code)->integer) return value_n(static_cast<long>(z_get(s, c.code)));
      return value_r(z_get(s, c.code));
    case Kind::kX:
      return value_r(x_get(s, c.code, c.layer));
    case Kind::kPhm:
      return value_r(s.modset.PHM(1).real());
    case Kind::kGamma: {
      // The mode left by the confinement factors; a layer outside the stack reads 0.
      const int m = s.mvalue.MM;
      const auto& ra = s.rat1.RA;
      // A mode or layer outside RA's rows and columns gives 0 instead of an out-of-range read.
      const bool ok = m >= 1 && m <= ra.rows() && c.layer >= 1 && c.layer <= ra.cols();
      return value_r(ok ? ra(m, c.layer) : 0.0);
    }
    case Kind::kPGamma: {
      const int m = s.mvalue.MM;
      const auto& pw = s.rat1.power;
      const bool ok = m >= 1 && m <= pw.rows() && c.layer >= 1 && c.layer <= pw.cols();
      return value_r(ok ? pw(m, c.layer) : 0.0);
    }
    case Kind::kCGamma: {
      // A layer outside MYCPXRAT gives 0+0i.
      const bool ok = s.cgamma.MYCPXRAT.in_range(c.layer);
      const state::cplx g = ok ? s.cgamma.MYCPXRAT(c.layer) : state::cplx();
      Line l;
      l.X(4).ES(13, 6, g.real()).X(3).A(kTab).X(4).ES(13, 6, g.imag()).X(3).A(kTab);
      return l.str();
    }
    case Kind::kQzmr:
      return value_r(s.modset.QZMR);
    case Kind::kQzmi:
      return value_r(s.modset.QZMI);
    case Kind::kWzr:
      return value_r(s.matsys.WZ.real());
    case Kind::kWzi:
      return value_r(s.matsys.WZ.imag());
    case Kind::kQzr:
      return value_r(s.matsys.QZS.real());
    case Kind::kQzi:
      return value_r(s.matsys.QZS.imag());
    case Kind::kFwhpn:
      return value_r(s.fulwid.FWHPN);
    case Kind::kFwhpf:
      return value_r(s.fulwid.FWHPF);
    case Kind::kKm:
      // KM and IT are those of mode 1.
      return value_n(s.modset.KM(1));
    case Kind::kIt:
      return value_n(s.czecom.IT(1));
    case Kind::kGth:
      return value_r(s.thresh.gain);
  }
  return {};
}

}  // namespace

// With CRICKET set, a " *" line comes before the header. SPLTFL must be the same as in the WRITE
// calls, or the labels and values fall under different columns.
void LABELS(State& s, int UNT, int SPLTFL) {
  state::Unit& u = s.io.unit(UNT);
  if (s.outflag.CRICKET) u.line(" *");
  // The cells go out through put, and line(" ") finishes the record.
  for (const Column& c : columns(s, SPLTFL)) u.put(label(s, c));
  u.line(" ");
}

// The columns are worked out again from the current state on every call, so the flags and loops
// must be unchanged since LABELS. Otherwise the row shifts against its header.
void WRITE(State& s, int UNT, int SPLTFL) {
  state::Unit& u = s.io.unit(UNT);
  for (const Column& c : columns(s, SPLTFL)) u.put(value(s, c));
  u.line(" ");
}

}  // namespace output
