// Pieces shared by the structure pass, the graded-layer builder and the STRUCT card.
#pragma once

#include <istream>
#include <string>

#include "state/state.h"
#include "structure/structure.h"

namespace structure {

// One keyword=value item of a card line.
struct Item {
  std::string name;   // the keyword
  double value = 0;   // the number (for "^n" the set number n)
  bool ref = false;   // written "^n": a material-set reference
  bool text = false;  // a quoted text, which no structure keyword takes
  // MAT: the columns of its value, a name or page path (the caller reads them from the line
  // as written, before letters were raised).
  int first = 0, last = -1;
};

enum class ItemStep { Item, End, Error };

// Reads the next item of a LAYER (or end) card from column I. Sets the LAYER error for a
// keyword longer than 10 columns or a value the number syntax does not allow. The value of
// MAT is a word (deck::word_value).
ItemStep next_layer_item(state::State& s, const std::string& BY, int& I, Item& it);

// Applies fn(item) to every item of the line from column I on; fn returns false on an
// error it has reported. Returns false when the scan or fn failed.
template <class Fn>
bool for_each_item(state::State& s, const std::string& BY, int I, Fn fn) {
  Item it;
  for (;;) {
    switch (next_layer_item(s, BY, I, it)) {
      case ItemStep::End:
        return true;
      case ItemStep::Error:
        return false;
      case ItemStep::Item:
        break;
    }
    if (!fn(it)) return false;
    if (I >= 72) return true;
  }
}

// Alloy composition of a pass: system code, fractions and whether each has been given.
struct Composition {
  int msystem = 0;
  double x = 0, y = 0;
  bool has_x = false, has_y = false, has_sys = false;
  bool complete() const { return has_x && has_y && has_sys; }
  // Takes an XPERC, YPERC or MATSYS item (values or "^n" references to the sets of g);
  // false for any other keyword. A MATSYS code below 10 or above 70 needs no y.
  bool take(const Item& it, const state::GRIN& g);
};

// Material set 1..4 chosen by the integer part of 10 * n (10, 20, 30, 40); set 1 otherwise.
int material_set(double n);

// Integer part of a deck value, truncated toward zero and clamped to the int range.
using state::trunc_int;

// Sets ERR.NERR = -2 and ERR.ERRMES = "INPUT ERROR:  LAYER " + detail (cut to 72 columns).
void layer_error(state::State& s, const std::string& detail);

// "LAYER n", as messages name a layer.
inline std::string layer_name(int n) { return "LAYER " + std::to_string(n); }

// Makes layer n exist, growing the layer arrays; sets the LAYER error and returns false for a
// number below 1 or one beyond what memory holds.
bool layer_in_range(state::State& s, long long n);

// The wavelength of the layer pass in micrometres: WVL in the implied unit of length XU.
double material_wavelength(const state::State& s);

// MAT=name on layer L: NREAL(L) = n and NLOSS(L) = k KO of the database page the name or page
// path stands for, at material_wavelength; the layer's page is recorded in s.materials.
// Otherwise the LAYER error ("INPUT ERROR:  LAYER MAT UNKNOWN: name", ...) with the reason,
// the closest names or the page's range in ERR.NOTE, and false.
bool apply_material(state::State& s, int L, const std::string& name);

// Expands one graded layer of NSLC slices from layer LINE-1 on; LINE ends at its last
// layer. Reads the end card from `deck` unless GRIN.SYMFLAG is 1.
void GRADLAYER(state::State& s, std::istream* deck, int NSLC, int& LINE, int RDNPT, double GRWT);

}  // namespace structure
