// The overlap command: results against closed forms, the report layout and every message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "fields/fields.h"
#include "overlap/nf_files.h"
#include "overlap/overlap.h"
#include "state/state.h"
#include "support/testutil.h"

using nftest::gaussian;
using nftest::grid;
using nftest::write_nf;
using testutil::read_file;

namespace {

// A space, a BEL character and a line end: the console's prefix before each skipped-comparison
// message. Reference failures put the bell on the message line itself instead, as in " \a ** ...".
const std::string kBell = " \a\n";

// The messages of a comparison block of fewer than 4 samples.
const std::string kTooFew =
    "\n"
    "  ** ERROR INTEGRATING AREA UNDER INTENSITY2\n"
    "  ** LESS THAN 4 POINTS SUPPLIED\n"
    "  ** ...SKIPPED\n";

// SetUp resets the program state with INITIALV and routes its console to con. Each test then reads
// what OLAP printed through con.output() and clears it with clear_output() between commands.
class OlapTest : public ::testing::Test {
 public:
  void SetUp() override {
    state::INITIALV(s);
    s.io.set_console(con);
  }

  // The report goes to report_name(ref), e.g. ref.nf gives ref.ovp. n defaults to the list length,
  // and an explicit n lets a test pass a count that differs from files.size().
  void olap(const std::string& ref, std::vector<std::string> files, int n = -1) {
    overlap::OLAP(s, ref, overlap::report_name(ref), n < 0 ? static_cast<int>(files.size()) : n,
                  files);
  }

  // Values of the result blocks of a report, in order.
  struct Block {
    double creal, cimag, kappa;
  };
  // Builds one Block for each amplitude line; the intensity line must follow it directly, and any
  // other line, such as a heading or an error, is passed over. Blanks in the sscanf patterns match
  // any run of blanks, so "=     1.00000 + j( 0.00000)" yields 1 and 0.
  static std::vector<Block> blocks(const std::string& report) {
    std::vector<Block> out;
    std::istringstream in(report);
    std::string l;
    while (std::getline(in, l)) {
      Block b{};
      if (std::sscanf(l.c_str(), " NORMALIZED AMPLITUDE OVERLAP (C)= %lf + j( %lf)", &b.creal,
                      &b.cimag) == 2) {
        std::getline(in, l);
        EXPECT_EQ(std::sscanf(l.c_str(), " NORMALIZED INTENSITY OVERLAP (KAPPA)= %lf", &b.kappa),
                  1);
        out.push_back(b);
      }
    }
    return out;
  }

  testutil::TempDir dir;
  state::State s;
  state::ScriptConsole con;
};

// Closed-form overlap of exp(-(x/w1)^2) with exp(-((x-d)/w2)^2) exp(j phase).
std::complex<double> gaussian_overlap(double w1, double w2, double d, double phase) {
  // For w1 = 1, w2 = 1.5, d = 0.7: q = 3.25, sqrt(3/3.25) = 0.9608 and exp(-0.49/3.25) = 0.8600,
  // so |C| = 0.8263 and KAPPA = |C|^2 = 0.6828. The minus on the phase means the comparison field
  // enters conjugated.
  const double q = w1 * w1 + w2 * w2;
  return std::sqrt(2 * w1 * w2 / q) * std::exp(-d * d / q) * std::polar(1.0, -phase);
}

}  // namespace

// With the same NearField on both sides, the phase 0.7x + 0.3 cancels, so C = 1 + j0 and KAPPA =
// 1. Both intensity areas are the integral of exp(-x^2), and on [-6, 6] the cut-off tails are far
// below the tolerance.
TEST(OverlapOf, FieldWithItselfGivesOne) {
  testutil::TempDir dir;
  // A complex field with a varying phase, read back from a file in the program's layout.
  write_nf("ref.nf", grid(-6, 6, 301),
           [](double x) { return std::exp(-x * x / 2) * std::polar(1.0, 0.7 * x + 0.3); });
  std::ifstream in("ref.nf");
  overlap::NearField nf;
  ASSERT_EQ(overlap::read_near_field(in, nf), overlap::NfStatus::kOk);
  overlap::OverlapResult r;
  ASSERT_TRUE(overlap::overlap_of(nf, nf, r));
  EXPECT_NEAR(r.creal, 1.0, 1e-6);
  EXPECT_NEAR(r.cimag, 0.0, 1e-6);
  EXPECT_NEAR(r.kappa, 1.0, 1e-6);
  EXPECT_EQ(r.ar1, r.ar2);
  EXPECT_NEAR(r.ar1, std::sqrt(std::numbers::pi), 1e-4);  // the integral of exp(-x^2)
}

TEST_F(OlapTest, ReportLayout) {
  // E = x on [0, 1]: every spline and integral is exact, so every printed digit is known.
  write_nf("lin.nf", grid(0, 1, 11), [](double x) { return std::complex<double>(x, 0); });
  olap("lin.nf", {"lin.nf"});
  // A successful comparison prints nothing on the console; its results go only to the report.
  EXPECT_EQ(con.output(), "");
  const std::string e0 = " 0.000000E+00", third = " 0.333333E+00", ninth = " 0.111111E+00";
  EXPECT_EQ(read_file("lin.ovp"),
            "\n"
            " lin.nf vs. lin.nf\n"
            "\n"
            " NORMALIZED AMPLITUDE OVERLAP (C)=     1.00000 + j( 0.00000)\n"
            " NORMALIZED INTENSITY OVERLAP (KAPPA)= 1.00000\n"
            "   AREA OF AMPLITUDE OVERLAP=         " +
                third + " + j(" + e0 +
                ")\n"
                "   AREA OF INTENSITY OVERLAP=         " +
                ninth +
                "\n"
                "   AREA UNDER INTENSITY1=             " +
                third +
                "\n"
                "   AREA UNDER INTENSITY2=             " +
                third + "\n");
}

TEST_F(OlapTest, GaussiansMatchTheClosedForm) {
  // Reference and comparison files on different grids; shifted, wider, with a phase; sign flip.
  write_nf("ref.nf", grid(-8, 8, 321), gaussian(1.0));
  // Each case gives the comparison's width, shift and phase, and its own grid of n samples from a
  // to b, different from the reference grid.
  const struct {
    double w2, d, phase;
    double a, b;
    int n;
  } cases[] = {
      {1.0, 0.0, 0.0, -7.5, 7.5, 257},
      {1.5, 0.7, 0.0, -6.0, 9.0, 400},
      {0.6, -0.4, 0.9, -5.0, 4.0, 180},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    names.push_back("cmp" + std::to_string(names.size() + 1) + ".nf");
    write_nf(names.back(), grid(c.a, c.b, c.n), gaussian(c.w2, c.d, c.phase));
  }
  // The sign-flipped copy.
  write_nf("flip.nf", grid(-8, 8, 300), [](double x) { return -gaussian(1.0)(x); });
  names.push_back("flip.nf");
  olap("ref.nf", names);
  EXPECT_EQ(con.output(), "");
  const auto got = blocks(read_file("ref.ovp"));
  // There is one result block per comparison file, in the order of names, and the sign-flipped
  // file comes last.
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto want = gaussian_overlap(1.0, cases[i].w2, cases[i].d, cases[i].phase);
    EXPECT_NEAR(got[i].creal, want.real(), 1e-4) << names[i];
    EXPECT_NEAR(got[i].cimag, want.imag(), 1e-4) << names[i];
    EXPECT_NEAR(got[i].kappa, std::norm(want), 1e-4) << names[i];
  }
  // For -E against E, the real part of C keeps its sign and is -1 while KAPPA is 1; cimag prints
  // as exactly 0.
  EXPECT_NEAR(got.back().creal, -1.0, 1e-5);
  EXPECT_EQ(got.back().cimag, 0.0);
  EXPECT_NEAR(got.back().kappa, 1.0, 1e-5);
}

TEST_F(OlapTest, FilesOfSeveralModesGiveOneResultPerBlock) {
  // A file of several blocks, as the near-field stage writes it for several modes.
  const auto x = grid(-8, 8, 321);
  const struct { double w, d; } modes[] = {{1.0, 0.0}, {1.5, 0.3}, {0.6, -0.2}};
  std::string text;
  // Passing true puts a "*" line before every header, so each mode's block opens with a star line.
  for (const auto& m : modes) text += nftest::block(x, gaussian(m.w, m.d), true);
  testutil::write_file("modes.nf", text);
  // The same three blocks and a fourth too short to integrate.
  testutil::write_file("four.nf", text + nftest::block(grid(-1, 1, 3), gaussian(1.0)));
  write_nf("one.nf", grid(-7, 7, 280), gaussian(1.2));
  testutil::write_file("two.nf", nftest::block(x, gaussian(1.2)) +
                                     nftest::block(grid(-7, 7, 250), gaussian(1.5, 0.3)));

  // A reference of one block: every block of a file against it; a failed block is skipped
  // alone.
  olap("one.nf", {"modes.nf", "four.nf"});
  // Only the short block fails: the console holds one bell and one kTooFew, and six results come
  // out, three from each file.
  EXPECT_EQ(con.output(), kBell + kTooFew);
  std::string rep = read_file("one.ovp");
  auto got = blocks(rep);
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t b = 0; b < got.size(); ++b) {
    // Both files hold the same three modes, so result b matches mode b % 3; b = 4 is mode 1 (w
    // 1.5, d 0.3) of four.nf.
    const auto& m = modes[b % 3];
    const auto want = gaussian_overlap(1.2, m.w, m.d, 0);
    EXPECT_NEAR(got[b].creal, want.real(), 1e-4) << b;
    EXPECT_NEAR(got[b].kappa, std::norm(want), 1e-4) << b;
  }
  // Each block's heading gives its number and the file's block count, and the failed fourth block
  // still gets its heading before the error text.
  for (const char* line : {"\n one.nf vs. modes.nf\n BLOCK 1 OF 3 VS. THE REFERENCE\n\n",
                           " BLOCK 3 OF 3 VS. THE REFERENCE\n",
                           "\n BLOCK 4 OF 4 VS. THE REFERENCE\n\n  ** ERROR INTEGRATING"}) {
    EXPECT_NE(rep.find(line), std::string::npos) << line;
  }

  // A reference of several blocks: block k against block k; a block without a partner is
  // skipped, which is not a failure.
  con.clear_output();
  // Clears the run status, so the status check after the next command reflects that command alone.
  s.io.run() = {};
  // two.nf has two blocks and modes.nf three. Block 1 pairs w = 1.2 with w = 1.0, so KAPPA =
  // 2·1.2/(1.44 + 1) = 0.9836. Block 2 pairs gaussian(1.5, 0.3) with itself on another grid, so
  // KAPPA ≈ 1. Block 3 has no partner.
  olap("two.nf", {"modes.nf"});
  const std::string none = "\n  ** NO BLOCK 3 IN THE REFERENCE FILE\n  ** ...SKIPPED\n";
  EXPECT_EQ(con.output(), none);
  EXPECT_EQ(s.io.run().status(), 0);
  rep = read_file("two.ovp");
  got = blocks(rep);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].kappa, std::norm(gaussian_overlap(1.2, 1.0, 0, 0)), 1e-4);
  EXPECT_NEAR(got[1].kappa, 1.0, 1e-6);
  EXPECT_NE(rep.find(" BLOCK 2 OF 3 VS. REFERENCE BLOCK 2\n"), std::string::npos);
  // The missing-partner message follows block 3's heading and ends the report.
  EXPECT_EQ(rep.substr(rep.find(" BLOCK 3 OF 3")), " BLOCK 3 OF 3 VS. REFERENCE BLOCK 3\n" + none);
}

TEST_F(OlapTest, PartialOverlapGivesKappaBelowOne) {
  // The comparison holds only the right half of the same field: the shared range holds
  // half of each area, so C = (A/2) / sqrt(A * A/2) = 1/sqrt(2) and KAPPA = 1/2.
  write_nf("ref.nf", grid(-8, 8, 321), gaussian(1.0));
  // The half grid begins at 0, so the common range is [0, 8], while the reference's own area still
  // covers [-8, 8].
  write_nf("half.nf", grid(0, 8, 200), gaussian(1.0));
  olap("ref.nf", {"half.nf"});
  const auto got = blocks(read_file("ref.ovp"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].creal, std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(got[0].kappa, 0.5, 1e-4);
}

TEST_F(OlapTest, FilesWithAndWithoutTheStarLineAndFallingPositions) {
  const auto x = grid(-6, 6, 241);
  write_nf("ref.nf", x, gaussian(1.2, 0.3));
  write_nf("star.nf", x, gaussian(1.2, 0.3), true);
  // The same samples stored from right to left.
  const std::vector<double> falling(x.rbegin(), x.rend());
  write_nf("falling.nf", falling, gaussian(1.2, 0.3));
  // Lines ended by a carriage return alone, after a byte-order mark.
  std::string cr = "\xEF\xBB\xBF" + nftest::block(x, gaussian(1.2, 0.3));
  // Every line end becomes a lone carriage return, so no line of cr.nf ends in a line feed.
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  testutil::write_file("cr.nf", cr);
  olap("ref.nf", {"star.nf", "falling.nf", "cr.nf"});
  EXPECT_EQ(con.output(), "");
  const auto got = blocks(read_file("ref.ovp"));
  ASSERT_EQ(got.size(), 3u);
  for (const auto& b : got) {
    // Exact equality holds because the report prints five decimals: any result within 5e-6 of 1
    // reads back as 1.00000, which is exactly 1.0.
    EXPECT_EQ(b.creal, 1.0);
    EXPECT_EQ(b.kappa, 1.0);
  }
}

TEST_F(OlapTest, ReadsFilesWrittenByTheNearFieldStage) {
  // Files written by fields::FTFELD, with and without the "*" line, one of them with a block
  // per mode; a repeated position (a layer boundary) is merged by the writer.
  auto write = [&](const std::string& name, bool cricket,
                   std::initializer_list<nftest::Field> modes, double a, double b) {
    // CRICKET chooses whether FTFELD opens each block with a "*" line; ref.nf, written with it
    // set, must begin with "*\n".
    s.outflag.CRICKET = cricket;
    s.fileflag.NFOUT = 1;
    s.plot.IFFPLT = 0;
    s.fourtr.PRINTF = 0;
    auto& ft = s.fourtr;
    const auto x = grid(a, b, 300);
    // Unit 5 is opened once per file and FTFELD is called once per mode, so a two-mode file gets
    // two blocks before it is closed.
    ASSERT_TRUE(s.io.unit(5).open_replace(name));
    for (const auto& f : modes) {
      ft.DX = x[1] - x[0];
      // ICNT counts samples from 1 and indexes XXFT and FYXFT, and it restarts for each mode; DX
      // is the grid step, e.g. 14/299 for ref.nf on [-7, 7].
      ft.ICNT = 0;
      for (double xi : x) {
        ++ft.ICNT;
        ft.XXFT(ft.ICNT) = xi;
        ft.FYXFT(ft.ICNT) = f(xi);
        // This stores 301 entries for 300 positions. A repeated position in a reference fails with
        // POINTS NOT ALL DISTINCT, so clean results here depend on the writer merging the pair.
        if (ft.ICNT == 150) {  // the same position again, as at a layer boundary
          ++ft.ICNT;
          ft.XXFT(ft.ICNT) = xi;
          ft.FYXFT(ft.ICNT) = f(xi);
        }
      }
      fields::FTFELD(s);
    }
    ASSERT_TRUE(s.io.unit(5).close());
  };
  write("ref.nf", true, {gaussian(1.0)}, -7, 7);
  write("cmp.nf", false, {gaussian(1.5, 0.7, 0.4)}, -6, 9);
  write("modes.nf", true, {gaussian(1.5, 0.7, 0.4), gaussian(1.0)}, -6, 9);
  write("modes2.nf", false, {gaussian(1.5, 0.7, 0.4), gaussian(1.0)}, -6, 9);
  ASSERT_EQ(read_file("ref.nf").substr(0, 2), "*\n");
  con.clear_output();
  olap("ref.nf", {"cmp.nf", "ref.nf", "modes.nf", "modes2.nf"});
  EXPECT_EQ(con.output(), "");
  const auto got = blocks(read_file("ref.ovp"));
  // There are six results: cmp.nf and ref.nf give one each, modes.nf and modes2.nf two each. Even
  // indexes compare gaussian(1.5, 0.7, 0.4) with the reference, and odd ones compare gaussian(1.0)
  // with itself.
  ASSERT_EQ(got.size(), 6u);
  const auto want = gaussian_overlap(1.0, 1.5, 0.7, 0.4);
  for (std::size_t b : {0, 2, 4}) {
    EXPECT_NEAR(got[b].creal, want.real(), 1e-4) << b;
    EXPECT_NEAR(got[b].cimag, want.imag(), 1e-4) << b;
    EXPECT_NEAR(got[b].kappa, std::norm(want), 1e-4) << b;
  }
  for (std::size_t b : {1, 3, 5}) EXPECT_NEAR(got[b].kappa, 1.0, 1e-6) << b;
}

TEST_F(OlapTest, SampleLimit) {
  write_nf("ref.nf", grid(-5, 5, 500), gaussian(1.0));
  write_nf("big.nf", grid(-5, 5, 501), gaussian(1.0));
  olap("ref.nf", {"big.nf", "ref.nf"});
  // The name is padded with blanks to 20 characters inside the quotes; 'big.nf' takes 6, so 14
  // blanks follow.
  EXPECT_EQ(con.output(), kBell +
                              "\n"
                              "  ** ERROR READING FILE 'big.nf              '\n"
                              "  ** NUMBER OF DATA POINTS > 500\n"
                              "  **...SKIPPED\n");
  const std::string rep = read_file("ref.ovp");
  // The same messages go into the report right after big.nf's heading, with no result block, and
  // then ref.nf is compared.
  EXPECT_EQ(rep.substr(0, rep.find("\n ref.nf vs. ref.nf")),
            "\n"
            " ref.nf vs. big.nf\n"
            "\n"
            "  ** ERROR READING FILE 'big.nf              '\n"
            "  ** NUMBER OF DATA POINTS > 500\n"
            "  **...SKIPPED\n");
  EXPECT_EQ(blocks(rep).size(), 1u);  // 500 samples are accepted

  // A reference of 501 samples ends the command; an earlier report stays.
  con.clear_output();
  // A report that already exists shows that a failing reference never opens it for writing.
  testutil::write_file("big.ovp", "earlier report\n");
  olap("big.nf", {"ref.nf"});
  EXPECT_EQ(con.output(),
            " \a ** ERROR READING REFERENCE FILE\n  ** NUMBER OF DATA POINTS > 500\n");
  EXPECT_EQ(read_file("big.ovp"), "earlier report\n");
}

TEST_F(OlapTest, TooFewSamplesSkipOnlyThatFile) {
  write_nf("ref.nf", grid(-5, 5, 101), gaussian(1.0));
  // Three samples are too few to integrate, yet next.nf, with 90 samples, is still compared and
  // gives KAPPA ≈ 1.
  write_nf("three.nf", grid(-1, 1, 3), gaussian(1.0));
  write_nf("next.nf", grid(-5, 5, 90), gaussian(1.0));
  olap("ref.nf", {"three.nf", "next.nf"});
  EXPECT_EQ(con.output(), kBell + kTooFew);
  const std::string rep = read_file("ref.ovp");
  EXPECT_EQ(rep.substr(0, rep.find("\n ref.nf vs. next.nf")), "\n ref.nf vs. three.nf\n" + kTooFew);
  const auto got = blocks(rep);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].kappa, 1.0, 1e-5);
}

TEST_F(OlapTest, ReferenceFailures) {
  const auto x = grid(-5, 5, 50);
  write_nf("ok.nf", x, gaussian(1.0));
  write_nf("three.nf", grid(-1, 1, 3), gaussian(1.0));
  write_nf("zero.nf", x, [](double) { return std::complex<double>(0, 0); });
  std::vector<double> dup = x;
  // Setting x[10] to x[11] repeats a position while the order stays non-decreasing, so the
  // distinctness check reports it rather than the order check.
  dup[10] = dup[11];  // repeated position
  write_nf("dup.nf", dup, gaussian(1.0));
  std::vector<double> swapped = x;
  // The swap breaks the monotone order without repeating a position, so the spline of the real
  // part reports it.
  std::swap(swapped[20], swapped[30]);
  write_nf("order.nf", swapped, gaussian(1.0));
  // The second block is all zero, so block 2 fails the positive-area check, and the message names
  // the reference block. The lambda returns a double, which Field converts to complex.
  testutil::write_file(
      "second.nf", nftest::block(x, gaussian(1.0)) + nftest::block(x, [](double) { return 0.0; }));
  // Reported on the console; an earlier report of the reference stays as it was.
  const struct {
    const char* file;
    std::string console;
  } cases[] = {
      {"three.nf",
       " \a ** ERROR INTEGRATING AREA UNDER INTENSITY1\n  ** LESS THAN 4 POINTS SUPPLIED\n"},
      {"dup.nf", " \a ** ERROR INTEGRATING AREA UNDER INTENSITY1\n  ** POINTS NOT ALL DISTINCT\n"},
      {"zero.nf", " \a ** AREA UNDER INTENSITY1 IS NOT POSITIVE\n"},
      {"order.nf", " \a ** ERROR IN SPLINE OF REAL FIELD1\n  ** INPUT ABSCISSA ARE NOT ORDERED\n"},
      {"second.nf",
       " \a ** AREA UNDER INTENSITY1 IS NOT POSITIVE\n  ** IN BLOCK 2 OF THE REFERENCE FILE\n"},
  };
  // Each reference failure ends the command: the bell shares the message line, the earlier report
  // is left as it was, and the run status becomes 1.
  for (const auto& c : cases) {
    con.clear_output();
    testutil::write_file(overlap::report_name(c.file), "earlier report\n");
    olap(c.file, {"ok.nf"});
    EXPECT_EQ(con.output(), c.console) << c.file;
    EXPECT_EQ(read_file(overlap::report_name(c.file)), "earlier report\n") << c.file;
    EXPECT_EQ(s.io.run().status(), 1) << c.file;
  }
}

TEST_F(OlapTest, ComparisonFailuresAreSkipped) {
  const auto x = grid(-5, 5, 60);
  write_nf("ref.nf", x, gaussian(1.0));
  std::vector<double> notordered = x;
  std::swap(notordered[20], notordered[30]);
  write_nf("order.nf", notordered, gaussian(1.0));
  write_nf("zero.nf", x, [](double) { return std::complex<double>(0, 0); });
  // apart.nf spans [6, 9] and the reference spans [-5, 5], so they share no x range.
  write_nf("apart.nf", grid(6, 9, 40), gaussian(1.0, 7));
  olap("ref.nf", {"order.nf", "zero.nf", "apart.nf"});
  // Each comparison failure is skipped with its own bell; none of them ends the command, and no
  // result block is written.
  EXPECT_EQ(con.output(), kBell +
                              "\n"
                              "  ** ERROR IN SPLINE OF REAL FIELD2\n"
                              "  ** INPUT ABSCISSA ARE NOT ORDERED\n"
                              "  ** ...SKIPPED\n" +
                              kBell +
                              "\n"
                              "  ** AREA UNDER INTENSITY2 IS NOT POSITIVE\n"
                              "  ** ...SKIPPED\n" +
                              kBell +
                              "\n"
                              "  ** NO COMMON RANGE OF X WITH THE REFERENCE FILE\n"
                              "  ** ...SKIPPED\n");
  EXPECT_TRUE(blocks(read_file("ref.ovp")).empty());
}

TEST_F(OlapTest, MissingFiles) {
  write_nf("ref.nf", grid(-5, 5, 60), gaussian(1.0));
  olap("nothere.nf", {"ref.nf"});
  // Unlike a missing comparison file, a missing reference gets its name unpadded and the bell on
  // the message line.
  EXPECT_EQ(con.output(), " \a **FILE NOT FOUND nothere.nf\n");
  EXPECT_FALSE(state::file_exists("nothere.ovp"));  // no report without a reference

  con.clear_output();
  olap("ref.nf", {"missing.nf", "ref.nf"});
  // The missing name is padded to 20 characters, the message opens the report, and ref.nf is still
  // compared after it.
  const std::string msg = "\n  ** FILE 'missing.nf          ' NOT FOUND\n  **...SKIPPED\n";
  EXPECT_EQ(con.output(), kBell + msg);
  const std::string rep = read_file("ref.ovp");
  EXPECT_EQ(rep.substr(0, msg.size()), msg);
  EXPECT_EQ(blocks(rep).size(), 1u);
}

TEST_F(OlapTest, ReadErrorEndsTheCommand) {
  const auto x = grid(-5, 5, 60);
  write_nf("ref.nf", x, gaussian(1.0));
  // A line between two blocks that is neither a sample nor a block header.
  testutil::write_file(
      "two.nf", nftest::block(x, gaussian(1.0)) + "NEXT MODE\n" + nftest::block(x, gaussian(1.0)));
  olap("ref.nf", {"ref.nf", "two.nf", "ref.nf"});
  // Only the long read-error text reaches the console, with no bell line before it.
  EXPECT_EQ(con.output(),
            "  TARNIX98 ERROR REPORT:  Error Reading File... two.nf\n"
            "  > Verify that all files have at most 2 lines of characters at\n"
            "    the top of the file, and all other lines are the Tarnix98\n"
            "    near field style files.  If there are two lines, then the\n"
            "    first line should contain an * as the first character.\n"
            "    the second line can contain any characters.  If there\n"
            "    is only one line, then the first line can contain any\n"
            "    any characters - typically column labels.\n");
  // What was written before stays; the third file is not compared.
  const std::string rep = read_file("ref.ovp");
  EXPECT_EQ(blocks(rep).size(), 1u);
  // The last 20 characters are exactly two.nf's heading, so nothing was written after it.
  EXPECT_EQ(rep.substr(rep.size() - 20), "\n ref.nf vs. two.nf\n");

  // A bad line in the reference: an earlier report stays.
  con.clear_output();
  testutil::write_file("bad.nf", nftest::block(x, gaussian(1.0)) + "1.0 2.0 oops 3.0 4.0\n");
  testutil::write_file("bad.ovp", "earlier report\n");
  olap("bad.nf", {"ref.nf"});
  // 55 characters cover the first line of the error text, which names bad.nf.
  EXPECT_EQ(con.output().substr(0, 55), "  TARNIX98 ERROR REPORT:  Error Reading File... bad.nf\n");
  EXPECT_EQ(read_file("bad.ovp"), "earlier report\n");
}

TEST_F(OlapTest, ComparisonCountOutOfRange) {
  // Nothing is compared, and an earlier report stays.
  write_nf("ref.nf", grid(-5, 5, 60), gaussian(1.0));
  testutil::write_file("ref.ovp", "earlier report\n");
  // A count of 0 is refused before any file is read, and the count must lie between 1 and 20.
  olap("ref.nf", {}, 0);
  EXPECT_EQ(con.output(), " \a ** NO. MUST BE >= 1\n");
  EXPECT_EQ(read_file("ref.ovp"), "earlier report\n");

  con.clear_output();
  // Twenty-one names is one over the limit of 20.
  olap("ref.nf", std::vector<std::string>(21, "ref.nf"));
  EXPECT_EQ(con.output(), " \a ** NO. MUST BE <= 20\n");
  EXPECT_EQ(read_file("ref.ovp"), "earlier report\n");

  // A count larger than the list given: the missing names are missing files.
  con.clear_output();
  olap("ref.nf", {"ref.nf"}, 2);
  // The absent second name shows as 20 blanks inside the quotes.
  EXPECT_EQ(con.output(), kBell + "\n  ** FILE '                    ' NOT FOUND\n  **...SKIPPED\n");
}

TEST_F(OlapTest, ReportNeverReplacesAnInputFileAndMustBeCreatable) {
  write_nf("ref.nf", grid(-5, 5, 60), gaussian(1.0));
  const std::string before = read_file("ref.nf");
  // OLAP is called directly to give report names that report_name would not produce; "./ref.nf"
  // names the same file as "ref.nf" and is refused too.
  overlap::OLAP(s, "ref.nf", "ref.nf", 1, {"ref.nf"});
  overlap::OLAP(s, "ref.nf", "./ref.nf", 1, {"ref.nf"});
  EXPECT_EQ(con.output(),
            " \a ** OUTPUT FILE WOULD REPLACE AN INPUT FILE: ref.nf\n"
            " \a ** OUTPUT FILE WOULD REPLACE AN INPUT FILE: ./ref.nf\n");
  EXPECT_EQ(read_file("ref.nf"), before);

  con.clear_output();
  // The directory nodir does not exist, so the report cannot be created, and the message shows the
  // path as given.
  overlap::OLAP(s, "ref.nf", "nodir/ref.ovp", 1, {"ref.nf"});
  EXPECT_EQ(con.output(), " \a ** CANNOT CREATE OUTPUT FILE nodir/ref.ovp\n");
}

// Trailing blanks are trimmed and a final lowercase ".nf" becomes ".ovp"; any other name gets
// ".ovp" appended, so "ref.NF" and "a.nf.txt" keep their text and "x.ovp" becomes "x.ovp.ovp".
TEST(ReportName, ReplacesNfOrAppends) {
  const struct {
    const char* ref;
    const char* want;
  } cases[] = {
      {"ref.nf", "ref.ovp"},  {"run/ref.nf  ", "run/ref.ovp"},
      {"ref", "ref.ovp"},     {"ref.NF", "ref.NF.ovp"},
      {".nf", ".ovp"},        {"a.nf.txt", "a.nf.txt.ovp"},
      {"x.ovp", "x.ovp.ovp"},
  };
  for (const auto& c : cases) EXPECT_EQ(overlap::report_name(c.ref), c.want) << c.ref;
}
