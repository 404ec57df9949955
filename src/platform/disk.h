#pragma once
// The host file system as the channels see it: host paths, whole-file opens for reading,
// replacing and appending, block transfers at explicit offsets, directory listings and removal.
// An interface, so that the console runs the same on the host (PosixDisk) and on the in-memory
// disk of the tests, which can fail any operation on demand.
// Every operation reports a DiskCondition; "not found" is kept apart from every failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace twk {

// What a disk operation met, in the terms the channels tell apart.
enum class DiskCondition {
  kOk,
  kNotFound,        // the named entry itself does not exist
  kPathNotFound,    // a directory on the way does not exist or is not a directory
  kAccessDenied,    // the host refuses access (EACCES, EPERM)
  kWriteProtected,  // read-only file system (EROFS)
  kLocked,          // another program holds a conflicting lock on the file
  kDiskFull,        // no space left or quota exceeded (ENOSPC, EDQUOT)
  kTooManyFiles,    // no file handle left (EMFILE, ENFILE)
  kNotReady,        // no medium in the drive (ENOMEDIUM)
  kMediaError,      // unrecognised medium (EMEDIUMTYPE)
  kWriteFault,      // the device reports a write fault
  kNoDevice,        // the device or unit does not exist (ENXIO, ENODEV)
  kIoError,         // EIO and every other failure
  kSealBroken,      // a sealed file that is damaged, cut short or not readable by this build
  kSealLocked,      // a sealed file whose passphrase was not given
  kIsDirectory,     // a directory where a file to read was named
  kChanged,         // the file is no longer the one that was read (see FileStamp)
  kNotOwned,        // in a sticky world-writable directory, a file of another user (not written)
};

// What tells that a file is still the one that was read, without reading it again: the same
// file (device and inode) of the same size, last modified at the same moment to the
// nanosecond. A write that rests on an earlier read compares the stamps of both moments, as an
// editor warns that a file changed since it was read.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// Human-readable name of a condition, for test output.
const char* DiskConditionName(DiskCondition condition);

// The mapping of drive letters onto the host, given by the entry point.
struct DriveMap {
  // Host directory of drive A..Z ("/"-separated, absolute); empty when the drive does not exist.
  std::array<std::string, 26> roots{};
  // Host path of the directory the program was started in: the current directory of C: when
  // it lies inside C:'s host directory (otherwise C:'s current directory is its root).
  std::string workingDirectory = "/";
  // Host path of the user's home directory, which a leading "~/" of a name stands for, as in a
  // shell; empty when the host has none.
  std::string homeDirectory;

  // C: is the host root, started in the root.
  DriveMap() { roots[2] = "/"; }
};

// One open file. Destroying it without Commit abandons it (see Abandon).
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // Reads up to into.size() bytes at `offset`; *got is 0 at the physical end of the file.
  virtual DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                             std::size_t* got) = 0;
  // Writes all of `bytes` at `offset`; on failure *written tells how many were stored.
  virtual DiskCondition Write(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                              std::size_t* written) = 0;
  // The file's current length.
  virtual DiskCondition Size(std::uint64_t* size) = 0;
  // Cuts the file to `length` bytes (used to restore an append).
  virtual DiskCondition Truncate(std::uint64_t length) = 0;
  // Makes the file's content durable and final: a replacing file is synced and renamed over its
  // target, then the directory is synced. On failure the file stays open and Commit may be
  // called again.
  virtual DiskCondition Commit() = 0;
  // Releases the file without committing: a replacing file's temporary is removed and the
  // target keeps its old content. Safe to call more than once.
  virtual void Abandon() = 0;
  // For a file opened by OpenForRead: opens its replacement as OpenForReplace would, while this
  // file stays readable. The shared lock becomes exclusive and is held until both are released,
  // so it conflicts with other programs only; kLocked when another one holds a lock. Other
  // files give kAccessDenied.
  virtual DiskCondition OpenReplacement(std::unique_ptr<DiskFile>* file) = 0;
  // Copies up to `length` bytes of `source`, from `sourceOffset`, into this file at `offset`:
  // *copied tells how many were stored, 0 only at the physical end of `source`. Left to the host
  // where that saves work (a network file system copies on its server), otherwise as Read and
  // Write in large blocks; failures as those give them, with *copied stored before it.
  virtual DiskCondition CopyFrom(DiskFile& source, std::uint64_t sourceOffset, std::uint64_t offset,
                                 std::size_t length, std::size_t* copied);
  // The host descriptor that holds this file's bytes unchanged, for copies inside the host; -1
  // when there is none (a sealed file, a file in memory).
  virtual int HostDescriptor() const { return -1; }
  // For a file opened by OpenForRead: the stamp of the file it reads, which no program changes
  // while it is open (its lock keeps them out). Other files give kAccessDenied.
  virtual DiskCondition Stamp(FileStamp* stamp) = 0;
};

// Kind of a directory entry.
enum class EntryKind { kFile, kDirectory, kOther };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};

class Disk {
 public:
  virtual ~Disk() = default;
  // Opens an existing file for reading under a shared lock. kNotFound when it is missing,
  // kLocked when another program writes it.
  virtual DiskCondition OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) = 0;
  // Opens `path` for writing a new content that replaces the old one at Commit. An existing
  // target must be writable now and is locked exclusively; a missing one is guarded by a lock
  // on its directory and appears (0600) only at Commit. The bytes go to a file beside it that
  // has no name, or a hidden temporary one, until then.
  virtual DiskCondition OpenForReplace(const std::string& path,
                                       std::unique_ptr<DiskFile>* file) = 0;
  // Opens `path` for appending: a replacement as OpenForReplace opens one, holding the old
  // bytes, read and written at will and renamed into place at Commit, so the file is the old one
  // or the new one, whole. A missing file appears (0600) only at Commit.
  virtual DiskCondition OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) = 0;
  // The entries of directory `path` ("." and ".." left out). kNotFound when it is missing,
  // kPathNotFound when it is not a directory.
  virtual DiskCondition ListDirectory(const std::string& path, std::vector<DirEntry>* entries) = 0;
  // Removes the file `path`. kNotFound when it is missing; kAccessDenied when the file is
  // read-only for the user.
  virtual DiskCondition RemoveFile(const std::string& path) = 0;
  // RemoveFile of a file that must still be the one stamped `read`: kChanged, and nothing
  // removed, when it is another or another program has written it since. The file is locked
  // while it is compared and removed, so no writer gets between.
  virtual DiskCondition RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) = 0;
  // Removes what writers of `path` that were killed left beside it (a hidden temporary, where
  // the file system has no unnamed files): only this user's, and only those no one holds. Runs
  // under a shared lock of the file (its directory's lock when it is missing), so no live
  // writer is between creating its temporary and locking it; while another program writes the
  // file there is nothing to do (kOk: that writer sweeps).
  virtual DiskCondition SweepTemporaries(const std::string& path) = 0;
};

}  // namespace twk
