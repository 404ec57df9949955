/*
 * Gives a test a real directory that lives as long as the fixture, and runs code in a forked child
 * whose exit status carries the result back.
 */
#include "support/host_dir.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace twk::test {

HostDirFixture::HostDirFixture() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "twk-host-XXXXXX").string();
  dir = mkdtemp(tmpl.data());
  // mkdtemp makes the directory with mode 0700, which would shut out a child running as uid 65534.
  chmod(dir.c_str(), 0777);
}

HostDirFixture::~HostDirFixture() {
  std::error_code ignored;
  std::filesystem::permissions(dir, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(dir, ignored);
}

void HostDirFixture::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream(Path(name), std::ios::binary) << content;
}

std::string HostDirFixture::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int HostDirFixture::Mode(const std::string& name) const {
  struct stat st;
  // lstat describes a symbolic link itself, not its target.
  if (lstat(Path(name).c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

int InChild(const std::function<int()>& body, bool asNobody) {
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && geteuid() == 0) {
      // The groups go first: after the uid has changed, the process may no longer change them.
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
          setresuid(65534, 65534, 65534) != 0) {
        _exit(254);
      }
    }
    // _exit skips the exit handlers and stream buffers inherited from the parent.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace twk::test
