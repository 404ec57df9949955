#pragma once
// A private temporary directory on the host, removed afterwards, and a way to run a check in
// a child process (optionally as the unprivileged user "nobody").

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace twk::test {

struct HostDirFixture : ::testing::Test {
  HostDirFixture();
  ~HostDirFixture() override;

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& content) const;
  std::string ReadFile(const std::string& name) const;
  // The permission bits of a file; -1 when it is missing.
  int Mode(const std::string& name) const;

  std::string dir;
};

// Runs `body` in a forked child and returns its result (0-255); -1 when the child died.
// With `asNobody` the child first drops to uid/gid 65534 when the test runs as root.
int InChild(const std::function<int()>& body, bool asNobody = false);

}  // namespace twk::test
