#include "platform/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace twk {

namespace {

std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT names the file itself only when its directory is there.
DiskCondition ConditionAt(const std::string& path, int err) {
  if (err == ENOENT) {
    struct stat st;
    if (stat(ParentOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return DiskCondition::kPathNotFound;
    }
  }
  return ConditionOfErrno(err);
}

DiskCondition LockFile(int fd, int how) {
  while (flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? DiskCondition::kLocked : ConditionOfErrno(errno);
  }
  return DiskCondition::kOk;
}

DiskCondition SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ConditionOfErrno(errno);
  int rc = fsync(fd);
  int err = errno;
  close(fd);
  // Some file systems cannot sync a directory; the rename is then as durable as they allow.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return ConditionOfErrno(err);
  return DiskCondition::kOk;
}

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

DiskCondition OpenReplacing(const std::string& path, int readerFd, std::unique_ptr<DiskFile>* file);

class PosixFile : public DiskFile {
 public:
  // `fd` is the file read or written; for a replacement `lockFd` holds the target's lock and
  // `temp` is the temporary renamed over `target` at Commit.
  PosixFile(int fd, int lockFd = -1, std::string temp = "", std::string target = "")
      : fd_(fd), lockFd_(lockFd), temp_(std::move(temp)), target_(std::move(target)) {}
  // A file opened for reading from `path`, which can have a replacement opened beside it.
  static std::unique_ptr<PosixFile> Reader(int fd, std::string path) {
    auto file = std::make_unique<PosixFile>(fd);
    file->readPath_ = std::move(path);
    return file;
  }
  ~PosixFile() override { Abandon(); }

  DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                     std::size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t n = pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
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
      ssize_t n = pwrite(fd_, bytes.data() + *written, bytes.size() - *written,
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
    if (fstat(fd_, &st) != 0) return ConditionOfErrno(errno);
    *size = static_cast<std::uint64_t>(st.st_size);
    return DiskCondition::kOk;
  }

  DiskCondition Truncate(std::uint64_t length) override {
    if (ftruncate(fd_, static_cast<off_t>(length)) != 0) return ConditionOfErrno(errno);
    return DiskCondition::kOk;
  }

  DiskCondition Commit() override {
    if (fd_ < 0) return DiskCondition::kOk;
    if (fsync(fd_) != 0) return ConditionOfErrno(errno);
    if (!temp_.empty()) {
      if (rename(temp_.c_str(), target_.c_str()) != 0) return ConditionOfErrno(errno);
      temp_.clear();
      if (DiskCondition c = SyncDirectory(ParentOf(target_)); c != DiskCondition::kOk) return c;
    }
    CloseAll();
    return DiskCondition::kOk;
  }

  void Abandon() override {
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    CloseAll();
  }

  DiskCondition OpenReplacement(std::unique_ptr<DiskFile>* file) override {
    if (readPath_.empty() || fd_ < 0) return DiskCondition::kAccessDenied;
    return OpenReplacing(readPath_, fd_, file);
  }

 private:
  void CloseAll() {
    if (fd_ >= 0) close(fd_);
    if (lockFd_ >= 0) close(lockFd_);
    fd_ = lockFd_ = -1;
  }

  int fd_;
  int lockFd_;
  std::string temp_;
  std::string target_;
  std::string readPath_;
};

// The file a name stands for once its symbolic links are followed, so that a replacement
// lands where the link points and the link stays.
std::string FollowLinks(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

}  // namespace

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

namespace {

// Opens `path` with `flags` (new files 0600), requires a regular file and takes flock `how`
// without waiting; *fd is the open descriptor on success.
DiskCondition OpenLocked(const std::string& path, int flags, int how, int* fd) {
  *fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0600);
  if (*fd < 0) return ConditionAt(path, errno);
  DiskCondition c = IsRegular(*fd) ? LockFile(*fd, how) : DiskCondition::kAccessDenied;
  if (c != DiskCondition::kOk) {
    close(*fd);
    *fd = -1;
  }
  return c;
}

// The exclusive lock of a replacement, on a descriptor of its own (*lockFd). With `readerFd`,
// a descriptor of the target under our shared lock, that lock is converted instead and *lockFd
// shares it: two locks of one program on separate descriptors would conflict.
DiskCondition LockForReplace(const std::string& target, int readerFd, int* lockFd) {
  // Opening the target for writing is the test that it may be written: a rename alone would
  // get past a read-only file.
  if (readerFd < 0) return OpenLocked(target, O_WRONLY | O_CREAT, LOCK_EX, lockFd);
  int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (probe < 0) return ConditionAt(target, errno);
  close(probe);
  if (DiskCondition c = LockFile(readerFd, LOCK_EX); c != DiskCondition::kOk) {
    // A failed conversion may have dropped the shared lock: the reader takes it back.
    LockFile(readerFd, LOCK_SH);
    return c;
  }
  *lockFd = fcntl(readerFd, F_DUPFD_CLOEXEC, 0);
  if (*lockFd >= 0) return DiskCondition::kOk;
  DiskCondition c = ConditionOfErrno(errno);
  LockFile(readerFd, LOCK_SH);
  return c;
}

// A replacement of `path`: the temporary beside it, under the lock of LockForReplace.
DiskCondition OpenReplacing(const std::string& path, int readerFd,
                            std::unique_ptr<DiskFile>* file) {
  std::string target = FollowLinks(path);
  int lockFd;
  if (DiskCondition c = LockForReplace(target, readerFd, &lockFd); c != DiskCondition::kOk) {
    return c;
  }
  std::string dir = ParentOf(target);
  std::string temp = dir + "/." + target.substr(dir.size() + (dir == "/" ? 0 : 1)) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    DiskCondition c = ConditionOfErrno(errno);
    close(lockFd);
    if (readerFd >= 0) LockFile(readerFd, LOCK_SH);
    return c;
  }
  *file = std::make_unique<PosixFile>(fd, lockFd, temp, target);
  return DiskCondition::kOk;
}

}  // namespace

DiskCondition PosixDisk::OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) {
  int fd;
  DiskCondition c = OpenLocked(path, O_RDONLY, LOCK_SH, &fd);
  if (c == DiskCondition::kOk) *file = PosixFile::Reader(fd, path);
  return c;
}

DiskCondition PosixDisk::OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) {
  return OpenReplacing(path, -1, file);
}

DiskCondition PosixDisk::OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) {
  int fd;
  DiskCondition c = OpenLocked(path, O_RDWR | O_CREAT, LOCK_EX, &fd);
  if (c == DiskCondition::kOk) *file = std::make_unique<PosixFile>(fd);
  return c;
}

DiskCondition PosixDisk::ListDirectory(const std::string& path, std::vector<DirEntry>* entries) {
  entries->clear();
  DIR* dir = opendir(path.c_str());
  if (!dir) return ConditionOfErrno(errno);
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
  // unlink asks only the directory; a file the user may not write is a read-only file, which
  // is not deleted.
  if (access(path.c_str(), W_OK) != 0 && errno == EACCES) return DiskCondition::kAccessDenied;
  if (unlink(path.c_str()) != 0) return ConditionAt(path, errno);
  return DiskCondition::kOk;
}

DriveMap DriveMapFromEnvironment() {
  DriveMap drives;
  char cwd[PATH_MAX];
  drives.workingDirectory = getcwd(cwd, sizeof cwd) ? cwd : "/";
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
