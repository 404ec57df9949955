// Any file contents read through an input channel by a script of ReadItem, ReadChars and
// AtEndOfFile calls: nothing crashes, every successful read moves the channel forward, raw
// reads return the file's own bytes, a byte 26 is never data unless reading to the physical
// end, and the only errors are 62 (past the end) and 6 (a number beyond the single range).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/channels.h"
#include "console/error.h"
#include "console/text_screen.h"
#include "platform/disk.h"
#include "platform/printer_ports.h"
#include "support/null_console.h"

namespace {

using namespace twk;

struct NoPrinters : PrinterPorts {
  bool HasPort(int) const override { return false; }
  std::unique_ptr<PrinterJob> StartJob(int) override { return nullptr; }
};

// One file, "/F", read in blocks of whatever size the channel asks for.
struct OneFileDisk : Disk {
  struct File : DiskFile {
    explicit File(const std::string& bytes) : bytes_(bytes) {}
    DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                       std::size_t* got) override {
      *got = offset < bytes_.size() ? std::min(into.size(), bytes_.size() - offset) : 0;
      std::copy_n(bytes_.data() + std::min<std::uint64_t>(offset, bytes_.size()), *got,
                  into.data());
      return DiskCondition::kOk;
    }
    DiskCondition Write(std::uint64_t, std::span<const std::uint8_t>, std::size_t*) override {
      return DiskCondition::kIoError;
    }
    DiskCondition Size(std::uint64_t* size) override {
      *size = bytes_.size();
      return DiskCondition::kOk;
    }
    DiskCondition Truncate(std::uint64_t) override { return DiskCondition::kIoError; }
    DiskCondition Commit() override { return DiskCondition::kOk; }
    void Abandon() override {}
    DiskCondition OpenReplacement(std::unique_ptr<DiskFile>*) override {
      return DiskCondition::kIoError;
    }
    DiskCondition Stamp(FileStamp*) override { return DiskCondition::kIoError; }
    const std::string& bytes_;
  };

  DiskCondition OpenForRead(const std::string&, std::unique_ptr<DiskFile>* file) override {
    *file = std::make_unique<File>(content);
    return DiskCondition::kOk;
  }
  DiskCondition OpenForReplace(const std::string&, std::unique_ptr<DiskFile>*) override {
    return DiskCondition::kIoError;
  }
  DiskCondition OpenForAppend(const std::string&, std::unique_ptr<DiskFile>*) override {
    return DiskCondition::kIoError;
  }
  DiskCondition ListDirectory(const std::string&, std::vector<DirEntry>* entries) override {
    *entries = {{"F", EntryKind::kFile}};
    return DiskCondition::kOk;
  }
  DiskCondition RemoveFile(const std::string&) override { return DiskCondition::kIoError; }
  DiskCondition RemoveFileIfUnchanged(const std::string&, const FileStamp&) override {
    return DiskCondition::kIoError;
  }
  DiskCondition SweepTemporaries(const std::string&) override { return DiskCondition::kOk; }

  std::string content;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte is the script: bit 0 the end rule, then 2-bit operations.
  const std::uint8_t script = data[0];
  const FileEnd end = (script & 1) ? FileEnd::kPhysical : FileEnd::kByte26;
  test::NullDisplay display;
  test::NullKeyboard keyboard;
  TextScreen screen(display, keyboard);
  OneFileDisk disk;
  disk.content.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  NoPrinters printers;
  ChannelTable channels(screen, disk, printers, DriveMap());
  channels.OpenChannel("F", 1, OpenMode::kInput, end);

  const std::string& content = disk.content;
  std::size_t readable = content.size();
  if (end == FileEnd::kByte26) readable = std::min(readable, content.find('\x1a'));

  for (std::size_t step = 0; step <= content.size() + 1; ++step) {
    const std::uint64_t before = channels.Mark(1).offset;
    const bool atEnd = channels.AtEndOfFile(1);
    if (atEnd != (before >= readable)) std::abort();
    if (channels.Mark(1).offset != before) std::abort();  // AtEndOfFile reads nothing
    const int op = (script >> (1 + 2 * (step % 3))) & 3;
    try {
      if (op == 0) {
        channels.ReadText(1);
      } else if (op == 1) {
        channels.ReadNumber(1);
      } else {
        const int count = op == 2 ? 1 : 3;
        std::string bytes = channels.ReadChars(count, 1);
        if (bytes != content.substr(before, count)) std::abort();
      }
    } catch (const NumberedError& error) {
      if (error.code() == 62) {
        if (op < 2 && !atEnd && content.find_first_not_of(' ', before) < readable) std::abort();
        return 0;
      }
      if (error.code() != 6 || op != 1) std::abort();
      continue;
    }
    const std::uint64_t after = channels.Mark(1).offset;
    if (after <= before || after > readable) std::abort();
  }
  // Every successful read consumed a byte, so the script cannot outlast the file.
  std::abort();
}
