/*
 * Tests apply_struct_item, which applies one keyword and value from a structure card to the State.
 * The fixture initialises the State with INITIALV and routes its console to a ScriptConsole, so
 * messages can be read from con. The tests cover each field together with its INT start value, the
 * MATSYS coding, alloy indices taken at the current wavelength, integer truncation and clamping,
 * refused keywords, and the ALPERC card that ends the run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "structure/structure.h"

namespace {

class StructCard : public ::testing::Test {
 protected:
  StructCard() {
    state::INITIALV(s);
    s.io.set_console(con);
  }
  bool item(const std::string& name, double value) {
    // line is passed by reference; LSTART moves it, as LayerCountAndStart checks.
    return structure::apply_struct_item(s, name, value, "", line);
  }
  state::ScriptConsole con;
  state::State s;
  int line = 1;
};

// Every keyword sets its field and, where a structure sweep starts from it, the start value.
TEST_F(StructCard, ItemsSetTheFieldAndItsStartValue) {
  const struct {
    const char* name;
    double value;
    std::function<double(const state::State&)> field, start;
  } cases[] = {
      {"WVL", 0.98, [](auto& s) { return s.laycom.WVL; }, [](auto& s) { return s.intz.INTWVL; }},
      {"QW", 0.007, [](auto& s) { return s.grin.QW; }, [](auto& s) { return s.intz.INTQW; }},
      {"BW", 0.02, [](auto& s) { return s.grin.BW; }, [](auto& s) { return s.intz.INTBW; }},
      {"NQW", 3.7, [](auto& s) { return s.grin.NQW; }, [](auto& s) { return s.intz.INTNQW; }},
      {"NBAR", 3.3, [](auto& s) { return s.grin.NBAR; }, [](auto& s) { return s.intz.INTNBAR; }},
      {"NUMQWS", 3.9, [](auto& s) { return s.grin.NUMQW; },
       [](auto& s) { return s.intz.INTNUMQW; }},
      {"NSLC2", 6, [](auto& s) { return s.grin.NSLC2; }, [](auto& s) { return s.intz.INTNSLC(2); }},
      {"GRW", 0.3, [](auto& s) { return s.grin.GRW(1); }, [](auto& s) { return s.intz.INTGRW(1); }},
      {"GRW3", 0.4, [](auto& s) { return s.grin.GRW(3); },
       [](auto& s) { return s.intz.INTGRW(3); }},
      {"XPERC4", 0.35, [](auto& s) { return s.grin.XPERC(4); },
       [](auto& s) { return s.intz.INTXPERC(4); }},
      {"YPERC2", 0.15, [](auto& s) { return s.grin.YPERC(2); },
       [](auto& s) { return s.intz.INTYPERC(2); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(item(c.name, c.value)) << c.name;
    // NUMQWS stores an integer, so 3.9 becomes 3, just as LN turns 7.9 into 7.
    const double want = c.name == std::string("NUMQWS") ? 3 : c.value;
    EXPECT_EQ(c.field(s), want) << c.name;
    EXPECT_EQ(c.start(s), want) << c.name;
  }
}

TEST_F(StructCard, MaterialSystemIsWrittenAsItsCodeOverTen) {
  // The values as the deck reads 0, 0.1, 9.1 and 10.
  const struct {
    double value;
    int code;
  } cases[] = {{0, 0}, {0.10000000149011612, 1}, {9.100000644102693, 91}, {10, 100}, {2, 20}};
  for (const auto& c : cases) {
    ASSERT_TRUE(item("MATSYS3", c.value));
    EXPECT_EQ(s.grin.MATSYS(3), c.code) << c.value;
  }
}

TEST_F(StructCard, AlloyIndicesUseTheWavelengthAtThatPoint) {
  ASSERT_TRUE(item("BALPERC", 0.3));
  double at_default = 0;
  // BALPERC 0.3 must set NBAR to NEFFSUB code 0 at x = 0.3 and the default WVL.
  structure::NEFFSUB(s.io, 0, 0.3, 0, s.laycom.WVL, at_default);
  EXPECT_EQ(s.grin.NBAR, at_default);
  ASSERT_TRUE(item("WVL", 0.9));
  ASSERT_TRUE(item("QWALPERC", 0.1));
  double at_new = 0;
  structure::NEFFSUB(s.io, 0, 0.1, 0, 0.9, at_new);
  EXPECT_EQ(s.grin.NQW, at_new);
  // The later WVL change does not recompute NBAR; only QWALPERC, applied after it, uses 0.9.
  EXPECT_EQ(s.grin.NBAR, at_default);
}

TEST_F(StructCard, LayerCountAndStart) {
  ASSERT_TRUE(item("LSTART", 3));
  EXPECT_EQ(s.grin.LSTART, 3);
  EXPECT_EQ(line, 3);
  ASSERT_TRUE(item("LN", 7.9));
  EXPECT_EQ(s.laycom.LN, 7);
  ASSERT_TRUE(item("LGRAD", 4));
  EXPECT_EQ(s.grin.LGRAD, 4);
  // 1e30 is beyond the int range, so it is clamped to 2147483647.
  ASSERT_TRUE(item("NUMQW", 1e30));  // clamped, never undefined
  EXPECT_EQ(s.grin.NUMQW, 2147483647);
}

TEST_F(StructCard, UnknownKeywordsAreRefused) {
  // XPERC5 and GRW5 fall outside the accepted indices, unlike XPERC4 and GRW3 above. XPERC and
  // NSLC with no index are refused, and so is MATSYS0.
  for (const char* k : {"XPERC5", "XPERC", "MATSYS0", "GRW5", "FOO", "NSLC"})
    EXPECT_FALSE(item(k, 1)) << k;
}

TEST_F(StructCard, OutdatedAlpercEndsTheProgram) {
  // ALPERC2 prints a warning line and then throws ProgramEnd.
  EXPECT_THROW(item("ALPERC2", 0.3), state::ProgramEnd);
  EXPECT_NE(con.output().find("  > Possible problem: ALPERC2 Input Card used.\n"),
            std::string::npos);
}

}  // namespace
