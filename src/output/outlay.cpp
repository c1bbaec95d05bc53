// OUTLAY: the layer summary, in full (".ly") or short ("T98LAYER.TMP") form.
#include <string>

#include "output/codes.h"
#include "output/files.h"
#include "output/format.h"

namespace output {

namespace {

using state::State;

// The unit of the scratch layer summary, which takes the short form.
constexpr int kScratchUnit = 9;

void sweep_values(State& s, state::Unit& u) {
  for (int i = 1; i <= std::min(s.nloop.NLOOPZ, 20); ++i) {
    for (int j = 1; j <= z_entries(s, i); ++j) {
      const int code = s.loopz.ILZ(i, j);
      const ZCode* c = zcode(code);
      if (c == nullptr) continue;
      if (c->integer) {
        // The four trailing blanks are part of the line.
        u.line(
            Line().X(4).A(6, c->summary).I(4, static_cast<long>(z_get(s, code))).A("    ").str());
        u.line("");
        u.line("");
      } else {
        u.line(Line().X(4).A(6, c->summary).G(10, 4, z_get(s, code)).str());
      }
    }
  }
  const state::LOOP& lp = s.loop;
  for (int i = 1; i <= s.nloop.LOOPN; ++i) {
    for (int j = 1; j <= x_entries(s, i); ++j) {
      const int code = lp.ILX(i, j), layer = lp.LAYCH(i, j);
      if (code == 6) {
        if (s.outflag.JEO > 0) u.line(Line().X(4).A(6, "JE=").G(10, 4, s.qeffir.JE).str());
        continue;
      }
      if (!x_valid(s, code, layer)) continue;
      if (code == 1 && s.qeffir.LXYOPT != 0) {
        // Two-dimensional run: the y-slice thicknesses of the selected layers.
        for (int m = 1; m <= std::min(s.qeffir.NY, 8); ++m) {
          for (int k = 1; k <= std::min(lp.LAYCNT, lp.LAYOUT.size()); ++k) {
            const int sel = lp.LAYOUT(k);
            if (sel < 1 || sel > s.qeffir.TLY.rows) continue;
            u.line(
                Line().A(6, "TLY(").Ifit(2, layer).A(2, ")=").G(10, 4, s.qeffir.TLY(sel, m)).str());
          }
        }
        continue;
      }
      u.line(Line()
                 .A(6, xcode(code)->column)
                 .Ifit(2, layer)
                 .A(2, ")=")
                 .G(10, 4, x_get(s, code, layer))
                 .str());
    }
  }
}

}  // namespace

void OUTLAY(State& s, int UNT, int LINE) {
  state::Unit& u = s.io.unit(UNT);
  const bool full = UNT != kScratchUnit;
  if (full) sweep_values(s, u);
  u.line("");
  u.line("");
  u.line(" # of layers = " + std::to_string(LINE));
  for (int i = 1; i <= std::min(LINE, state::layer_capacity(s)); ++i) {
    Line l;
    l.A("LAYER").Ifit(2, 2, i).A("  ").A("NLOSS=").F(8, 5, s.qeffir.NLOSS(i)).X(5);
    l.A("NREAL=").F(8, 5, s.qeffir.NREAL(i)).X(5).A("TL=").F(8, 5, s.laycom.TL(i));
    // A layer whose index a database page gave (LAYER MAT=) names the page.
    const state::MaterialLayers& m = s.materials;
    if (!m.page(i).empty() && s.qeffir.NREAL(i) == m.n(i)) l.X(5).A("PAGE=").A(m.page(i));
    u.line(l.str());
  }
  u.line("");
  if (full) u.line(" " + std::string(39, '*') + std::string(35, '*'));
  u.line("");
}

}  // namespace output
