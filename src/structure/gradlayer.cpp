// GRADLAYER: a graded layer as a staircase of slices, with its end card.
#include <vector>

#include "modes/materials.h"
#include "scan/scan.h"
#include "structure/pass.h"
#include "structure/structure.h"

namespace structure {

namespace {

// Applies the end card's items to the end layer E; w is the slice width.
bool apply_end_card(state::State& s, const std::string& BY, int E, double w) {
  auto& g = s.grin;
  Composition comp;
  // The items start in column 6, whatever the card's name.
  return for_each_item(s, BY, 6, [&](const Item& it) {
    const std::string& k = it.name;
    if (k == "ALPERC") outdated_alperc(s, "ALPERC");
    const bool known =
        k == "NREAL" || k == "NLOSS" || k == "TL" || k == "XPERC" || k == "YPERC" || k == "MATSYS";
    if (!known || it.text) {
      layer_error(s, k);
      return false;
    }
    if (k == "NREAL") {
      s.qeffir.NREAL(E) = it.value;
    } else if (k == "NLOSS") {
      s.qeffir.NLOSS(E) = it.value;
    } else if (k == "TL") {
      s.laycom.TL(E) = it.value;
    } else if (comp.take(it, g) && comp.complete()) {
      material_index(s, layer_name(E), comp.msystem, comp.x, comp.y, s.qeffir.NREAL(E));
      s.laycom.TL(E) = w / 2;
    }
    return true;
  });
}

}  // namespace

void GRADLAYER(state::State& s, std::istream* deck, int NSLC, int& LINE, int RDNPT, double GRWT) {
  if (NSLC < 1) {
    layer_error(s, "NSLC=" + std::to_string(NSLC) + " BELOW 1");
    return;
  }
  const int S = LINE - 1;
  if (S < 1) {
    layer_error(s, "NSLC NEEDS A START LAYER BELOW IT");
    return;
  }
  if (!layer_in_range(s, static_cast<long long>(S) + NSLC)) return;
  const int E = S + NSLC;
  const double w = GRWT / NSLC;
  if (RDNPT == 1 && s.grin.LGRAD == 0) s.grin.LGRAD = LINE - 1;

  if (s.grin.SYMFLAG != 1) {
    std::string BY, PNAME;
    int start = 0;
    bool found = false;
    while (deck != nullptr && deck::read72(*deck, BY)) {
      if (deck::normalize(BY, false, PNAME, start)) {
        found = true;
        break;
      }
    }
    if (!found) return;  // no end card: nothing is sliced
    if (!apply_end_card(s, BY, E, w)) return;
  }

  auto& NREAL = s.qeffir.NREAL;
  auto& TL = s.laycom.TL;
  TL(S) = w / 2;
  const std::vector<double> n = modes::graded_indices(NREAL(S), NREAL(E), NSLC);
  for (int i = LINE; i <= LINE + NSLC - 2; ++i) {
    NREAL(i) = n[static_cast<std::size_t>(i - S)];
    TL(i) = w;
  }
  LINE = E;
  TL(E) = w / 2;
}

}  // namespace structure
