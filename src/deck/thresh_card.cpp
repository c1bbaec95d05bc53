// The THRESH card: the threshold gain of one mode at every point (docs/threshold.md). Its
// values are checked as they are read; what depends on the whole deck (the stack, the sides,
// the other cards) is checked once the deck is read.
#include <cmath>
#include <cstdio>
#include <string>

#include "deck/reader.h"

namespace deck {

namespace {

using state::State;

constexpr const char* kPrefix = "INPUT ERROR:  THRESH ";
// Used by thresh_check for R1 or R2 left at 0 when CAVL is given.
constexpr double kCleavedFacet = 0.32;

// " > R1=1.5 IS OUTSIDE ..." as the note under the card's error.
Applied refuse(State& s, const Item& it, const char* why) {
  // %.5G keeps up to five significant digits, e.g. 1.5 prints "1.5" and 1e8 prints "1E+08"; the
  // card's error itself is set by the caller on Reject.
  char v[40];
  std::snprintf(v, sizeof v, "%.5G", it.value);
  s.err.NOTE = " > " + it.name + "=" + v + " " + why;
  return Applied::Reject;
}

// The card's own error with a note, for what is wrong with the deck as a whole.
bool refuse_deck(State& s, const std::string& what, const std::string& note) {
  input_error_text(s, kPrefix + what);
  s.err.NOTE = " > " + note;
  return false;
}

}  // namespace

Applied thresh_item(State& s, const Item& it) {
  state::Thresh& t = s.thresh;
  if (it.name == "MODTH") {
    int v = 0;
    if (!it.integer(v)) return Applied::Reject;
    if (v < 0) return refuse(s, it, "IS NEGATIVE: THE MODE ORDER IS 0 (FUNDAMENTAL) OR MORE");
    t.mode = v;
    return Applied::Done;
  }
  // Any other keyword is rejected before its value is looked at.
  if (it.name != "CAVL" && it.name != "R1" && it.name != "R2") return Applied::Reject;
  if (!it.number()) return Applied::Reject;
  if (it.name == "CAVL") {
    // The negated test also refuses NaN; CAVL=0 is refused, CAVL=1E+07 accepted.
    if (!(it.value > 0) || it.value > 1e7)
      return refuse(s, it, "IS OUTSIDE 0 (EXCLUDED) TO 1E+07 UM");
    t.length = it.value;
  } else {
    // R1=1 is accepted, R1=0 refused, so 0 keeps meaning that the deck gave no value.
    if (!(it.value > 0) || it.value > 1)
      return refuse(s, it, "IS OUTSIDE 0 (EXCLUDED) TO 1: A FACET'S POWER REFLECTIVITY");
    (it.name == "R1" ? t.r1 : t.r2) = it.value;
  }
  return Applied::Done;
}

Applied thresh_layth(State& s, const std::string& BY, int& I) {
  // Maps a 1-based column to its character; columns outside 1..kLineWidth or past the end of BY
  // read as blank.
  auto ch = [&](int c) {
    return c >= 1 && c <= kLineWidth && c <= static_cast<int>(BY.size())
               ? BY[static_cast<std::size_t>(c - 1)]
               : ' ';
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  int c = I + 1;  // the "="
  while (ch(c) != '=' && c <= kLineWidth) ++c;
  ++c;
  while (c <= kLineWidth && (ch(c) == ' ' || ch(c) == ',')) ++c;
  long long n[2] = {0, 0};
  int got = 0;
  // At most two digit runs joined by one '-': "LAYTH=3-7" gives n = {3, 7} and got = 2.
  for (int k = 0; k < 2; ++k) {
    if (!digit(ch(c))) break;
    while (digit(ch(c)) && c <= kLineWidth) {
      // Accumulation stops once a number reaches 1e9, so a long digit run cannot overflow; the
      // range test below then refuses it.
      if (n[k] < 1000000000) n[k] = 10 * n[k] + (ch(c) - '0');
      ++c;
    }
    ++got;
    // A '-' is taken only when a column is left after it.
    if (k == 0 && ch(c) == '-' && c < kLineWidth) {
      ++c;
    } else {
      break;
    }
  }
  // The value must end at a blank, comma, '!' or the line's end; "LAYTH=3X" is rejected.
  const bool ended = c > kLineWidth || ch(c) == ' ' || ch(c) == ',' || ch(c) == '!';
  // "LAYTH=3-" with nothing after the dash leaves got at 1 with a '-' last, and is rejected.
  if (got == 0 || !ended || (got == 1 && ch(c - 1) == '-')) {
    s.err.NOTE = " > LAYTH=a-b NAMES THE FIRST AND LAST GAIN LAYER (LAYTH=a: ONE LAYER)";
    return Applied::Reject;
  }
  // One number names one layer: "LAYTH=5" gives first = last = 5.
  const long long a = n[0], b = got == 2 ? n[1] : n[0];
  // "LAYTH=7-3" and "LAYTH=0" are refused here.
  if (a < 1 || b < a || b > 1000000000) {
    s.err.NOTE = " > LAYTH=" + std::to_string(a) + "-" + std::to_string(b) +
                 " IS NO RANGE OF LAYERS: 1 <= a <= b";
    return Applied::Reject;
  }
  s.thresh.first = static_cast<int>(a);
  s.thresh.last = static_cast<int>(b);
  I = c - 1;
  return Applied::Done;
}

bool thresh_check(State& s) {
  state::Thresh& t = s.thresh;
  // Without a THRESH card the only error is an OUTPUT GTH column asking for its value.
  if (!t.on) {
    if (s.outflag.GTHO > 0) {
      input_error_text(s, "INPUT ERROR:  OUTPUT GTH");
      s.err.NOTE = " > THE GTH COLUMN HOLDS THE THRESHOLD GAIN OF A THRESH CARD; THE DECK HAS NONE";
      return false;
    }
    return true;
  }
  // When both reflectivities are given without CAVL, R1 is named.
  if (t.length == 0 && (t.r1 != 0 || t.r2 != 0))
    return refuse_deck(
        s, t.r1 != 0 ? "R1" : "R2",
        "FACET REFLECTIVITIES NEED THE CAVITY LENGTH CAVL (WITHOUT IT THE TARGET IS 0)");
  if (t.length > 0) {
    // Cleaved facets of a III-V semiconductor where the deck gives none.
    if (t.r1 == 0) t.r1 = kCleavedFacet;
    if (t.r2 == 0) t.r2 = kCleavedFacet;
  }
  const int ln = s.laycom.LN;
  // Checked only when LAYTH was given; the stack's layer count LN comes from LAYCOM.
  if (t.first > 0 && t.last > ln)
    return refuse_deck(s, "LAYTH",
                       "LAYTH=" + std::to_string(t.first) + "-" + std::to_string(t.last) +
                           " GOES PAST THE LAST LAYER OF THE STACK (" + std::to_string(ln) + ")");
  // Without LAYTH some layer in 1..LN (bounded by the well array) must have a nonzero well value
  // to serve as gain layer.
  if (t.first == 0) {
    bool wells = false;
    for (int l = 1; l <= ln && l <= s.grin.well.size(); ++l) wells = wells || s.grin.well(l) != 0;
    if (!wells)
      return refuse_deck(s, "NO GAIN LAYERS",
                         "THE STACK HAS NO QUANTUM WELLS (LAYER NUMQW=...): NAME THE GAIN LAYERS "
                         "WITH LAYTH=a-b");
  }
  const state::BDYCON& b = s.bdycon;
  const state::LAYCOM& lc = s.laycom;
  // The remaining tests run in this order and the first one unmet is the one reported.
  if (b.KBC1 >= 2 || b.KBC2 >= 2)
    return refuse_deck(s, "NEEDS OPEN SIDES",
                       "THE THRESHOLD IS SEARCHED BETWEEN SEMI-INFINITE OUTER LAYERS (KBC1, KBC2 "
                       "BELOW 2)");
  if (lc.KCR != 1 || lc.KCI != 0 || lc.KFR != 1 || lc.KFI != 0 || lc.PMR(1) != 1 || lc.PMI(1) != 0)
    return refuse_deck(s, "NEEDS KC=KF=PM=1",
                       "THE THRESHOLD IS SEARCHED FOR NON-MAGNETIC LAYERS AT THE NOMINAL "
                       "FREQUENCY (KCR=KFR=PMR=1, KCI=KFI=PMI=0)");
  if (s.qeffir.LXYOPT != 0)
    return refuse_deck(s, "NEEDS LXYOPT=0",
                       "THE THRESHOLD IS SEARCHED FOR THE PLANAR STACK, NOT THE 2-D OPTION");
  return true;
}

}  // namespace deck
