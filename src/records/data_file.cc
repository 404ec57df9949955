/*
 * Reads and writes card records on channel 1, which OpenDataFile must have opened first. Most
 * operations run as a step of the error trap, and grouped reads remember their starting position
 * so that a retried step begins at the same item. A whole card is first tried as a written record
 * seen in the channel's buffer, and read item by item when it is not one. The functions named for
 * items, views or bare cards run outside the trap, leaving errors to their caller.
 */
#include "records/data_file.h"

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
  // The path is a plain prefix, so "B:\CARDS" may mean the file "B:\CARDSTWK.DAT". If that exists
  // the reply stands as typed; only otherwise is a directory of that name considered and given a
  // separator.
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

// The items come in the order WriteCardItems writes them, after the name; reordering either one
// alone would put values in the wrong fields.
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
  // Lives outside the step so that it survives a retry: the first try sets it, and later tries
  // find it set and rewind.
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

// Where a written record goes to be seen as `view`.
class CardTargets {
 public:
  explicit CardTargets(CardView& view)
      : texts_{&view.cardName,       &view.accountNumber, &view.expirationDate,
               &view.companyAddress, &view.cityStateZip,  &view.telephone},
        numbers_{&view.creditLine, &view.annualFee},
        forms_{&view.creditLineForm, &view.annualFeeForm},
        into_{texts_, numbers_, forms_, &view.readAhead, &view.asciiTexts, &view.commaTexts} {}

  const WrittenRecordTargets& into() const { return into_; }

 private:
  std::string_view* const texts_[6];
  float* const numbers_[2];
  std::string_view* const forms_[2];
  // Declared last because members are initialised in declaration order and this one is built from
  // the three arrays above.
  WrittenRecordTargets into_;
};

// The written record at channel 1's position, seen in its buffer; false, reading nothing, for
// any other.
bool ReadWrittenCard(ChannelTable& channels, CardView& view) {
  // The temporary targets last until the call returns, and the results land in `view` through
  // their pointers.
  return channels.ReadWrittenRecord(1, CardTargets(view).into());
}

}  // namespace

void ReadCardItems(ChannelTable& channels, CardRecord& card) {
  if (CardView view; ReadWrittenCard(channels, view)) {
    // Copied at once, since the view's texts lie in the channel's buffer and not in the card.
    StoreView(card, view);
    return;
  }
  // A failed attempt at a written record has consumed nothing, so the name is still the next item.
  channels.ReadText(1, card.cardName);
  ReadDetailItems(channels, card);
}

long ReadWrittenCards(ChannelTable& channels, CardView& view, const std::function<void()>& each) {
  return channels.ReadWrittenRecords(1, CardTargets(view).into(), each);
}

long ReadBareCards(ChannelTable& channels, std::span<char> out, std::size_t* written) {
  // Six texts and two numbers, the shape of a CardRecord.
  return channels.ReadBareLines(1, 6, 2, out, written);
}

// The view's texts lie either in the channel's buffer or in `spare`, so `spare` must outlive the
// view and stay unchanged while it is used.
CardView ReadCardView(ChannelTable& channels, CardRecord& spare) {
  if (CardView view; ReadWrittenCard(channels, view)) return view;
  channels.ReadText(1, spare.cardName);
  ReadDetailItems(channels, spare);
  return ViewOf(spare);
}

void ReadCard(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
              std::source_location where) {
  ReadGroup(channels, trap, where, [&] { ReadCardItems(channels, card); });
}

void ReadCardName(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
                  std::source_location where) {
  // Takes the first item alone, leaving the channel at the account number, where ReadCardDetails
  // must start.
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
          // Channels are dropped before the error goes on to the trap, so a retry runs `save` from
          // its beginning with none left over from the failed try. `save` must therefore open what
          // it needs itself.
          channels.AbandonAllChannels();
          throw;
        }
      },
      where);
}

}  // namespace twk
