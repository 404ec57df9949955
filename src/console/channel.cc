#include "console/channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/error.h"
#include "console/file_names.h"
#include "platform/end_request.h"

namespace twk {

std::optional<std::uint8_t> Channel::PeekRefill() {
  if (!moreData) return std::nullopt;
  offset += fill;
  moved_ += fill;
  pos = 0;
  fill = 0;
  GrowWhenStreaming();
  // A long read (a huge data file, an encode, a delete's copy) ends at once on a signal.
  ThrowIfEndRequested();
  std::size_t got = 0;
  if (DiskCondition c = file->Read(offset, buffer, &got); c != DiskCondition::kOk) {
    RaiseDiskError(c);
  }
  if (got == 0) {
    moreData = false;
    return std::nullopt;
  }
  fill = got;
  limit = fill;
  if (end == FileEnd::kByte26) {
    const void* eof = std::memchr(buffer.data(), 26, fill);
    if (eof)
      limit = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - buffer.data());
  }
  return Peek();
}

void Channel::GrowWhenStreaming() {
  if (moved_ < kStreamThreshold || buffer.size() >= kStreamBlockSize) return;
  std::vector<std::uint8_t> large(kStreamBlockSize);
  WipeBytes(buffer.data(), buffer.size());
  buffer.swap(large);
}

std::span<const std::uint8_t> Channel::Available() {
  if (!Peek()) return {};
  return {buffer.data() + pos, buffer.data() + limit};
}

void Channel::TakeInto(std::string& text, std::size_t n) {
  text.append(reinterpret_cast<const char*>(buffer.data() + pos), n);
  pos += n;
}

void Channel::PutDiskBlocks(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (fill == buffer.size()) Flush();
    std::size_t n = std::min(bytes.size(), buffer.size() - fill);
    auto chunk = bytes.first(n);
    std::copy(chunk.begin(), chunk.end(), buffer.begin() + static_cast<std::ptrdiff_t>(fill));
    fill += n;
    CountColumns(chunk);
    bytes = bytes.subspan(n);
  }
}

void Channel::CountColumns(std::span<const std::uint8_t> bytes) {
  auto lastReturn = std::find(bytes.rbegin(), bytes.rend(), std::uint8_t{13});
  if (lastReturn != bytes.rend()) column = 0;
  column += static_cast<int>(
      std::count_if(bytes.rbegin(), lastReturn, [](std::uint8_t b) { return b >= 32; }));
}

void Channel::Flush() {
  if (fill == 0) return;
  // A buffer of finished transfers alone, the one under way having stored nothing yet: once it is
  // written, the transfer begins after it, and no copy of it is needed to undo the transfer.
  const bool onlyFinished = undo_ && !saved_ && fill == undo_->fill;
  if (!onlyFinished) SaveForUndo();
  std::size_t written = 0;
  DiskCondition c = file->Write(offset, std::span(buffer.data(), fill), &written);
  if (c == DiskCondition::kOk && written == fill) {
    offset += fill;
    moved_ += fill;
    highWater = std::max(highWater, offset);
    fill = 0;
    if (onlyFinished) undo_ = UndoMark{offset, 0, column};
    GrowWhenStreaming();
    return;
  }
  highWater = std::max(highWater, offset + written);
  RaiseWriteFailure(c);
}

void Channel::RaiseWriteFailure(DiskCondition c) {
  if (c == DiskCondition::kDiskFull || c == DiskCondition::kOk) {
    // A short write: the channel is closed and its bytes are lost, but the file keeps its old
    // content rather than a part of the new one.
    Abandon();
    closed = true;
    RaiseDiskError(DiskCondition::kDiskFull);
  }
  RaiseDiskError(c);
}

void Channel::TakeRest(Channel& source) {
  for (auto bytes = source.Available(); !bytes.empty(); bytes = source.Available()) {
    PutDiskBytes(bytes);
    source.Advance(bytes.size());
    if (source.end == FileEnd::kPhysical) break;
  }
  if (source.end != FileEnd::kPhysical || !source.moreData) return;
  // The rest of the file from the channel's logical position: what its buffer held is taken.
  Flush();
  constexpr std::size_t kCopyBlock = 8 << 20;
  const std::uint64_t start = source.offset + source.fill;
  std::uint64_t from = start;
  for (;;) {
    ThrowIfEndRequested();
    std::size_t copied = 0;
    DiskCondition c = file->CopyFrom(*source.file, from, offset, kCopyBlock, &copied);
    highWater = std::max(highWater, offset + copied);
    if (c != DiskCondition::kOk) RaiseWriteFailure(c);
    if (copied == 0) break;
    from += copied;
    offset += copied;
    moved_ += copied;
  }
  column = ColumnAfter(*source.file, start, from - start, column);
  source.offset = from;
  source.fill = source.pos = source.limit = 0;
  source.moreData = false;
}

int Channel::ColumnAfter(DiskFile& file, std::uint64_t start, std::uint64_t length, int column) {
  // Only the bytes after the last carriage return count, so they are read from the end back.
  std::array<std::uint8_t, 4096> block;
  int counted = 0;
  for (std::uint64_t end = start + length; end > start;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - start));
    std::size_t got = 0;
    if (DiskCondition c = file.Read(end - n, std::span(block).first(n), &got);
        c != DiskCondition::kOk)
      RaiseDiskError(c);
    if (got != n) RaiseError(ErrorCode::kInputPastEnd);
    for (std::size_t i = n; i-- > 0;) {
      if (block[i] == 13) return counted;
      if (block[i] >= 32) ++counted;
    }
    end -= n;
  }
  return column + counted;
}

void Channel::Commit() {
  // A line end with nothing appended behind it leaves the file as it was.
  if (lineEndOwed && offset == appendStart && fill == 2) fill = 0;
  Flush();
  std::uint64_t length = mode == OpenMode::kAppend ? std::max(offset, oldLength) : offset;
  if (highWater > length) {
    if (DiskCondition c = file->Truncate(length); c != DiskCondition::kOk) {
      RaiseDiskError(c);
    }
    highWater = length;
  }
  if (DiskCondition c = file->Commit(); c != DiskCondition::kOk) RaiseDiskError(c);
  file.reset();
}

void Channel::Abandon() {
  if (!file) return;
  file->Abandon();
  file.reset();
}

void Channel::SendToPrinter(std::uint8_t b) {
  if (PrinterCondition c = job->Send(b); c != PrinterCondition::kOk) {
    RaiseError(PrinterErrorCode(c));
  }
}

void Channel::PutPrinterByte(std::uint8_t b) {
  PrinterState& state = *printerState;
  if (b == 10 && state.lastWasReturn) {
    // The line feed that follows a carriage return has been sent with it.
    state.lastWasReturn = false;
    return;
  }
  SendToPrinter(b);
  if (b == 13) {
    state.column = 0;
    SendToPrinter(10);
    state.lastWasReturn = true;
    return;
  }
  state.lastWasReturn = false;
  if (b >= 32) {
    if (++state.column >= kDeviceWidth) {
      state.column = 0;
      SendToPrinter(13);
      SendToPrinter(10);
    }
  } else if (b == 8 && state.column > 0) {
    --state.column;
  }
}

}  // namespace twk
