#pragma once
// Numbered channels 1-255 on disk files, the screen device "SCRN:" and the printers
// "LPT1:"-"LPT3:". Every failure raises the numbered error of the transfer that meets it and
// leaves a state in which the failed step can be run again.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/print_item.h"
#include "console/text_screen.h"
#include "platform/disk.h"

namespace twk {

class PrinterPorts;

enum class OpenMode { kInput, kOutput, kAppend };
// Where an input channel's file ends: at the first byte 26 (every text read), or at its
// physical end with byte 26 as data (decoding).
enum class FileEnd { kByte26, kPhysical };

// One item of a record line: a text (written in double quotes) or a number (written form).
class FieldValue {
 public:
  FieldValue(std::string_view text) : isText_(true), text_(text) {}
  FieldValue(const std::string& text) : isText_(true), text_(text) {}
  FieldValue(const char* text) : isText_(true), text_(text) {}
  FieldValue(float number) : isText_(false), number_(number) {}
  bool isText() const { return isText_; }
  std::string_view text() const { return text_; }
  float number() const { return number_; }

 private:
  bool isText_;
  std::string_view text_;
  float number_ = 0;
};

// The printers' columns and line-end states, printers 1-3, and where the job of each open
// printer channel stood.
struct PrinterMark {
  std::array<int, 3> column{};
  std::array<bool, 3> lastWasReturn{};
  struct Job {
    int channel;
    std::uint64_t serial;  // which job of the channel
    std::uint64_t position;
  };
  std::vector<Job> jobs;
};

// Where an input channel stands, so that a group of reads can start again from there.
struct ChannelMark {
  std::uint64_t offset = 0;
  bool moreData = true;
};

// Where a record of the written form read whole from a channel's buffer goes. Its texts are
// seen where they lie in the buffer, valid until the channel is read again.
struct WrittenRecordTargets {
  std::span<std::string_view* const> texts;
  std::span<float* const> numbers;
  // When given: each number's digits where they are its written form (no leading zero, below
  // 10,000,000), else empty.
  std::span<std::string_view* const> numberForms = {};
  // When given: whether 16 bytes past the end of the record may be read too (no part of it),
  // so a scan of its texts may take whole blocks.
  bool* readAhead = nullptr;
  // When given: bit i set when text i holds codes 32-126 alone (the characters that are their
  // own codes in ASCII), and when it holds a comma.
  std::uint32_t* asciiTexts = nullptr;
  std::uint32_t* commaTexts = nullptr;
};

class ChannelTable {
 public:
  // `drives` maps drive letters onto host directories (see DriveMap).
  ChannelTable(TextScreen& screen, Disk& disk, PrinterPorts& printers, DriveMap drives);
  // A table on disk files alone, for work without a console: "SCRN:" and the printers are
  // devices it does not have (68).
  ChannelTable(Disk& disk, DriveMap drives);
  ~ChannelTable();

  // Opens `channel` (1-255) on a disk file, "SCRN:" or "LPT1:"-"LPT3:". Raises 52 (empty name,
  // bad number), 55 (open already), 54 (mode not allowed), 64 (bad name), 68 (no such printer
  // or drive) and the disk codes; after a failure the channel is not open.
  void OpenChannel(std::string_view name, int channel, OpenMode mode,
                   FileEnd end = FileEnd::kByte26);
  // Opens `channel` for output on the disk file open for input on `source`, to replace it at
  // close while `source` goes on reading the old content. Raises 52 (bad number, `source` not
  // open), 55 (`channel` open, or the file open on a third channel), 54 (`source` not a disk
  // input channel) and the disk codes (70 when another program holds a lock on the file).
  void OpenReplacement(int channel, int source);
  // Closes each listed channel that is open, in order: a disk file writes out its buffer and
  // is made final (an output file replaces the old one), a printer job ends. Numbers that are
  // not open are ignored. A failure raises its code and leaves that channel (and those after
  // it) open, so the retried close commits again; a full disk (61) has closed it.
  void CloseChannel(std::initializer_list<int> channels);
  void CloseChannel(int channel) { CloseChannel({channel}); }
  // CloseChannel of every open channel, lowest number first.
  void CloseAllChannels();
  // For an abnormal end, and for a failed save before it is retried: frees every channel
  // without committing anything. Output files keep their old content, appends are undone,
  // printers get nothing more.
  void AbandonAllChannels();

  // Prints one item on an output or append channel by the item rules of the channel (widths
  // 80 and 255, the fit rule on the screen and printers only); PrintLine then ends the line.
  // Raises 52 (not open), 54 (input channel) and the device's codes. A disk channel that fails
  // is put back as it was before the call, so the retried step writes its bytes once.
  void PrintText(int channel, const PrintItem& item);
  void PrintLine(int channel, const PrintItem& item);
  void PrintLine(int channel);
  // Writes one record line: texts in double quotes, numbers in their written form, commas
  // between, the line end after. Raises as PrintLine.
  void WriteFields(int channel, std::initializer_list<FieldValue> items);
  // Reads the next text item / number item of a disk input channel. Raises 52, 54 (not a disk
  // input channel), 62 (no byte left), 6 (a number beyond the single range) and the disk's codes.
  std::string ReadText(int channel);
  // ReadText into `text`, which keeps its old content when the read fails.
  void ReadText(int channel, std::string& text);
  float ReadNumber(int channel);
  // ReadWrittenRecord on channel `channel`: false, having read nothing, for a record that must
  // be read item by item.
  bool ReadWrittenRecord(int channel, const WrittenRecordTargets& into);
  // Reads the records of the written form that follow one another whole in channel `channel`'s
  // buffer, each into `into` and handed on by `each`; stops before the first that is not one.
  // How many it read.
  long ReadWrittenRecords(int channel, const WrittenRecordTargets& into,
                          const std::function<void()>& each);
  // ReadBareLines on channel `channel`.
  long ReadBareLines(int channel, std::size_t texts, std::size_t numbers, std::span<char> out,
                     std::size_t* written);
  // Reads exactly `count` (1 or more, else 5) raw bytes. Raises 52, 54, 62 and the disk's codes.
  std::string ReadChars(int count, int channel);
  // The next byte of a disk input channel, consumed; nullopt at its end (AtEndOfFile, then
  // ReadChars of one byte, for a file taken byte by byte). Raises as AtEndOfFile.
  std::optional<std::uint8_t> ReadByte(int channel);
  // PrintText of the one-byte text `byte`, for a file written byte by byte. Raises as
  // PrintText.
  void PrintByte(int channel, std::uint8_t byte);
  // ReadByte of every byte that disk input channel `channel` holds ready, for a file taken in
  // blocks: the bytes, consumed, valid until the next read of the channel; empty only at its
  // end. Raises as ReadByte.
  std::span<const std::uint8_t> ReadBlock(int channel);
  // PrintByte of each of `bytes` in turn. On a disk file it is one transfer: one that fails
  // puts the channel back as it was before the call. Raises as PrintText.
  void PrintBytes(int channel, std::span<const std::uint8_t> bytes);
  // Whether a disk input channel has no byte left; reads nothing. Raises 52, 54, disk codes.
  bool AtEndOfFile(int channel);
  // Deletes every normal file matching `name` ("*" and "?" allowed). Raises 64, 53 (nothing
  // matches), 55 (a match is open), 75 (may not be deleted) and the disk codes.
  void DeleteFile(std::string_view name);
  // What disk name `name` names on the host, for a question asked before any open: nullopt
  // when nothing is there, and when the name is bad or cannot be resolved. Opens nothing.
  std::optional<EntryKind> KindOf(std::string_view name);
  // The stamp of the file open for input on `channel`, for a later write that rests on what is
  // read from it: see FileStamp. Raises 52 (not open), 54 (not a disk input channel) and the
  // disk codes.
  FileStamp Stamp(int channel);
  // Deletes the one file `name` only when it is still the file stamped `read`; false, and
  // nothing deleted, when another program has replaced or written it since. Raises as
  // DeleteFile (53 when it is gone).
  bool DeleteFileIfUnchanged(std::string_view name, const FileStamp& read);

  // The position of input channel `channel` (52 not open, 54 not input). Reads nothing.
  ChannelMark Mark(int channel);
  // Puts input channel `channel` back at `mark`, taken from it earlier or from an earlier
  // input channel on the same file.
  void Rewind(int channel, ChannelMark mark);
  // Copies every byte left on input channel `from` unchanged onto disk channel `to` (output or
  // append), in blocks. Raises as ReadChars on `from` and as printing on `to`.
  void CopyRest(int from, int to);

  // Where each printer's head and job stand, so that a retried step lays out its line from the
  // column where the failed attempt began and sends its bytes again from there: a printer that
  // kept what it took gets only the rest, one opened anew the whole line.
  PrinterMark MarkPrinters() const;
  void RewindPrinters(const PrinterMark& mark);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace twk
