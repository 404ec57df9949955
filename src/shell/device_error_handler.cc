#include "shell/device_error_handler.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_input.h"

namespace twk {

namespace {

// What the handler asks for one error code.
struct DevicePrompt {
  std::string_view text;
  bool withQuestionMark;  // "? " follows the text
};

struct PromptRow {
  std::initializer_list<int> codes;
  DevicePrompt prompt;
};

// Tested from the top; the first row holding the code applies.
const PromptRow kPrompts[] = {
    {{24, 25, 27}, {"DEVICE NOT READY. FIX AND PRESS ENTER.", false}},
    {{53}, {"FILE NOT FOUND. NEW FILE NAME", true}},
    {{57, 72}, {"BAD DISK. REPLACE AND PRESS ENTER.", false}},
    {{61, 67}, {"DISK FULL. REPLACE AND PRESS ENTER.", false}},
    {{64}, {"BAD FILE NAME. NEW FILE NAME", true}},
    {{70}, {"DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.", false}},
    {{71}, {"DISK NOT READY. FIX AND PRESS ENTER.", false}},
    {{81}, {"SEALED FILE DAMAGED. RESTORE AND PRESS ENTER.", false}},
    {{82}, {"FILE IS SEALED. PRESS ENTER FOR ITS PASSPHRASE.", false}},
};

// The prompt for `code`, or nullopt for a code the handler does not answer.
std::optional<DevicePrompt> DevicePromptFor(int code) {
  for (const PromptRow& row : kPrompts) {
    for (int c : row.codes) {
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
