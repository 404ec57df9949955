#include "platform/disk/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/disk/host_path.h"
#include "platform/posix/unique_fd.h"

namespace twk {

namespace {

// How often an open starts again when the name was given to another file while it was being
// locked, before the file counts as locked by someone else.
constexpr int kOpenAttempts = 32;

DiskCondition LockFile(int fd, int how) {
  while (flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? DiskCondition::kLocked : ConditionOfErrno(errno);
  }
  return DiskCondition::kOk;
}

// The condition of a walk that failed: a directory on the way that is missing is the path's.
DiskCondition ConditionOfWalk(int err) {
  return err == ENOENT ? DiskCondition::kPathNotFound : ConditionOfErrno(err);
}

DiskCondition SyncDirectory(int dir) {
  UniqueFd fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return ConditionOfErrno(errno);
  int rc = fsync(fd.get());
  int err = errno;
  // Some file systems cannot sync a directory; the rename is then as durable as they allow.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return ConditionOfErrno(err);
  return DiskCondition::kOk;
}

DiskCondition StampOf(int fd, FileStamp* stamp) {
  struct stat st;
  if (fstat(fd, &st) != 0) return ConditionOfErrno(errno);
  *stamp = {
      .device = static_cast<std::uint64_t>(st.st_dev),
      .inode = static_cast<std::uint64_t>(st.st_ino),
      .size = static_cast<std::uint64_t>(st.st_size),
      .modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  return DiskCondition::kOk;
}

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The condition of writing the existing file `fd` that `at` names: kNotOwned where the
// protected_regular rule keeps it from this user.
DiskCondition WriteCondition(const ResolvedPath& at, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return ConditionOfErrno(errno);
  return MayWrite(at.dir(), st) ? DiskCondition::kOk : DiskCondition::kNotOwned;
}

// Whether `fd` is the file that `at` names now. A lock taken on a file that a rename has since
// replaced protects nothing.
bool NamesFile(const ResolvedPath& at, int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 &&
         fstatat(at.dir(), at.leaf().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool NameIsMissing(const ResolvedPath& at) {
  struct stat st;
  return fstatat(at.dir(), at.leaf().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Opens the file `at` names; O_NONBLOCK so that a FIFO in its place cannot hang the open.
UniqueFd OpenLeaf(const ResolvedPath& at, int flags) {
  UniqueFd fd(openat(at.dir(), at.leaf().c_str(),
                     flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
  if (fd.valid()) fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Opens the existing regular file `path` with `flags` under flock `how`, taken without waiting
// and held on the file the name still gives. *at is where the name was found.
DiskCondition OpenLocked(const std::string& path, int flags, int how, ResolvedPath* at,
                         UniqueFd* fd) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (int err = ResolveHostPath(path, true, at); err != 0) return ConditionOfWalk(err);
    *fd = OpenLeaf(*at, flags);
    if (!fd->valid()) return ConditionOfErrno(errno);
    DiskCondition c =
        IsRegular(fd->get()) ? LockFile(fd->get(), how) : DiskCondition::kAccessDenied;
    if (c == DiskCondition::kOk && NamesFile(*at, fd->get())) return c;
    fd->Reset();
    if (c != DiskCondition::kOk) return c;
  }
  return DiskCondition::kLocked;
}

// A descriptor that holds a lock for as long as it is open.
using HeldLock = const UniqueFd;
using Lock = std::shared_ptr<HeldLock>;

Lock HoldLock(UniqueFd fd) {
  return std::make_shared<HeldLock>(std::move(fd));
}

// The exclusive lock of directory `dir` that guards the creation of a file in it. Every new
// file of this program in one directory shares one lock: two locks of one program on separate
// descriptors would conflict.
DiskCondition LockDirectory(int dir, Lock* lock) {
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<HeldLock>> held;
  struct stat st;
  if (fstat(dir, &st) != 0) return ConditionOfErrno(errno);
  std::weak_ptr<HeldLock>& entry = held[{st.st_dev, st.st_ino}];
  if ((*lock = entry.lock())) return DiskCondition::kOk;
  UniqueFd fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return ConditionOfErrno(errno);
  if (DiskCondition c = LockFile(fd.get(), LOCK_EX); c != DiskCondition::kOk) return c;
  *lock = HoldLock(std::move(fd));
  entry = *lock;
  return DiskCondition::kOk;
}

// The exclusive lock that protects writing `path`: on the file when it exists (*existing, its
// descriptor opened with `flags`, which is the test that it may be written), otherwise on its
// directory, which every program that would create the file locks too (*existing is none).
DiskCondition LockTarget(const std::string& path, int flags, ResolvedPath* at, Lock* lock,
                         UniqueFd* existing) {
  existing->Reset();
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (int err = ResolveHostPath(path, true, at); err != 0) return ConditionOfWalk(err);
    UniqueFd fd = OpenLeaf(*at, flags);
    if (fd.valid()) {
      DiskCondition c =
          IsRegular(fd.get()) ? LockFile(fd.get(), LOCK_EX) : DiskCondition::kAccessDenied;
      if (c == DiskCondition::kOk && NamesFile(*at, fd.get())) {
        c = WriteCondition(*at, fd.get());
        if (c == DiskCondition::kOk) *existing = std::move(fd);
        return c;
      }
      if (c != DiskCondition::kOk) return c;
      continue;
    }
    if (errno != ENOENT) return ConditionOfErrno(errno);
    if (DiskCondition c = LockDirectory(at->dir(), lock); c != DiskCondition::kOk) return c;
    if (NameIsMissing(*at)) return DiskCondition::kOk;
    lock->reset();
  }
  return DiskCondition::kLocked;
}

// The hidden name pattern of a replacement of `leaf`: "." leaf "." and six letters or digits.
std::string TemporaryPrefix(const std::string& leaf) {
  return "." + leaf + ".";
}

constexpr std::size_t kSuffixLength = 6;

std::string TemporaryName(const std::string& leaf) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kSuffixLength];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the spread suffers: a taken name is tried again.
    for (std::size_t i = 0; i < kSuffixLength; ++i) bytes[i] = static_cast<unsigned char>(rand());
  }
  std::string name = TemporaryPrefix(leaf);
  for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
  return name;
}

bool IsTemporaryOf(std::string_view name, const std::string& leaf) {
  std::string prefix = TemporaryPrefix(leaf);
  if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Removes the replacements of `at`'s file that a program ended before it could finish: ours by
// owner and name, and held by no one (a live one is locked by its writer). Called under the
// target's lock, so no writer of this target is between creating its temporary and locking it.
void SweepBeside(const ResolvedPath& at) {
  UniqueFd fd(openat(at.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return;
  DIR* dir = fdopendir(fd.get());
  if (!dir) return;
  fd.Release();  // the directory stream owns it now
  while (dirent* d = readdir(dir)) {
    if (!IsTemporaryOf(d->d_name, at.leaf())) continue;
    UniqueFd temp(
        openat(at.dir(), d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!temp.valid()) continue;
    struct stat st, named;
    if (fstat(temp.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        LockFile(temp.get(), LOCK_EX) == DiskCondition::kOk &&
        fstatat(at.dir(), d->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
      unlinkat(at.dir(), d->d_name, 0);
    }
  }
  closedir(dir);
}

// Creates the file that will replace `at`'s: unnamed where the file system allows (nothing is
// left behind by a program that ends before it is linked in), else under a temporary name
// (*temp). Either way it is locked, so that a sweep knows it is in use.
DiskCondition CreateReplacement(const ResolvedPath& at, UniqueFd* fd, std::string* temp) {
  temp->clear();
  fd->Reset(openat(at.dir(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd->valid()) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return ConditionOfErrno(errno);
    for (;;) {
      std::string name = TemporaryName(at.leaf());
      fd->Reset(
          openat(at.dir(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd->valid()) {
        *temp = std::move(name);
        break;
      }
      if (errno != EEXIST) return ConditionOfErrno(errno);
    }
  }
  if (DiskCondition c = LockFile(fd->get(), LOCK_EX); c != DiskCondition::kOk) {
    if (!temp->empty()) unlinkat(at.dir(), temp->c_str(), 0);
    temp->clear();
    fd->Reset();
    return c;
  }
  return DiskCondition::kOk;
}

// Gives the unnamed file `fd` the name `name` in `dir`: through /proc, which needs no
// privilege, or by its descriptor where /proc is not mounted. 0, or the errno.
int LinkAs(int dir, int fd, const std::string& name) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int rc = linkat(AT_FDCWD, proc.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
  if (rc != 0 && errno == ENOENT) rc = linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH);
  return rc == 0 ? 0 : errno;
}

// Gives the unnamed file `fd` a temporary name in `dir`.
DiskCondition LinkUnnamed(int dir, int fd, const std::string& leaf, std::string* temp) {
  for (;;) {
    std::string name = TemporaryName(leaf);
    int err = LinkAs(dir, fd, name);
    if (err == 0) {
      *temp = std::move(name);
      return DiskCondition::kOk;
    }
    if (err != EEXIST) return ConditionOfErrno(err);
  }
}

// Whether the file system of `fd` copies a range on its server (NFS, SMB): the bytes then never
// cross the network. Elsewhere the kernel's copy goes through the page cache, and on ext4 it
// was measured slower than the program's own reads and writes of 1 MiB, its fsync too.
bool ServerCopies(int fd) {
  struct statfs st;
  if (fstatfs(fd, &st) != 0) return false;
  switch (static_cast<unsigned long>(st.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// A file read or written in place. Opened for reading from `path`, it can be stamped and have
// a replacement opened beside it.
class PosixFile : public DiskFile {
 public:
  explicit PosixFile(UniqueFd fd, std::string path = {})
      : fd_(std::move(fd)), path_(std::move(path)) {}

  DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                     std::size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t n = pread(fd_.get(), into.data(), into.size(), static_cast<off_t>(offset));
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return DiskCondition::kOk;
      }
      if (errno != EINTR) return ConditionOfErrno(errno);
    }
  }

  DiskCondition Write(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                      std::size_t* written) override {
    *written = 0;
    while (*written < bytes.size()) {
      ssize_t n = pwrite(fd_.get(), bytes.data() + *written, bytes.size() - *written,
                         static_cast<off_t>(offset + *written));
      if (n > 0) {
        *written += static_cast<std::size_t>(n);
      } else if (n == 0) {
        return DiskCondition::kDiskFull;
      } else if (errno != EINTR) {
        return ConditionOfErrno(errno);
      }
    }
    return DiskCondition::kOk;
  }

  DiskCondition Size(std::uint64_t* size) override {
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return ConditionOfErrno(errno);
    *size = static_cast<std::uint64_t>(st.st_size);
    return DiskCondition::kOk;
  }

  DiskCondition Truncate(std::uint64_t length) override {
    if (ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) return ConditionOfErrno(errno);
    return DiskCondition::kOk;
  }

  DiskCondition Commit() override {
    if (!fd_.valid()) return DiskCondition::kOk;
    if (fsync(fd_.get()) != 0) return ConditionOfErrno(errno);
    Close();
    return DiskCondition::kOk;
  }

  void Abandon() override { Close(); }

  DiskCondition OpenReplacement(std::unique_ptr<DiskFile>* file) override;

  DiskCondition CopyFrom(DiskFile& source, std::uint64_t sourceOffset, std::uint64_t offset,
                         std::size_t length, std::size_t* copied) override {
    *copied = 0;
    const int from = source.HostDescriptor();
    if (!copyInHost_) copyInHost_ = fd_.valid() && ServerCopies(fd_.get());
    if (*copyInHost_ && from >= 0) {
      if (auto c = CopyInHost(from, sourceOffset, fd_.get(), offset, length, copied)) return *c;
      copyInHost_ = false;
    }
    const DiskCondition c = DiskFile::CopyFrom(source, sourceOffset, offset, length, copied);
    // The copied bytes start on their way to the disk while the next ones are copied, so the
    // commit's fsync waits for the last of them only. A failure here shows in that fsync.
    if (*copied > 0) {
      sync_file_range(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(*copied),
                      SYNC_FILE_RANGE_WRITE);
    }
    return c;
  }

  int HostDescriptor() const override { return fd_.get(); }

  DiskCondition Stamp(FileStamp* stamp) override {
    if (path_.empty() || !fd_.valid()) return DiskCondition::kAccessDenied;
    return StampOf(fd_.get(), stamp);
  }

 protected:
  void Close() { fd_.Reset(); }

  UniqueFd fd_;

 private:
  std::string path_;
  // Whether copies into this file are left to the host (decided at the first one).
  std::optional<bool> copyInHost_;
};

// A replacement of `at`'s file, written while the old one stays: unnamed, or under `temp`, its
// temporary name, until Commit gives it the target's name; Abandon leaves nothing of it. `lock`
// holds the target's lock until then.
class PosixReplacement : public PosixFile {
 public:
  PosixReplacement(UniqueFd fd, Lock lock, ResolvedPath at, std::string temp)
      : PosixFile(std::move(fd)),
        lock_(std::move(lock)),
        at_(std::move(at)),
        temp_(std::move(temp)) {}
  ~PosixReplacement() override { Abandon(); }

  DiskCondition Commit() override {
    if (!fd_.valid()) return DiskCondition::kOk;
    if (fsync(fd_.get()) != 0) return ConditionOfErrno(errno);
    if (!pending_) {
      CloseAll();
      return DiskCondition::kOk;
    }
    bool linkedNow = temp_.empty();
    if (linkedNow) {
      // A missing target (its directory is locked) takes the name at once: a kill between a
      // temporary name and the rename would leave that name behind.
      int err = LinkAs(at_.dir(), fd_.get(), at_.leaf());
      if (err == 0) return Committed();
      if (err != EEXIST) return ConditionOfErrno(err);
      if (DiskCondition c = LinkUnnamed(at_.dir(), fd_.get(), at_.leaf(), &temp_);
          c != DiskCondition::kOk) {
        return c;
      }
    }
    if (renameat(at_.dir(), temp_.c_str(), at_.dir(), at_.leaf().c_str()) != 0) {
      DiskCondition c = ConditionOfErrno(errno);
      // Back to unnamed, as before this attempt.
      if (linkedNow) unlinkat(at_.dir(), temp_.c_str(), 0);
      if (linkedNow) temp_.clear();
      return c;
    }
    return Committed();
  }

  void Abandon() override {
    if (pending_ && !temp_.empty()) unlinkat(at_.dir(), temp_.c_str(), 0);
    temp_.clear();
    pending_ = false;
    CloseAll();
  }

 private:
  void CloseAll() {
    Close();
    lock_.reset();
  }

  // The replacement stands under the target's name: the directory is made durable, then the
  // file closed (a failed sync keeps it open, so that a retry syncs again).
  DiskCondition Committed() {
    temp_.clear();
    pending_ = false;
    if (DiskCondition c = SyncDirectory(at_.dir()); c != DiskCondition::kOk) return c;
    CloseAll();
    return DiskCondition::kOk;
  }

  Lock lock_;
  ResolvedPath at_;
  std::string temp_;
  // Neither under the target's name yet nor abandoned.
  bool pending_ = true;
};

// A replacement of the file `at` names, under `lock`, the target's lock.
DiskCondition StartReplacement(ResolvedPath at, Lock lock, std::unique_ptr<DiskFile>* file) {
  SweepBeside(at);
  UniqueFd fd;
  std::string temp;
  if (DiskCondition c = CreateReplacement(at, &fd, &temp); c != DiskCondition::kOk) {
    return c;
  }
  *file = std::make_unique<PosixReplacement>(std::move(fd), std::move(lock), std::move(at),
                                             std::move(temp));
  return DiskCondition::kOk;
}

DiskCondition PosixFile::OpenReplacement(std::unique_ptr<DiskFile>* file) {
  if (path_.empty() || !fd_.valid()) return DiskCondition::kAccessDenied;
  ResolvedPath at;
  if (int err = ResolveHostPath(path_, true, &at); err != 0) return ConditionOfWalk(err);
  // Opening the file for writing is the test that it may be written: a rename alone would get
  // past a read-only file.
  if (!OpenLeaf(at, O_WRONLY).valid()) return ConditionOfErrno(errno);
  if (DiskCondition c = WriteCondition(at, fd_.get()); c != DiskCondition::kOk) return c;
  // Two locks of one program on separate descriptors would conflict: the reader's shared lock
  // is converted instead, and the replacement holds it through a descriptor of its own.
  if (DiskCondition c = LockFile(fd_.get(), LOCK_EX); c != DiskCondition::kOk) {
    // A failed conversion may have dropped the shared lock: the reader takes it back.
    LockFile(fd_.get(), LOCK_SH);
    return c;
  }
  DiskCondition c = DiskCondition::kLocked;
  if (NamesFile(at, fd_.get())) {
    UniqueFd lockFd(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    c = lockFd.valid() ? StartReplacement(std::move(at), HoldLock(std::move(lockFd)), file)
                       : ConditionOfErrno(errno);
  }
  if (c != DiskCondition::kOk) LockFile(fd_.get(), LOCK_SH);
  return c;
}

// The file a name stands for once its symbolic links are followed.
std::string FollowLinks(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

}  // namespace

std::optional<DiskCondition> CopyInHost(int from, std::uint64_t fromOffset, int to,
                                        std::uint64_t toOffset, std::size_t length,
                                        std::size_t* copied) {
  *copied = 0;
  for (;;) {
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    ssize_t n = copy_file_range(from, &in, to, &out, length, 0);
    if (n > 0) {
      *copied = static_cast<std::size_t>(n);
      return DiskCondition::kOk;
    }
    if (n < 0 && errno == EINTR) continue;
    // Across file systems, or where the file system or a layer over it (NFS, overlayfs, FUSE)
    // cannot copy; some say so only by copying nothing, so reading must tell whether the
    // source has ended.
    if (n == 0 || errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
      return std::nullopt;
    return ConditionOfErrno(errno);
  }
}

DiskCondition ConditionOfErrno(int err) {
  switch (err) {
    case 0:
      return DiskCondition::kOk;
    case ENOENT:
      return DiskCondition::kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DiskCondition::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return DiskCondition::kAccessDenied;
    case EROFS:
      return DiskCondition::kWriteProtected;
    case EWOULDBLOCK:
    case ETXTBSY:
      return DiskCondition::kLocked;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskCondition::kDiskFull;
    case EMFILE:
    case ENFILE:
      return DiskCondition::kTooManyFiles;
    case ENOMEDIUM:
      return DiskCondition::kNotReady;
    case EMEDIUMTYPE:
      return DiskCondition::kMediaError;
    case ENXIO:
    case ENODEV:
      return DiskCondition::kNoDevice;
    default:
      return DiskCondition::kIoError;
  }
}

DiskCondition PosixDisk::OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) {
  ResolvedPath at;
  UniqueFd fd;
  DiskCondition c = OpenLocked(path, O_RDONLY, LOCK_SH, &at, &fd);
  if (c == DiskCondition::kOk) *file = std::make_unique<PosixFile>(std::move(fd), path);
  return c;
}

DiskCondition PosixDisk::OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) {
  ResolvedPath at;
  Lock lock;
  UniqueFd existing;
  if (DiskCondition c = LockTarget(path, O_WRONLY, &at, &lock, &existing);
      c != DiskCondition::kOk) {
    return c;
  }
  if (existing.valid()) lock = HoldLock(std::move(existing));
  return StartReplacement(std::move(at), std::move(lock), file);
}

DiskCondition PosixDisk::OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) {
  ResolvedPath at;
  Lock lock;
  UniqueFd existing;
  if (DiskCondition c = LockTarget(path, O_RDWR, &at, &lock, &existing); c != DiskCondition::kOk) {
    return c;
  }
  if (!existing.valid()) {
    // Appending to a missing file writes a new one, which appears only when it is committed.
    return StartReplacement(std::move(at), std::move(lock), file);
  }
  // An existing file gets a replacement too: its bytes copied, the appended ones written after
  // them, renamed into place at the commit. A kill at any moment leaves the old file or the new
  // one, whole, and a sync engine never finds a torn file to copy.
  UniqueFd readFd(fcntl(existing.get(), F_DUPFD_CLOEXEC, 0));
  if (!readFd.valid()) return ConditionOfErrno(errno);
  PosixFile old(std::move(readFd));
  std::unique_ptr<DiskFile> replacement;
  if (DiskCondition c =
          StartReplacement(std::move(at), HoldLock(std::move(existing)), &replacement);
      c != DiskCondition::kOk) {
    return c;
  }
  constexpr std::size_t kCopyBlock = 8 << 20;
  for (std::uint64_t offset = 0;;) {
    std::size_t copied = 0;
    if (DiskCondition c = replacement->CopyFrom(old, offset, offset, kCopyBlock, &copied);
        c != DiskCondition::kOk) {
      return c;
    }
    if (copied == 0) break;
    offset += copied;
  }
  *file = std::move(replacement);
  return DiskCondition::kOk;
}

DiskCondition PosixDisk::ListDirectory(const std::string& path, std::vector<DirEntry>* entries) {
  entries->clear();
  ResolvedPath at;
  if (int err = ResolveHostPath(path, true, &at); err != 0) return ConditionOfErrno(err);
  UniqueFd fd(openat(at.dir(), at.leaf().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return ConditionOfErrno(errno);
  DIR* dir = fdopendir(fd.get());
  if (!dir) return ConditionOfErrno(errno);
  fd.Release();  // the directory stream owns it now
  errno = 0;
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kOther;
    struct stat st;
    if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0) {
      if (S_ISREG(st.st_mode)) kind = EntryKind::kFile;
      if (S_ISDIR(st.st_mode)) kind = EntryKind::kDirectory;
    }
    entries->push_back({std::move(name), kind});
    errno = 0;
  }
  int err = errno;
  closedir(dir);
  return ConditionOfErrno(err);
}

DiskCondition PosixDisk::RemoveFile(const std::string& path) {
  ResolvedPath at;
  if (int err = ResolveHostPath(path, false, &at); err != 0) return ConditionOfWalk(err);
  // unlink asks only the directory; a file the user may not write is a read-only file, which
  // is not deleted.
  if (faccessat(at.dir(), at.leaf().c_str(), W_OK, 0) != 0 && errno == EACCES) {
    return DiskCondition::kAccessDenied;
  }
  if (unlinkat(at.dir(), at.leaf().c_str(), 0) != 0) return ConditionOfErrno(errno);
  return DiskCondition::kOk;
}

DiskCondition PosixDisk::RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) {
  ResolvedPath at;
  UniqueFd fd;
  // The shared lock keeps every writer out until the name is gone.
  if (DiskCondition c = OpenLocked(path, O_RDONLY, LOCK_SH, &at, &fd); c != DiskCondition::kOk) {
    return c;
  }
  FileStamp now;
  DiskCondition c = StampOf(fd.get(), &now);
  if (c == DiskCondition::kOk) c = now == read ? RemoveFile(path) : DiskCondition::kChanged;
  return c;
}

DiskCondition PosixDisk::SweepTemporaries(const std::string& path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    ResolvedPath at;
    if (int err = ResolveHostPath(path, true, &at); err != 0) return ConditionOfWalk(err);
    if (UniqueFd fd = OpenLeaf(at, O_RDONLY); fd.valid()) {
      DiskCondition c =
          IsRegular(fd.get()) ? LockFile(fd.get(), LOCK_SH) : DiskCondition::kAccessDenied;
      bool named = c == DiskCondition::kOk && NamesFile(at, fd.get());
      if (named) SweepBeside(at);
      fd.Reset();
      if (c == DiskCondition::kLocked) return DiskCondition::kOk;
      if (c != DiskCondition::kOk || named) return c;
      continue;
    }
    if (errno != ENOENT) return ConditionOfErrno(errno);
    Lock lock;
    if (DiskCondition c = LockDirectory(at.dir(), &lock); c != DiskCondition::kOk) {
      return c == DiskCondition::kLocked ? DiskCondition::kOk : c;
    }
    if (NameIsMissing(at)) {
      SweepBeside(at);
      return DiskCondition::kOk;
    }
  }
  return DiskCondition::kOk;
}

namespace {

// $HOME as a shell takes it, else the account's home directory; empty when there is none.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return FollowLinks(home);
  const struct passwd* account = getpwuid(getuid());
  if (account && account->pw_dir && account->pw_dir[0] == '/') return FollowLinks(account->pw_dir);
  return "";
}

}  // namespace

DriveMap DriveMapFromEnvironment() {
  DriveMap drives;
  char cwd[PATH_MAX];
  drives.workingDirectory = getcwd(cwd, sizeof cwd) ? cwd : "/";
  drives.homeDirectory = HomeDirectory();
  for (int i = 0; i < 26; ++i) {
    std::string name = "TALLYWICK_DRIVE_";
    name.push_back(static_cast<char>('A' + i));
    const char* value = std::getenv(name.c_str());
    if (!value || !*value) continue;
    std::string root = value;
    if (root[0] != '/') root = drives.workingDirectory + "/" + root;
    drives.roots[i] = FollowLinks(root);
  }
  return drives;
}

}  // namespace twk
