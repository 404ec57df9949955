/*
 * Opens a path or standard input as a forward-only stream of bytes. Open turns the name into an
 * owned descriptor, turns directories away and moves the descriptor into a DescriptorInput, whose
 * Read passes on what each read() gives until the object goes and closes it.
 */
#include "platform/disk/posix_input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk/posix_disk.h"
#include "platform/posix/unique_fd.h"

namespace twk {

namespace {

class DescriptorInput : public InputFile {
 public:
  explicit DescriptorInput(UniqueFd fd) : fd_(std::move(fd)) {}

  DiskCondition Read(std::span<std::uint8_t> into, std::size_t* got) override {
    for (;;) {
      // A pipe may give fewer bytes than `into` holds, so a short count is not yet the end.
      const ssize_t n = read(fd_.get(), into.data(), into.size());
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
  UniqueFd fd_;
};

}  // namespace

DiskCondition PosixInputFiles::Open(const std::string& path, std::unique_ptr<InputFile>* file) {
  // Standard input is read through a descriptor of its own, so that closing it leaves 0 open.
  UniqueFd fd(path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                          : open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return ConditionOfErrno(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ConditionOfErrno(errno);
  // open() with O_RDONLY succeeds on a directory; without this test only the first Read would
  // fail, with EISDIR, reported as kAccessDenied.
  if (S_ISDIR(st.st_mode)) return DiskCondition::kIsDirectory;
  *file = std::make_unique<DescriptorInput>(std::move(fd));
  return DiskCondition::kOk;
}

}  // namespace twk
