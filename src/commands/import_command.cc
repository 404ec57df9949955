#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "commands/arguments.h"
#include "commands/card_entry.h"
#include "commands/command_errors.h"
#include "commands/csv_records.h"
#include "commands/keepass_vault.h"
#include "commands/register_commands.h"
#include "commands/register_file.h"
#include "commands/register_formats.h"
#include "console/reply_editor.h"
#include "platform/text/utf8_text.h"
#include "records/card_table.h"

namespace twk {

namespace {

// A field longer than this many bytes is longer than any reply (255 characters of at most
// three UTF-8 bytes each), so no more of it is kept.
constexpr std::size_t kFieldBytes = 4 * ReplyEditor::kMaxLength;
constexpr std::size_t kBlock = 64 * 1024;
// How many cards already in the register are named one by one on stderr.
constexpr int kDuplicatesNamed = 10;

std::string LowerTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::string lower(text.substr(first, text.find_last_not_of(' ') - first + 1));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string HeaderRow(char separator) {
  std::string header;
  for (std::string_view column : kCsvColumns) {
    if (!header.empty()) header += separator;
    header += column;
  }
  return header;
}

bool IsHeader(const CsvRecord& record) {
  if (record.count != kCsvColumns.size()) return false;
  for (std::size_t i = 0; i < kCsvColumns.size(); ++i) {
    if (LowerTrimmed(record.fields[i]) != kCsvColumns[i]) return false;
  }
  return true;
}

// Whether `line`, the file's first line, is the header row with `separator` between its
// fields (each may be quoted), as a spreadsheet set to another list separator saves it.
bool HeaderSeparatedBy(std::string_view line, char separator) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::size_t column = 0;
  for (std::size_t from = 0; from <= line.size(); ++column) {
    std::size_t to = line.find(separator, from);
    if (to == std::string_view::npos) to = line.size();
    std::string field = LowerTrimmed(line.substr(from, to - from));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
      field = field.substr(1, field.size() - 2);
    }
    if (column >= kCsvColumns.size() || field != kCsvColumns[column]) return false;
    from = to + 1;
  }
  return column == kCsvColumns.size();
}

// The file `name` that import reads (standard input for "-"), `shown` in failures.
std::unique_ptr<InputFile> Open(CommandHost& host, const std::string& name,
                                const std::string& shown) {
  if (!host.inputs) throw std::logic_error("import needs the host's input files");
  const std::string path =
      name == "-" || name.starts_with('/') ? name : host.drives.workingDirectory + "/" + name;
  std::unique_ptr<InputFile> file;
  if (DiskCondition c = host.inputs->Open(path, &file); c != DiskCondition::kOk) {
    throw CommandFailure(shown, ReasonOf(c));
  }
  return file;
}

// The file that import reads, in pieces: the mark some programs write first is dropped, a text
// in UTF-16 is refused, and the first line is kept for the message of a header that is not one.
class CsvSource {
 public:
  // `name` is the operand, `shown` its name in failures.
  CsvSource(CommandHost& host, const std::string& name, const std::string& shown)
      : name_(shown), file_(Open(host, name, shown)) {}

  std::string_view Next() {
    if (!first_) return Keep(Read());
    first_ = false;
    // The marks are looked for in the first three bytes, however the file arrives.
    for (std::string_view piece; head_.size() < 3 && !(piece = Read()).empty();) {
      head_.append(piece);
    }
    std::string_view head = head_;
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
      throw CommandFailure(name_, "UTF-16 text; save the file as UTF-8");
    }
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    return head.empty() ? Keep(Read()) : Keep(head);
  }

  const std::string& firstLine() const { return firstLine_; }

 private:
  std::string_view Keep(std::string_view piece) {
    if (!lineDone_) {
      const std::size_t end = piece.find('\n');
      firstLine_.append(piece.substr(0, std::min(end, kBlock - firstLine_.size())));
      lineDone_ = end != std::string_view::npos || firstLine_.size() >= kBlock;
    }
    return piece;
  }

  std::string_view Read() {
    std::size_t got = 0;
    if (DiskCondition c = file_->Read(block_, &got); c != DiskCondition::kOk) {
      throw CommandFailure(name_, ReasonOf(c));
    }
    return {reinterpret_cast<const char*>(block_.data()), got};
  }

  std::string name_;
  std::unique_ptr<InputFile> file_;
  std::array<std::uint8_t, kBlock> block_;
  std::string head_;
  std::string firstLine_;
  bool first_ = true;
  bool lineDone_ = false;
};

// A card's name and number as one key, in a form that takes 8 bytes however long they are.
std::uint64_t NameAndNumber(const CardRecord& card) {
  // Byte 26 is in no text of a card, so the two cannot run into each other.
  return std::hash<std::string>{}(card.cardName + '\x1a' + card.accountNumber);
}

// The cards that a register holds before the import: how many, and their names and numbers.
struct HeldCards {
  long count = 0;
  std::vector<std::uint64_t> keys;  // sorted

  bool Holds(const CardRecord& card) const {
    return !keys.empty() && std::binary_search(keys.begin(), keys.end(), NameAndNumber(card));
  }
};

HeldCards CardsHeld(RegisterFile& data) {
  HeldCards held;
  data.ForEachCard(
      [&](const CardRecord& card) {
        ++held.count;
        held.keys.push_back(NameAndNumber(card));
      },
      true);
  std::sort(held.keys.begin(), held.keys.end());
  return held;
}

// Takes the card of one row into `card`, or throws the failure that names its row, field and
// reason.
void TakeCardOfRow(const std::string& file, CsvRecord& record, CardRecord& card) {
  const auto fail = [&](std::string_view field, const std::string& reason) {
    return CommandFailure(file, "row " + std::to_string(record.row) +
                                    (field.empty() ? "" : ", " + std::string(field)) + ": " +
                                    reason);
  };
  if (record.count != kCsvColumns.size()) {
    throw fail("",
               std::to_string(record.count) + " fields, not " + std::to_string(kCsvColumns.size()));
  }
  for (std::size_t i = 0; i < kCsvColumns.size(); ++i) {
    if (record.cut[i]) {
      throw fail(kCsvColumns[i], "more than the " + std::to_string(ReplyEditor::kMaxLength) +
                                     " characters that a reply at the prompt holds");
    }
  }
  if (const auto fault = TakeCardAsAdd(std::span<std::string, 8>(record.fields.data(), 8), card)) {
    throw fail(kCsvColumns[fault->field], fault->reason);
  }
}

// Appends the cards that `next` gives, all or none, then warns of those already in the register
// (`where` names where the card last given came from: "row 3") and of a register that grew past
// what the full-screen program lists.
void AppendCards(CommandHost& host, RegisterFile& data,
                 const std::function<bool(CardRecord* card)>& next,
                 const std::function<std::string()>& where) {
  const HeldCards held = CardsHeld(data);
  long imported = 0;
  long duplicates = 0;
  std::vector<std::string> named;
  data.Append([&](CardRecord* card) {
    if (!next(card)) return false;
    ++imported;
    if (held.Holds(*card) && ++duplicates <= kDuplicatesNamed) {
      named.push_back(where() + ": '" + Cp437ToUtf8(card->cardName) + "'");
    }
    return true;
  });

  for (const std::string& card : named) {
    host.err << "tallywick: warning: " << card
             << " is already in the register with the same name and number\n";
  }
  if (duplicates > kDuplicatesNamed) {
    host.err << "tallywick: warning: " << duplicates - kDuplicatesNamed
             << " more imported cards are already in the register with the same name and number\n";
  }
  if (const long total = held.count + imported; total > MaxCards && imported > 0) {
    host.err << "tallywick: warning: the register now holds " << total
             << " cards; the full-screen program lists, finds and deletes the first " << MaxCards
             << " only\n";
  }
}

// Appends the cards of CSV file `operand`, named `file` in failures.
void ImportCsv(CommandHost& host, RegisterFile& data, const std::string& operand,
               const std::string& file) {
  CsvSource source(host, operand, file);
  CsvReader reader([&] { return source.Next(); }, kCsvColumns.size() + 1, kFieldBytes);
  CsvRecord record;
  const auto notHeader = [&] {
    for (char separator : {';', '\t'}) {
      if (HeaderSeparatedBy(source.firstLine(), separator)) {
        return CommandFailure(file, std::string("row 1: fields separated by ") +
                                        (separator == ';' ? "';'" : "tabs") +
                                        "; save the file with commas between fields");
      }
    }
    return CommandFailure(file, "row 1: not the header row '" + HeaderRow(',') + "'");
  };
  try {
    if (!reader.Next(&record)) throw CommandFailure(file, "is empty");
  } catch (const CsvFault&) {
    throw notHeader();
  }
  if (!IsHeader(record)) throw notHeader();

  AppendCards(
      host, data,
      [&](CardRecord* card) {
        try {
          if (!reader.Next(&record)) return false;
        } catch (const CsvFault& fault) {
          throw CommandFailure(file, "row " + std::to_string(fault.row) + ": " + fault.what());
        }
        TakeCardOfRow(file, record, *card);
        return true;
      },
      [&] { return "row " + std::to_string(record.row); });
}

// Appends the cards of the entries directly in group `group` of KeePass XML file `file`, then
// names in one line what of them no card field holds. The file is read whole before a card is
// written: which group is meant is known only once all of it is.
void ImportKeePass(CommandHost& host, RegisterFile& data, const std::string& operand,
                   const std::string& file, std::string_view group) {
  std::unique_ptr<InputFile> input = Open(host, operand, file);
  std::string text;
  std::array<std::uint8_t, kBlock> block;
  for (std::size_t got = 1; got != 0;) {
    if (DiskCondition c = input->Read(block, &got); c != DiskCondition::kOk) {
      throw CommandFailure(file, ReasonOf(c));
    }
    text.append(reinterpret_cast<const char*>(block.data()), got);
  }
  input.reset();
  if (text.empty()) throw CommandFailure(file, "is empty");
  const auto failure = [&](const KeePassFault& fault) {
    return CommandFailure(
        file, (fault.line ? "line " + std::to_string(fault.line) + ": " : "") + fault.what());
  };
  std::optional<KeePassGroup> read;
  try {
    read.emplace(std::move(text), group);
  } catch (const KeePassFault& fault) {
    throw failure(fault);
  }
  std::size_t at = 0;
  const auto where = [&] { return "entry " + std::to_string(at); };
  AppendCards(
      host, data,
      [&](CardRecord* card) {
        if (at == read->size()) return false;
        KeePassCells entry;
        try {
          entry = read->Entry(at++);
        } catch (const KeePassFault& fault) {
          throw failure(fault);
        }
        if (const auto fault = TakeCardAsAdd(entry.cells, *card)) {
          throw CommandFailure(file, where() + " (line " + std::to_string(entry.line) + "), " +
                                         std::string(kKeePassKeys[fault->field]) + ": " +
                                         fault->reason);
        }
        return true;
      },
      where);
  if (!read->ignored().empty()) {
    std::string names;
    for (const std::string& name : read->ignored()) names += (names.empty() ? "" : ", ") + name;
    host.err << "tallywick: warning: " << file
             << ": not imported, as no card field holds them: " << names << "\n";
  }
}

}  // namespace

int ImportCommand(std::span<const std::string> args, CommandHost& host) {
  constexpr std::array<std::string_view, 2> kValued = {"--format", "--group"};
  const CommandArguments parsed(args, kValued);
  const std::string format = parsed.Option("--format").value_or("csv");
  if (format != "csv" && format != "keepass") {
    throw UsageError("unknown import format '" + format + "' (csv or keepass)");
  }
  const std::optional<std::string> group = parsed.Option("--group");
  if (group && format != "keepass") throw UsageError("--group is for --format keepass");
  if (parsed.operands().empty()) throw UsageError("import needs the FILE to read");
  const std::string& operand = parsed.operands()[0];
  const std::string file = operand == "-" ? "standard input" : operand;
  RegisterFile data(host, parsed.FinalOperand(1));
  if (format == "csv") {
    ImportCsv(host, data, operand, file);
  } else {
    ImportKeePass(host, data, operand, file, group.value_or(std::string(kKeePassGroup)));
  }
  return kCommandDone;
}

}  // namespace twk
