// Sweep parameter codes: names, labels, file-name tokens and access to the swept fields.
#pragma once

#include "state/state.h"

namespace output {

// One structure-sweep parameter code (LOOPZ.ILZ).
struct ZCode {
  const char* name;     // parameter name, as in the sweep error message ("WVL")
  const char* token;    // file-name suffix prefix ("W")
  double scale;         // the value times this is rounded into the token
  const char* column;   // result-table label ("WVL", "XPERC(1)")
  bool wide;            // label layout W (nine columns) instead of S
  const char* summary;  // layer-summary label ("WVL=")
  bool integer;         // NSLC1, NSLC2, NUMQW
};

// One layer-sweep parameter code (LOOP.ILX).
struct XCode {
  const char* name;   // "TL"
  const char* token;  // "T"
  double scale;
  const char* column;  // "TL(" (layer number and ")" follow)
  bool layered;        // false only for JE
};

// The table entry of a code, or nullptr for a code outside the tables.
const ZCode* zcode(int code);
const XCode* xcode(int code);

// Current value, start value and setter of a structure-sweep parameter (known codes only).
double z_get(const state::State& s, int code);
double z_start(const state::State& s, int code);
void z_set(state::State& s, int code, double v);

// Layers a layer-sweep entry may name: those of the stack, and at least 1..40.
int x_layers(const state::State& s);
// True when a layer-sweep entry can be applied: a known code and, for per-layer codes,
// a layer within 1..x_layers(s).
bool x_valid(const state::State& s, int code, int layer);
// Current value, start value and setter of a layer-sweep parameter (x_valid entries only).
double x_get(const state::State& s, int code, int layer);
double x_start(const state::State& s, int code, int layer);
void x_set(state::State& s, int code, int layer, double v);

// Entries of a sweep level; 0 for a level outside the tables.
int z_entries(const state::State& s, int level);
int x_entries(const state::State& s, int level);

// Rounds halves away from zero and returns the whole number as text ("-1", "0", "8300").
std::string round_text(double v);

// Truncates toward zero into an int, saturating at the int range.
using state::trunc_int;

}  // namespace output
