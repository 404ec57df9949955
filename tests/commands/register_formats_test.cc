/*
 * Checks the forms in which a card leaves the program and the readers that take such texts apart
 * again. Most tests are tables of an input and the exact text it must give, with the input
 * streamed on failure to name the row. The CSV row tests take CsvField as their reference: they
 * join its fields into the row they want and compare that with ExportCard, so a fault in CsvField
 * has to show in its own table. Card texts hold code page 437 bytes while exports are UTF-8, hence
 * the Cp437ToUtf8 call before each comparison.
 */
#include "commands/register_formats.h"

#include <gtest/gtest.h>

#include "commands/card_brand.h"
#include "platform/text/utf8_text.h"

namespace twk {
namespace {

// A comma, a quote, a line break, or a blank at either end brings the quotes; a blank inside does
// not. Each inner quote is doubled, so a text of one quote becomes four: the opening one, the
// doubled one and the closing one.
TEST(RegisterFormatsTest, CsvFieldsAreQuotedOnlyWhereRfc4180NeedsIt) {
  const struct {
    const char* text;
    const char* field;
  } kCases[] = {
      {"", ""},
      {"Gold Card", "Gold Card"},
      {"Austin, TX", "\"Austin, TX\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"\"\"x\"", "\"\"\"\"\"x\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {" padded", "\" padded\""},
      {"padded ", "\"padded \""},
      {"in side", "in side"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// A CSV row's every field as CsvField quotes the UTF-8 of its text, whichever way the row
// writer takes it, and its numbers in their written form.
TEST(RegisterFormatsTest, CsvRowsQuoteEachFieldAsCsvFieldDoes) {
  // The \x82 bytes are code page 437 and become two bytes each in UTF-8, so those fields grow
  // while they are written, next to a comma, a quote or a final blank that calls for quotes as
  // well.
  const char* const kTexts[] = {
      "",        "Gold Card", "Austin, TX",  "say \"hi\"", " padded", "padded ", " ",      "\"",
      "in side", "caf\x82",   "\x82, \"x\"", "\x82 ",      "a\rb",    "a\nb",    "~!@#$%^"};
  const struct {
    float value;
    const char* written;
  } kNumbers[] = {{5000, "5000"}, {.5f, ".5"}, {12345678, "1.234568E+07"}, {0, "0"}, {-45, "-45"}};
  std::size_t n = 0;
  for (const char* text : kTexts) {
    // The index wraps, so the five numbers go round three times over the fifteen texts and each
    // number follows fields of different forms.
    const auto& number = kNumbers[n++ % std::size(kNumbers)];
    CardRecord card;
    card.cardName = text;
    // The added 1 moves the end of the text: "padded " needs quotes by itself, but "padded 1" does
    // not. The address gets its 1 in front, which does the same to a leading blank.
    card.accountNumber = std::string(text) + "1";
    card.expirationDate = text;
    card.companyAddress = std::string("1") + text;
    card.cityStateZip = text;
    card.telephone = text;
    card.creditLine = number.value;
    card.annualFee = 45;
    std::string want;
    for (const std::string* field : {&card.cardName, &card.accountNumber, &card.expirationDate,
                                     &card.companyAddress, &card.cityStateZip, &card.telephone}) {
      want += CsvField(Cp437ToUtf8(*field)) + ",";
    }
    want += std::string(number.written) + ",45\r\n";
    EXPECT_EQ(ExportCard(ExportFormat::kCsv, card, false), want) << text;
  }
}

// The row writer takes texts several bytes at a time: a byte that needs quoting or UTF-8, at
// every place of texts of every length around those steps, is found as CsvField finds it.
TEST(RegisterFormatsTest, CsvRowsFindAnOddByteAtEveryPlace) {
  // Besides the bytes that CSV treats specially, these are the neighbours of the plain range 32 to
  // 126: 31, 127 and 128. The 'x' is an ordinary byte and must bring no quotes.
  const std::uint8_t kOdd[] = {',', '"', ' ', 0, 10, 13, 31, 127, 128, 255, 'x'};
  // Lengths up to 25 give texts shorter than a step of 8 or 16 bytes, exactly as long, and longer
  // with a remainder, so the odd byte falls on each side of such a border.
  for (std::size_t length = 1; length <= 25; ++length) {
    for (std::size_t place = 0; place < length; ++place) {
      for (const std::uint8_t odd : kOdd) {
        std::string text(length, 'a');
        text[place] = static_cast<char>(odd);
        CardRecord card;
        card.cardName = text;
        card.accountNumber = std::string(length, 'b');
        // This field begins with the odd byte and the address stops just before it. At place 0 the
        // address is therefore empty, and at the last place the date is the odd byte alone.
        card.expirationDate = text.substr(place);
        card.companyAddress = text.substr(0, place);
        card.cityStateZip = text;
        card.telephone = "";
        card.creditLine = 5000;
        std::string want;
        for (const std::string* field :
             {&card.cardName, &card.accountNumber, &card.expirationDate, &card.companyAddress,
              &card.cityStateZip, &card.telephone}) {
          want += CsvField(Cp437ToUtf8(*field)) + ",";
        }
        // The annual fee is never set here, so the row ends in the record's default of 0.
        want += "5000,0\r\n";
        EXPECT_EQ(ExportCard(ExportFormat::kCsv, card, false), want)
            << "length " << length << ", byte " << int{odd} << " at " << place;
      }
    }
  }
}

TEST(RegisterFormatsTest, JsonNumbersAreValidJsonOfTheWrittenForm) {
  const struct {
    float value;
    const char* json;
  } kCases[] = {
      {0, "0"},         {1500, "1500"},         {.5f, "0.5"},
      {-.5f, "-0.5"},   {-.05f, "-0.05"},       {12345678, "1.234568E+07"},
      {1e-8f, "1E-08"}, {-2.5e20f, "-2.5E+20"},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonNumber(c.value), c.json) << c.value;
}

// Blanks and dashes are skipped, and 12 to 19 digits are needed before the prefix counts. Narrow
// ranges win over the wider ones around them: 622126 is Discover although 622125 is UnionPay, and
// 6521 is RuPay although 6500 is Discover.
TEST(RegisterFormatsTest, BrandsComeFromTheNumbersPrefix) {
  const struct {
    const char* number;
    const char* brand;
  } kCases[] = {
      {"4111 1111 1111 1111", "Visa"},
      {"5500-0000-0000-0004", "Mastercard"},
      {"2221000000000009", "Mastercard"},
      {"2720990000000000", "Mastercard"},
      {"2200123412341234", "Other"},  // Mir, which Bitwarden's form does not offer
      {"340000000000009", "Amex"},
      {"371449635398431", "Amex"},
      {"6011000000000004", "Discover"},
      {"6221260000000000", "Discover"},
      {"6229250000000000", "Discover"},
      {"6500000000000002", "Discover"},
      {"6440000000000000", "Discover"},
      {"30569309025904", "Diners Club"},
      {"36000000000008", "Diners Club"},
      {"3530111333300000", "JCB"},
      {"6200000000000005", "UnionPay"},
      {"6221250000000000", "UnionPay"},
      {"6521000000000000", "RuPay"},
      {"6070000000000000", "RuPay"},
      {"5081000000000000", "RuPay"},
      {"5018000000000009", "Maestro"},
      {"6759000000000000", "Maestro"},
      {"1234", "Other"},
      {"4111 1111 111", "Other"},  // 11 digits
      {"4111 1111 1111", "Visa"},
      {"4111-1111-1111-1111-111", "Visa"},
      {"4111 1111 1111 1111 1111", "Other"},  // 20 digits
      {"", "Other"},
      {"4111x", "Other"},
      {"9999 9999", "Other"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CardBrand(c.number), c.brand) << c.number;
}

// A number whose brand is found goes out as bare digits. Otherwise the typed text stays as it is,
// converted to UTF-8, as with "4111 1111", which is too short for a brand.
TEST(RegisterFormatsTest, BitwardenGetsTheDigitsOfACardNumberAndTheTypedFormInItsNotes) {
  const struct {
    const char* typed;
    const char* number;
    const char* brand;
  } kCases[] = {
      {"4111 1111-1111 1111", "4111111111111111", "Visa"},
      {"371449635398431", "371449635398431", "Amex"},
      {"4111 1111", "4111 1111", "Other"},
      {"4111-1111-1111-1111 ext. 2", "4111-1111-1111-1111 ext. 2", "Other"},
      {"\x9c 12", "\u00a3 12", "Other"},
  };
  for (const auto& c : kCases) {
    CardRecord card;
    card.cardName = "Card";
    card.accountNumber = c.typed;
    const std::string item = ExportCard(ExportFormat::kBitwarden, card, true);
    EXPECT_NE(
        item.find("\"brand\": \"" + std::string(c.brand) + "\", \"number\": \"" + c.number + "\""),
        std::string::npos)
        << item;
    // The doubled backslash looks for the two characters of a JSON escape, not for a real line
    // break.
    const std::string typed = "\"notes\": \"Number as typed: " + Cp437ToUtf8(c.typed) + "\\n";
    // The note must be there exactly when the exported number differs from the typed one. The Amex
    // row has nothing to strip, so it must have no note.
    EXPECT_EQ(item.find(typed) != std::string::npos, c.number != Cp437ToUtf8(c.typed)) << item;
  }
}

// Two-digit years from 70 on belong to the 1900s and those up to 69 to the 2000s, so 01/70 is 1970
// and 6/69 is 2069. The month loses its leading zero, blanks around the date are ignored, and a
// year of one or three digits is refused.
TEST(RegisterFormatsTest, ExpiryReadsMonthSlashYearOnly) {
  const struct {
    const char* date;
    std::optional<Expiry> expiry;
  } kCases[] = {
      {"1/84", Expiry{"1", "1984"}},    {"12/29", Expiry{"12", "2029"}},
      {"01/70", Expiry{"1", "1970"}},   {"6/69", Expiry{"6", "2069"}},
      {"06/2031", Expiry{"6", "2031"}}, {" 3/00 ", Expiry{"3", "2000"}},
      {"13/84", std::nullopt},          {"0/84", std::nullopt},
      {"12/2", std::nullopt},           {"12/198", std::nullopt},
      {"1984", std::nullopt},           {"soon", std::nullopt},
      {"1/84/1", std::nullopt},         {"/84", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParseExpiry(c.date), c.expiry) << c.date;
}

TEST(RegisterFormatsTest, EveryCodeGoesToUtf8AndBack) {
  std::string codes;
  for (int code = 1; code < 256; ++code) codes.push_back(static_cast<char>(code));
  const std::string utf8 = Cp437ToUtf8(codes);
  // Codes below 32 and code 127 stand for their code page 437 pictures, not for control
  // characters: 1 is a smiling face and 26 an arrow.
  EXPECT_EQ(Cp437ToUtf8("\x01\x1a\x7f\x9a"), "\u263a\u2192\u2302\u00dc");
  // Getting all codes back also proves that no two of them share a character. If the text were
  // refused, std::get would throw and fail the test.
  EXPECT_EQ(std::get<std::string>(Utf8ToCp437(utf8)), codes);
}

TEST(RegisterFormatsTest, TextsWithoutACodePage437FormAreRefusedWithTheCharacter) {
  const struct {
    const char* utf8;
    const char* reason;
  } kCases[] = {
      {"\u20ac5", "U+20AC '\u20ac' is not in code page 437"},
      {"tab\there", "U+0009 is not in code page 437"},
      {"line\nbreak", "U+000A is not in code page 437"},
      {"\xc3", "not UTF-8"},
      {"\xc0\xaf", "not UTF-8"},          // an overlong slash
      {"\xed\xa0\x80", "not UTF-8"},      // a surrogate
      {"\xf4\x90\x80\x80", "not UTF-8"},  // beyond U+10FFFF
      {"ok\xff", "not UTF-8"},
  };
  for (const auto& c : kCases) {
    auto result = Utf8ToCp437(c.utf8);
    // This must come before std::get, which throws when the variant holds the converted text
    // instead of a refusal.
    ASSERT_TRUE(std::holds_alternative<Utf8Refusal>(result)) << c.utf8;
    EXPECT_EQ(std::get<Utf8Refusal>(result).reason, c.reason);
  }
}

// Showing a name never refuses it, unlike Utf8ToCp437: what has no code becomes a question mark.
// In the second text the euro sign, the tab and the two stray bytes each give one, and only the x
// is left.
TEST(RegisterFormatsTest, HostNamesAreShownInCodePage437) {
  EXPECT_EQ(Utf8AsShown("TWK (Jos\u00e9's conflicted copy).DAT"),
            "TWK (Jos\x82's conflicted copy).DAT");
  EXPECT_EQ(Utf8AsShown("\u20ac\tx\xff\xc3"), "??x??");
}

}  // namespace
}  // namespace twk
