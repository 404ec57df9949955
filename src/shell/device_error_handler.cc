#include "shell/device_error_handler.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/error.h"
#include "console/line_input.h"

namespace twk {

namespace {

// What the handler asks for one error code.
struct DevicePrompt {
  std::string_view text;
  bool withQuestionMark;  // "? " follows the text
};

struct PromptRow {
  std::initializer_list<ErrorCode> codes;
  DevicePrompt prompt;
};

// Tested from the top; the first row holding the code applies.
const PromptRow kPrompts[] = {
    {{ErrorCode::kDeviceTimeout, ErrorCode::kDeviceFault, ErrorCode::kOutOfPaper},
     {"DEVICE NOT READY. FIX AND PRESS ENTER.", false}},
    {{ErrorCode::kFileNotFound}, {"FILE NOT FOUND. NEW FILE NAME", true}},
    {{ErrorCode::kDeviceIoError, ErrorCode::kDiskMediaError},
     {"BAD DISK. REPLACE AND PRESS ENTER.", false}},
    {{ErrorCode::kDiskFull, ErrorCode::kTooManyFiles},
     {"DISK FULL. REPLACE AND PRESS ENTER.", false}},
    {{ErrorCode::kBadFileName}, {"BAD FILE NAME. NEW FILE NAME", true}},
    {{ErrorCode::kPermissionDenied}, {"DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.", false}},
    {{ErrorCode::kDiskNotReady}, {"DISK NOT READY. FIX AND PRESS ENTER.", false}},
    {{ErrorCode::kSealedFileDamaged}, {"SEALED FILE DAMAGED. RESTORE AND PRESS ENTER.", false}},
    {{ErrorCode::kPassphraseNotGiven}, {"FILE IS SEALED. PRESS ENTER FOR ITS PASSPHRASE.", false}},
};

// The prompt for `code`, or nullopt for a code the handler does not answer.
std::optional<DevicePrompt> DevicePromptFor(int code) {
  for (const PromptRow& row : kPrompts) {
    for (ErrorCode c : row.codes) {
      if (c == code) return row.prompt;
    }
  }
  return std::nullopt;
}

void DeviceErrorHandler(Session& session) {
  std::optional<DevicePrompt> prompt = DevicePromptFor(session.trap.ErrorCode());
  if (!prompt) {
    session.trap.SetErrorHandler(nullptr);  // ends the program with the report
    return;
  }
  // The reply is read and not used: the retry forms its names from dataPath as before.
  std::string reply;
  InputLine(session.screen, prompt->text, prompt->withQuestionMark, reply);
  session.trap.RetryFailedStep();
}

}  // namespace

void InstallDeviceErrorHandler(Session& session) {
  session.trap.SetErrorHandler([&session] { DeviceErrorHandler(session); });
}

}  // namespace twk
