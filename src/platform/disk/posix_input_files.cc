#include "platform/disk/posix_input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk/posix_disk.h"

namespace twk {

namespace {

class DescriptorInput : public InputFile {
 public:
  explicit DescriptorInput(int fd) : fd_(fd) {}
  ~DescriptorInput() override { close(fd_); }

  DiskCondition Read(std::span<std::uint8_t> into, std::size_t* got) override {
    for (;;) {
      const ssize_t n = read(fd_, into.data(), into.size());
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return DiskCondition::kOk;
      }
      if (errno != EINTR) {
        *got = 0;
        return ConditionOfErrno(errno);
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

DiskCondition PosixInputFiles::Open(const std::string& path, std::unique_ptr<InputFile>* file) {
  // Standard input is read through a descriptor of its own, so that closing it leaves 0 open.
  const int fd = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                             : open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ConditionOfErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = errno;
    close(fd);
    return S_ISDIR(st.st_mode) ? DiskCondition::kIsDirectory : ConditionOfErrno(err);
  }
  *file = std::make_unique<DescriptorInput>(fd);
  return DiskCondition::kOk;
}

}  // namespace twk
