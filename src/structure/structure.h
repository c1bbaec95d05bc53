// Building the layer stack from the STRUCT and LAYER cards, and the material index models.
#pragma once

#include <string>

#include "state/state.h"

namespace structure {

// Structure pass over the deck file TFILE: applies its LAYER cards.
// LINE: in, the layer the first unnumbered card defines; out, the last layer defined
// (LAYCOM.LN when the file has no LAYER card). RDNPT: 1 from the deck reader, 0 from
// the sweep driver. Errors: ERR.NERR negative with ERR.ERRMES set.
void STRUCT(state::State& s, int& LINE, int RDNPT, const std::string& TFILE);

// Applies one STRUCT card item read by the deck reader (keyword VNAME, value VALUE,
// text CHVAL). LINE is the reader's layer counter (the LSTART item sets it).
// Returns false for a keyword the card does not know.
bool apply_struct_item(state::State& s, const std::string& VNAME, double VALUE,
                       const std::string& CHVAL, int& LINE);

// Screen report of an outdated ALPERC keyword or name ("ALPERC", "ALPERC1", ...) of any
// card; ends the program through the exit prompt.
[[noreturn]] void outdated_alperc(state::State& s, const std::string& keyword);

// Sets GRIN.QW from the wavelength table.
void QWCALC(state::State& s);

// Real refractive index of material system MSYSTEM at fractions x, y and wavelength WVL (um).
// Leaves EFFINDX unchanged where the model reports a range error.
void NEFFSUB(state::Io& io, int MSYSTEM, double XPERCENT, double YPERCENT, double WVL,
             double& EFFINDX);

// The index the stack builder takes from a material model at LAYCOM.WVL. Where the model
// gives none (outside its range), target keeps its value, and a line naming `where` (the layer,
// or the STRUCT card item), the model, the composition and the wavelength goes to
// State::index_errors: no mode is computed for such a stack. False then.
bool material_index(state::State& s, const std::string& where, int MSYSTEM, double X, double Y,
                    double& target);

}  // namespace structure
