// Passphrases read from a descriptor: whole lines or none, and the descriptor given up.

#include "platform/seal/host_passphrase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/posix/unique_fd.h"

namespace twk {
namespace {

// A pipe holding `bytes`, its write end closed: the read end.
UniqueFd PipeOf(const std::string& bytes) {
  // All the bytes are written before anyone reads, so they must fit in the pipe's buffer or the
  // write would block for good; the longest input here is 5001 bytes. The writer closes on return,
  // which is what lets a reader meet the end of the input after the last byte.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const UniqueFd writer(fds[1]);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return UniqueFd(fds[0]);
}

TEST(HostPassphraseTest, ALineIsReadWholeOrRefusedNeverCut) {
  // The limit counts the passphrase alone: exactly kMaxPassphraseLine characters pass with either
  // line end, and one more is refused. A refused line leaves the buffer empty, not partly filled.
  const struct {
    std::string input;
    LineRead expected;
    std::string line;
  } cases[] = {
      {"correct horse\n", LineRead::kLine, "correct horse"},
      {"dos line\r\nnext\n", LineRead::kLine, "dos line"},
      {"no line end", LineRead::kLine, "no line end"},
      {"\n", LineRead::kLine, ""},
      {"", LineRead::kNothing, ""},
      {std::string(kMaxPassphraseLine, 'k') + "\n", LineRead::kLine,
       std::string(kMaxPassphraseLine, 'k')},
      {std::string(kMaxPassphraseLine, 'k') + "\r\n", LineRead::kLine,
       std::string(kMaxPassphraseLine, 'k')},
      {std::string(kMaxPassphraseLine + 1, 'k') + "\n", LineRead::kTooLong, ""},
      {std::string(5000, 'k'), LineRead::kTooLong, ""},
  };
  for (const auto& c : cases) {
    const UniqueFd fd = PipeOf(c.input);
    SecureBuffer line;
    EXPECT_EQ(ReadPassphraseLine(fd.get(), &line), c.expected) << c.input.size();
    EXPECT_EQ(line.view(), c.line) << c.input.size();
  }
}

TEST(HostPassphraseTest, TheDescriptorIsGivenUpOnceReadAndATooLongLineIsRefused) {
  // Release hands over ownership but the number stays known to the test, so fcntl can later show
  // that the source closed it.
  const int fd = PipeOf("right passphrase\nmore").Release();  // the source gives it up
  FdPassphrase source(fd);
  SecureBuffer passphrase;
  ASSERT_TRUE(source.Ask("TWK.DAT", false, &passphrase));
  EXPECT_EQ(passphrase.view(), "right passphrase");
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);                       // closed
  ASSERT_TRUE(source.Ask("TWK.ENC", false, &passphrase));  // the same line, kept
  EXPECT_EQ(passphrase.view(), "right passphrase");
  // Asking again means the last answer did not open the file. The source has only the one line to
  // offer, so it declines.
  EXPECT_FALSE(source.Ask("TWK.DAT", true, &passphrase));

  const int longer = PipeOf(std::string(5000, 'k') + "\n").Release();
  FdPassphrase refusing(longer);
  EXPECT_THROW(refusing.Ask("TWK.DAT", false, &passphrase), PassphraseRefused);
  EXPECT_EQ(fcntl(longer, F_GETFD), -1);
}

TEST(HostPassphraseTest, StandardInputNamedForThePassphraseIsLeftOnDevNull) {
  // The real standard input is kept aside and put back before the assertions on the result,
  // because a failing ASSERT leaves the function at once and would strand later tests on the
  // replacement.
  UniqueFd saved(dup(STDIN_FILENO));
  ASSERT_EQ(dup2(PipeOf("right passphrase\n").get(), STDIN_FILENO), STDIN_FILENO);
  FdPassphrase source(STDIN_FILENO);
  SecureBuffer passphrase;
  const bool asked = source.Ask("TWK.DAT", false, &passphrase);
  struct stat in {
  }, null{};
  const bool open = fstat(STDIN_FILENO, &in) == 0;
  dup2(saved.get(), STDIN_FILENO);
  saved.Reset();
  ASSERT_TRUE(asked);
  ASSERT_TRUE(open);
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(in.st_mode));
  // Equal device numbers show that descriptor 0 is the null device itself and not just some
  // character device, such as a terminal.
  EXPECT_EQ(in.st_rdev, null.st_rdev);
}

TEST(HostPassphraseTest, TheNamedDescriptorIsNotInheritedByCommands) {
  const UniqueFd named = PipeOf("x\n");
  const int fd = named.get();
  // A descriptor from pipe() starts without the close-on-exec flag, so finding the flag set
  // afterwards is the work of PassphraseFdFromEnvironment.
  ASSERT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  setenv("TALLYWICK_PASSPHRASE_FD", std::to_string(fd).c_str(), 1);
  EXPECT_EQ(PassphraseFdFromEnvironment(), fd);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  // Unusable text gives -1, while an unset variable gives no value at all, so a caller can tell a
  // bad setting from none.
  setenv("TALLYWICK_PASSPHRASE_FD", "not a number", 1);
  EXPECT_EQ(PassphraseFdFromEnvironment(), -1);
  unsetenv("TALLYWICK_PASSPHRASE_FD");
  EXPECT_EQ(PassphraseFdFromEnvironment(), std::nullopt);
}

}  // namespace
}  // namespace twk
