#pragma once
// InputFiles on the host's descriptors.

#include "platform/host_room.h"

#include "platform/input_files.h"

namespace twk {

class PosixInputFiles : public InputFiles {
 public:
  DiskCondition Open(const std::string& path, std::unique_ptr<InputFile>* file) override;
};

}  // namespace twk
