/*
 * Maps the conditions that disk and printer operations report onto the program's numbered errors,
 * throws them as NumberedError and gives each number its message. The two mapping functions only
 * translate; the Raise functions throw. Several conditions share one number, so a disk failure
 * carries its own condition along in the exception. ErrorTrap catches what is thrown here and
 * builds its report line on ErrorMessage.
 */
#include "console/error.h"

namespace twk {

void RaiseError(ErrorCode code, std::source_location where) {
  throw NumberedError(code, where);
}

// The cast is not checked: a number without an enumerator is thrown as it is, and ErrorMessage
// later calls it unprintable.
void RaiseError(int code, std::source_location where) {
  throw NumberedError(static_cast<ErrorCode>(code), where);
}

// `condition` must be a failure, since kOk would be thrown as error 0. Some codes, such as 25, 57
// and 68, come from printers too; the condition passed on here is what marks the error as the
// disk's.
void RaiseDiskError(DiskCondition condition, std::source_location where) {
  throw NumberedError(DiskErrorCode(condition), where, condition);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new condition left without a code.
ErrorCode DiskErrorCode(DiskCondition condition) {
  switch (condition) {
    case DiskCondition::kOk:
      return ErrorCode::kNoError;
    case DiskCondition::kNotFound:
      return ErrorCode::kFileNotFound;
    case DiskCondition::kPathNotFound:
      return ErrorCode::kPathNotFound;
    case DiskCondition::kAccessDenied:
    case DiskCondition::kIsDirectory:
      return ErrorCode::kPathFileAccessError;
    // Three different refusals become one code 70; a caller that must tell them apart reads
    // NumberedError::disk().
    case DiskCondition::kWriteProtected:
    case DiskCondition::kLocked:
    case DiskCondition::kNotOwned:
      return ErrorCode::kPermissionDenied;
    case DiskCondition::kDiskFull:
      return ErrorCode::kDiskFull;
    case DiskCondition::kTooManyFiles:
      return ErrorCode::kTooManyFiles;
    case DiskCondition::kNotReady:
      return ErrorCode::kDiskNotReady;
    case DiskCondition::kMediaError:
      return ErrorCode::kDiskMediaError;
    case DiskCondition::kWriteFault:
      return ErrorCode::kDeviceFault;
    case DiskCondition::kNoDevice:
      return ErrorCode::kDeviceUnavailable;
    case DiskCondition::kIoError:
      return ErrorCode::kDeviceIoError;
    case DiskCondition::kSealBroken:
      return ErrorCode::kSealedFileDamaged;
    case DiskCondition::kSealLocked:
      return ErrorCode::kPassphraseNotGiven;
    case DiskCondition::kChanged:
      // An operation tells this apart itself; as a code it is the conflict with another copy.
      return ErrorCode::kPermissionDenied;
  }
  // Reached only by a value that none of the cases names; it counts as a general I/O error, so it
  // can't pass for success.
  return ErrorCode::kDeviceIoError;
}

ErrorCode PrinterErrorCode(PrinterCondition condition) {
  switch (condition) {
    case PrinterCondition::kOk:
      return ErrorCode::kNoError;
    // A printer that is not ready gives 24, while a disk that is not ready gives 71.
    case PrinterCondition::kNotReady:
      return ErrorCode::kDeviceTimeout;
    case PrinterCondition::kOutOfPaper:
      return ErrorCode::kOutOfPaper;
    case PrinterCondition::kFault:
      return ErrorCode::kDeviceFault;
    case PrinterCondition::kUnavailable:
      return ErrorCode::kDeviceUnavailable;
    case PrinterCondition::kIoError:
      return ErrorCode::kDeviceIoError;
  }
  return ErrorCode::kDeviceIoError;
}

// Takes a plain int because any number may be asked for. The views point at string literals and so
// stay valid for the whole run. A code added to ErrorCode needs a case here too, or its report
// reads "Unprintable error"; 0 has no case and reads so as well.
std::string_view ErrorMessage(int code) {
  switch (code) {
    case ErrorCode::kIllegalFunctionCall:
      return "Illegal function call";
    case ErrorCode::kOverflow:
      return "Overflow";
    case ErrorCode::kDeviceTimeout:
      return "Device timeout";
    case ErrorCode::kDeviceFault:
      return "Device fault";
    case ErrorCode::kOutOfPaper:
      return "Out of paper";
    case ErrorCode::kBadFileNameOrNumber:
      return "Bad file name or number";
    case ErrorCode::kFileNotFound:
      return "File not found";
    case ErrorCode::kBadFileMode:
      return "Bad file mode";
    case ErrorCode::kFileAlreadyOpen:
      return "File already open";
    case ErrorCode::kDeviceIoError:
      return "Device I/O error";
    case ErrorCode::kDiskFull:
      return "Disk full";
    case ErrorCode::kInputPastEnd:
      return "Input past end of file";
    case ErrorCode::kBadFileName:
      return "Bad file name";
    case ErrorCode::kTooManyFiles:
      return "Too many files";
    case ErrorCode::kDeviceUnavailable:
      return "Device unavailable";
    case ErrorCode::kPermissionDenied:
      return "Permission denied";
    case ErrorCode::kDiskNotReady:
      return "Disk not ready";
    case ErrorCode::kDiskMediaError:
      return "Disk-media error";
    case ErrorCode::kPathFileAccessError:
      return "Path/File access error";
    case ErrorCode::kPathNotFound:
      return "Path not found";
    case ErrorCode::kSealedFileDamaged:
      return "Sealed file damaged";
    case ErrorCode::kPassphraseNotGiven:
      return "Passphrase not given";
    default:
      return "Unprintable error";
  }
}

}  // namespace twk
