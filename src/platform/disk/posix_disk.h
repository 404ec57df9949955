#pragma once
// The host's file system through POSIX calls: names walked with host_path's link rule, shared
// and exclusive flock locks checked against the name's current file, new content written as an
// unnamed 0600 file beside the target (a locked hidden temporary where the file system has
// none) and renamed into place, errno mapped to a DiskCondition.

#include "platform/host_room.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
  DiskCondition RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) override;
  DiskCondition SweepTemporaries(const std::string& path) override;
};

// Copies up to `length` bytes of host file `from` at `fromOffset` to `to` at `toOffset` inside
// the host (copy_file_range); *copied tells how many. nullopt when the host cannot (across file
// systems, a file system without the copy, or a copy of nothing, which may also be the end):
// the caller then reads and writes. Other failures give their condition.
std::optional<DiskCondition> CopyInHost(int from, std::uint64_t fromOffset, int to,
                                        std::uint64_t toOffset, std::size_t length,
                                        std::size_t* copied);

// The condition of a host errno. ENOENT is kNotFound; callers that can tell a missing
// directory apart refine it.
DiskCondition ConditionOfErrno(int err);

// The drive map of this run: TALLYWICK_DRIVE_A..Z (relative paths taken from the working
// directory), C: the host root when unset, and the working directory.
DriveMap DriveMapFromEnvironment();

}  // namespace twk
