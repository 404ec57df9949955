// Any bytes as a data file: a reading pass never crashes; it either ends with the standard
// report or reads cards that, written back and read again, come back the same (texts exactly,
// numbers in the same written form) whenever their texts hold no double quote.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/number_forms.h"
#include "records/data_file.h"
#include "support/session_fixture.h"

namespace {

using twk::CardRecord;
using twk::OpenMode;

// A reading pass over the fixture's data file; false when the program ended with a report.
bool ReadPass(twk::test::SessionFixture& f, std::vector<CardRecord>& cards) {
  cards.clear();
  try {
    twk::OpenDataFile(f.channels, f.trap, f.session.dataPath, OpenMode::kInput);
    while (cards.size() < twk::MaxCards && !f.channels.AtEndOfFile(1)) {
      cards.emplace_back();
      twk::ReadCard(f.channels, f.trap, cards.back());
    }
    f.channels.CloseAllChannels();
    return true;
  } catch (const twk::ProgramEnd&) {
    return false;
  }
}

bool HasQuote(const CardRecord& c) {
  for (const std::string* text : {&c.cardName, &c.accountNumber, &c.expirationDate,
                                  &c.companyAddress, &c.cityStateZip, &c.telephone})
    if (text->find('"') != std::string::npos) return true;
  return false;
}

bool Same(const CardRecord& a, const CardRecord& b) {
  return a.cardName == b.cardName && a.accountNumber == b.accountNumber &&
         a.expirationDate == b.expirationDate && a.companyAddress == b.companyAddress &&
         a.cityStateZip == b.cityStateZip && a.telephone == b.telephone &&
         twk::FormatWriteNumber(a.creditLine) == twk::FormatWriteNumber(b.creditLine) &&
         twk::FormatWriteNumber(a.annualFee) == twk::FormatWriteNumber(b.annualFee);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  twk::test::SessionFixture f;
  f.trap.SetErrorHandler(nullptr);  // every error ends the run with the report
  f.disk.AddFile(twk::test::kDataFilePath, std::string(reinterpret_cast<const char*>(data), size));
  std::vector<CardRecord> cards;
  if (!ReadPass(f, cards)) return 0;

  std::vector<CardRecord> kept;
  for (const CardRecord& card : cards)
    if (!HasQuote(card)) kept.push_back(card);
  f.disk.AddFile(twk::test::kDataFilePath, "");
  try {
    twk::OpenDataFile(f.channels, f.trap, f.session.dataPath, OpenMode::kAppend);
    for (const CardRecord& card : kept) twk::WriteCard(f.channels, f.trap, card);
    f.channels.CloseAllChannels();
  } catch (const twk::ProgramEnd&) {
    std::abort();  // writing to the in-memory disk cannot fail
  }
  std::vector<CardRecord> again;
  if (!ReadPass(f, again) || again.size() != kept.size()) std::abort();
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (!Same(kept[i], again[i])) std::abort();
  return 0;
}
