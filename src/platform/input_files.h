#pragma once
// Files that a command reads once from start to end, whatever they are: a regular file, a pipe,
// a FIFO, a device, standard input. An interface, so that the commands read host files
// (PosixInputFiles) and the tests' files in memory alike.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/disk.h"

namespace twk {

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads the next bytes, up to into.size(); *got is 0 at the end.
  virtual DiskCondition Read(std::span<std::uint8_t> into, std::size_t* got) = 0;
};

class InputFiles {
 public:
  virtual ~InputFiles() = default;
  // Opens host path `path` for reading, or standard input for "-". kNotFound when it is
  // missing, kIsDirectory for a directory, the host's refusal otherwise. A FIFO waits here for
  // its writer, as any reader of it does.
  virtual DiskCondition Open(const std::string& path, std::unique_ptr<InputFile>* file) = 0;
};

}  // namespace twk
