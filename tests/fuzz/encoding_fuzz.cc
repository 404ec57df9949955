// Any source and seed through the encoding submenu: encoding (deleting the source) and then
// decoding (deleting the encoded file) gives the source back byte for byte, and leaves no
// other file. The source holds no byte 26 (which ends a text read), 0 or 255 (which both
// decode to 0).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "operations/data_file_encoding.h"
#include "operations/operation_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int seed = 1 + data[0] % 254;
  if (seed == 13) seed = 14;
  std::string source;
  for (size_t i = 1; i < size; ++i)
    if (data[i] != 26 && data[i] != 0 && data[i] != 255)
      source.push_back(static_cast<char>(data[i]));

  twk::test::OperationFixture t;
  t.disk.AddFile(twk::test::kDataFilePath, source);
  const std::string s = std::to_string(seed);
  t.keyboard.Type("1\r" + s + "\r\ry" + "2\r" + s + "\r\ry" + "3\r");
  if (!t.Run(twk::EncodingMenu)) std::abort();
  if (!t.errors.empty() || t.disk.OpenFiles() != 0) std::abort();
  if (t.disk.Content(twk::test::kDataFilePath) != source) std::abort();
  if (t.disk.HasFile(twk::test::kEncodedFilePath)) std::abort();
  return 0;
}
