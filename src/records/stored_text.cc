/*
 * Tests text byte by byte before it may be stored in a record, and matches names against two exact
 * end marks.
 */
#include "records/stored_text.h"

namespace twk {

bool DataFileKeepsText(std::string_view text) {
  for (const char ch : text) {
    // Where char is signed, byte 255 reads as -1 and would never equal 255 without this cast.
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte == 26 || byte == '"' || byte == 255) return false;
  }
  return true;
}

bool IsEndMark(std::string_view name) {
  return name == "END" || name == "end";
}

}  // namespace twk
