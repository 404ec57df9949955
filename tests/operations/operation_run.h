#pragma once
// Helpers for running one card operation on a SessionFixture from a key script.

#include <string>

#include "shell/device_error_handler.h"
#include "support/session_fixture.h"

namespace twk::test {

inline constexpr const char* kEncodedFilePath = "/A/TWK.ENC";

// A fixture whose errors go to the program's own handler, prompts and all.
struct OperationFixture : SessionFixture {
  OperationFixture() { InstallDeviceErrorHandler(session); }

  // The last frame drawn: at the end of an operation, the one of its closing pause.
  std::string Shown(int row) const { return RowText(display.last, row); }
  int ShownAttr(int row, int col) const { return display.last.at(row, col).attr; }
};

// One record line in the data file's format.
inline std::string CardLine(const std::string& name, const std::string& account = "1234",
                            const std::string& fee = "25") {
  return "\"" + name + "\",\"" + account + "\",\"1/99\",\"PO Box 7\",\"Springfield IL 62701\"," +
         "\"555-0100\",1500," + fee + "\r\n";
}

}  // namespace twk::test
