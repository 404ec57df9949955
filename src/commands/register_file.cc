/*
 * Opens the register on a channel table made for each call, passes its cards to a callback or
 * appends the cards a callback supplies, and turns numbered errors into a CommandFailure that
 * names the file. Reading goes through a disk wrapper that can put a conflict copy in the
 * register's place, while appending uses the host disk directly. A reading pass also records the
 * file's stamp, which a later append or removal can be checked against, so the reading has to come
 * first.
 */
#include "commands/register_file.h"

#include "commands/command_errors.h"
#include "console/channels.h"
#include "console/error.h"
#include "console/file_names.h"
#include "records/data_file.h"

namespace twk {

namespace {

// The host disk with every read opening `readInstead`: a conflict copy beside TWK.DAT, read by
// TWK.DAT's rules.
class ReadingInstead : public Disk {
 public:
  ReadingInstead(Disk& disk, std::string readInstead)
      : disk_(disk), readInstead_(std::move(readInstead)) {}
  // Only reading is redirected, and whatever path the channels ask for becomes `readInstead_`; an
  // empty one lets the path through, so the register itself is read by the same code.
  DiskCondition OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) override {
    return disk_.OpenForRead(readInstead_.empty() ? path : readInstead_, file);
  }
  DiskCondition OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) override {
    return disk_.OpenForReplace(path, file);
  }
  DiskCondition OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) override {
    return disk_.OpenForAppend(path, file);
  }
  DiskCondition ListDirectory(const std::string& path, std::vector<DirEntry>* entries) override {
    return disk_.ListDirectory(path, entries);
  }
  DiskCondition RemoveFile(const std::string& path) override { return disk_.RemoveFile(path); }
  DiskCondition RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) override {
    return disk_.RemoveFileIfUnchanged(path, read);
  }
  DiskCondition SweepTemporaries(const std::string& path) override {
    return disk_.SweepTemporaries(path);
  }

 private:
  Disk& disk_;
  std::string readInstead_;
};

// The reason of numbered error `error`: the disk's own condition when a disk operation raised
// it, else the first condition that gives its code, else the error's message.
std::string ReasonOfError(const NumberedError& error) {
  if (error.disk()) return ReasonOf(*error.disk());
  switch (error.code()) {
    case ErrorCode::kOverflow:
      return "a number beyond the single-precision range (a damaged file)";
    case ErrorCode::kInputPastEnd:
      return "the file ends inside a card (a damaged file)";
    case ErrorCode::kBadFileName:
      return "not a valid file name";
    case ErrorCode::kDeviceUnavailable:
      return "no such drive (set TALLYWICK_DRIVE_ and the letter)";
    default:
      break;
  }
  // Walks the conditions in their declared order, so where several give one code the first
  // supplies the reason. A condition declared outside these two ends would not be found here.
  for (int c = static_cast<int>(DiskCondition::kNotFound);
       c <= static_cast<int>(DiskCondition::kIoError); ++c) {
    const auto condition = static_cast<DiskCondition>(c);
    if (DiskErrorCode(condition) == error.code()) return ReasonOf(condition);
  }
  return std::string(ErrorMessage(error.code()));
}

}  // namespace

RegisterFile::RegisterFile(CommandHost& host, const std::string& dataPath) : host_(host) {
  ChannelTable channels(host_.disk, host_.drives);
  dataPath_ = DataPathMeant(channels, dataPath);
  file_ = DataFileName(dataPath_);
  name_ = file_;
}

// `name_` takes its copy before the move empties the parameter. `file_` stays the register's own
// name, so failures of reading name the copy and failures of appending name the register.
RegisterFile::RegisterFile(CommandHost& host, const std::string& dataPath, std::string readInstead)
    : RegisterFile(host, dataPath) {
  name_ = readInstead;
  readInstead_ = std::move(readInstead);
}

void RegisterFile::ForEachCard(const std::function<void(const CardRecord&)>& each,
                               bool missingIsEmpty) {
  CardRecord card;
  // One record is refilled for each card, so a callback that keeps cards must copy them, as a
  // merge does with push_back.
  ForEachCardView(
      [&](const CardView& view) {
        StoreView(card, view);
        each(card);
      },
      missingIsEmpty);
}

void RegisterFile::ForEachCardView(const std::function<void(const CardView&)>& each,
                                   bool missingIsEmpty, BareLines* bare) {
  // Declared before the channel table that uses it, so that it is destroyed after it.
  ReadingInstead disk(host_.disk, readInstead_);
  ChannelTable channels(disk, host_.drives);
  long read = 0;
  try {
    channels.OpenChannel(file_, 1, OpenMode::kInput);
    read_ = channels.Stamp(1);
    // The cards that lie whole in the buffer go in one pass; one across its end or of another
    // form is read by itself, into the same storage each time.
    CardView card;
    CardRecord spare;
    for (bool atEnd = channels.AtEndOfFile(1); !atEnd; atEnd = channels.AtEndOfFile(1)) {
      if (bare) {
        // Starts at 1 only to enter the loop; a pass that yields 0 cards ends it, and that pass is
        // reported to Took as well.
        for (long cards = 1; cards > 0;) {
          const std::span<char> room = bare->Room();
          std::size_t bytes = 0;
          cards = ReadBareCards(channels, room, &bytes);
          read += cards;
          bare->Took(bytes, cards);
        }
      } else {
        ReadWrittenCards(channels, card, [&] {
          ++read;
          each(card);
        });
      }
      // The pass above may have used up the file, and there is then no single card left to read.
      if (channels.AtEndOfFile(1)) break;
      const CardView one = ReadCardView(channels, spare);
      ++read;
      each(one);
    }
    channels.CloseAllChannels();
  } catch (const NumberedError& error) {
    channels.AbandonAllChannels();
    if (missingIsEmpty && error.code() == ErrorCode::kFileNotFound) return;
    std::string reason = ReasonOfError(error);
    // `read` counts the cards already taken, so a failure after 4 of them is reported as "card 5".
    // With none taken, a failed opening gets no card number, but a file that ends inside its first
    // card still says "card 1".
    if (read > 0 || error.code() == ErrorCode::kInputPastEnd ||
        error.code() == ErrorCode::kOverflow) {
      reason = "card " + std::to_string(read + 1) + ": " + reason;
    }
    throw CommandFailure(name_, reason);
  }
}

void RegisterFile::SweepTemporaries() {
  // Opening the file is its first use, and so sweeps; nothing is read.
  ChannelTable channels(host_.disk, host_.drives);
  try {
    channels.OpenChannel(file_, 1, OpenMode::kInput);
    channels.CloseAllChannels();
  } catch (const NumberedError&) {
    channels.AbandonAllChannels();
  }
}

void RegisterFile::Append(const std::function<bool(CardRecord* card)>& next,
                          const FileStamp* unchangedSince) {
  ChannelTable channels(host_.disk, host_.drives);
  try {
    if (unchangedSince) {
      channels.OpenChannel(file_, 1, OpenMode::kInput);
      const bool unchanged = channels.Stamp(1) == *unchangedSince;
      channels.CloseChannel(1);
      if (!unchanged) throw CommandFailure(file_, ReasonOf(DiskCondition::kChanged));
    }
    channels.OpenChannel(file_, 1, OpenMode::kAppend);
    // The same record goes to `next` each time with the previous card still in it, so `next` must
    // set every field. When it returns false the record is not written.
    for (CardRecord card; next(&card);) WriteCardItems(channels, card);
    // Inside the try, so that a numbered error raised while closing is also reported as a failure
    // of this file.
    channels.CloseAllChannels();
  } catch (const NumberedError& error) {
    channels.AbandonAllChannels();
    throw CommandFailure(file_, ReasonOfError(error));
  } catch (...) {
    // Reached by whatever is not a numbered error, such as an exception from `next`: the channels
    // are abandoned first, then it goes on to the caller unaltered.
    channels.AbandonAllChannels();
    throw;
  }
}

// Needs a finished opening by ForEachCard or ForEachCardView on this same object, since `read_` is
// set there. A copy that is already gone counts as removed.
std::string RegisterFile::RemoveIfUnchanged() {
  const DiskCondition c = host_.disk.RemoveFileIfUnchanged(readInstead_, read_);
  if (c == DiskCondition::kOk || c == DiskCondition::kNotFound) return "";
  if (c == DiskCondition::kChanged) return "changed by another program since it was read";
  return ReasonOf(c);
}

}  // namespace twk
