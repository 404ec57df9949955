/*
 * Puts failures into words for the command's error message: one function builds the exception for
 * a failed write from errno, the other turns a disk condition into a reason text.
 */
#include "commands/command_errors.h"

#include <cerrno>
#include <cstring>

namespace twk {

CommandFailure WriteError() {
  // errno is copied before any string is built, since later library calls may change it. For the
  // same reason WriteError must be called straight after the failed write.
  const int code = errno;
  // "write error" takes the place of the file name in the message. An errno of 0 holds no reason,
  // so a general one is given.
  return CommandFailure("write error", code != 0 ? std::strerror(code) : "input/output error");
}

std::string ReasonOf(DiskCondition condition) {
  // Without a default label, compilers that check enum switches can warn when a new condition has
  // no text here.
  switch (condition) {
    case DiskCondition::kOk:
      return "no error";
    case DiskCondition::kNotFound:
      return "no such file";
    case DiskCondition::kPathNotFound:
      return "no such directory";
    case DiskCondition::kAccessDenied:
      return "permission denied";
    case DiskCondition::kWriteProtected:
      return "read-only file system";
    case DiskCondition::kLocked:
      return "in use by a running tallywick that writes it; try again when it has finished";
    case DiskCondition::kDiskFull:
      return "no space left on the disk";
    case DiskCondition::kTooManyFiles:
      return "too many open files";
    case DiskCondition::kNotReady:
      return "no medium in the drive";
    case DiskCondition::kMediaError:
      return "unrecognised medium";
    case DiskCondition::kWriteFault:
      return "write fault";
    case DiskCondition::kNoDevice:
      return "no such device";
    case DiskCondition::kIoError:
      return "input/output error";
    case DiskCondition::kSealBroken:
      return "sealed file damaged, cut short or not readable by this version; left as it is";
    case DiskCondition::kSealLocked:
      return "sealed; no passphrase or a wrong one was given";
    case DiskCondition::kIsDirectory:
      return "is a directory";
    case DiskCondition::kChanged:
      return "changed by another program since it was read; nothing was written";
    case DiskCondition::kNotOwned:
      return "permission denied: in a directory that everyone may write, a file of another user "
             "is never written";
  }
  // Reached only by a value that matches no case; it reads like kIoError.
  return "input/output error";
}

}  // namespace twk
