#include "platform/posix/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/posix/write_all.h"

namespace twk {
namespace {

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

struct Pipe {
  Pipe(int flags = 0) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC | flags), 0);
    reader.Reset(fds[0]);
    writer.Reset(fds[1]);
  }
  UniqueFd reader, writer;
};

TEST(UniqueFdTest, ClosesWhatItHoldsOnceAndNothingItGaveAway) {
  Pipe p;
  const int r = p.reader.get(), w = p.writer.get();
  {
    UniqueFd taken = std::move(p.reader);
    EXPECT_FALSE(p.reader.valid());
    taken = std::move(p.writer);  // the reader it held is closed, the writer is now its own
    EXPECT_FALSE(IsOpen(r));
    EXPECT_TRUE(IsOpen(w));
    EXPECT_EQ(taken.Release(), w);
  }
  EXPECT_TRUE(IsOpen(w));
  UniqueFd again(w);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_FALSE(IsOpen(w));
  EXPECT_EQ(again.Close(), 0);  // nothing held: nothing closed, no error
}

TEST(WriteAllTest, WritesEveryByteOrSaysItGaveUp) {
  Pipe p(O_NONBLOCK);
  EXPECT_TRUE(WriteAll(p.writer.get(), "every byte"));
  char got[16] = {};
  EXPECT_EQ(read(p.reader.get(), got, sizeof got), 10);
  EXPECT_EQ(std::string(got), "every byte");
  // A pipe no one reads fills; a non-blocking writer gives up, at once or after its wait.
  const std::string more(1 << 20, 'x');
  EXPECT_FALSE(WriteAll(p.writer.get(), more));
  EXPECT_FALSE(WriteAll(p.writer.get(), more, 10));
  EXPECT_FALSE(WriteAll(-1, "x"));
}

}  // namespace
}  // namespace twk
