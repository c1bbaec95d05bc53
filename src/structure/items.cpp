// Item reading, material-set references and the error reports of the LAYER cards.
#include <cmath>
#include <limits>

#include "scan/scan.h"
#include "structure/pass.h"

namespace structure {

namespace {
// An item name longer than this is reported as a layer error.
constexpr std::size_t kKeywordWidth = 10;
}

ItemStep next_layer_item(state::State& s, const std::string& BY, int& I, Item& it) {
  std::string VNAME, stray;
  deck::FNAME(BY, I, VNAME, &stray);
  if (!stray.empty()) {
    layer_error(s, "NOT AN ITEM: " + stray);
    s.err.NOTE = deck::kNotAnItemNote;
    return ItemStep::Error;
  }
  if (I >= deck::kLineWidth) return ItemStep::End;
  it = Item{};
  it.name = state::trim_right(VNAME);
  if (it.name.size() > kKeywordWidth) {
    layer_error(s, it.name);
    return ItemStep::Error;
  }
  if (it.name == "MAT") {
    switch (deck::word_value(I, BY, it.first, it.last)) {
      case deck::ValueStatus::Missing:
        layer_error(s, it.name);
        return ItemStep::Error;
      case deck::ValueStatus::Invalid:
        layer_error(s, "MAT= VALUE NOT ENDED BY COLUMN 72");
        return ItemStep::Error;
      case deck::ValueStatus::Ok:
        break;
    }
    it.text = true;
    return ItemStep::Item;
  }
  // VALU leaves VALUE alone for a quoted text; the NaN tells such a value apart.
  double VALUE = std::numeric_limits<double>::quiet_NaN();
  std::string CHVAL;
  switch (deck::VALU(s, I, BY, VALUE, CHVAL)) {
    case deck::ValueStatus::Missing:  // a keyword without a value would build nothing
    case deck::ValueStatus::Invalid:
      layer_error(s, it.name);
      return ItemStep::Error;
    case deck::ValueStatus::Ok:
      break;
  }
  // NaN still in VALUE means a quoted text, which gets value 0. A "^" in CHVAL marks a reference
  // to a material set's value from GRIN.
  it.text = std::isnan(VALUE);
  it.value = it.text ? 0.0 : VALUE;
  it.ref = !it.text && state::trim_right(CHVAL) == "^";
  return ItemStep::Item;
}

// With "^", the item's own number selects the set: XPERC=3 with "^" takes g.XPERC(3). A plain
// MATSYS value is scaled by ten and truncated, so 1.5 gives 15. A system outside 10..70 forces y
// to 0 and counts y as given.
bool Composition::take(const Item& it, const state::GRIN& g) {
  const int set = material_set(it.value);
  if (it.name == "XPERC") {
    x = it.ref ? g.XPERC(set) : it.value;
    has_x = true;
  } else if (it.name == "YPERC") {
    y = it.ref ? g.YPERC(set) : it.value;
    has_y = true;
  } else if (it.name == "MATSYS") {
    msystem = it.ref ? g.MATSYS(set) : trunc_int(10.0 * it.value);
    has_sys = true;
    if (msystem < 10 || msystem > 70) {
      y = 0;
      has_y = true;
    }
  } else {
    return false;
  }
  return true;
}

int material_set(double n) {
  switch (trunc_int(10.0 * n)) {
    case 20:
      return 2;
    case 30:
      return 3;
    case 40:
      return 4;
    default:
      return 1;
  }
}

void layer_error(state::State& s, const std::string& detail) {
  s.err.NERR = -2;
  s.err.ERRMES = state::trim_right(state::pad("INPUT ERROR:  LAYER " + detail, 72));
}

// Grows every layer array to hold layer n. On n below 1, or on a refused growth, it sets the layer
// error and returns false.
bool layer_in_range(state::State& s, long long n) {
  if (n < 1) {
    layer_error(s, "NUMBER " + std::to_string(n) + " BELOW 1");
    return false;
  }
  if (state::grow_layers(s, n)) return true;
  layer_error(s, "NUMBER " + std::to_string(n) + ": OUT OF MEMORY");
  return false;
}

// Only prints the report and waits for a key; it leaves NERR unchanged, so reading goes on.
void outdated_alperc(state::State& s, const std::string& keyword) {
  s.io.say(" Tarnix98 Error Report: OUTDATED INPUT CARD:");
  s.io.say(" > Possible problem: " + keyword + " Input Card used.");
  s.io.say("   Use MATSYS and XPERC Cards instead.");
  s.io.blank();
  state::HITKEY(s.io);
}

}  // namespace structure
