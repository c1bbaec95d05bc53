// The STRUCT card vocabulary: shared structure parameters and their sweep start values.
#include "structure/limits.h"
#include "structure/pass.h"
#include "structure/structure.h"

namespace structure {

namespace {

// Set number 1..4 of a keyword ending in that digit (XPERC3 -> 3), or 0.
int set_digit(const std::string& VNAME, const std::string& stem) {
  if (VNAME.size() != stem.size() + 1 || VNAME.compare(0, stem.size(), stem) != 0) return 0;
  const char d = VNAME.back();
  return d >= '1' && d <= '4' ? d - '0' : 0;
}

}  // namespace

bool apply_struct_item(state::State& s, const std::string& VNAME, double VALUE,
                       const std::string& CHVAL, int& LINE) {
  (void)CHVAL;  // the STRUCT card takes plain numbers; a "^" is read as its number
  auto& g = s.grin;
  auto& z = s.intz;
  const std::string k = state::trim_right(VNAME);
  const double v = VALUE;
  if (std::string note = range_problem(k, v); !note.empty()) {
    s.err.NOTE = std::move(note);
    return false;
  }
  if (k == "WVL") {
    s.laycom.WVL = z.INTWVL = v;
  } else if (k == "BALPERC" || k == "QWALPERC") {
    // An index the model cannot give at this wavelength is the card's error: the deck asks for
    // a barrier or well index that does not exist.
    if (!material_index(s, "STRUCT " + k, 0, v, 0.0, k == "BALPERC" ? g.NBAR : g.NQW)) {
      s.err.NOTE = s.index_errors.back();
      s.index_errors.pop_back();
      return false;
    }
  } else if (k == "LGRAD") {
    g.LGRAD = trunc_int(v);
  } else if (k == "LSTART") {
    g.LSTART = LINE = trunc_int(v);
  } else if (k == "LN") {
    // A count the layer arrays cannot hold would mislead every later stage.
    const int ln = trunc_int(v);
    if (ln < 1 || !state::grow_layers(s, ln)) return false;
    s.laycom.LN = ln;
  } else if (k == "NSLC1") {
    g.NSLC1 = z.INTNSLC(1) = trunc_int(v);
  } else if (k == "NSLC2") {
    g.NSLC2 = z.INTNSLC(2) = trunc_int(v);
  } else if (k == "NQW") {
    g.NQW = z.INTNQW = v;
  } else if (k == "NUMQW" || k == "NUMQWS") {
    g.NUMQW = z.INTNUMQW = trunc_int(v);
  } else if (k == "NBAR") {
    g.NBAR = z.INTNBAR = v;
  } else if (k == "QW") {
    g.QW = z.INTQW = v;
  } else if (k == "BW") {
    g.BW = z.INTBW = v;
  } else if (k == "GRW") {
    g.GRW(1) = z.INTGRW(1) = v;
  } else if (set_digit(k, "ALPERC") > 0) {
    outdated_alperc(s, k);
  } else if (int n = set_digit(k, "XPERC"); n > 0) {
    g.XPERC(n) = z.INTXPERC(n) = v;
  } else if (int n = set_digit(k, "YPERC"); n > 0) {
    g.YPERC(n) = z.INTYPERC(n) = v;
  } else if (int n = set_digit(k, "MATSYS"); n > 0) {
    g.MATSYS(n) = trunc_int(10.0 * v);
  } else if (int n = set_digit(k, "GRW"); n > 0) {
    g.GRW(n) = z.INTGRW(n) = v;
  } else {
    return false;
  }
  return true;
}

}  // namespace structure
