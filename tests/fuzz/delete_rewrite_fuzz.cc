// Any data file, and a delete of the card named first in it: nothing crashes, no file stays
// open, an end with the report leaves the file as it was, and when the file was rewritten, its
// cards read to the end are the old ones, without the one deleted: the kept records and the
// raw copy of the rest lose and add nothing (for files whose texts hold no double quote, which
// no record can give back).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/error_trap.h"
#include "console/number_forms.h"
#include "operations/delete_card.h"
#include "operations/operation_run.h"
#include "records/data_file.h"

namespace {

// Every card of the file as the fields' texts; nullopt when reading ends with a report.
std::optional<std::vector<std::string>> AllCards(const std::string& content) {
  twk::test::SessionFixture f;
  f.trap.SetErrorHandler(nullptr);
  f.disk.AddFile(twk::test::kDataFilePath, content);
  std::vector<std::string> cards;
  try {
    twk::OpenDataFile(f.channels, f.trap, f.session.dataPath, twk::OpenMode::kInput);
    while (!f.channels.AtEndOfFile(1)) {
      twk::CardRecord c;
      twk::ReadCard(f.channels, f.trap, c);
      cards.push_back(c.cardName + '\0' + c.accountNumber + '\0' + c.expirationDate + '\0' +
                      c.companyAddress + '\0' + c.cityStateZip + '\0' + c.telephone + '\0' +
                      twk::FormatWriteNumber(c.creditLine) + '\0' +
                      twk::FormatWriteNumber(c.annualFee));
    }
  } catch (const twk::ProgramEnd&) {
    return std::nullopt;
  }
  return cards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<std::string>> before = AllCards(content);
  std::string name = "Visa";
  if (before && !before->empty()) name = before->front().substr(0, before->front().find('\0'));
  // Typed as a reply: printable bytes only.
  bool typable = !name.empty() && name.size() <= 40;
  for (char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    typable = typable && b >= 32 && b != 127 && b != 255 && c != '"';
  }
  if (!typable) name = "Visa";

  twk::test::OperationFixture t;
  t.disk.AddFile(twk::test::kDataFilePath, content);
  t.keyboard.Type(name + "\ry\r\r");
  bool finished = false, reported = false;
  try {
    finished = t.Run(twk::DeleteCard);
  } catch (const twk::ProgramEnd&) {
    reported = true;  // a damaged file: the standard report
  }
  if ((finished || reported) && t.disk.OpenFiles() != 0) std::abort();
  const std::string after = t.disk.Content(twk::test::kDataFilePath);
  // An end through the report commits nothing.
  if (reported && after != content) std::abort();
  // A text read with a double quote in it cannot be written back as it was read.
  if (!finished || after == content || !before) return 0;
  for (const std::string& card : *before)
    if (card.find('"') != std::string::npos) return 0;
  std::optional<std::vector<std::string>> now = AllCards(after);
  if (!now) std::abort();
  if (*now == *before) return 0;  // the typed name met no card: rewritten as it was
  if (now->size() + 1 != before->size()) std::abort();
  std::size_t gone = 0;
  while (gone < now->size() && (*now)[gone] == (*before)[gone]) ++gone;
  if ((*before)[gone].substr(0, name.size() + 1) != name + '\0') std::abort();
  for (std::size_t i = gone; i < now->size(); ++i)
    if ((*now)[i] != (*before)[i + 1]) std::abort();
  return 0;
}
