// The vocabularies of the CASE, MODCON, OUTPUT and GAMOUT cards.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <type_traits>

#include "deck/reader.h"

namespace deck {

namespace {

using state::State;

// A keyword that sets the field of the same name in a record.
template <class R, class T>
struct Key {
  std::string_view name;
  T R::*field;
};

// Only an item that Item::integer accepts is stored; on Reject the field keeps its earlier value.
Applied store(int& f, const Item& it) {
  int v = 0;
  if (!it.integer(v)) return Applied::Reject;
  f = v;
  return Applied::Done;
}

// Any number is stored as read, with no range check; an item that is not a number leaves the field
// as it was.
Applied store(double& f, const Item& it) {
  if (!it.number()) return Applied::Reject;
  f = it.value;
  return Applied::Done;
}

// Applies the item through one table of plain keywords; nullopt when it is not there.
template <class R, class T, std::size_t N>
std::optional<Applied> plain(R& rec, const Key<R, T> (&keys)[N], const Item& it) {
  // A linear search where the first entry with the same name wins; nullopt tells the caller to try
  // its next table, so a name absent from every table falls through to Reject.
  for (const auto& k : keys)
    if (k.name == it.name) return store(rec.*k.field, it);
  return std::nullopt;
}

// A keyword with an effect of its own.
struct Special {
  std::string_view name;
  // The Special tables below fill this pointer with captureless lambdas or template instances,
  // each deciding Done, Reject or Failed itself.
  Applied (*apply)(State& s, Reader& r, const Item& it);
};

template <std::size_t N>
std::optional<Applied> special(State& s, Reader& r, const Special (&keys)[N], const Item& it) {
  // This uses the same first-match search as plain, but the entry's own function produces the
  // result, including Failed for memory errors.
  for (const auto& k : keys)
    if (k.name == it.name) return k.apply(s, r, it);
  return std::nullopt;
}

using state::KASETS;
using state::LAYCOM;
using state::QEFFIR;

// The deck keyword M0, with the digit zero, sets the field MO.
constexpr Key<KASETS, int> kKasetsInt[] = {
    {"KASE", &KASETS::KASE}, {"IDEN", &KASETS::IDEN},     {"IMAX", &KASETS::IMAX},
    {"INFX", &KASETS::INFX}, {"INITGS", &KASETS::INITGS}, {"IL", &KASETS::IL},
    {"KGSS", &KASETS::KGSS}, {"KGCZ", &KASETS::KGCZ},     {"KMDO", &KASETS::KMDO},
    {"KEIF", &KASETS::KEIF}, {"KDOF", &KASETS::KDOF},     {"KDOI", &KASETS::KDOI},
    {"KDOM", &KASETS::KDOM}, {"KDOO", &KASETS::KDOO},     {"KDOP", &KASETS::KDOP},
    {"KDOS", &KASETS::KDOS}, {"KDOZ", &KASETS::KDOZ},     {"KOUE", &KASETS::KOUE},
    {"KOUF", &KASETS::KOUF}, {"KOUI", &KASETS::KOUI},     {"KOUM", &KASETS::KOUM},
    {"KOUP", &KASETS::KOUP}, {"KOUS", &KASETS::KOUS},     {"KOUT", &KASETS::KOUT},
    {"KOUZ", &KASETS::KOUZ}, {"M0", &KASETS::MO},
};
constexpr Key<KASETS, double> kKasetsReal[] = {
    {"QZNR", &KASETS::QZNR}, {"QZNI", &KASETS::QZNI}, {"PMFR", &KASETS::PMFR},
    {"WFMP", &KASETS::WFMP}, {"EPS1", &KASETS::EPS1}, {"EPS2", &KASETS::EPS2},
    {"EPS3", &KASETS::EPS3},
};
constexpr Key<LAYCOM, double> kLaycomReal[] = {
    {"KO", &LAYCOM::KO},   {"KCR", &LAYCOM::KCR}, {"KCI", &LAYCOM::KCI},
    {"KFR", &LAYCOM::KFR}, {"KFI", &LAYCOM::KFI}, {"XU", &LAYCOM::XU},
};
constexpr Key<LAYCOM, int> kLaycomInt[] = {{"KXTL", &LAYCOM::KXTL}};
constexpr Key<QEFFIR, double> kQeffirReal[] = {
    {"GAMEPS", &QEFFIR::GAMEPS}, {"PFIELD", &QEFFIR::PFIELD}, {"ALPHAA", &QEFFIR::ALPHAA},
    {"RAT", &QEFFIR::RAT},       {"GCOEFF", &QEFFIR::GCOEFF}, {"BL", &QEFFIR::BL},
    {"BR", &QEFFIR::BR},         {"BM", &QEFFIR::BM},         {"DELTAL", &QEFFIR::DELTAL},
    {"DELTAR", &QEFFIR::DELTAR}, {"W", &QEFFIR::W},           {"WL", &QEFFIR::WL},
    {"WR", &QEFFIR::WR},         {"LCL", &QEFFIR::LCL},       {"LCR", &QEFFIR::LCR},
    {"LLEFT", &QEFFIR::LLEFT},   {"LRIGHT", &QEFFIR::LRIGHT},
};
constexpr Key<QEFFIR, int> kQeffirInt[] = {
    {"LXYOPT", &QEFFIR::LXYOPT}, {"MNY", &QEFFIR::MNY},     {"NY", &QEFFIR::NY},
    {"PEROPT", &QEFFIR::PEROPT}, {"KDOFY", &QEFFIR::KDOFY}, {"KOUFY", &QEFFIR::KOUFY},
    {"KGCZY", &QEFFIR::KGCZY},   {"KGSSY", &QEFFIR::KGSSY},
};
constexpr Key<state::PLOT, double> kPlotReal[] = {{"XAXLEN", &state::PLOT::XAXLEN},
                                                  {"YAXLEN", &state::PLOT::YAXLEN}};
constexpr Key<state::PLOT, int> kPlotInt[] = {{"INTHM", &state::PLOT::INTHM}};
constexpr Key<state::FOURTR, double> kFourtrReal[] = {
    {"DXIN", &state::FOURTR::DXIN},
    {"THETAX", &state::FOURTR::THETAX},
    {"DTHETA", &state::FOURTR::DTHETA},
    {"NBARFF", &state::FOURTR::NBARFF},
};
constexpr Key<state::FOURTR, int> kFourtrInt[] = {{"PRINTF", &state::FOURTR::PRINTF}};
constexpr Key<state::GAMSEL, int> kGamselInt[] = {{"AUTOQW", &state::GAMSEL::AUTOQW}};
// The deck keyword NEFF sets the field NEFFFL.
constexpr Key<state::GRIN, int> kGrinInt[] = {{"NEFF", &state::GRIN::NEFFFL}};
constexpr Key<state::CFINT, int> kCfintInt[] = {{"LAYER", &state::CFINT::LAYER}};

// The mode arrays hold mode n (growing them); otherwise the item's out-of-memory error.
bool hold_mode(State& s, const Item& it, long long n) {
  // grow_modes decides whether n modes fit; on refusal the message names the keyword and the
  // count, for example MN=500 gives "INPUT ERROR:  CASE MN: OUT OF MEMORY FOR 500 MODES".
  if (state::grow_modes(s, n)) return true;
  memory_error(s, "INPUT ERROR:  CASE " + it.name, n, "MODES");
  return false;
}

// Stores the value into the next slot of a counted list, one slot per mode.
template <class T>
Applied next_slot(State& s, state::Array<T>& list, int& count, const Item& it) {
  T v{};
  // Integer lists accept only integers; real lists accept any number.
  if constexpr (std::is_same_v<T, int>) {
    if (!it.integer(v)) return Applied::Reject;
  } else {
    if (!it.number()) return Applied::Reject;
    v = it.value;
  }
  // Room for slot count+1 is made before count advances, so a failed growth leaves the count
  // unchanged; the lists are 1-based, so with KMCNT at 2 the next KM goes to KM(3).
  if (!hold_mode(s, it, count + 1LL)) return Applied::Failed;
  list(++count) = v;
  return Applied::Done;
}

// QZMR or QZMI: stores the part, then the guess of slot QCNT from both current parts.
template <double state::MODSET::*Part, double state::INTZ::*Start>
Applied guess(State& s, Reader& r, const Item& it) {
  // The slot comes from an earlier QCNT item on the same reader; a QZMR or QZMI while QCNT is
  // below 1 is rejected.
  if (!it.number() || r.QCNT < 1) return Applied::Reject;
  if (!hold_mode(s, it, r.QCNT)) return Applied::Failed;
  // Both the current MODSET part and its INTZ start copy take the value.
  s.modset.*Part = it.value;
  s.intz.*Start = it.value;
  // The guess pairs the new part with the other part's current value, so on slot 1 QZMR=2 then
  // QZMI=3 leaves QZM(1) = (2, old QZMI) after the first item and (2, 3) after the second.
  s.modset.QZM(r.QCNT) = state::cplx(s.modset.QZMR, s.modset.QZMI);
  return Applied::Done;
}

// A slice-indexed value of the two-dimensional option; SL must name a slice.
Applied slice_value(state::Fixed<double, 40>& list, const Reader& r, const Item& it) {
  // SL is set by an earlier SL item; a slice outside the 40-slot range rejects the value rather
  // than writing it.
  if (!it.number() || !state::Fixed<double, 40>::in_range(r.SL)) return Applied::Reject;
  list(r.SL) = it.value;
  return Applied::Done;
}

// Keywords kept for older decks: any value is accepted and has no effect.
Applied ignored(State&, Reader&, const Item& it) {
  // Any value that parsed with status Ok is accepted, whatever its kind.
  return it.status == ValueStatus::Ok ? Applied::Done : Applied::Reject;
}

const Special kCaseSpecial[] = {
    {"MN",
     [](State& s, Reader&, const Item& it) {
       int v = 0;
       if (!it.integer(v)) return Applied::Reject;
       // The mode arrays grow to v before MN is set, so MN never names more modes than they hold.
       if (!hold_mode(s, it, v)) return Applied::Failed;
       s.kasets.MN = v;
       return Applied::Done;
     }},
    {"EXACT",
     [](State&, Reader&, const Item& it) {
       // RDNPT looked through the deck for it before reading: only its value is checked here.
       int v = 0;
       return it.integer(v) && (v == 0 || v == 1) ? Applied::Done : Applied::Reject;
     }},
    {"LEAKY",
     [](State& s, Reader&, const Item& it) {
       int v = 0;
       if (!it.integer(v) || (v != 0 && v != 1)) return Applied::Reject;
       s.kasets.LEAKY = v;
       return Applied::Done;
     }},
    {"LEAKIM",
     [](State& s, Reader&, const Item& it) {
       // !(value > 0) rejects zero, negatives and NaN; isfinite also rejects infinity.
       if (!it.number() || !(it.value > 0) || !std::isfinite(it.value)) return Applied::Reject;
       s.kasets.LEAKIM = it.value;
       return Applied::Done;
     }},
    {"PMR", [](State& s, Reader&, const Item& it) { return store(s.laycom.PMR(1), it); }},
    {"PMI", [](State& s, Reader&, const Item& it) { return store(s.laycom.PMI(1), it); }},
    {"JE",
     [](State& s, Reader&, const Item& it) {
       // If the store is rejected, INJE is left as it was; otherwise INJE keeps the value as read.
       if (store(s.qeffir.JE, it) == Applied::Reject) return Applied::Reject;
       s.input.INJE = it.value;
       return Applied::Done;
     }},
    {"SL", [](State&, Reader& r, const Item& it) { return store(r.SL, it); }},
    {"Y", [](State& s, Reader& r, const Item& it) { return slice_value(s.qeffir.Y, r, it); }},
    {"DY", [](State& s, Reader& r, const Item& it) { return slice_value(s.qeffir.DY, r, it); }},
    // Its target has no second index in the deck; the value is read and dropped.
    {"TLY",
     [](State&, Reader&, const Item& it) { return it.number() ? Applied::Done : Applied::Reject; }},
    {"YESTR", [](State&, Reader& r, const Item& it) { return store(r.YESTR, it); }},
    {"YESTI",
     [](State& s, Reader& r, const Item& it) {
       if (!it.number()) return Applied::Reject;
       // The index pair fills column by column: y1 runs 1 to 3, then wraps to 1 and y2 advances.
       // With Y1CNT=3 and Y2CNT=2, the next YESTI goes to YEST(1,3).
       int y1 = r.Y1CNT + 1, y2 = r.Y2CNT;
       if (y1 > 3) {
         y1 = 1;
         ++y2;
       }
       // Past column 10 the item is rejected before the counters move, so further YESTI items stay
       // rejected; the real part is whatever the last YESTR item left on the reader.
       if (y2 > 10) return Applied::Reject;
       r.Y1CNT = y1;
       r.Y2CNT = y2;
       s.qeffir.YEST(y1, y2) = state::cplx(r.YESTR, it.value);
       return Applied::Done;
     }},
    {"QCNT", [](State&, Reader& r, const Item& it) { return store(r.QCNT, it); }},
    {"QZMR", guess<&state::MODSET::QZMR, &state::INTZ::INTQZMR>},
    {"QZMI", guess<&state::MODSET::QZMI, &state::INTZ::INTQZMI>},
    {"KM",
     [](State& s, Reader& r, const Item& it) { return next_slot(s, s.modset.KM, r.KMCNT, it); }},
    {"XCUTOF",
     [](State& s, Reader& r, const Item& it) { return next_slot(s, s.cutoff.XCUTOF, r.XCNT, it); }},
    {"LCUTOF", [](State& s, Reader& r,
                  const Item& it) { return next_slot(s, s.cutoff.LCUTOF, r.LLCNT, it); }},
    {"NFPLT",
     [](State& s, Reader&, const Item& it) {
       if (store(s.plot.NFPLT, it) == Applied::Reject) return Applied::Reject;
       // NFPLT=0 turns off the FFPLT plot and both FWHP flags. Any other value sets only FWHPNO
       // and leaves IFFPLT as it was.
       if (s.plot.NFPLT == 0) {
         s.plot.IFFPLT = 0;
         s.outflag.FWHPNO = 0;
         s.outflag.FWHPFO = 0;
       } else {
         s.outflag.FWHPNO = 1;
       }
       return Applied::Done;
     }},
    {"FFPLT",
     [](State& s, Reader&, const Item& it) {
       if (store(s.plot.IFFPLT, it) == Applied::Reject) return Applied::Reject;
       // FFPLT=1 also forces NFPLT to 1 with both flags on. A later NFPLT=0 on the deck undoes
       // this, since items apply in order.
       if (s.plot.IFFPLT == 1) {
         s.plot.NFPLT = 1;
         s.outflag.FWHPNO = 1;
         s.outflag.FWHPFO = 1;
       } else {
         s.outflag.FWHPFO = 0;
       }
       return Applied::Done;
     }},
    {"ALPHA0", ignored},
    {"B", ignored},
    {"DELTA", ignored},
    {"S", ignored},
    {"SR", ignored},
    {"SPREAD", ignored},
    {"WC", ignored},
};

// Boundary value: only the imaginary-part item writes the record.
template <state::cplx state::BDYCON::*F, double Reader::*R>
Applied boundary(State& s, Reader& r, const Item& it) {
  // The real part is the reader's pending value from an earlier YB1R-style item of kPendingReal;
  // only this imaginary item writes the complex record.
  if (!it.number()) return Applied::Reject;
  s.bdycon.*F = state::cplx(r.*R, it.value);
  return Applied::Done;
}

using state::BDYCON;

constexpr Key<BDYCON, int> kBdyconInt[] = {
    {"KPOL", &BDYCON::KPOL}, {"L1", &BDYCON::L1},     {"L2", &BDYCON::L2},
    {"KBC1", &BDYCON::KBC1}, {"KBC2", &BDYCON::KBC2}, {"KBD1", &BDYCON::KBD1},
    {"KBD2", &BDYCON::KBD2},
};
constexpr Key<BDYCON, double> kBdyconReal[] = {{"APB1", &BDYCON::APB1}, {"APB2", &BDYCON::APB2}};
// Real parts are held on the reader rather than in the state, until the matching imaginary item in
// kModconSpecial combines them.
constexpr Key<Reader, double> kPendingReal[] = {
    {"YB1R", &Reader::YB1R},
    {"ZB1R", &Reader::ZB1R},
    {"YB2R", &Reader::YB2R},
    {"ZB2R", &Reader::ZB2R},
};
constexpr Key<state::CFINT, double> kCfintReal[] = {{"F1", &state::CFINT::F1},
                                                    {"F2", &state::CFINT::F2}};
const Special kModconSpecial[] = {
    {"YB1I", boundary<&BDYCON::YB1, &Reader::YB1R>},
    {"ZB1I", boundary<&BDYCON::ZB1, &Reader::ZB1R>},
    {"YB2I", boundary<&BDYCON::YB2, &Reader::YB2R>},
    {"ZB2I", boundary<&BDYCON::ZB2, &Reader::ZB2R>},
};

using state::FILEFLAG;
using state::OUTFLAG;

constexpr Key<state::PRINT, int> kPrintInt[] = {
    {"DPRINT", &state::PRINT::DPRINT}, {"OPRINT", &state::PRINT::OPRINT},
    {"NPRINT", &state::PRINT::NPRINT}, {"FPRINT", &state::PRINT::FPRINT},
    {"LPRINT", &state::PRINT::LPRINT},
};
// GAMMAO sets RAO and GTH sets GTHO; the other names match their fields.
constexpr Key<OUTFLAG, int> kOutflagInt[] = {
    {"GAMMAO", &OUTFLAG::RAO},    {"WZRO", &OUTFLAG::WZRO}, {"WZIO", &OUTFLAG::WZIO},
    {"QZRO", &OUTFLAG::QZRO},     {"QZIO", &OUTFLAG::QZIO}, {"QZMRO", &OUTFLAG::QZMRO},
    {"QZMIO", &OUTFLAG::QZMIO},   {"PHMO", &OUTFLAG::PHMO}, {"FWHPNO", &OUTFLAG::FWHPNO},
    {"FWHPFO", &OUTFLAG::FWHPFO}, {"KMO", &OUTFLAG::KMO},   {"ITO", &OUTFLAG::ITO},
    {"GTH", &OUTFLAG::GTHO},
};
// SFXFL is a second keyword for the same SPLTFL field.
constexpr Key<FILEFLAG, int> kFileflagInt[] = {
    {"SPLTFL", &FILEFLAG::SPLTFL}, {"SFXFL", &FILEFLAG::SPLTFL},  {"MODOUT", &FILEFLAG::MODOUT},
    {"DBOUT", &FILEFLAG::DBOUT},   {"SCROUT", &FILEFLAG::SCROUT}, {"NFOUT", &FILEFLAG::NFOUT},
    {"FFOUT", &FILEFLAG::FFOUT},   {"LYROUT", &FILEFLAG::LYROUT}, {"MODTAB", &FILEFLAG::MODTAB},
    {"QZERR", &FILEFLAG::QZERR},   {"MODEID", &FILEFLAG::MODEID},
};

using state::GAMSEL;
// GAMALL sets the field GAMCALC.
constexpr Key<GAMSEL, int> kGamoutInt[] = {
    {"GAMALL", &GAMSEL::GAMCALC}, {"COMPGAM", &GAMSEL::COMPGAM}, {"POWGAM", &GAMSEL::POWGAM}};

// Once a number reaches 2^40, further digits are dropped. It then stays above INT_MAX and is
// rejected instead of overflowing long long.
constexpr long long kNumberCap = 1LL << 40;  // a number beyond this stays here while digits follow

// Appends layers first..last to the confinement output list; false with ERR set when memory
// refuses the entries.
bool append_layers(State& s, int first, int last) {
  auto& lp = s.loop;
  // An empty range, such as 7-3, appends nothing and succeeds.
  if (last < first) return true;
  // The new count is formed in long long so that a huge range cannot overflow int.
  const long long n = static_cast<long long>(lp.LAYCNT) + last - first + 1;
  bool room = n <= lp.LAYOUT.size();
  // Growth is tried only when the count fits an int and its bytes fit the memory budget.
  if (!room && n <= INT_MAX &&
      static_cast<long double>(n) * sizeof(int) <= state::memory_budget()) {
    try {
      // The request is at least double the current size, capped at INT_MAX, so repeated appends
      // rarely regrow: with size 10, LAYCNT 8 and range 3-7, n is 13 and the list grows to 20.
      lp.LAYOUT.grow(
          static_cast<int>(std::min<long long>(std::max(n, 2LL * lp.LAYOUT.size()), INT_MAX)));
      room = true;
    } catch (const std::bad_alloc&) {
    }
  }
  // A refused budget or a caught bad_alloc both end here, with ERR set by memory_error.
  if (!room) {
    memory_error(s, "INPUT ERROR:  LAYOUT LAYGAM", n, "ENTRIES");
    return false;
  }
  // Layers are appended in the order given; duplicates are kept.
  for (int l = first; l <= last; ++l) lp.LAYOUT(++lp.LAYCNT) = l;
  return true;
}

// This accepts ASCII letters only, so digits and other characters never end the list.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The tables are tried in this fixed order and the first one holding the name decides. A name
// found in none of them, including the special keywords, is rejected.
Applied case_item(State& s, Reader& r, const Item& it) {
  if (auto a = plain(s.kasets, kKasetsInt, it)) return *a;
  if (auto a = plain(s.kasets, kKasetsReal, it)) return *a;
  if (auto a = plain(s.laycom, kLaycomReal, it)) return *a;
  if (auto a = plain(s.laycom, kLaycomInt, it)) return *a;
  if (auto a = plain(s.qeffir, kQeffirReal, it)) return *a;
  if (auto a = plain(s.qeffir, kQeffirInt, it)) return *a;
  if (auto a = plain(s.plot, kPlotReal, it)) return *a;
  if (auto a = plain(s.plot, kPlotInt, it)) return *a;
  if (auto a = plain(s.fourtr, kFourtrReal, it)) return *a;
  if (auto a = plain(s.fourtr, kFourtrInt, it)) return *a;
  if (auto a = plain(s.gamsel, kGamselInt, it)) return *a;
  if (auto a = plain(s.grin, kGrinInt, it)) return *a;
  if (auto a = plain(s.cfint, kCfintInt, it)) return *a;
  if (auto a = special(s, r, kCaseSpecial, it)) return *a;
  return Applied::Reject;
}

Applied modcon_item(State& s, Reader& r, const Item& it) {
  if (auto a = plain(s.bdycon, kBdyconInt, it)) return *a;
  if (auto a = plain(s.bdycon, kBdyconReal, it)) return *a;
  // The pending real parts of the boundary values are stored on the reader, not in the state.
  if (auto a = plain(r, kPendingReal, it)) return *a;
  if (auto a = plain(s.cfint, kCfintReal, it)) return *a;
  if (auto a = special(s, r, kModconSpecial, it)) return *a;
  return Applied::Reject;
}

Applied output_item(State& s, const Item& it) {
  if (auto a = plain(s.print, kPrintInt, it)) return *a;
  if (auto a = plain(s.outflag, kOutflagInt, it)) return *a;
  if (auto a = plain(s.fileflag, kFileflagInt, it)) return *a;
  return Applied::Reject;
}

// Lets the card reader decide whether a GAMOUT name is followed by a value to parse.
bool gamout_takes_value(std::string_view name) {
  return std::any_of(std::begin(kGamoutInt), std::end(kGamoutInt),
                     [&](const auto& k) { return k.name == name; });
}

Applied gamout_item(State& s, const Item& it) {
  if (auto a = plain(s.gamsel, kGamoutInt, it)) return *a;
  return Applied::Reject;
}

Applied gamout_laygam(State& s, const std::string& BY, int& I) {
  // num is the number being read, and num1 is the start of a range once a dash has been seen.
  long long num = 0, num1 = 0;
  int c = I + 1;  // the "="
  // BY is scanned by 1-based column c, read as BY[c-1], up to column 72 or the end of the string,
  // whichever comes first.
  const int last = std::min(kLineWidth, static_cast<int>(BY.size()));
  for (; c <= last; ++c) {
    const char ch = BY[static_cast<std::size_t>(c - 1)];
    if (ch >= '0' && ch <= '9') {
      // Characters other than digits, the dash, separators and letters, such as the "=" at I+1,
      // are skipped.
      if (num < kNumberCap) num = 10 * num + (ch - '0');
    } else if (ch == '-') {
      num1 = num;
      num = 0;
    } else if (ch == ' ' || ch == ',') {
      // A space or comma closes an entry: "3-5,8 " appends 3, 4, 5 and then 8. A zero number
      // closes nothing, so "0-5," appends only 5.
      if (num != 0) {
        // A layer number an integer cannot hold names no layer.
        if (num > INT_MAX || num1 > INT_MAX) return Applied::Reject;
        const int last = static_cast<int>(num);
        if (!append_layers(s, num1 == 0 ? last : static_cast<int>(num1), last))
          return Applied::Failed;
        num = 0;
        num1 = 0;
      }
    } else if (is_letter(ch)) {
      // The next keyword must stand apart from the list, or it would be taken as part of it.
      const char before = BY[static_cast<std::size_t>(c - 2)];
      if (before != ' ' && before != ',') return Applied::Reject;
      break;
    }
  }
  I = c - 1;
  return Applied::Done;
}

// An ascending insertion sort of LAYOUT(1) to LAYOUT(LAYCNT); equal entries stay, and the entries
// past LAYCNT are not touched.
void sort_layout(State& s) {
  auto& l = s.loop.LAYOUT;
  for (int i = 2; i <= s.loop.LAYCNT; ++i) {
    const int v = l(i);
    int j = i - 1;
    // Larger entries shift up one slot until v's place is found; j stops at 1 because the list is
    // 1-based.
    while (j >= 1 && l(j) > v) {
      l(j + 1) = l(j);
      --j;
    }
    l(j + 1) = v;
  }
}

}  // namespace deck
