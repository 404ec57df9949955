#include "platform/disk.h"
#include "platform/printer_ports.h"

namespace twk {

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
