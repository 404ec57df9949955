#pragma once
// InputFiles over a MemoryDisk: a file is read through the disk (so its failures apply), a
// directory is kIsDirectory, and "-" reads `standardInput`, handed out in pieces of `piece`
// bytes as a pipe hands them.

#include <string>

#include "platform/input_files.h"
#include "support/memory_disk.h"

namespace twk::test {

class MemoryInputs : public InputFiles {
 public:
  explicit MemoryInputs(MemoryDisk& disk) : disk_(disk) {}

  std::string standardInput;
  std::size_t piece = 7;

  DiskCondition Open(const std::string& path, std::unique_ptr<InputFile>* file) override;

 private:
  MemoryDisk& disk_;
};

}  // namespace twk::test
