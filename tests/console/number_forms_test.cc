/*
 * Checks the conversions between single-precision values and their decimal text in both
 * directions. Going out, the tests cover the exact decimal digits of a single, their rounding to a
 * digit count, and the printed, written and field-formatted texts. Coming back, ParseNumberPrefix
 * yields a double and the number of characters used, ToSingle narrows that double, and ParseNumber
 * is expected to agree with the two together. Tables of edge cases come first, then properties
 * over sampled singles that compare the functions with the C library and with one another. Errors
 * are observed as codes through test::RaisedCode, where 0 means that nothing was raised.
 */
#include "console/number_forms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/decimal_digits.h"
#include "support/raised_code.h"

namespace twk {
namespace {

// The table pins where fixed notation gives way to an exponent. Up to seven digits before the
// point stay fixed, so 9999999 does and 10000000 does not. Below one, the text may have seven
// places after the point: .1234567 and .0000001 need exactly seven, while 0.01234567 and
// 0.00000012 need eight and switch to the exponent form. Negative zero prints with a blank, like
// zero.
TEST(FormatNumberTest, PrintedForms) {
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0"},
      {1, " 1"},
      {-1, "-1"},
      {0.5f, " .5"},
      {-0.05f, "-.05"},
      {0.1f, " .1"},
      {25.75f, " 25.75"},
      {1500, " 1500"},
      {123456.7f, " 123456.7"},
      {1234567, " 1234567"},
      {12345678, " 1.234568E+07"},
      {10000000, " 1E+07"},
      {0.1234567f, " .1234567"},
      {0.01234567f, " 1.234567E-02"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {3.4E+38f, " 3.4E+38"},
      // more
      {9999999, " 9999999"},
      {-0.0f, " 0"},
      {-12345678, "-1.234568E+07"},
      {1E-10f, " 1E-10"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, FormatNumber(c.x)) << c.x;
}

// The minus sign is kept, since only the blank that stands for a plus is dropped. Rounding to
// seven significant digits is the same as in the printed form: 1234.5677 becomes 1234.568.
TEST(FormatNumberTest, WrittenFormsDropOnlyTheBlank) {
  EXPECT_EQ("1500", FormatWriteNumber(1500));
  EXPECT_EQ(".5", FormatWriteNumber(0.5f));
  EXPECT_EQ("-.5", FormatWriteNumber(-0.5f));
  EXPECT_EQ("0", FormatWriteNumber(0));
  EXPECT_EQ("1.234568E+07", FormatWriteNumber(12345678));
  EXPECT_EQ("1234.568", FormatWriteNumber(1234.5677f));
}

// Infinity and NaN have no decimal text, so the formatters raise code 6 instead of returning a
// string. The field formatter does so for a negative infinity too, rather than marking it as too
// wide for the field.
TEST(FormatNumberTest, NonFiniteValuesOverflow) {
  EXPECT_EQ(6, test::RaisedCode([] { FormatNumber(std::numeric_limits<float>::infinity()); }));
  EXPECT_EQ(6, test::RaisedCode([] { FormatNumber(std::numeric_limits<float>::quiet_NaN()); }));
  EXPECT_EQ(
      6, test::RaisedCode([] { FormatUsing("###.##", -std::numeric_limits<float>::infinity()); }));
}

// A whole number below 10^7 is its own seven digits: it prints as them, with its sign character,
// and is written as them.
TEST(FormatNumberTest, WholeNumbersBelowTenMillionPrintTheirDigits) {
  for (long n = -9999999; n <= 9999999; n += 9973) {
    // The remainder supplies short numbers next to the long ones. It takes the sign of n, so both
    // signs are covered at both lengths. Whole numbers of this size are below 2^24, which makes
    // the casts to float exact.
    for (long m : {n, n % 1000}) {
      if (m == 0) continue;
      char digits[24];
      std::snprintf(digits, sizeof digits, "%c%ld", m < 0 ? '-' : ' ', std::labs(m));
      EXPECT_EQ(FormatNumber(static_cast<float>(m)), digits);
      // digits + 1 skips the blank in front of a positive number; a negative one is compared with
      // its sign.
      EXPECT_EQ(FormatWriteNumber(static_cast<float>(m)), m < 0 ? digits : digits + 1);
    }
  }
  // A fraction is kept only while the total stays within seven digits: 999999.5 has exactly seven,
  // but 1234567.375 has used them up before the point and loses its fraction.
  EXPECT_EQ(FormatNumber(-999999.5f), "-999999.5");
  EXPECT_EQ(FormatNumber(1234567.375f), " 1234567");
}

TEST(FormatUsingTest, MoneyFormats) {
  struct Case {
    float x;
    const char* long_text;
    const char* short_text;
  };
  // A number too wide for its field gets a percent sign after the dollar sign and is then written
  // in full. The minus sign needs an integer place, so -1234.5 fits five places but not three.
  // Width is judged after rounding: 9999.999 becomes 10000.00. In the exponent form one integer
  // place is held for the sign, so five places give four digits, as in 1000.00E+06, and three give
  // two, as in 10.00E+08. Ties depend on the stored value: 2.675f lies just below the half and
  // gives 2.67.
  const Case cases[] = {
      {0, "$    0.00", "$  0.00"},
      {0.5f, "$    0.50", "$  0.50"},
      {-0.5f, "$   -0.50", "$ -0.50"},
      {0.125f, "$    0.13", "$  0.13"},
      {2.675f, "$    2.67", "$  2.67"},
      {25.75f, "$   25.75", "$ 25.75"},
      {1500, "$ 1500.00", "$%1500.00"},
      {-1234.5f, "$-1234.50", "$%-1234.50"},
      {9999.999f, "$10000.00", "$%10000.00"},
      {99999.99f, "$99999.99", "$%99999.99"},
      {100000, "$%100000.00", "$%100000.00"},
      {1234567, "$%1234567.00", "$%1234567.00"},
      {12345678, "$%12345678.00", "$% 12.35E+06"},
      {1000000000, "$% 1000.00E+06", "$% 10.00E+08"},
      // more
      {-0.125f, "$   -0.13", "$ -0.13"},
      {12.345f, "$   12.35", "$ 12.35"},
      {0.005f, "$    0.00", "$  0.00"},  // held as 0.00499999988...
      {0.0051f, "$    0.01", "$  0.01"},
      {0.0049f, "$    0.00", "$  0.00"},
      {-0.001f, "$   -0.00", "$ -0.00"},  // the sign is the value's, not the rounded one's
      {-0.0f, "$    0.00", "$  0.00"},
      {-12345, "$%-12345.00", "$%-12345.00"},
      {-123456789.0f, "$%-1234.57E+05", "$%-12.35E+07"},
      {3.4E+38f, "$% 3400.00E+35", "$% 34.00E+37"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.long_text, FormatUsing("$#####.##", c.x)) << c.x;
    EXPECT_EQ(c.short_text, FormatUsing("$###.##", c.x)) << c.x;
  }
}

TEST(FormatUsingTest, OtherFields) {
  EXPECT_EQ("-.50", FormatUsing("#.##", -0.5f));  // the sign fills the only place
  EXPECT_EQ(" 3", FormatUsing("##", 2.5f));       // halves go away from zero
  // Rounding gives -3, which needs two places where the field has one, so the percent sign
  // appears.
  EXPECT_EQ("%-3", FormatUsing("#", -2.5f));
  // Text around the field is copied through unchanged, and only the run of places is replaced by
  // the number.
  EXPECT_EQ("Fee: 7.0 due", FormatUsing("Fee: #.# due", 7));
  EXPECT_EQ("%-5.0", FormatUsing("#.#", -5));
  // A format without a single digit place cannot hold a number and raises code 5.
  EXPECT_EQ(5, test::RaisedCode([] { FormatUsing("$.", 1); }));
}

TEST(DecimalDigitsTest, RoundingHalfAwayFromZero) {
  // The value is 0.DIGITS times ten to the power of point, so "9996" with point 2 is 99.96. The
  // count is measured from the first significant digit and can be zero or negative when the wanted
  // place lies in front of it.
  struct Case {
    const char* digits;
    int point;
    int count;
    const char* rounded;
    int rounded_point;
  };
  // A carry out of the first digit lengthens the number: .9996 rounded to three digits becomes
  // 1.000, which is stored as "1" with the point raised from 2 to 3. With count 0 the first digit
  // alone decides whether a single 1 appears one place higher, as "5" with point -2 turns into "1"
  // with point -1.
  const Case cases[] = {
      {"9996", 2, 3, "1", 3},                              // 99.96 to 3 digits is 100
      {"125", 0, 2, "13", 0},                              // .125 to .13
      {"124999", 0, 2, "12", 0},                           // only the next digit decides
      {"5", -2, 0, "1", -1},                               // .005 kept to no digit is .01
      {"49", -2, 0, "", 0},                                // .0049 to nothing
      {"5", -2, -1, "", 0},                                // below the place asked for
      {"12", 1, 5, "12", 1},                               // fewer digits than asked: unchanged
      {"1205", 3, 3, "121", 3},  {"1204", 3, 3, "12", 3},  // trailing zero dropped
  };
  for (const Case& c : cases) {
    const DecimalDigits rounded = RoundDigits({true, c.digits, c.point}, c.count);
    EXPECT_EQ(c.rounded, rounded.digits) << c.digits << " to " << c.count;
    EXPECT_EQ(c.rounded_point, rounded.point) << c.digits << " to " << c.count;
    // The sign survives even when no digit is left, which is how -0.001 can be shown as -0.00 by a
    // field.
    EXPECT_TRUE(rounded.negative);
  }
}

// Digits after the sixteenth are dropped and trailing zeros are not stored, so 2^-17 yields its
// twelve digits alone. The point counts places before the decimal point when positive and zeros
// after it when negative: 2^100 has 31 integer digits, and 2^-17 has five zeros before its 7.
TEST(DecimalDigitsTest, ExactDigitsAreCutAtSixteen) {
  const DecimalDigits tenth = ExactDigits(0.1f);  // 0.100000001490116119384765625
  EXPECT_EQ("1000000014901161", tenth.digits);
  EXPECT_EQ(0, tenth.point);
  const DecimalDigits big = ExactDigits(-std::ldexp(1.0f, 100));  // 1267650600228229401496703205376
  EXPECT_EQ("1267650600228229", big.digits);
  EXPECT_EQ(31, big.point);
  EXPECT_TRUE(big.negative);
  const DecimalDigits small = ExactDigits(std::ldexp(1.0f, -17));  // 0.00000762939453125
  EXPECT_EQ("762939453125", small.digits);
  EXPECT_EQ(-5, small.point);
}

TEST(ParseNumberTest, Values) {
  struct Case {
    const char* text;
    double value;
    std::size_t used;
  };
  // Reading stops at the first character that cannot continue the number, and what was read so far
  // stands. Blanks, tabs and line ends inside a number are skipped, so "1 500" is 1500 with all
  // five characters used, but in "12 ," the blank is not counted because no digit follows. An
  // exponent letter and its sign are used even without digits: "1E+x" gives 1 and uses three. A
  // bare ampersand starts an octal number, so "&17" is 1 * 8 + 7 = 15. A value too small for a
  // double becomes 0 without an error.
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"$5", 0, 0},
      {"1,500", 1, 1},
      {"1.2.3", 1.2, 3},
      {"12abc", 12, 2},
      {"1 500", 1500, 5},
      {"- 5", -5, 3},
      {"  \t\n42", 42, 6},
      {"5000", 5000, 4},
      {"25.50", 25.5, 5},
      {"1 000", 1000, 5},
      {"5,000", 5, 1},
      {".5", 0.5, 2},
      {"+7", 7, 2},
      {"-0", 0, 2},
      {"1E3", 1000, 3},
      {"1e+3", 1000, 4},
      {"2.5d2", 250, 5},
      {"2.5D-2", 0.025, 6},
      {"1 e 2", 100, 5},
      {"1\r\n2", 12, 4},
      {"12 ,", 12, 2},
      {"1E", 1, 2},
      {"1E+x", 1, 3},
      {"&H1F", 31, 4},
      {"&h1fz", 31, 4},
      {"&O17", 15, 4},
      {"&o178", 15, 4},
      {"&17", 15, 3},
      {"&HFFFF", 65535, 6},
      {"&H", 0, 2},
      {"&", 0, 1},
      {"1E-400", 0, 6},
      {"0.000000000000000000000000000000000000000000001", 1E-45, 47},
      {"1E308", 1E308, 5},
  };
  for (const Case& c : cases) {
    const ParsedNumber parsed = ParseNumberPrefix(c.text);
    EXPECT_EQ(c.value, parsed.value) << '"' << c.text << '"';
    EXPECT_EQ(c.used, parsed.used) << '"' << c.text << '"';
  }
}

// A text of digits alone reads as the general reading gives it, to the nearest single.
TEST(ParseNumberTest, DigitsAloneReadAsTheGeneralReading) {
  // The texts sit around the limits of exact storage. 16777217 is 2^24 + 1, halfway between two
  // singles, and goes to the even one, 16777216; 33554431 is also a tie and goes up to 33554432.
  // 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits. Leading zeros must not change the
  // value.
  const char* kTexts[] = {"0",         "7",          "0012",        "5000",        "16777217",
                          "123456789", "999999999",  "1234567890",  "99999999999", "000000000",
                          "33554431",  "4294967297", "123456789012"};
  for (const char* text : kTexts) {
    const float general = ToSingle(ParseNumberPrefix(text).value);
    EXPECT_EQ(ParseNumber(text), general) << text;
    EXPECT_EQ(ParseWholeNumber(text), general) << text;
  }
}

TEST(ParseNumberTest, MenuKeys) {
  for (char key = '1'; key <= '7'; ++key) EXPECT_EQ(key - '0', ParseNumber(std::string(1, key)));
  // Letters and control characters read as 0 rather than raising an error, so a caller can tell
  // them from the menu digits by value.
  for (const char* key : {"A", "z", "\r", "\x1b", "\x7f"}) EXPECT_EQ(0, ParseNumber(key)) << key;
}

TEST(ParseNumberTest, OnlyTheFirstEighteenSignificantDigitsCount) {
  // 1 + 2^-53 = 1.00000000000000011102... lies halfway between two doubles. Eighteen digits
  // stop below it; the nineteenth would take the value past it.
  EXPECT_EQ(1.0, ParseNumberPrefix("1.000000000000000111").value);
  // Leading zeros are not significant, so they must not use up the eighteen digits; the result is
  // the same as without them.
  EXPECT_EQ(1.0, ParseNumberPrefix("0001.000000000000000111").value);
  EXPECT_EQ(1.0 + std::ldexp(1.0, -52), ParseNumberPrefix("1.00000000000000012").value);
  // Digits past the eighteenth before the point still count for the magnitude.
  EXPECT_EQ(1.23456789012345678E21, ParseNumberPrefix("1234567890123456789999").value);
  // The text has 22 digits before the point. The first eighteen are kept and the other four only
  // scale by 10^4, which gives 1E21. The 9 after the point adds neither value nor scale.
  EXPECT_EQ(1E21, ParseNumberPrefix("1000000000000000000999.9").value);
}

TEST(ParseNumberTest, SingleIsNearestTiesToEven) {
  EXPECT_EQ(1.0f, ToSingle(1.0 + std::ldexp(1.0, -24)));  // tie: even is 1
  // This tie lies between 1 + 2^-23, whose last bit is odd, and 1 + 2^-22, which is even, so it
  // goes up where the tie above goes down.
  EXPECT_EQ(1.0f + std::ldexp(1.0f, -22), ToSingle(1.0 + 3 * std::ldexp(1.0, -24)));
  EXPECT_EQ(1.0f + std::ldexp(1.0f, -23), ToSingle(1.0 + std::ldexp(1.0, -24) + 1E-15));
  // Through the double: the text's value goes to a double first, then to the single.
  EXPECT_EQ(1.0f, ParseNumber("1.000000059604644775390625"));
  // The order of the two roundings shows here. Cut to eighteen digits, the text lies slightly
  // below the tie 1 + 3 * 2^-24, and going straight to a single would give 1 + 2^-23. The nearest
  // double is the tie itself, which then rounds up to the even neighbour.
  EXPECT_EQ(1.0f + std::ldexp(1.0f, -22), ParseNumber("1.000000178813934326171875"));
  EXPECT_EQ(0.1f, ParseNumber(".1"));
  EXPECT_EQ(std::numeric_limits<float>::denorm_min(), ParseNumber("1.4E-45"));
  // The smallest single is about 1.4013E-45, and 7E-46 is just under half of it, so it rounds to
  // zero and raises nothing.
  EXPECT_EQ(0.0f, ParseNumber("7E-46"));
}

TEST(ParseNumberTest, Overflow) {
  // The largest single is 2^128 - 2^104, and this limit lies halfway between it and 2^128. Doubles
  // below it still round to the largest single; the limit itself already overflows.
  const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  EXPECT_EQ(std::numeric_limits<float>::max(), ToSingle(std::nextafter(limit, 0.0)));
  EXPECT_EQ(-std::numeric_limits<float>::max(), ToSingle(-std::nextafter(limit, 0.0)));
  EXPECT_EQ(6, test::RaisedCode([&] { ToSingle(limit); }));
  EXPECT_EQ(6, test::RaisedCode([&] { ToSingle(-limit); }));
  EXPECT_EQ(std::numeric_limits<float>::max(), ParseNumber("3.4028235E+38"));

  // The hexadecimal text is 16^32 = 2^128, the first power of two beyond the singles.
  for (const std::string& text :
       std::vector<std::string>{"1E40", "-1E40", "3.5E38", "1E309", "&H1" + std::string(32, '0')}) {
    EXPECT_EQ(6, test::RaisedCode([&] { ParseNumber(text); })) << text;
  }
  // The double range alone decides for ParseNumberPrefix.
  EXPECT_EQ(0, test::RaisedCode([] { ParseNumberPrefix("1E40"); }));
  // 16^256 is 2^1024, the first power of two beyond the doubles.
  const std::string hex_beyond_double = "&H1" + std::string(256, '0');
  for (const std::string& text :
       std::vector<std::string>{"1E309", "-1.8E308", "1D99999999999999999999",
                                "9" + std::string(400, '9'), hex_beyond_double}) {
    EXPECT_EQ(6, test::RaisedCode([&] { ParseNumberPrefix(text); })) << text;
  }
  // The exponent has more digits than a 64-bit integer can hold. It must still act as a very small
  // scale and give zero, not wrap round to another exponent.
  EXPECT_EQ(0.0, ParseNumberPrefix("1E-99999999999999999999").value);
}

// The sampled properties below draw singles from seeded random bit patterns.
std::vector<float> SampleSingles(int count) {
  // The fixed seed draws the same values in every run, so a failure can be repeated. Uniform bit
  // patterns spread the samples over the exponents, from subnormals to the largest values.
  // Infinities and NaNs are dropped, so the loop counts accepted values, not draws.
  std::mt19937 random(20261222);
  std::vector<float> singles;
  while (static_cast<int>(singles.size()) < count) {
    const float x = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (std::isfinite(x)) singles.push_back(x);
  }
  return singles;
}

// The exact digits from the C library (exact at this precision), cut to 16 significant.
std::string LibraryDigits(float x, int* point) {
  char buffer[200];
  // A single has at most 112 significant digits, so 120 places after the first digit leave nothing
  // to round.
  std::snprintf(buffer, sizeof buffer, "%.120e", std::fabs(static_cast<double>(x)));
  std::string text(buffer);
  // The text has the form d.ddd...e-XX. The digit before the point is joined to those after it,
  // which moves the point one place left, so one is added to the exponent: 0.1f is
  // 1.00000001...e-01 and gets point 0.
  const std::size_t e = text.find('e');
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  *point = std::atoi(text.c_str() + e + 1) + 1;
  digits.resize(16);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

TEST(NumberFormsPropertyTest, ExactDigitsAreTheValuesOwn) {
  for (float x : SampleSingles(100000)) {
    // Zero has no first significant digit to measure the point from, so the two results could
    // differ without either being wrong.
    if (x == 0) continue;
    int point = 0;
    const std::string digits = LibraryDigits(x, &point);
    const DecimalDigits exact = ExactDigits(x);
    ASSERT_EQ(digits, exact.digits) << x;
    ASSERT_EQ(point, exact.point) << x;
    ASSERT_EQ(x < 0, exact.negative) << x;
  }
}

TEST(NumberFormsPropertyTest, WrittenFormReadsBackAsTheSevenDigitRounding) {
  for (float x : SampleSingles(200000)) {
    const DecimalDigits seven = RoundDigits(ExactDigits(x), 7);
    // Builds the expected number as text, for example "0.2575e2" for 25.75. Reading it with strtod
    // and narrowing the result rounds twice, as ParseNumber does. The comparison is not with x
    // itself, because seven digits do not always identify a single.
    const std::string decimal = (seven.negative ? "-0." : "0.") +
                                (seven.IsZero() ? "0" : seven.digits) + "e" +
                                std::to_string(seven.point);
    const float expected = static_cast<float>(std::strtod(decimal.c_str(), nullptr));
    const std::string written = FormatWriteNumber(x);
    ASSERT_EQ(expected, ParseNumber(written)) << x << " written " << written;
    const ParsedNumber parsed = ParseNumberPrefix(written);
    ASSERT_EQ(written.size(), parsed.used) << written;
  }
}

TEST(NumberFormsPropertyTest, PrintedFormStaysWithinItsLengths) {
  for (float x : SampleSingles(200000)) {
    const std::string text = FormatNumber(x);
    ASSERT_TRUE(text[0] == ' ' || text[0] == '-') << text;
    // Negative zero is not below zero, so this also requires a blank in front of it.
    ASSERT_EQ(x < 0, text[0] == '-') << text;
    const std::size_t e = text.find('E');
    if (e == std::string::npos) {
      ASSERT_LE(text.size(), 9u) << text;  // sign, seven digits and a point, or ".0000001"
    } else {
      ASSERT_LE(text.size(), 13u) << text;  // sign, d.dddddd, E, sign, two digits
      ASSERT_EQ(e + 4, text.size()) << text;
      ASSERT_TRUE(text[e + 1] == '+' || text[e + 1] == '-') << text;
    }
    int significant = 0;
    // Zeros before the first nonzero digit only place the point and are not counted. Without an
    // exponent e is npos, and the substring is then the whole text.
    bool begun = false;
    for (char c : text.substr(0, e)) {
      if (c >= '1' && c <= '9') begun = true;
      if (begun && c >= '0' && c <= '9') ++significant;
    }
    ASSERT_LE(significant, 7) << text;
  }
}

TEST(NumberFormsPropertyTest, FittingValuesFillExactlyTheField) {
  std::mt19937 random(1984);
  // The range crosses the limits of both formats, so fitting and overflowing amounts occur often.
  // Random bit patterns are mostly far larger or far smaller than that.
  std::uniform_real_distribution<float> money(-200000, 200000);
  std::vector<float> values = SampleSingles(100000);
  for (int i = 0; i < 100000; ++i) values.push_back(money(random));
  struct Format {
    const char* text;
    int integer_places;
  };
  for (const Format format : {Format{"$#####.##", 5}, Format{"$###.##", 3}}) {
    // One character for the dollar sign, the integer places, then the point and two decimals: 9
    // for the long format and 7 for the short one.
    const std::size_t width = 1 + format.integer_places + 3;
    for (float x : values) {
      const std::string text = FormatUsing(format.text, x);
      // No single lies on a limit like 99999.995, which has a factor 5 in its denominator.
      const double limit = std::pow(10.0, format.integer_places - (x < 0 ? 1 : 0)) - 0.005;
      // The limit is where rounding to cents would need one more digit, and a minus sign takes one
      // place away: for five places it is 99999.995 for positive values and 9999.995 for negative
      // ones.
      if (std::fabs(x) < limit) {
        ASSERT_EQ(width, text.size()) << format.text << " " << x << " " << text;
        // Parsing starts after the dollar sign, and strtod skips the padding blanks. Half a cent
        // is the largest rounding error allowed; the small addition covers the double arithmetic.
        ASSERT_LE(std::fabs(std::strtod(text.c_str() + 1, nullptr) - x), 0.005 + 1E-9) << text;
      } else {
        ASSERT_EQ("$%", text.substr(0, 2)) << format.text << " " << x << " " << text;
        ASSERT_GT(text.size(), width) << text;
      }
    }
  }
}

}  // namespace
}  // namespace twk
