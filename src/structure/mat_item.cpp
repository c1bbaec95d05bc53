// The LAYER item MAT=: a layer's index from the refractive-index database.
#include <numbers>

#include "materials/library.h"
#include "structure/pass.h"

namespace structure {

namespace {

// Maps each materials::Error kind to the words that follow "MAT " in the LAYER error line.
const char* label(materials::Error::Kind kind) {
  switch (kind) {
    case materials::Error::Kind::Database:
      return "NO DATABASE";
    case materials::Error::Kind::Name:
      return "UNKNOWN";
    case materials::Error::Kind::Page:
      return "PAGE UNREADABLE";
    case materials::Error::Kind::Range:
      return "OUT OF RANGE";
    case materials::Error::Kind::Index:
      return "GIVES NO INDEX";
  }
  return "";
}

}  // namespace

// WVL is counted in units of XU metres, and dividing XU by 1e-6 turns that into micrometres:
// WVL=980 with XU=1e-9 gives 980 * 0.001 = 0.98 um.
double material_wavelength(const state::State& s) { return s.laycom.WVL * (s.laycom.XU / 1e-6); }

bool apply_material(state::State& s, int L, const std::string& name) {
  state::MaterialLayers& m = s.materials;
  if (name.empty()) {
    layer_error(s, "MAT= NEEDS A MATERIAL NAME OR PAGE");
    return false;
  }
  const double um = material_wavelength(s);
  try {
    // Both the lookup and the index can throw before anything is stored, so a failing name leaves
    // the layer's values and its recorded page unchanged.
    const materials::Material mat = m.library.find(name);
    const materials::Index x = mat.index(um);
    s.qeffir.NREAL(L) = x.n;
    // The extinction coefficient as the field's loss coefficient k KO, KO = 2 pi / WVL.
    s.qeffir.NLOSS(L) = x.k * 2 * std::numbers::pi / s.laycom.WVL;
    m.page(L) = mat.path;
    m.n(L) = x.n;
    m.k(L) = x.k;
    m.um = um;
    return true;
  } catch (const materials::Error& e) {
    layer_error(s, std::string("MAT ") + label(e.kind()) + ": " + name);
    std::string why = e.what();
    // Raises a lower-case ASCII first letter (32 is the gap between 'a' and 'A'), so "wavelength
    // beyond page" becomes "Wavelength beyond page".
    if (!why.empty() && why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 32);
    s.err.NOTE = " > " + why;
    return false;
  }
}

}  // namespace structure
