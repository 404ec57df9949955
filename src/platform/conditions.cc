/*
 * Holds the parts of the disk and printer interfaces that need no particular device: a block copy
 * built on the files' own Size, Read and Write, a byte sender that lets a print step be repeated
 * without printing twice, and fixed names for the condition codes. Copy and sender both return the
 * first failure they meet and keep count of what got through before it.
 */
#include <algorithm>
#include <memory>
#include <span>

#include "platform/disk.h"
#include "platform/printer_ports.h"
#include "platform/secure_buffer.h"

namespace twk {

// Copies in blocks of at most 1 MiB, so 2.5 MiB takes two full rounds and one of half a block. A
// result of kOk with *copied below the length asked for means that the source ended first.
DiskCondition DiskFile::CopyFrom(DiskFile& source, std::uint64_t sourceOffset, std::uint64_t offset,
                                 std::size_t length, std::size_t* copied) {
  constexpr std::size_t kBlock = 1 << 20;
  *copied = 0;
  // No more than the source has left: often nothing at all.
  if (std::uint64_t size = 0; source.Size(&size) == DiskCondition::kOk) {
    // With 100 bytes in the source, an offset of 30 and a length of 500 give 70; an offset of 120
    // gives 0, where the bare unsigned subtraction would wrap to a huge number. If Size fails, the
    // length stays as asked and the reads find the end.
    length = static_cast<std::size_t>(
        std::min<std::uint64_t>(length, size > sourceOffset ? size - sourceOffset : 0));
  }
  if (length == 0) return DiskCondition::kOk;
  // One block for the whole length, left unzeroed: only the bytes a read fills are written, and
  // all are wiped once at the end.
  const std::size_t blockSize = std::min(length, kBlock);
  const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);
  const std::span<std::uint8_t> block(storage.get(), blockSize);
  DiskCondition c = DiskCondition::kOk;
  while (*copied < length) {
    const std::span<std::uint8_t> into = block.first(std::min(blockSize, length - *copied));
    std::size_t got = 0;
    c = source.Read(sourceOffset + *copied, into, &got);
    if (c != DiskCondition::kOk || got == 0) break;
    std::size_t written = 0;
    c = Write(offset + *copied, into.first(std::min(got, into.size())), &written);
    *copied += written;
    // A short read is taken as the end of the source. The count was raised before this test, so
    // bytes stored by a write that then failed are still reported.
    if (c != DiskCondition::kOk || got < into.size()) break;
  }
  // The block may hold the cards of a sealed register.
  WipeBytes(block.data(), block.size());
  return c;
}

// position_ is the place within the step being sent and held_ the number of its bytes already
// printed. If three bytes got out and the step starts again from position 0, the first three calls
// return kOk without writing and the fourth writes. A failed write moves neither counter, so the
// same byte can be sent again.
PrinterCondition PrinterJob::Send(std::uint8_t byte) {
  if (PrinterCondition c = Open(); c != PrinterCondition::kOk) return c;
  if (position_ < held_) {  // a retried step's byte that reached the paper before
    ++position_;
    return PrinterCondition::kOk;
  }
  PrinterCondition c = Write(byte);
  if (c == PrinterCondition::kOk) held_ = ++position_;
  return c;
}

// The switch has no default, which lets a compiler warn when a new condition lacks a name; "?" is
// left for values outside the enumeration.
const char* DiskConditionName(DiskCondition condition) {
  switch (condition) {
    case DiskCondition::kOk:
      return "ok";
    case DiskCondition::kNotFound:
      return "not found";
    case DiskCondition::kPathNotFound:
      return "path not found";
    case DiskCondition::kAccessDenied:
      return "access denied";
    case DiskCondition::kWriteProtected:
      return "write protected";
    case DiskCondition::kLocked:
      return "locked";
    case DiskCondition::kDiskFull:
      return "disk full";
    case DiskCondition::kTooManyFiles:
      return "too many files";
    case DiskCondition::kNotReady:
      return "not ready";
    case DiskCondition::kMediaError:
      return "media error";
    case DiskCondition::kWriteFault:
      return "write fault";
    case DiskCondition::kNoDevice:
      return "no device";
    case DiskCondition::kIoError:
      return "i/o error";
    case DiskCondition::kSealBroken:
      return "seal broken";
    case DiskCondition::kSealLocked:
      return "seal locked";
    case DiskCondition::kIsDirectory:
      return "is a directory";
    case DiskCondition::kChanged:
      return "changed since read";
    case DiskCondition::kNotOwned:
      return "not owned";
  }
  return "?";
}

const char* PrinterConditionName(PrinterCondition condition) {
  switch (condition) {
    case PrinterCondition::kOk:
      return "ok";
    case PrinterCondition::kNotReady:
      return "not ready";
    case PrinterCondition::kOutOfPaper:
      return "out of paper";
    case PrinterCondition::kFault:
      return "fault";
    case PrinterCondition::kUnavailable:
      return "unavailable";
    case PrinterCondition::kIoError:
      return "i/o error";
  }
  return "?";
}

}  // namespace twk
