// Reading near-field files: numbers, the header rule, separators and the sample limit.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "overlap/nf_files.h"
#include "overlap/overlap.h"

using overlap::NearField;
using overlap::NfStatus;

namespace {

// Wraps the text in a stream for read_near_field, which keeps only the first block of a file, so a
// one-block test gets its sample count from NearField::size().
NfStatus read(const std::string& text, NearField& nf) {
  std::istringstream in(text);
  return overlap::read_near_field(in, nf);
}

// The column-header line exactly as nftest::block writes it, five right-aligned labels joined by
// tabs; a line of this form opens a block.
const std::string kHeader =
    "        XXFT\t       NFINT\t       PHASE\t      NFREAL\t      NFIMAG\n";

// Each line has a position that steps by 0.01 from 0 and a field of 1 + j0; rows(3) holds x = 0,
// 0.01 and 0.02. Enough of them fill a block up to the 500-sample limit and past it.
std::string rows(int n) {
  std::string t;
  for (int i = 0; i < n; ++i)
    t += nftest::es12(i * 0.01) + "\t 1.0E+00\t 0.0E+00\t 1.0E+00\t 0.0E+00\n";
  return t;
}

}  // namespace

// The exponent letter may be E, e, D or d, or it may be left out when a signed exponent follows
// the mantissa, as in 1.0000-100. An underflow such as 1.0E-400 reads as 0, while overflow, nan,
// inf and trailing text are rejected.
TEST(ParseReal, FortranStyleNumbers) {
  const struct {
    const char* text;
    bool ok;
    double want;
  } cases[] = {
      {"5.0000E-01", true, 0.5},
      {"-5.0000E-01", true, -0.5},
      {"+.5", true, 0.5},
      {"5.", true, 5.0},
      {"7", true, 7.0},
      {"1.0D+00", true, 1.0},
      {"2.5d-1", true, 0.25},
      {"1.5e2", true, 150.0},
      {"1.0000-100", true, 1e-100},
      {"1.0000+100", true, 1e100},
      {"1.0E-400", true, 0.0},
      {"", false, 0},
      {"abc", false, 0},
      {"1.0E", false, 0},
      {"--1", false, 0},
      {"1.0.0", false, 0},
      {".", false, 0},
      {"E5", false, 0},
      {"nan", false, 0},
      {"inf", false, 0},
      {"1.0E400", false, 0},
      {"1.0x", false, 0},
      {"1.0E+0a", false, 0},
  };
  for (const auto& c : cases) {
    double v = -123;
    // v starts at -123, which no wanted value equals, so a success that stored nothing fails the
    // check below.
    EXPECT_EQ(overlap::parse_real(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.want) << c.text;
    }
  }
}

// The first line decides: a line starting with "*" skips two lines whatever the second holds, and
// any other first line is skipped alone, even a sample. NFINT is 4 although 2^2 + 0.5^2 = 4.25,
// and the read still succeeds, because x, real and imaginary parts come from columns 1, 4 and 5.
TEST(ReadNearField, HeaderRule) {
  const std::string data = "  1.0000E+00\t  4.0000E+00\t  0.0000E+00\t  2.0000E+00\t -5.0000E-01\n";
  const struct {
    const char* what;
    std::string text;
    int samples;
  } cases[] = {
      {"one header line", kHeader + data + data, 2},
      {"star line and header", "*\n" + kHeader + data + data, 2},
      {"star line with more on it, second line anything", "*abc\nanything at all\n" + data, 1},
      {"no header: the first sample is taken as one", data + data, 1},
      {"empty file", "", 0},
      {"star line only", "*\n", 0},
      {"header without a line end", kHeader.substr(0, kHeader.size() - 1), 0},
  };
  for (const auto& c : cases) {
    NearField nf;
    // Empty and header-only input is not an error; it gives zero samples.
    EXPECT_EQ(read(c.text, nf), NfStatus::kOk) << c.what;
    ASSERT_EQ(nf.size(), c.samples) << c.what;
    if (c.samples > 0) {
      EXPECT_EQ(nf.x[0], 1.0);
      EXPECT_EQ(nf.re[0], 2.0);
      EXPECT_EQ(nf.im[0], -0.5);
    }
  }
}

TEST(ReadNearField, SeparatorsBlankLinesAndExtraItems) {
  const std::string text = kHeader +
                           "1 0 0 2 3\r\n"            // blanks, CRLF
                           "\n   \t \n"               // blank lines are skipped
                           "2,0,0,4,5\n"              // commas
                           "3\t0\t0\t6\t7\tmore 8\n"  // further items are ignored
                           "4 0 0 8 9";               // no final line end
  NearField nf;
  ASSERT_EQ(read(text, nf), NfStatus::kOk);
  ASSERT_EQ(nf.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(nf.x[i], i + 1.0);
    EXPECT_EQ(nf.re[i], 2.0 * (i + 1));
    EXPECT_EQ(nf.im[i], 2.0 * (i + 1) + 1);
  }
}

TEST(ReadNearField, LinesThatAreNotFiveNumbersAreReadErrors) {
  // Each bad line follows three good samples, and kBadLine rules out ending the block quietly with
  // 3 samples.
  for (const std::string bad : {"1 2 3 4\n", "1 2 3 4 x\n", "1 2 three 4 5\n", "1 2 3 4 NaN\n"}) {
    NearField nf;
    EXPECT_EQ(read(kHeader + rows(3) + bad + rows(2), nf), NfStatus::kBadLine) << bad;
  }
}

TEST(ReadNearField, EveryBlockOfAFile) {
  // One block per mode: the next one starts with its "*" line or its column header.
  const struct {
    const char* what;
    std::string text;
    std::vector<int> sizes;
  } cases[] = {
      {"one block", kHeader + rows(5), {5}},
      {"header lines", kHeader + rows(5) + kHeader + rows(3) + kHeader + rows(4), {5, 3, 4}},
      {"star lines", "*\n" + kHeader + rows(5) + "*\n" + kHeader + rows(6), {5, 6}},
      {"star line, second line anything", kHeader + rows(2) + "*x\nmode 2\n" + rows(3), {2, 3}},
      {"500 samples in each", kHeader + rows(500) + kHeader + rows(500), {500, 500}},
      {"empty blocks keep their place", kHeader + kHeader + rows(4) + kHeader, {0, 4, 0}},
  };
  // Header, header, rows(4), header gives blocks of 0, 4 and 0 samples, so block numbers follow
  // the order of the headers.
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    std::vector<NearField> blocks;
    ASSERT_EQ(overlap::read_near_fields(in, blocks), NfStatus::kOk) << c.what;
    ASSERT_EQ(blocks.size(), c.sizes.size()) << c.what;
    for (std::size_t b = 0; b < blocks.size(); ++b)
      EXPECT_EQ(blocks[b].size(), c.sizes[b]) << c.what << " block " << b;
  }
  // Other text between samples is still a read error, and the limit holds per block;
  // read_near_field gives the first block.
  std::vector<NearField> blocks;
  std::istringstream bad(kHeader + rows(3) + "NEXT MODE\n" + rows(3));
  EXPECT_EQ(overlap::read_near_fields(bad, blocks), NfStatus::kBadLine);
  // The first block of 3 is fine, yet 501 samples in the second block make the whole file
  // kTooMany.
  std::istringstream many(kHeader + rows(3) + kHeader + rows(501));
  EXPECT_EQ(overlap::read_near_fields(many, blocks), NfStatus::kTooMany);
  NearField nf;
  // The second block of 7 is not read, so the size is the first block's 3.
  EXPECT_EQ(read(kHeader + rows(3) + kHeader + rows(7), nf), NfStatus::kOk);
  EXPECT_EQ(nf.size(), 3);
}

TEST(ReadNearField, AtMost500Samples) {
  NearField nf;
  EXPECT_EQ(read(kHeader + rows(500), nf), NfStatus::kOk);
  EXPECT_EQ(nf.size(), 500);
  EXPECT_EQ(read(kHeader + rows(501), nf), NfStatus::kTooMany);
}
