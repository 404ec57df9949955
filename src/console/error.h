#pragma once
// Numbered run-time errors. Every failing console, file or printer operation raises one; the
// error trap decides what follows.

#include <optional>
#include <source_location>
#include <stdexcept>
#include <string_view>

#include "platform/disk.h"
#include "platform/printer_ports.h"

namespace twk {

// The numbered errors the program raises, by name. A plain enum of fixed type: each is its
// number wherever a number is shown or compared (the report, the prompts), while a bare number
// never passes for one. Write them qualified: ErrorCode::kFileNotFound.
enum ErrorCode : int {
  kNoError = 0,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kSealedFileDamaged = 81,
  kPassphraseNotGiven = 82,
};

// A numbered error in flight: its code, the place that raised it and, when a disk operation
// failed, the disk's own condition (several conditions share a code).
class NumberedError : public std::runtime_error {
 public:
  NumberedError(ErrorCode code, std::source_location where,
                std::optional<DiskCondition> disk = std::nullopt)
      : std::runtime_error("numbered error"), code_(code), where_(where), disk_(disk) {}
  ErrorCode code() const { return code_; }
  // Where it was raised; used for the report when no step encloses it.
  const std::source_location& where() const { return where_; }
  // The condition of the disk operation that raised it; nullopt for any other error.
  const std::optional<DiskCondition>& disk() const { return disk_; }

 private:
  ErrorCode code_;
  std::source_location where_;
  std::optional<DiskCondition> disk_;
};

// Raises error `code`. Never returns.
[[noreturn]] void RaiseError(ErrorCode code,
                             std::source_location where = std::source_location::current());
// Raises the error of number `code`, for an error known only by its number (a test's).
[[noreturn]] void RaiseError(int code,
                             std::source_location where = std::source_location::current());
// Raises the error of failed disk condition `condition` (DiskErrorCode), carrying it.
[[noreturn]] void RaiseDiskError(DiskCondition condition,
                                 std::source_location where = std::source_location::current());

// The error code of a disk condition met by a transfer: 53, 76, 75, 70, 61, 67, 71, 72, 25, 68,
// 57, 81 or 82; kNoError for kOk.
ErrorCode DiskErrorCode(DiskCondition condition);
// The error code of a printer condition: 24, 27, 25, 68 or 57; kNoError for kOk.
ErrorCode PrinterErrorCode(PrinterCondition condition);

// The message of an error number, "Unprintable error" for a number that has none.
std::string_view ErrorMessage(int code);

}  // namespace twk
