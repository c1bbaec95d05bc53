// Edit descriptors, the FORMAT interpreter and list-directed records. Every expected
// field below was produced by gfortran 12 with the same descriptor and value.
#include "output/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using output::fmt;
using output::Item;
using output::Line;

// The one record that a single descriptor writes for one item.
std::string edit(const std::string& descriptor, Item v) {
  auto records = fmt("(" + descriptor + ")", {v});
  return records.size() == 1 ? records[0] : "<" + std::to_string(records.size()) + " records>";
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Integer fields: I5.0 with a zero value prints no digits, so the field is all blanks. I5.3 pads
// the digits to three before the sign goes on, and a field too narrow for sign plus digits becomes
// all stars.
TEST(EditDescriptors, IntegerEditing) {
  const struct {
    const char* edit;
    long v;
    const char* want;
  } cases[] = {
      {"I5", -123, " -123"}, {"I3", -123, "***"}, {"I5.3", -7, " -007"}, {"I5.0", 0, "     "},
      {"I2.2", 7, "07"},     {"I4", 0, "   0"},   {"I0", -42, "-42"},    {"I2", 100, "**"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(c.edit, c.v), c.want) << c.edit << " of " << c.v;
  // The most negative long has no positive counterpart in long, so this checks the editor's sign
  // handling at that limit; its 20 characters exactly fill the field.
  EXPECT_EQ(output::edit_I(20, std::numeric_limits<long>::min()), "-9223372036854775808");
}

TEST(EditDescriptors, FixedPoint) {
  const struct {
    const char* edit;
    double v;
    const char* want;
  } cases[] = {
      {"F8.3", -1.5, "  -1.500"},  {"F8.3", -0.0004, "  -0.000"}, {"F8.3", -0.0, "  -0.000"},
      {"F8.3", 0.0, "   0.000"},   {"F4.3", 0.5, ".500"},         {"F4.3", -0.5, "****"},
      {"F5.3", -0.5, "-.500"},     {"F5.0", 0.4, "   0."},        {"F2.0", 0.4, "0."},
      {"F1.0", 0.4, "*"},          {"F3.0", -0.4, "-0."},         {"F5.0", 2.5, "   2."},
      {"F5.1", 0.25, "  0.2"},     {"F5.1", 0.35, "  0.3"},       {"F6.3", 9.9996, "10.000"},
      {"F5.3", 9.9996, "*****"},   {"F0.3", -0.5, "-.500"},       {"F0.3", 12.5, "12.500"},
      {"F0.0", 0.2, "0."},         {"F8.3", -kInf, "    -Inf"},   {"F3.3", -kInf, "***"},
      {"F9.3", kInf, " Infinity"}, {"F8.3", kInf, "Infinity"},    {"F5.3", kInf, "  Inf"},
      {"F8.3", kNaN, "     NaN"},  {"F2.3", kNaN, "**"},          {"F10.2", 1e300, "**********"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(c.edit, c.v), c.want) << c.edit << " of " << c.v;
}

// The E form's exponent is one more than the scientific one: 1e-100 is 0.100 times ten to the -99.
// Past two exponent digits the E is dropped for a sign and three digits (0.100+101). Rounding
// 9.99996 to four digits carries into the exponent, giving 0.1000E+02, and at width 10 the
// negative value loses its leading zero.
TEST(EditDescriptors, ExponentForm) {
  const struct {
    const char* edit;
    double v;
    const char* want;
  } cases[] = {
      {"E10.3", 1e100, " 0.100+101"},     {"E10.3", -1e-100, "-0.100E-99"},
      {"E10.3", 1e-100, " 0.100E-99"},    {"E9.3", -1e100, "-.100+101"},
      {"E10.4", 9.99996, "0.1000E+02"},   {"E10.4", -9.99996, "-.1000E+02"},
      {"E11.4", -9.99996, "-0.1000E+02"}, {"E9.2", 1e-8, " 0.10E-07"},
      {"E12.5", 1e-6, " 0.10000E-05"},    {"E12.5", 0.0, " 0.00000E+00"},
      {"E12.5", -0.0, "-0.00000E+00"},    {"E10.3", 1e300, " 0.100+301"},
      {"E8.3", 1.0, ".100E+01"},          {"E7.3", 1.0, "*******"},
      {"E12.4", -kInf, "   -Infinity"},   {"E12.4", kNaN, "         NaN"},
      {"E10.3", 9.9996e99, " 0.100+101"}, {"E10.3", 0.99996e-99, " 0.100E-98"},
      {"E10.3", 5e-300, " 0.500-299"},    {"E10.4", -0.5, "-.5000E+00"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(c.edit, c.v), c.want) << c.edit << " of " << c.v;
}

// ES keeps one digit before the point: with zero decimals it writes that digit and a bare point
// (5.E+00). ES10.4 of -1.0 needs eleven columns, one more than given, so it is stars.
TEST(EditDescriptors, ScientificForm) {
  const struct {
    const char* edit;
    double v;
    const char* want;
  } cases[] = {
      {"ES12.4", 123.45, "  1.2345E+02"},   {"ES13.6", 0.83, " 8.300000E-01"},
      {"ES12.4", 0.0, "  0.0000E+00"},      {"ES12.4", -9.99996, " -1.0000E+01"},
      {"ES12.4", 1e100, "  1.0000+100"},    {"ES12.4", -1e-100, " -1.0000-100"},
      {"ES9.4", -1.0, "*********"},         {"ES10.4", -1.0, "**********"},
      {"ES11.3", 9.9996e99, "  1.000+100"}, {"ES10.3", -0.5, "-5.000E-01"},
      {"ES10.0", 5.0, "    5.E+00"},        {"ES10.0", 0.0, "    0.E+00"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(c.edit, c.v), c.want) << c.edit << " of " << c.v;
}

TEST(EditDescriptors, GeneralForm) {
  const struct {
    const char* edit;
    double v;
    const char* want;
  } cases[] = {
      {"G12.4", 9999.4, "   9999.    "},    {"G12.4", 9999.6, "  0.1000E+05"},
      {"G12.4", 0.099996, "  0.1000    "},  {"G12.4", 0.09999, "  0.9999E-01"},
      {"G12.4", 0.1, "  0.1000    "},       {"G10.4", 0.1, "0.1000    "},
      {"G10.4", 0.09999, "0.9999E-01"},     {"G10.4", 9999.5, "0.1000E+05"},
      {"G10.4", 9999.49, " 9999.    "},     {"G10.4", -9999.4, "-9999.    "},
      {"G10.4", -0.5, "-.5000    "},        {"G10.4", 0.83, "0.8300    "},
      {"G10.4", 0.0, " 0.000    "},         {"G10.4", -0.0, "-0.000    "},
      {"G10.4", 1e100, "0.1000+101"},       {"G10.4", -kInf, " -Infinity"},
      {"G10.4", kNaN, "       NaN"},        {"G5.4", 1.0, "*****"},
      {"G12.4", 12.345, "   12.35    "},    {"G12.4", 1234.5, "   1234.    "},
      {"G12.4", 1235.5, "   1236.    "},    {"G12.1", 0.5, "     0.5    "},
      {"G10.3", 999.6, " 0.100E+04"},       {"G10.3", 999.4, "  999.    "},
      {"G10.3", 5e-300, " 0.500-299"},      {"G12.4", 0.099995, "  0.1000    "},
      {"G12.4", 0.0999949, "  0.9999E-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(c.edit, c.v), c.want) << c.edit << " of " << c.v;
}

// Aw keeps the leftmost w characters of a longer text and blank-pads a shorter one on the left;
// plain A takes the text's own length, trailing blanks included.
TEST(EditDescriptors, TextEditing) {
  EXPECT_EQ(edit("A3", "abcdef"), "abc");
  EXPECT_EQ(edit("A8", "abc"), "     abc");
  EXPECT_EQ(edit("A", "abc  "), "abc  ");
  EXPECT_EQ(output::edit_A(6, "WVL="), "  WVL=");
}

TEST(LineBuilder, PositioningAndComplex) {
  Line l;
  // A complex value under F writes two fields, real part then imaginary part, with nothing between
  // them.
  l.A(" QZ=(").F(13, 8, std::complex<double>(1.5, -2.25)).A(")").X(2).I(2, 5L);
  EXPECT_EQ(l.str(), " QZ=(   1.50000000  -2.25000000)   5");
  // T moves back and overwrites and adds nothing at the end; X writes blanks at the end
  // (gfortran leaves a trailing X out; this program's layouts count it) but does not blank
  // out text it moves over.
  EXPECT_EQ(Line().A("[abcdef").T(2).A("xy").T(10).str(), "[xycdef");
  EXPECT_EQ(Line().A("[ab").X(5).str(), "[ab     ");
  EXPECT_EQ(Line().A("abcdef").T(2).X(2).A("Z").str(), "abcZef");
  // Tabbing past the end pads with blanks up to that column before writing.
  EXPECT_EQ(Line().A("[abcdef").T(12).A("x").str(), "[abcdef    x");
  EXPECT_EQ(Line().A("abc").TL(2).A("X").TR(1).A("Y").str(), "aXcY");
  // X(2) and I3 give two blanks and 123; T(2) goes back to column 2 and I1 overwrites the second
  // blank with 9.
  EXPECT_EQ(Line().X(2).I(3, 123L).T(2).I(1, 9L).str(), " 9123");
  // After y the position is column 7; TL(3) moves it to column 4, which z overwrites, leaving the
  // y after it.
  EXPECT_EQ(Line().A("ab").T(1).A("x").T(6).A("y").TL(3).A("z").str(), "xb z y");
  EXPECT_EQ(Line().A(6, "GRW1=").G(10, 4, 0.83).str(), " GRW1=0.8300    ");
}

// Layer and mode numbers keep their field while they fit and take the columns they need after.
TEST(LineBuilder, IntegersWidenOnlyWhenTheyDoNotFit) {
  // A minimum of -1 behaves as plain Iw and 0 as Iw.0, so zero prints blanks. A value that does
  // not fit makes the field exactly as wide as its text, never stars: 1234 in width 3 gives
  // "1234".
  const struct {
    int w, m;
    long v;
    const char* want;
  } cases[] = {
      {2, -1, 7, " 7"},  {2, -1, 99, "99"},   {2, -1, 100, "100"}, {3, -1, 1234, "1234"},
      {2, -1, -5, "-5"}, {2, -1, -15, "-15"}, {2, 2, 7, "07"},     {2, 2, 120, "120"},
      {4, 3, 5, " 005"}, {2, 3, 5, "005"},    {2, 0, 0, "  "},     {1, -1, 0, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Line().A("[").Ifit(c.w, c.m, c.v).A("]").str(), std::string("[") + c.want + "]")
        << c.w << "." << c.m << " " << c.v;
  EXPECT_EQ(Line().Ifit(3, 41L).str(), Line().I(3, 41L).str());
}

TEST(FormatInterpreter, Records) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fmt("(1X,'N',1X,'KR',T19,'DZ(I)')"), V{" N KR             DZ(I)"});
  EXPECT_EQ(fmt("(' QZ=(',F13.8,',',F13.8,')',2X,I2)", {std::complex<double>(1.5, -2.25), 5}),
            V{" QZ=(   1.50000000,  -2.25000000)   5"});
  // The slash ends the first, empty record and the format's end ends the second.
  EXPECT_EQ(fmt("(/)"), (V{"", ""}));
  EXPECT_EQ(fmt("(' t',/)"), (V{" t", ""}));
  EXPECT_EQ(fmt("(/,' t')"), (V{"", " t"}));
  // Repeat counts and groups; items left over start a new record at the last group.
  EXPECT_EQ(fmt("(3F6.2)", {1.0, 2.0, 3.0, 4.0, 5.0}), (V{"  1.00  2.00  3.00", "  4.00  5.00"}));
  // Reversion restarts at the last group, so 'a' appears only once. The third record stops at the
  // '<' before F5.1 because no item is left for it.
  EXPECT_EQ(fmt("('a',2('<',F5.1,'>'),'z')", {1.0, 2.0, 3.0, 4.0, 5.0}),
            (V{"a<  1.0><  2.0>z", "<  3.0><  4.0>z", "<  5.0><"}));
  // Running out of items: texts before the next data descriptor are still written.
  EXPECT_EQ(fmt("('a',I3,'b',I3,'c')", {1}), V{"a  1b"});
  EXPECT_EQ(fmt("('a',I3,'b',I3,'c')"), V{"a"});
  EXPECT_EQ(fmt("(I2,':',I3)", {1, 2, 3}), (V{" 1:  2", " 3:"}));
  // The unquoted colon ends output as soon as no item remains, so no comma follows 3.
  EXPECT_EQ(fmt("(2(I2,:,','))", {1, 2, 3}), (V{" 1, 2,", " 3"}));
  EXPECT_EQ(fmt("(A,2X)", {"ab", "cd"}), (V{"ab  ", "cd  "}));
  EXPECT_EQ(fmt("(3HABC,I2)", {5}), V{"ABC 5"});
  EXPECT_EQ(fmt("(' a',3X,/,' b')"), (V{" a   ", " b"}));
  EXPECT_EQ(fmt("(2(' <',I1),2X,'|')", {1, 2}), V{" <1 <2  |"});
  // A doubled quote inside a quoted text stands for one quote character.
  EXPECT_EQ(fmt("('it''s',\"a \"\"q\"\"\")"), V{"it'sa \"q\""});
  // Blanks between descriptors and lower-case letters are accepted.
  EXPECT_EQ(fmt("( 4x , a6 , g10.4 )", {"WVL=", 0.83}), V{"      WVL=0.8300    "});
}

TEST(FormatInterpreter, MismatchedItemsAndBadFormats) {
  using V = std::vector<std::string>;
  // The integer 2 under F6.2 is edited as 2.0, while the real under I3 and the integer under A2
  // fill their fields with stars.
  EXPECT_EQ(fmt("(F6.2,I3,A2)", {2, 2.5, 7}), V{"  2.00*****"});
  // Each text is rejected: no enclosing parentheses, an unclosed one, F without decimals, an
  // unknown letter, an unclosed quote, an extra closing parenthesis, and T without a column.
  for (const char* bad : {"I5", "(I5", "(F6)", "(Q3)", "('abc)", "(I5))", "(T)"})
    EXPECT_THROW(fmt(bad, {1}), std::invalid_argument) << bad;
  EXPECT_THROW(fmt("(99999(99999(1X)))"), std::invalid_argument);  // would never end
  // A format without data descriptors does not loop over leftover items.
  EXPECT_EQ(fmt("('x')", {1, 2}), V{"x"});
  EXPECT_EQ(fmt("(I2,('x'))", {1, 2}), V{" 1x"});
}

// Each list record starts with one blank and separates items by a blank, but adjacent texts are
// joined with none. Reals take their shortest form, and a complex value is written as a
// parenthesised pair.
TEST(ListDirected, Records) {
  EXPECT_EQ(output::list_line({}), "");
  EXPECT_EQ(output::list_line({"# of layers =", 12}), " # of layers = 12");
  EXPECT_EQ(output::list_line({" File Converted! ( ", "a.ip", " )"}), "  File Converted! ( a.ip )");
  EXPECT_EQ(output::list_line({1, 2.5, "ab", "cd", 3, 0.1, -1e-10}), " 1 2.5 abcd 3 0.1 -1e-10");
  EXPECT_EQ(output::list_line({std::complex<double>(1.0, -0.5)}), " (1,-0.5)");
  EXPECT_EQ(output::list_line({-kInf, kNaN}), " -Infinity NaN");
}

}  // namespace
