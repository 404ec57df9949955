#pragma once
// The numbered error that a call raises, for tests of error paths.

#include <functional>

#include "console/error.h"

namespace twk::test {

// The code of the error `body` raises; 0 when it returns.
inline int RaisedCode(const std::function<void()>& body) {
  try {
    body();
  } catch (const NumberedError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace twk::test
