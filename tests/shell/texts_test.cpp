// The shipped text files: plain ASCII pages that cover the commands and the deck vocabulary.
#include <gtest/gtest.h>

#include <filesystem>

#include "session.h"

namespace {

// Checks the text files shipped in the source tree's texts folder. Each must be non-empty
// printable ASCII that ends in a newline, with lines of at most 72 columns. The two manuals must
// name every shell command, and the long help must name every card, keyword, output column and
// file extension, judged as whole words by has_word. Two further tests work in a temporary folder:
// one reads the example text as a deck, and the other pages the help, about and example texts
// through a session.
const char* kTexts[] = {"T98HELP.TXT", "T98ABOUT.TXT", "T98EXAMP.TXT", "TARNIX/II_text"};

std::string text(const std::string& name) {
  // Paths are resolved against the source tree, not the current folder.
  return testutil::read_file(testutil::source_path("texts/" + name));
}

// True when `word` stands in `t` with no letter or digit joined to it on either side.
bool has_word(const std::string& t, const std::string& word) {
  // Only upper-case letters and digits join a word, so IL inside ILX is no match, while IL
  // followed by a blank or a lowercase letter is.
  auto joined = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  for (std::size_t p = t.find(word); p != std::string::npos; p = t.find(word, p + 1)) {
    const std::size_t e = p + word.size();
    // A hit at the start or end of the text has no neighbour on that side.
    if ((p == 0 || !joined(t[p - 1])) && (e == t.size() || !joined(t[e]))) return true;
  }
  return false;
}

TEST(Texts, PlainAsciiWithinSeventyTwoColumns) {
  for (const char* name : kTexts) {
    const std::string t = text(name);
    ASSERT_FALSE(t.empty()) << name;
    EXPECT_EQ(t.back(), '\n') << name;
    // col restarts at each newline, and line counts from 1 for the failure messages.
    std::size_t col = 0, line = 1;
    for (char c : t) {
      if (c == '\n') {
        ++line;
        col = 0;
        continue;
      }
      ++col;
      EXPECT_TRUE(c >= ' ' && c <= '~') << name << " line " << line;
      // Column 72 is still allowed; a 73rd character fails.
      EXPECT_LE(col, 72u) << name << " line " << line;
    }
  }
}

TEST(Texts, ManualsNameEveryCommand) {
  // Both manuals must name each of the sixteen command words in full.
  for (const char* name : {"T98HELP.TXT", "TARNIX/II_text"}) {
    const std::string t = text(name);
    for (const char* cmd :
         {"INFILE", "OUTFILE", "EVAL", "LAYER", "PROFILE", "PLOT", "OVERLAP", "EDIT", "VIEW",
          "CRICKET", "HELP", "ABOUT", "EXAMPLE", "COMMANDS", "QUIT", "EXIT"}) {
      EXPECT_TRUE(has_word(t, cmd)) << name << ": " << cmd;
    }
  }
}

TEST(Texts, LongHelpExplainsEveryCardAndKeyword) {
  const std::string t = text("TARNIX/II_text");
  // clang-format off
  const char* words[] = {
      // cards
      "CASE", "MODCON", "OUTPUT", "GAMOUT", "STRUCT", "LAYER", "LOOPX", "LOOPZ", "END",
      // CASE
      "KASE", "MN", "IDEN", "IMAX", "INFX", "INITGS", "IL", "KGSS", "KGCZ", "KMDO", "KEIF", "KDOF",
      "KDOI", "KDOM", "KDOO", "KDOP", "KDOS", "KDOZ", "KOUE", "KOUF", "KOUI", "KOUM", "KOUP",
      "KOUS", "KOUT", "KOUZ", "M0", "QZNR", "QZNI", "PMFR", "WFMP", "EPS1", "EPS2", "EPS3", "KO",
      "KCR", "KCI", "KFR", "KFI", "XU", "PMR", "PMI", "KXTL", "GAMEPS", "PFIELD", "JE", "ALPHAA",
      "RAT", "GCOEFF", "BL", "BR", "BM", "DELTAL", "DELTAR", "W", "WL", "WR", "LCL", "LCR",
      "LLEFT", "LRIGHT", "LXYOPT", "MNY", "NY", "PEROPT", "KDOFY", "KOUFY", "KGCZY", "KGSSY", "SL",
      "Y", "DY", "TLY", "YESTR", "YESTI", "AUTOQW", "NEFF", "QCNT", "QZMR", "QZMI", "KM",
      "XCUTOF", "LCUTOF", "NFPLT", "FFPLT", "XAXLEN", "YAXLEN", "INTHM", "DXIN", "THETAX",
      "DTHETA", "NBARFF", "PRINTF", "EXACT", "LEAKY", "LEAKIM",
      // MODCON
      "KPOL", "L1", "L2", "APB1", "APB2", "KBC1", "KBC2", "KBD1", "KBD2", "YB1R", "YB1I", "ZB1R",
      "ZB1I", "YB2R", "YB2I", "ZB2R", "ZB2I", "F1", "F2",
      // OUTPUT
      "DPRINT", "OPRINT", "NPRINT", "FPRINT", "LPRINT", "GAMMAO", "WZRO", "WZIO", "QZRO", "QZIO",
      "QZMRO", "QZMIO", "PHMO", "FWHPNO", "FWHPFO", "KMO", "ITO", "SPLTFL", "SFXFL", "MODOUT",
      "DBOUT", "SCROUT", "NFOUT", "FFOUT", "LYROUT", "MODTAB", "QZERR", "MODEID",
      // GAMOUT
      "LAYGAM", "GAMALL", "COMPGAM", "POWGAM", "PGAMMA",
      // STRUCT
      "WVL", "BALPERC", "QWALPERC", "LGRAD", "LSTART", "LN", "NSLC1", "NSLC2", "NQW", "NUMQW",
      "NUMQWS", "NBAR", "XPERC1", "YPERC1", "MATSYS1", "QW", "BW", "GRW", "GRW1", "GRW2",
      // LAYER
      "AIR", "ASYM", "SYM", "BARRIER", "MATSYS", "NLOSS", "NREAL", "NSLC", "TL", "XPERC", "YPERC",
      // LOOPX, LOOPZ
      "FINV", "XINC", "LAYCH", "ILX", "ZINC", "ILZ", "PER", "PEI", "NONE",
      // output files and their columns
      "XXFT", "NFINT", "PHASE", "NFREAL", "NFIMAG", "THETA", "FFIELD", "FFPHASE", "X_POS", "PHM",
      "WZR", "WZI", "QZR", "QZI", "FWHPN", "FWHPF", "IT", "KAPPA", "POINT", "NEFFR", "NEFFI",
      "LOSS", "GAMMA_QW", "KIND", "LOSS_DB", "MODE_ID",
      // THRESH
      "THRESH", "MODTH", "CAVL", "R1", "R2", "LAYTH", "GTH", "GAMMA_TH",
  };
  // clang-format on
  for (const char* w : words) EXPECT_TRUE(has_word(t, w)) << w;
  // Extensions are checked with a plain search rather than has_word.
  for (const char* ext : {".ot", ".db", ".ly", ".nf", ".ff", ".ip", ".ovp", ".modes"}) {
    EXPECT_NE(t.find(ext), std::string::npos) << ext;
  }
}

TEST(Texts, ExampleDeckReadsCleanly) {
  if (!shelltest::structure_ready()) GTEST_SKIP() << "structure pass not linked yet";
  testutil::TempDir dir;
  // The example text is written out as a deck and read after the starting values are set.
  testutil::write_file("example.t98", text("T98EXAMP.TXT"));
  shelltest::Scripted x;
  state::INITIALV(*x.s);
  deck::RDNPT(*x.s, "example.t98");
  EXPECT_EQ(x.s->err.NERR, 0) << x.s->err.ERRMES;
  // The example has eight layers, one mode and KGSS=4, and its first level-1 sweep entry has ILX
  // code 1 on layer 3.
  EXPECT_EQ(x.s->laycom.LN, 8);
  EXPECT_EQ(x.s->kasets.MN, 1);
  EXPECT_EQ(x.s->kasets.KGSS, 4);
  EXPECT_EQ(x.s->loop.ILX(1, 1), 1);
  EXPECT_EQ(x.s->loop.LAYCH(1, 1), 3);
  // Reading this deck prints nothing to the console.
  EXPECT_EQ(x.out(), "");
}

TEST(Texts, HelpAboutAndExampleCommandsPageTheShippedFiles) {
  testutil::TempDir dir;
  // The texts are copied into the current folder, so the commands find them there.
  std::filesystem::copy(testutil::source_path("texts"), ".",
                        std::filesystem::copy_options::recursive);
  shelltest::write_config();
  // An empty default.t98 gives the editor a file to open.
  testutil::write_file("default.t98", "");
  shelltest::Session r(
      {"help", "q", "ABOUT", "q", "example", "q", "edit", "h", "x", "", "x", "n", "x"});
  for (const char* name : {"T98HELP.TXT", "T98ABOUT.TXT", "T98EXAMP.TXT"}) {
    EXPECT_NE(r.out().find(std::string(" View: ") + name), std::string::npos) << name;
  }
  // The absence of NOT FOUND shows that every file was found.
  EXPECT_EQ(r.out().find("NOT FOUND"), std::string::npos);
  EXPECT_NE(r.out().find(" FINISHED READING *HELP* FILE"), std::string::npos);
}

}  // namespace
