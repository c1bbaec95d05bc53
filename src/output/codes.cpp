/*
 * Maps the numeric sweep codes to their table entries and to the fields of the state they sweep.
 * Structure codes 1..22 index kZCodes and reach a double field through z_real or an int field
 * through z_int; layer codes 1..6 index kXCodes and reach a per-layer field through x_field. The
 * getters and setters try z_real before z_int, and the layer functions check x_valid before
 * touching x_field. round_text turns a scaled value into the whole number used in file-name
 * tokens.
 */
#include "output/codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace output {

namespace {

// Indexed by code - 1, so the order of entries must follow the code numbering used by z_real,
// z_int and z_start; entries 12, 13 and 16 are the ones marked integer, matching z_int.
const ZCode kZCodes[22] = {
    {"WVL", "W", 10000, "WVL", false, "WVL=", false},
    {"GRW1", "G", 100, "GRW1", false, "GRW1=", false},
    {"QW", "QW", 10000, "QW", false, "QW=", false},
    {"NQW", "Q", 100, "NQW", false, "NQW=", false},
    {"XPERC1", "X", 100, "XPERC(1)", true, "XPERC1=", false},
    {"XPERC2", "X", 100, "XPERC(2)", true, "XPERC2=", false},
    {"XPERC3", "X", 100, "XPERC(3)", true, "XPERC3=", false},
    {"XPERC4", "X", 100, "XPERC(4)", true, "XPERC4=", false},
    {"GRW2", "G", 100, "GRW2", false, "GRW2=", false},
    {"GRW3", "G", 100, "GRW3", false, "GRW3=", false},
    {"GRW4", "G", 100, "GRW4", false, "GRW4=", false},
    {"NSLC1", "S", 1, "NSLC1", false, "NSLC1=", true},
    {"NSLC2", "S", 1, "NSLC2", false, "NSLC2=", true},
    {"BW", "BW", 10000, "BW", false, "BW=", false},
    {"NBAR", "B", 100, "NBAR", false, "NBAR=", false},
    {"NUMQW", "QS", 1, "NUMQWS", true, "NUMQWS=", true},
    {"QZMR", "QR", 100, "QZMR", false, "QZMR=", false},
    {"QZMI", "QI", 100, "QZMI", false, "QZMI=", false},
    {"YPERC1", "Y", 100, "YPERC(1)", true, "YPERC1=", false},
    {"YPERC2", "Y", 100, "YPERC(2)", true, "YPERC2=", false},
    {"YPERC3", "Y", 100, "YPERC(3)", true, "YPERC3=", false},
    {"YPERC4", "Y", 100, "YPERC(4)", true, "YPERC4=", false},
};

// PER, PEI and JE have no token of their own in the file names; these are ours.
const XCode kXCodes[6] = {
    {"TL", "T", 100, "TL(", true},       {"NREAL", "N", 100, "NREAL(", true},
    {"NLOSS", "L", 100, "NLOSS(", true}, {"PER", "PR", 100, "PER(", true},
    {"PEI", "PI", 100, "PEI(", true},    {"JE", "J", 1, "JE", false},
};

// The swept real field of a structure code; nullptr for the integer codes.
template <class S>
auto* z_real(S& s, int code) {
  // Returns a pointer to the double field of a real code, e.g. code 6 gives XPERC(2) and code 10
  // gives GRW(3); the cast gives the null return the same type as the others so the return type
  // can be deduced.
  auto& g = s.grin;
  switch (code) {
    case 1:
      return &s.laycom.WVL;
    case 2:
      return &g.GRW(1);
    case 3:
      return &g.QW;
    case 4:
      return &g.NQW;
    case 5:
    case 6:
    case 7:
    case 8:
      return &g.XPERC(code - 4);
    case 9:
    case 10:
    case 11:
      return &g.GRW(code - 7);
    case 14:
      return &g.BW;
    case 15:
      return &g.NBAR;
    case 17:
      return &s.modset.QZMR;
    case 18:
      return &s.modset.QZMI;
    case 19:
    case 20:
    case 21:
    case 22:
      return &g.YPERC(code - 18);
    default:
      return static_cast<decltype(&s.laycom.WVL)>(nullptr);
  }
}

// Only codes 12, 13 and 16 have an int field here, and none of them has a double field in z_real,
// so for any code at most one of the two lookups is non-null.
template <class S>
auto* z_int(S& s, int code) {
  switch (code) {
    case 12:
      return &s.grin.NSLC1;
    case 13:
      return &s.grin.NSLC2;
    case 16:
      return &s.grin.NUMQW;
    default:
      return static_cast<decltype(&s.grin.NSLC1)>(nullptr);
  }
}

// Returns a reference, so callers must check x_valid first; every code outside 1..5 falls to JE,
// and the layer is then ignored.
template <class S>
auto& x_field(S& s, int code, int layer) {
  switch (code) {
    case 1:
      return s.laycom.TL(layer);
    case 2:
      return s.qeffir.NREAL(layer);
    case 3:
      return s.qeffir.NLOSS(layer);
    case 4:
      return s.laycom.PER(layer);
    case 5:
      return s.laycom.PEI(layer);
    default:
      return s.qeffir.JE;
  }
}

}  // namespace

// Codes outside the table give nullptr instead of reading past its 22 or 6 entries.
const ZCode* zcode(int code) { return code >= 1 && code <= 22 ? &kZCodes[code - 1] : nullptr; }
const XCode* xcode(int code) { return code >= 1 && code <= 6 ? &kXCodes[code - 1] : nullptr; }

// An int field is widened to double; a code with neither kind of field reads as 0.
double z_get(const state::State& s, int code) {
  if (const double* p = z_real(s, code)) return *p;
  if (const int* p = z_int(s, code)) return *p;
  return 0;
}

// Follows the same numbering as z_real and z_int, but reads the start values kept in INTZ.
double z_start(const state::State& s, int code) {
  const state::INTZ& z = s.intz;
  switch (code) {
    case 1:
      return z.INTWVL;
    case 2:
      return z.INTGRW(1);
    case 3:
      return z.INTQW;
    case 4:
      return z.INTNQW;
    case 5:
    case 6:
    case 7:
    case 8:
      return z.INTXPERC(code - 4);
    case 9:
    case 10:
    case 11:
      return z.INTGRW(code - 7);
    case 12:
      return z.INTNSLC(1);
    case 13:
      return z.INTNSLC(2);
    case 14:
      return z.INTBW;
    case 15:
      return z.INTNBAR;
    case 16:
      return z.INTNUMQW;
    case 17:
      return z.INTQZMR;
    case 18:
      return z.INTQZMI;
    case 19:
    case 20:
    case 21:
    case 22:
      return z.INTYPERC(code - 18);
    default:
      return 0;
  }
}

// An int field takes the value truncated toward zero and saturated by trunc_int, e.g. 3.7 gives 3
// and -3.7 gives -3; an unknown code changes nothing.
void z_set(state::State& s, int code, double v) {
  if (double* p = z_real(s, code)) *p = v;
  if (int* p = z_int(s, code)) *p = trunc_int(v);
}

// LN is first raised to kMinLayers and then capped by layer_capacity, so the capacity wins when
// the two conflict.
int x_layers(const state::State& s) {
  return std::min(std::max(s.laycom.LN, state::kMinLayers), state::layer_capacity(s));
}

// JE (code 6) is one value for the whole stack, so any layer number is accepted for it.
bool x_valid(const state::State& s, int code, int layer) {
  if (code == 6) return true;
  return code >= 1 && code <= 5 && layer >= 1 && layer <= x_layers(s);
}

// An entry that fails x_valid reads as 0 and never reaches x_field.
double x_get(const state::State& s, int code, int layer) {
  return x_valid(s, code, layer) ? x_field(s, code, layer) : 0.0;
}

double x_start(const state::State& s, int code, int layer) {
  if (!x_valid(s, code, layer)) return 0;
  const state::INPUT& in = s.input;
  switch (code) {
    case 1:
      return in.INTL(layer);
    case 2:
      return in.INNREAL(layer);
    case 3:
      return in.INNLOSS(layer);
    case 4:
      return in.INPER(layer);
    case 5:
      return in.INPEI(layer);
    default:
      return in.INJE;
  }
}

void x_set(state::State& s, int code, int layer, double v) {
  if (x_valid(s, code, layer)) x_field(s, code, layer) = v;
}

// Both the level and the stored count are bounded, so a bad count cannot drive a loop past 20
// entries.
int z_entries(const state::State& s, int level) {
  if (level < 1 || level > 20) return 0;
  return std::clamp(s.loopz.LZCNT(level), 0, 20);
}

// Layer-sweep levels go up to 40, with at most 40 entries each.
int x_entries(const state::State& s, int level) {
  if (level < 1 || level > 40) return 0;
  return std::clamp(s.loop.LCNT(level), 0, 40);
}

// A value such as -0.4 rounds to -0, which compares equal to 0; assigning 0 drops the sign so
// "%.0f" prints "0", and the 400-byte buffer holds any double written in full.
std::string round_text(double v) {
  double r = std::round(v);  // halves away from zero
  if (r == 0) r = 0;         // no "-0"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

}  // namespace output
