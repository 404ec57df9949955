#pragma once
// The forms in which a register leaves the program: CSV (RFC 4180, which KeePassXC imports too),
// a JSON array of cards, the unencrypted JSON export that Bitwarden's importer reads, and the
// KeePass 2 XML that KeePassXC imports. Texts are UTF-8, numbers the data file's written form
// (in JSON a valid JSON number).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "records/card_table.h"

namespace twk {

enum class ExportFormat { kCsv, kJson, kBitwarden, kKeePass };

// "csv", "json", "bitwarden" or "keepass"; nullopt for any other name.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

// The CSV columns, in the order of the data file's fields: the header row of an export, and the
// one an import expects.
inline constexpr std::array<std::string_view, 8> kCsvColumns = {
    "name",           "account number", "expiration date", "address",
    "city state zip", "telephone",      "credit line",     "annual fee"};

// An export is ExportHead, then ExportCard for each card in file order (`first` for the first
// one), then ExportTail.
std::string ExportHead(ExportFormat format);
std::string ExportCard(ExportFormat format, const CardRecord& card, bool first);
// The CSV row of `card`, as ExportCard gives it, straight into a buffer: CsvRowBound bytes at
// most, written from `out` by PutCsvRow, which returns its end.
std::size_t CsvRowBound(const CardView& card);
char* PutCsvRow(char* out, const CardView& card);
std::string ExportTail(ExportFormat format);

// One CSV field as RFC 4180 writes it: in double quotes (inner quotes doubled) when it holds a
// comma, a quote, a line break or blanks at either end, as it is otherwise.
std::string CsvField(std::string_view text);
// CsvField(text) appended to `out`.
void AppendCsvField(std::string& out, std::string_view text);

// A number's written form as a JSON number: ".5" becomes 0.5, "-.5" -0.5.
std::string JsonNumber(float value);

}  // namespace twk
