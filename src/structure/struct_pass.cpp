// STRUCT: the structure pass over the LAYER cards of a deck file, and QWCALC.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "scan/scan.h"
#include "structure/limits.h"
#include "structure/pass.h"
#include "structure/structure.h"

namespace structure {

namespace {

// How close to 1 the index of layer 1 must be to count as air.
constexpr double kAirTolerance = 1e-6;
// A card number beyond this is taken as this (far beyond what memory holds).
constexpr long long kNumberCap = 1000000000;

// Layer number written from column 6 of a LAYER card on, or -1 when there is none.
int card_number(const std::string& BY) {
  auto digit = [&](std::size_t i) {
    return i < BY.size() && std::isdigit(static_cast<unsigned char>(BY[i])) != 0;
  };
  if (!digit(5)) return -1;
  long long n = 0;
  for (std::size_t i = 5; digit(i); ++i) n = std::min(10 * n + (BY[i] - '0'), kNumberCap);
  return static_cast<int>(n);
}

// One structure pass: the layer counter, the numbering rule, the composition carried
// from card to card and the graded width of the current card.
class LayerPass {
 public:
  LayerPass(state::State& s, std::istream& in, int rdnpt) : s_(s), in_(in), rdnpt_(rdnpt) {}

  // Applies every LAYER card of the file; LINE as STRUCT documents it.
  void run(int& LINE);

 private:
  bool apply_card(const std::string& BY, int start);
  bool apply_item(const Item& it);
  bool well_block(int n);
  bool graded_block(bool sym);
  void composition_rule();
  void mark_well(int L);
  void set_index(int k, int layer);  // NREAL(layer) from material set k
  double& NREAL(int l) { return s_.qeffir.NREAL(l); }
  double& TL(int l) { return s_.laycom.TL(l); }

  state::State& s_;
  std::istream& in_;
  std::string raw_;  // the card as written (MAT= keeps the letter case of its value)
  int rdnpt_;
  int line_ = 0;
  double grwt_ = 0;
  Composition comp_;
};

void LayerPass::run(int& LINE) {
  auto& g = s_.grin;
  grwt_ = g.GRW(1);
  g.LBQW = 1;
  g.well.fill(0);
  int oldline = 0;
  bool numbered = false;
  bool found = false;
  line_ = LINE;
  std::string BY, PNAME;
  int start = 0;
  while (deck::read72(in_, BY)) {
    raw_ = BY;
    if (!deck::normalize(BY, false, PNAME, start) || PNAME != "LAYER") continue;
    const int n = card_number(BY);
    if (!found) {
      found = true;
      if (n >= 0) line_ = n;
      if (s_.gamsel.AUTOQW > 0) QWCALC(s_);
    } else if (n >= 0) {
      numbered = true;
      oldline = line_;
      line_ = n;
    }
    if (!apply_card(BY, start)) {
      // The counter handed back stays a layer number even when the card was rejected.
      LINE = std::clamp(line_, 1, state::layer_capacity(s_));
      return;
    }
    grwt_ = g.GRW(1);
    if (numbered && line_ < oldline) line_ = oldline - 1;
    numbered = false;
    ++line_;
  }
  LINE = found ? line_ - 1 : s_.laycom.LN;
}

bool LayerPass::apply_card(const std::string& BY, int start) {
  if (!layer_in_range(s_, line_)) return false;
  // A card that redefines a well layer decides anew; one that only gives it a loss or gain
  // (NLOSS) leaves it a well.
  const int L = line_, was = s_.grin.well(L);
  s_.grin.well(L) = 0;
  bool loss_only = true;
  const bool ok = for_each_item(s_, BY, start, [&](const Item& it) {
    loss_only = loss_only && it.name == "NLOSS";
    return apply_item(it);
  });
  if (ok && loss_only) s_.grin.well(L) = was;
  return ok;
}

bool LayerPass::apply_item(const Item& it) {
  auto& g = s_.grin;
  const std::string& k = it.name;
  const int L = line_;
  const double v = it.value;
  const int set = material_set(v);
  if (k == "SYM" || k == "ASYM") return graded_block(k == "SYM");
  if (k == "BARRIER") {
    NREAL(L) = g.NBAR;
    TL(L) = g.BW;
    return true;
  }
  if (k == "ALPERC") outdated_alperc(s_, "ALPERC");
  if (k == "MAT") {
    const auto n = static_cast<std::size_t>(std::max(0, it.last - it.first + 1));
    return apply_material(s_, L, raw_.substr(static_cast<std::size_t>(it.first - 1), n));
  }
  if (it.text) {
    layer_error(s_, k);
    return false;
  }
  if (std::string note = range_problem(k, v); !note.empty() && !it.ref) {
    layer_error(s_, k);
    s_.err.NOTE = std::move(note);
    return false;
  }
  if (k == "AIR") {
    NREAL(L) = v;
    TL(L) = 0;
  } else if (k == "BALPERC" || k == "QWALPERC") {
    comp_.x = it.ref ? g.XPERC(set) : v;
    comp_.msystem = 0;
    comp_.y = 0;
    material_index(s_, layer_name(L), 0, comp_.x, 0.0, NREAL(L));
    if (k == "QWALPERC") mark_well(L);
  } else if (k == "BW") {
    TL(L) = v;
  } else if (k == "GRW") {
    grwt_ = it.ref ? g.GRW(set) : v;
  } else if (k == "NLOSS") {
    s_.qeffir.NLOSS(L) = v;
  } else if (k == "NREAL") {
    NREAL(L) = v;
  } else if (k == "NSLC") {
    const int n = it.ref ? (trunc_int(10.0 * v) == 20 ? g.NSLC2 : g.NSLC1) : trunc_int(v);
    g.SYMFLAG = 0;
    GRADLAYER(s_, &in_, n, line_, rdnpt_, grwt_);
    return s_.err.NERR >= 0;
  } else if (k == "NUMQW" || k == "NUMQWS" || k == "QWS") {
    return well_block(trunc_int(v));
  } else if (k == "QW") {
    TL(L) = v;
    mark_well(L);
  } else if (k == "TL") {
    grwt_ = it.ref ? g.GRW(set) : v;
    TL(L) = grwt_;
  } else if (comp_.take(it, g)) {
    composition_rule();
  } else {
    layer_error(s_, k);
    return false;
  }
  return true;
}

void LayerPass::composition_rule() {
  if (!comp_.complete()) return;
  const int L = line_;
  material_index(s_, layer_name(L), comp_.msystem, comp_.x, comp_.y, NREAL(L));
  // A first layer of air below makes layer 2 a finite cover of unit thickness. The deck
  // reads AIR=1.0 as 1.00000007 (single-precision scaling), which is air all the same.
  if (L == 2 && std::fabs(NREAL(1) - 1.0) <= kAirTolerance) TL(2) = 1.0;
}

// Layer L is a quantum well; the first well also names the layer below it (LBQW).
void LayerPass::mark_well(int L) {
  s_.grin.well(L) = 1;
  if (s_.grin.LBQW == 1) s_.grin.LBQW = L - 1;
}

void LayerPass::set_index(int k, int layer) {
  const auto& g = s_.grin;
  material_index(s_, layer_name(layer), g.MATSYS(k), g.XPERC(k), g.YPERC(k), NREAL(layer));
}

// N wells with barriers between them from the current layer on; the barrier after the
// last well is written into the next layer too.
bool LayerPass::well_block(int n) {
  auto& g = s_.grin;
  const int L = line_;
  if (n < 1) {
    layer_error(s_, "NUMQW=" + std::to_string(n) + " BELOW 1");
    return false;
  }
  if (!layer_in_range(s_, L + 2LL * n - 1)) return false;
  g.NUMQW = n;
  const int last = L + 2 * n - 2;
  for (int j = L; j <= last; j += 2) {
    NREAL(j) = g.NQW;
    TL(j) = g.QW;
    NREAL(j + 1) = g.NBAR;
    TL(j + 1) = g.BW;
    g.well(j + 1) = 0;
  }
  line_ = last;
  mark_well(L);
  for (int j = L + 2; j <= last; j += 2) g.well(j) = 1;
  return true;
}

// Cladding, graded layer, wells, graded layer, cladding: set 1 is the cladding, set 2 the
// guide. SYM grades both sides over the card's width, ASYM over GRW(1) and GRW(2).
bool LayerPass::graded_block(bool sym) {
  auto& g = s_.grin;
  const int L = line_;
  if (g.NUMQW < 1) {
    layer_error(s_, "NUMQW=" + std::to_string(g.NUMQW) + " BELOW 1");
    return false;
  }
  for (int n : {g.NSLC1, g.NSLC2}) {
    if (n < 1) {
      layer_error(s_, "NSLC=" + std::to_string(n) + " BELOW 1");
      return false;
    }
  }
  if (!layer_in_range(s_, L + 2LL + g.NSLC1 + g.NSLC2 + 2LL * g.NUMQW)) return false;

  g.SYMFLAG = 1;
  set_index(1, L);
  NREAL(L + 1) = NREAL(L);
  TL(L) = 1.0;
  set_index(2, L + 1 + g.NSLC1);
  line_ = L + 2;
  GRADLAYER(s_, nullptr, g.NSLC1, line_, rdnpt_, sym ? grwt_ : g.GRW(1));
  if (s_.err.NERR < 0) return false;

  const int q = line_ + 1;
  const int last = q + 2 * g.NUMQW - 1;
  for (int j = q; j < last; ++j) {
    const bool well = (j - q) % 2 == 0;
    NREAL(j) = well ? g.NQW : g.NBAR;
    TL(j) = well ? g.QW : g.BW;
    g.well(j) = well ? 1 : 0;
  }
  line_ = last;
  set_index(2, last);
  line_ = last + 1;
  set_index(1, last + g.NSLC2);
  GRADLAYER(s_, nullptr, g.NSLC2, line_, rdnpt_, sym ? grwt_ : g.GRW(2));
  if (s_.err.NERR < 0) return false;

  ++line_;
  set_index(1, line_);
  TL(line_) = 0;
  return true;
}

}  // namespace

void STRUCT(state::State& s, int& LINE, int RDNPT, const std::string& TFILE) {
  const std::string name = state::trim_right(TFILE);
  state::LineFile in(deck::kLineWidth);
  s.deck.open(name, in);
  if (!in.is_open()) {
    s.err.NERR = -2;
    s.err.ERRMES = state::trim_right(state::pad("INPUT ERROR:  CANNOT OPEN " + name, 72));
    return;
  }
  s.index_errors.clear();  // those of the stack built before
  LayerPass(s, in, RDNPT).run(LINE);
  if (s.err.NERR < 0) {
    deck::note_cut_line(s, in);
  } else if (in.failed()) {
    s.err.NERR = -2;
    s.err.ERRMES = state::trim_right(state::pad("INPUT ERROR:  CANNOT READ " + name, 72));
    s.err.NOTE = " > " + in.failure();
  }
}

void QWCALC(state::State& s) {
  const auto& t = s.qwidthm;
  const double wvl = s.laycom.WVL;
  for (int i = 1; i <= 20; ++i) {
    if (!(wvl < t.QWWVL(i))) continue;
    if (i == 20) return;
    const double w0 = i > 1 ? t.QWWVL(i - 1) : 0.0;
    const double q0 = i > 1 ? t.QWIDTH(i - 1) : 0.0;
    if (t.QWWVL(i) == w0) return;
    s.grin.QW = t.QWIDTH(i) - (t.QWIDTH(i) - q0) * (t.QWWVL(i) - wvl) / (t.QWWVL(i) - w0);
    return;
  }
}

}  // namespace structure
