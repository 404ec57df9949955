#include "records/data_file.h"

#include <array>

#include <optional>

#include "console/error.h"
#include "console/error_trap.h"

namespace twk {

std::string DataFileName(const std::string& dataPath) {
  return dataPath + "TWK.DAT";
}

std::string DataPathMeant(ChannelTable& channels, const std::string& typed) {
  if (typed.empty() || typed.ends_with('\\') || typed.ends_with('/') || typed.ends_with(':')) {
    return typed;
  }
  if (channels.KindOf(DataFileName(typed))) return typed;
  if (channels.KindOf(typed) != EntryKind::kDirectory) return typed;
  // The separator the reply itself uses, so the file's name reads as typed.
  const bool backslashes =
      typed.find('\\') != std::string::npos && typed.find('/') == std::string::npos;
  return typed + (backslashes ? '\\' : '/');
}

void OpenDataFile(ChannelTable& channels, ErrorTrap& trap, const std::string& dataPath,
                  OpenMode mode, std::source_location where) {
  trap.Step([&] { channels.OpenChannel(DataFileName(dataPath), 1, mode); }, where);
}

bool AtEndOfDataFile(ChannelTable& channels, ErrorTrap& trap, std::source_location where) {
  bool atEnd = false;
  trap.Step([&] { atEnd = channels.AtEndOfFile(1); }, where);
  return atEnd;
}

namespace {

void ReadDetailItems(ChannelTable& channels, CardRecord& card) {
  channels.ReadText(1, card.accountNumber);
  channels.ReadText(1, card.expirationDate);
  channels.ReadText(1, card.companyAddress);
  channels.ReadText(1, card.cityStateZip);
  channels.ReadText(1, card.telephone);
  card.creditLine = channels.ReadNumber(1);
  card.annualFee = channels.ReadNumber(1);
}

// Runs `read` as one step; a retry first puts channel 1 back where the first try began.
template <class Read>
void ReadGroup(ChannelTable& channels, ErrorTrap& trap, std::source_location where, Read read) {
  std::optional<ChannelMark> start;
  trap.Step(
      [&] {
        if (start) {
          channels.Rewind(1, *start);
        } else {
          start = channels.Mark(1);
        }
        read();
      },
      where);
}

}  // namespace

void ReadCardItems(ChannelTable& channels, CardRecord& card) {
  std::string* const texts[] = {&card.cardName,       &card.accountNumber, &card.expirationDate,
                                &card.companyAddress, &card.cityStateZip,  &card.telephone};
  std::array<float, 2> numbers;
  if (channels.ReadWrittenRecord(1, texts, numbers)) {
    card.creditLine = numbers[0];
    card.annualFee = numbers[1];
    return;
  }
  channels.ReadText(1, card.cardName);
  ReadDetailItems(channels, card);
}

void ReadCard(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
              std::source_location where) {
  ReadGroup(channels, trap, where, [&] { ReadCardItems(channels, card); });
}

void ReadCardName(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
                  std::source_location where) {
  ReadGroup(channels, trap, where, [&] { card.cardName = channels.ReadText(1); });
}

void ReadCardDetails(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
                     std::source_location where) {
  ReadGroup(channels, trap, where, [&] { ReadDetailItems(channels, card); });
}

void WriteCardItems(ChannelTable& channels, const CardRecord& card) {
  channels.WriteFields(1,
                       {card.cardName, card.accountNumber, card.expirationDate, card.companyAddress,
                        card.cityStateZip, card.telephone, card.creditLine, card.annualFee});
}

void WriteCard(ChannelTable& channels, ErrorTrap& trap, const CardRecord& card,
               std::source_location where) {
  trap.Step([&] { WriteCardItems(channels, card); }, where);
}

void SaveAsOneStep(ChannelTable& channels, ErrorTrap& trap, const std::function<void()>& save,
                   std::source_location where) {
  trap.Step(
      [&] {
        try {
          save();
        } catch (const NumberedError&) {
          channels.AbandonAllChannels();
          throw;
        }
      },
      where);
}

}  // namespace twk
