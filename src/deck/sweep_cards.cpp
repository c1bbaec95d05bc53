// The vocabularies of the LOOPX and LOOPZ cards: sweep levels and their entries.
#include <string>

#include "deck/reader.h"
#include "structure/structure.h"

namespace deck {

namespace {

using state::State;

// One spelling of a parameter and its code; several spellings can share a code, e.g. NO, NONE and
// OFF all give 0.
struct Name {
  std::string_view name;
  int code;
};

constexpr Name kIlxNames[] = {
    {"NO", 0},    {"NONE", 0},  {"OFF", 0}, {"TL", 1},
    {"NREAL", 2}, {"NLOSS", 3}, {"PER", 4}, {"PEI", 5},
};

// Code 0 withdraws the entry (see loopz_item); GRW and GRW1, NSLC and NSLC1, and NUMQW, NUMQWS and
// QWS are pairs or triples of one code.
constexpr Name kIlzNames[] = {
    {"NO", 0},    {"NONE", 0},    {"OFF", 0},     {"WVL", 1},     {"GRW", 2},     {"GRW1", 2},
    {"QW", 3},    {"NQW", 4},     {"XPERC1", 5},  {"XPERC2", 6},  {"XPERC3", 7},  {"XPERC4", 8},
    {"GRW2", 9},  {"GRW3", 10},   {"GRW4", 11},   {"NSLC", 12},   {"NSLC1", 12},  {"NSLC2", 13},
    {"BW", 14},   {"NBAR", 15},   {"NUMQW", 16},  {"NUMQWS", 16}, {"QWS", 16},    {"QZMR", 17},
    {"QZMI", 18}, {"YPERC1", 19}, {"YPERC2", 20}, {"YPERC3", 21}, {"YPERC4", 22},
};

// The parameter code of an ILX or ILZ item: a quoted name from the table, or a number.
template <std::size_t N>
bool parameter_code(const Name (&names)[N], const Item& it, int& code) {
  // An unquoted item must be an integer; a quoted one needs status Ok and an exact, case-sensitive
  // match in the table, and no match means the item is rejected.
  if (!it.quoted) return it.integer(code);
  if (it.status != ValueStatus::Ok) return false;
  for (const auto& n : names)
    if (n.name == it.chval) {
      code = n.code;
      return true;
    }
  return false;
}

// The level number in columns 6 and 7; 0 when column 6 holds no digit, -1 for level 0.
int level_number(const std::string& BY) {
  // Columns 6 and 7 are BY[5] and BY[6]: "LOOPX12" gives 12, "LOOPX3 " gives 3, "LOOPX " gives 0.
  auto digit = [&](std::size_t i) { return i < BY.size() && BY[i] >= '0' && BY[i] <= '9'; };
  if (!digit(5)) return 0;
  int level = BY[5] - '0';
  if (digit(6)) level = 10 * level + (BY[6] - '0');
  // Level 0 becomes -1 so that 0 can stand for no level given.
  return level == 0 ? -1 : level;
}

// Opens a new entry of the level in columns 6 and 7, if the card has one.
template <int N>
bool open_entry(State& s, const std::string& BY, std::string_view card, int& current,
                state::Fixed<int, N>& counts) {
  const int level = level_number(BY);
  // With no level the current level is kept, so the card's items go to the entry opened earlier.
  if (level == 0) return true;
  const std::string prefix = "INPUT ERROR:  " + std::string(card) + " LEVEL ";
  // A level of -1 is reported as 0, the number written on the card.
  if (level < 0 || level > N) {
    input_error_text(
        s, prefix + std::to_string(level < 0 ? 0 : level) + " OUTSIDE 1.." + std::to_string(N));
    return false;
  }
  // counts(level) is both the number of entries of the level and the index of the one being
  // filled.
  if (counts(level) >= N) {
    input_error_text(
        s, prefix + std::to_string(level) + ": MORE THAN " + std::to_string(N) + " ENTRIES");
    return false;
  }
  current = level;
  ++counts(level);
  return true;
}

void no_entry(State& s, std::string_view card) {
  input_error_text(s, "INPUT ERROR:  " + std::string(card) + " WITHOUT LEVEL NUMBER");
}

}  // namespace

bool loopx_level(State& s, Reader& r, const std::string& BY) {
  return open_entry(s, BY, "LOOPX", r.LOOPN, s.loop.LCNT);
}

bool loopz_level(State& s, const std::string& BY) {
  return open_entry(s, BY, "LOOPZ", s.nloop.NLOOPZ, s.loopz.LZCNT);
}

Applied loopx_item(State& s, Reader& r, const Item& it) {
  const int level = r.LOOPN;
  // Failed with a message of its own when no entry of the level has been opened, e.g. items before
  // any LOOPX card with a level number.
  if (!state::Fixed<int, 40>::in_range(level) || s.loop.LCNT(level) < 1) {
    no_entry(s, "LOOPX");
    return Applied::Failed;
  }
  const int entry = s.loop.LCNT(level);
  if (it.name == "FINV" || it.name == "XINC") {
    if (!it.number()) return Applied::Reject;
    (it.name == "FINV" ? s.loop.FINV : s.loop.XINC)(level, entry) = it.value;
    return Applied::Done;
  }
  if (it.name == "LAYCH") {
    int v = 0;
    if (!it.integer(v)) return Applied::Reject;
    s.loop.LAYCH(level, entry) = v;
    return Applied::Done;
  }
  if (it.name == "ILX") {
    int code = 0;
    if (!parameter_code(kIlxNames, it, code)) return Applied::Reject;
    s.loop.ILX(level, entry) = code;
    // Code 0 withdraws the entry just opened; EndLine stops the line so its remaining items are
    // not stored into the entry before it.
    if (code != 0) return Applied::Done;
    --s.loop.LCNT(level);  // withdrawn
    return Applied::EndLine;
  }
  return Applied::Reject;
}

Applied loopz_item(State& s, const Item& it) {
  const int level = s.nloop.NLOOPZ;
  if (!state::Fixed<int, 20>::in_range(level) || s.loopz.LZCNT(level) < 1) {
    no_entry(s, "LOOPZ");
    return Applied::Failed;
  }
  const int entry = s.loopz.LZCNT(level);
  if (it.name == "FINV" || it.name == "ZINC") {
    if (!it.number()) return Applied::Reject;
    (it.name == "FINV" ? s.loopz.ZFINV : s.loopz.ZINC)(level, entry) = it.value;
    return Applied::Done;
  }
  if (it.name == "ILZ") {
    // ALPERC1 is not in kIlzNames, so after outdated_alperc the item is still rejected by
    // parameter_code.
    if (it.quoted && it.chval == "ALPERC1") structure::outdated_alperc(s, "ALPERC1");
    int code = 0;
    if (!parameter_code(kIlzNames, it, code)) return Applied::Reject;
    s.loopz.ILZ(level, entry) = code;
    if (code == 3) s.gamsel.AUTOQW = 0;  // the well width is swept, not interpolated
    if (code != 0) return Applied::Done;
    --s.loopz.LZCNT(level);  // withdrawn
    return Applied::EndLine;
  }
  return Applied::Reject;
}

}  // namespace deck
