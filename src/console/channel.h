#pragma once
// One open channel and its byte-level transfers: the buffer of a disk file (reading
// with the byte 26 rule, writing in whole blocks), and the printer's byte rules. Used by
// ChannelTable and its item reader only; every failure raises its numbered error.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/channels.h"
#include "platform/disk.h"
#include "platform/printer_ports.h"
#include "platform/secure_buffer.h"

namespace twk {

inline constexpr std::size_t kChannelBufferSize = 512;
// A disk channel that has moved kStreamThreshold bytes goes on in blocks of kStreamBlockSize:
// a file taken whole, byte by byte (encoding), costs one system call per large block, while
// record files of a few cards keep the 512-byte buffer.
inline constexpr std::uint64_t kStreamThreshold = 64 << 10;
inline constexpr std::size_t kStreamBlockSize = 64 << 10;
inline constexpr int kDeviceWidth = 80;
inline constexpr int kDiskWidth = 255;

// The one state of a printer, shared by every channel open on it.
struct PrinterState {
  int column = 0;
  bool lastWasReturn = false;
};

struct Channel {
  enum class Kind { kDisk, kScreen, kPrinter };

  // The buffer may hold the cards of a sealed register: it is wiped when the channel goes.
  ~Channel() {
    WipeBytes(buffer.data(), buffer.size());
    WipeBytes(savedBuffer_.data(), savedBuffer_.size());
  }

  Kind kind = Kind::kDisk;
  OpenMode mode = OpenMode::kOutput;
  FileEnd end = FileEnd::kByte26;
  std::string hostPath;  // where it lies on the host, disk files
  std::unique_ptr<DiskFile> file;

  // The buffer: for input, bytes [offset, offset + fill) of the file with `pos` the next one;
  // for output, bytes to be written at `offset`.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kChannelBufferSize);
  std::size_t fill = 0;
  std::size_t pos = 0;
  // Input: where the readable bytes of the buffer end (its first ending byte 26, or fill).
  std::size_t limit = 0;
  std::uint64_t offset = 0;
  bool moreData = true;
  int column = 0;

  // Output and append: the furthest byte written, so a retried transfer that wrote less can
  // cut what an earlier try left beyond it.
  std::uint64_t highWater = 0;
  // Append: the old file's length, which the append never shortens, and where the append began.
  std::uint64_t oldLength = 0;
  std::uint64_t appendStart = 0;
  // Append: the CR LF that ends the old file's unfinished last line, alone in the buffer until
  // something is appended behind it.
  bool lineEndOwed = false;
  // Set when a full disk closed the channel during a transfer.
  bool closed = false;

  // Disk output: a transfer that may have to be undone marks where the channel stands; Undo
  // puts it back there: its position, its column and the buffer as it was before the
  // transfer's first Flush (only then is the buffer copied).
  void BeginUndoable() {
    undo_ = UndoMark{offset, fill, column};
    saved_ = false;
  }
  void EndUndoable() { undo_.reset(); }
  void Undo() {
    if (!undo_) return;
    offset = undo_->offset;
    fill = undo_->fill;
    column = undo_->column;
    // The buffer never shrinks, so it takes the copy in place.
    if (saved_) std::copy(savedBuffer_.begin(), savedBuffer_.end(), buffer.begin());
    undo_.reset();
    saved_ = false;
  }

  // Printers.
  PrinterState* printerState = nullptr;
  std::unique_ptr<PrinterJob> job;
  std::uint64_t jobSerial = 0;  // tells this job from others the channel number had

  bool IsDiskInput() const { return kind == Kind::kDisk && mode == OpenMode::kInput; }
  bool IsDiskOutput() const { return kind == Kind::kDisk && mode != OpenMode::kInput; }

  // Input: the next byte without consuming it; nullopt at the end of the file (a byte 26 ends
  // it unless the channel reads to the physical end). Refills the buffer when needed; a failed
  // refill raises the disk's code and consumes nothing.
  std::optional<std::uint8_t> Peek() {
    if (pos < fill) {
      std::uint8_t b = buffer[pos];
      if (b != 26 || end == FileEnd::kPhysical) return b;
      moreData = false;
      return std::nullopt;
    }
    return PeekRefill();
  }
  // Input: consumes `n` of the bytes that Peek or Available has shown.
  void Advance(std::size_t n = 1) { pos += n; }
  // Input: the bytes readable now from the buffer, up to (not including) an ending byte 26.
  // Empty only at the end of the file.
  std::span<const std::uint8_t> Available();
  // Input: appends the first `n` bytes of Available() to `text` and consumes them.
  void TakeInto(std::string& text, std::size_t n);

  // Disk output: stores one byte (a full buffer is written first).
  void PutDiskByte(std::uint8_t b) {
    if (fill == buffer.size()) Flush();
    buffer[fill++] = b;
    if (b == 13) {
      column = 0;
    } else if (b >= 32) {
      ++column;
    }
  }
  // Disk output: stores `bytes` as PutDiskByte would, a buffer's worth at a time.
  void PutDiskBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == 1) {
      PutDiskByte(bytes[0]);
    } else {
      PutDiskBlocks(bytes);
    }
  }
  // Disk output: `n` bytes of room at the end of the buffer, which is written first when it has
  // less; empty when the buffer can never hold `n` bytes. StoreRoom(m) then stores the first `m`
  // bytes put there as PutDiskBytes would.
  std::span<std::uint8_t> DiskRoom(std::size_t n) {
    if (n > buffer.size()) return {};
    if (n > buffer.size() - fill) Flush();
    return {buffer.data() + fill, n};
  }
  void StoreRoom(std::size_t m) {
    CountColumns({buffer.data() + fill, m});
    fill += m;
  }
  // Disk output: stores every byte left on disk input channel `source`, to its end by its end
  // rule: what `source` holds in its buffer, then, where `source` reads to the physical end,
  // the rest of its file in large blocks through DiskFile::CopyFrom, past both buffers. Leaves
  // `source` at its end.
  // Raises as Peek on `source` and as Flush here.
  void TakeRest(Channel& source);
  // Disk output: writes the buffer at `offset`. A full disk closes the channel (the file stays
  // as it was) and raises 61; any other failure raises its code and keeps the buffer.
  void Flush();
  // Disk output: flush, cut what lies beyond the end, make the file final. Raises as Flush and
  // for a failed commit, with the channel still open.
  void Commit();
  // Releases the file without committing: the old file stays as it was.
  void Abandon();

  // Printer: one byte by the printer's rules (CR followed by LF, CR LF after column 80).
  void PutPrinterByte(std::uint8_t b);

 private:
  std::optional<std::uint8_t> PeekRefill();
  void PutDiskBlocks(std::span<const std::uint8_t> bytes);
  // The column after `bytes` have been stored.
  void CountColumns(std::span<const std::uint8_t> bytes);
  // With the buffer empty: goes on in large blocks once kStreamThreshold bytes have moved. The
  // small buffer is wiped as it goes.
  void GrowWhenStreaming();
  // Raises the code of a failed write of this channel's file: a full disk closes the channel
  // as Flush does.
  [[noreturn]] void RaiseWriteFailure(DiskCondition c);
  // The column after `length` bytes of `file` from `start`, copied behind column `column`.
  static int ColumnAfter(DiskFile& file, std::uint64_t start, std::uint64_t length, int column);
  void SaveForUndo() {
    if (!undo_ || saved_) return;
    if (savedBuffer_.capacity() < buffer.size()) {
      // A copy that must grow is wiped before its storage goes.
      WipeBytes(savedBuffer_.data(), savedBuffer_.size());
      savedBuffer_ = std::vector<std::uint8_t>(buffer.size());
    }
    savedBuffer_.assign(buffer.begin(), buffer.end());
    saved_ = true;
  }
  void SendToPrinter(std::uint8_t b);

  // Where an undoable transfer began.
  struct UndoMark {
    std::uint64_t offset;
    std::size_t fill;
    int column;
  };
  std::optional<UndoMark> undo_;
  bool saved_ = false;
  std::vector<std::uint8_t> savedBuffer_;
  // Bytes read or written so far, for the change to large blocks.
  std::uint64_t moved_ = 0;
};

}  // namespace twk
