#pragma once
// Numbered run-time errors. Every failing console, file or printer operation raises one; the
// error trap decides what follows.

#include <source_location>
#include <stdexcept>
#include <string_view>

namespace twk {

// A numbered error in flight: its code and the place that raised it.
class NumberedError : public std::runtime_error {
 public:
  NumberedError(int code, std::source_location where)
      : std::runtime_error("numbered error"), code_(code), where_(where) {}
  int code() const { return code_; }
  // Where it was raised; used for the report when no step encloses it.
  const std::source_location& where() const { return where_; }

 private:
  int code_;
  std::source_location where_;
};

// Raises error `code`. Never returns.
[[noreturn]] void RaiseError(int code,
                             std::source_location where = std::source_location::current());

// The message of an error number, "Unprintable error" for a number that has none.
std::string_view ErrorMessage(int code);

}  // namespace twk
