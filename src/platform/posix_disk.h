#pragma once
// The host's file system through POSIX calls: names walked with host_path's link rule, shared
// and exclusive flock locks checked against the name's current file, new content written as an
// unnamed 0600 file beside the target (a locked hidden temporary where the file system has
// none) and renamed into place, errno mapped to a DiskCondition.

#include <string>

#include "platform/disk.h"

namespace twk {

class PosixDisk : public Disk {
 public:
  DiskCondition OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition ListDirectory(const std::string& path, std::vector<DirEntry>* entries) override;
  DiskCondition RemoveFile(const std::string& path) override;
};

// The condition of a host errno. ENOENT is kNotFound; callers that can tell a missing
// directory apart refine it.
DiskCondition ConditionOfErrno(int err);

// The drive map of this run: TALLYWICK_DRIVE_A..Z (relative paths taken from the working
// directory), C: the host root when unset, and the working directory.
DriveMap DriveMapFromEnvironment();

}  // namespace twk
