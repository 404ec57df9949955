#include "commands/register_file.h"

#include <optional>

#include "commands/command_errors.h"
#include "console/channels.h"
#include "console/error.h"
#include "console/file_names.h"
#include "records/data_file.h"

namespace twk {

namespace {

// The host disk, noting the last condition an open met: a numbered error tells a lock held by a
// running copy of the program apart from a read-only disk only through it.
class NotingDisk : public Disk {
 public:
  // Every read opens `readInstead` when that is not empty.
  explicit NotingDisk(Disk& disk, std::string readInstead = {})
      : disk_(disk), readInstead_(std::move(readInstead)) {}
  DiskCondition OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) override {
    return Note(disk_.OpenForRead(readInstead_.empty() ? path : readInstead_, file));
  }
  DiskCondition OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) override {
    return Note(disk_.OpenForReplace(path, file));
  }
  DiskCondition OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) override {
    return Note(disk_.OpenForAppend(path, file));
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

  std::optional<DiskCondition> noted() const { return noted_; }

 private:
  DiskCondition Note(DiskCondition condition) {
    if (condition != DiskCondition::kOk) noted_ = condition;
    return condition;
  }

  Disk& disk_;
  std::string readInstead_;
  std::optional<DiskCondition> noted_;
};

// The reason of numbered error `code`: the open's own condition when it gave the code, else the
// first condition that gives it, else the error's message.
std::string ReasonOfError(int code, const NotingDisk& disk) {
  if (auto noted = disk.noted(); noted && DiskErrorCode(*noted) == code) return ReasonOf(*noted);
  switch (code) {
    case 6:
      return "a number beyond the single-precision range (a damaged file)";
    case 62:
      return "the file ends inside a card (a damaged file)";
    case 64:
      return "not a valid file name";
    case 68:
      return "no such drive (set TALLYWICK_DRIVE_ and the letter)";
  }
  for (int c = static_cast<int>(DiskCondition::kNotFound);
       c <= static_cast<int>(DiskCondition::kIoError); ++c) {
    const auto condition = static_cast<DiskCondition>(c);
    if (DiskErrorCode(condition) == code) return ReasonOf(condition);
  }
  return std::string(ErrorMessage(code));
}

}  // namespace

RegisterFile::RegisterFile(CommandHost& host, const std::string& dataPath) : host_(host) {
  ChannelTable channels(host_.disk, host_.drives);
  dataPath_ = DataPathMeant(channels, dataPath);
  file_ = DataFileName(dataPath_);
  name_ = file_;
}

RegisterFile::RegisterFile(CommandHost& host, const std::string& dataPath, std::string readInstead)
    : RegisterFile(host, dataPath) {
  name_ = readInstead;
  readInstead_ = std::move(readInstead);
}

void RegisterFile::ForEachCard(const std::function<void(const CardRecord&)>& each,
                               bool missingIsEmpty) {
  NotingDisk disk(host_.disk, readInstead_);
  ChannelTable channels(disk, host_.drives);
  long read = 0;
  try {
    channels.OpenChannel(file_, 1, OpenMode::kInput);
    read_ = channels.Stamp(1);
    for (bool atEnd = channels.AtEndOfFile(1); !atEnd; atEnd = channels.AtEndOfFile(1)) {
      CardRecord card;
      ReadCardItems(channels, card);
      ++read;
      each(card);
    }
    channels.CloseAllChannels();
  } catch (const NumberedError& error) {
    channels.AbandonAllChannels();
    if (missingIsEmpty && error.code() == DiskErrorCode(DiskCondition::kNotFound)) return;
    std::string reason = ReasonOfError(error.code(), disk);
    if (read > 0 || error.code() == 62 || error.code() == 6) {
      reason = "card " + std::to_string(read + 1) + ": " + reason;
    }
    throw CommandFailure(name_, reason);
  }
}

void RegisterFile::Append(const std::function<bool(CardRecord* card)>& next,
                          const FileStamp* unchangedSince) {
  NotingDisk disk(host_.disk);
  ChannelTable channels(disk, host_.drives);
  try {
    if (unchangedSince) {
      channels.OpenChannel(file_, 1, OpenMode::kInput);
      const bool unchanged = channels.Stamp(1) == *unchangedSince;
      channels.CloseChannel(1);
      if (!unchanged) throw CommandFailure(file_, ReasonOf(DiskCondition::kChanged));
    }
    channels.OpenChannel(file_, 1, OpenMode::kAppend);
    for (CardRecord card; next(&card);) WriteCardItems(channels, card);
    channels.CloseAllChannels();
  } catch (const NumberedError& error) {
    channels.AbandonAllChannels();
    throw CommandFailure(file_, ReasonOfError(error.code(), disk));
  } catch (...) {
    channels.AbandonAllChannels();
    throw;
  }
}

std::string RegisterFile::RemoveIfUnchanged() {
  const DiskCondition c = host_.disk.RemoveFileIfUnchanged(readInstead_, read_);
  if (c == DiskCondition::kOk || c == DiskCondition::kNotFound) return "";
  if (c == DiskCondition::kChanged) return "changed by another program since it was read";
  return ReasonOf(c);
}

}  // namespace twk
