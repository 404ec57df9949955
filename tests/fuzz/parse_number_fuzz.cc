// Any bytes as number text: reading never crashes or reads past the text and takes no more than
// the text; a value that fits a single has a written form that reads back as the C library
// reads it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/error.h"
#include "console/number_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that any read past the end is caught.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view text(bytes);
  twk::ParsedNumber parsed;
  try {
    parsed = twk::ParseNumberPrefix(text);
  } catch (const twk::NumberedError& error) {
    if (error.code() != 6) std::abort();
    return 0;
  }
  if (parsed.used > size || std::isnan(parsed.value)) std::abort();

  float single;
  try {
    single = twk::ToSingle(parsed.value);
  } catch (const twk::NumberedError& error) {
    if (error.code() != 6 || std::fabs(parsed.value) < 3.4e38) std::abort();
    return 0;
  }
  const std::string written = twk::FormatWriteNumber(single);
  if (twk::ParseNumber(written) != static_cast<float>(std::strtod(written.c_str(), nullptr))) {
    std::abort();
  }
  if (twk::FormatNumber(single).size() > 13) std::abort();
  twk::FormatUsing("$#####.##", single);
  twk::FormatUsing("$###.##", single);
  return 0;
}
