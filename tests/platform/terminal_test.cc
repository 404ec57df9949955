/*
 * Opens a Terminal on one end of a pseudo-terminal, or on a pair of pipes, and checks from the
 * other end what it writes and how it reads keys. Output is read until it goes quiet and fed to a
 * TerminalModel, which gives the screen a user would see. Descriptors are plain integers here, so
 * Pty and the pipe test close them by hand. Signals and environment variables act on the whole
 * process: a Terminal is opened before a signal is raised, and the variables are saved and put
 * back.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "support/terminal_model.h"

namespace twk {
namespace {

using namespace std::chrono_literals;

// Everything readable on `fd` until it stays quiet for `quietMs`.
std::string ReadAll(int fd, int quietMs = 100) {
  std::string out;
  char buf[8192];
  pollfd p{fd, POLLIN, 0};
  // Each chunk restarts the timeout, so a steady stream is read for as long as it lasts, and an
  // empty result means silence for the whole of `quietMs`.
  while (poll(&p, 1, quietMs) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void WriteAll(int fd, std::string_view bytes) {
  // One write must take all the bytes; a short count fails the check rather than being continued,
  // which suits the few bytes sent here.
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
}

Frame Title() {
  Frame f;
  // Every cell is a space in attribute 0x4E, background 4 and foreground 14; codes 201 and 205
  // below are drawn as ╔ and ═.
  for (Cell& c : f.cells) c = {32, 0x4E};
  f.at(5, 12) = {201, 0x4E};
  f.at(5, 13) = {205, 0x4E};
  f.border = 4;
  return f;
}

// Closes both ends when it goes, and keeps the modes found at creation for SameModes() to compare
// with.
struct Pty {
  Pty(int rows = 25, int cols = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    EXPECT_EQ(0, openpty(&master, &slave, nullptr, nullptr, &size));
    tcgetattr(slave, &before);
  }
  ~Pty() {
    // A test that closes the master itself sets it to -1, so that it is not closed a second time,
    // when the number might belong to another descriptor.
    if (master >= 0) close(master);
    close(slave);
  }
  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Only the size changes here; the tests raise SIGWINCH themselves, as this pty does not
    // control the test process.
    ioctl(master, TIOCSWINSZ, &size);
  }
  bool SameModes() {
    termios now{};
    tcgetattr(slave, &now);
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
           now.c_lflag == before.c_lflag && now.c_cflag == before.c_cflag;
  }
  int master = -1, slave = -1;
  termios before{};
};

TerminalOptions Utf8() {
  // The values go to the fields by position, so a new order of fields in TerminalOptions would
  // change what this sets.
  return {true, false, {}};
}

TEST(TerminalTest, TakesOverAndRestoresAPty) {
  Pty pty;
  {
    auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->interactive());
    termios raw{};
    tcgetattr(pty.slave, &raw);
    // Raw input: no line buffering, no echo, no signals from keys, Enter left as 13, and Ctrl+S
    // and Ctrl+Q passed through.
    EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(0u, raw.c_iflag & (ICRNL | IXON));

    test::TerminalModel model(25, 80);
    t->display().Present(Title());
    model.Feed(ReadAll(pty.master));
    EXPECT_TRUE(model.alternateScreen);
    EXPECT_FALSE(model.cursorVisible);
    EXPECT_EQ("╔═", model.Text(5, 12, 13));
    EXPECT_EQ(4, model.at(5, 12).bg);
    EXPECT_EQ(14, model.at(5, 12).fg);
    t->display().Present(Title());
    EXPECT_EQ("", ReadAll(pty.master, 20));  // nothing changed, nothing written

    t->display().Bell();
    model.Feed(ReadAll(pty.master));
    EXPECT_EQ(1, model.bells);

    t->Restore();
    model.Feed(ReadAll(pty.master));
    EXPECT_FALSE(model.alternateScreen);
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_TRUE(pty.SameModes());
    EXPECT_TRUE(model.leaks.empty());
    t->Restore();  // twice is harmless
    EXPECT_EQ("", ReadAll(pty.master, 20));
  }
  EXPECT_EQ("", ReadAll(pty.master, 20));  // the destructor finds it restored already
}

TEST(TerminalTest, DestructorRestores) {
  Pty pty;
  { auto t = Terminal::Open(pty.slave, pty.slave, Utf8()); }
  test::TerminalModel model(25, 80);
  model.Feed(ReadAll(pty.master));
  EXPECT_FALSE(model.alternateScreen);
  EXPECT_TRUE(pty.SameModes());
}

TEST(TerminalTest, KeysArriveDecodedAndWaitsBlockUntilTheDeadline) {
  Pty pty;
  auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
  Keyboard& k = t->keyboard();
  EXPECT_EQ(std::nullopt, k.Poll());

  auto start = Clock::now();
  // No key comes, so Wait() must return false, and not before the deadline.
  EXPECT_FALSE(k.Wait(start + 120ms));
  EXPECT_GE(Clock::now() - start, 120ms);

  // The middle part is Ctrl+Left as an escape sequence; it has to come out as one key, with no
  // character and extended code 115.
  WriteAll(pty.master, "a\x1b[1;5D\r");
  ASSERT_TRUE(k.Wait(Clock::now() + 2s));
  EXPECT_EQ((KeyEvent{'a', 0}), k.Poll());
  EXPECT_EQ((KeyEvent{0, 115}), k.Poll());
  EXPECT_EQ((KeyEvent{13, 0}), k.Poll());
  EXPECT_EQ(std::nullopt, k.Poll());

  // A lone Esc comes through once the short timeout has passed, with no deadline given.
  WriteAll(pty.master, "\x1b");
  ASSERT_TRUE(k.Wait(std::nullopt));
  EXPECT_EQ((KeyEvent{27, 0}), k.Poll());

  WriteAll(pty.master, "xyz");
  ASSERT_TRUE(k.Wait(Clock::now() + 2s));
  // Discard() drops all three keys, not just the first.
  k.Discard();
  EXPECT_EQ(std::nullopt, k.Poll());
}

TEST(TerminalTest, HangUpEndsAsSignalZero) {
  Pty pty;
  auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
  close(pty.master);
  // Marks the master as closed for the destructor of Pty.
  pty.master = -1;
  try {
    t->keyboard().Wait(std::nullopt);
    FAIL() << "no HostEnd";
  } catch (const HostEnd& end) {
    EXPECT_EQ(0, end.signal);
  }
  // The end stays in force after Wait() has thrown it.
  EXPECT_THROW(t->keyboard().CheckEnd(), HostEnd);
}

TEST(TerminalTest, TerminatingSignalsEndTheWaitWithTheirNumber) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    Pty pty;
    auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
    // Also shows that the signal of the pass before is not carried over to a new Terminal.
    EXPECT_NO_THROW(t->keyboard().CheckEnd());
    raise(sig);
    try {
      // The signal was handled before this call, so it should throw at once; the deadline only
      // keeps a failure from hanging the test.
      t->keyboard().Wait(Clock::now() + 5s);
      ADD_FAILURE() << "no HostEnd for " << sig;
    } catch (const HostEnd& end) {
      EXPECT_EQ(sig, end.signal);
    }
    EXPECT_THROW(t->keyboard().CheckEnd(), HostEnd);
  }
}

TEST(TerminalTest, ResizeRedrawsCentredAndTooSmallShowsTheNotice) {
  Pty pty;
  auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
  t->display().Present(Title());
  ReadAll(pty.master);

  pty.Resize(30, 100);
  raise(SIGWINCH);
  // Returns false because a resize gives no key, though the screen is redrawn before it returns.
  EXPECT_FALSE(t->keyboard().Wait(Clock::now() + 50ms));
  test::TerminalModel model(30, 100);
  model.Feed(ReadAll(pty.master));
  // Margins of (30 - 25) / 2 = 2 rows and (100 - 80) / 2 = 10 columns move row 5, column 12 to row
  // 7, column 22.
  EXPECT_EQ("╔═", model.Text(7, 22, 23));
  EXPECT_EQ(4, model.at(1, 1).bg);  // the margin in the border colour
  EXPECT_EQ(4, model.at(30, 100).bg);

  pty.Resize(20, 70);
  raise(SIGWINCH);
  // The notice is drawn from here as well, without waiting for a key.
  t->keyboard().CheckEnd();
  test::TerminalModel small(20, 70);
  small.Feed(ReadAll(pty.master));
  EXPECT_EQ("Please enlarge", small.Text(1, 1, 14));
}

TEST(TerminalTest, RedirectedConsoleGetsFixedFramesAndEndsAtEndOfInput) {
  int in[2], out[2];
  ASSERT_EQ(0, pipe(in));
  ASSERT_EQ(0, pipe(out));
  {
    auto t = Terminal::Open(in[0], out[1], Utf8());
    EXPECT_FALSE(t->interactive());
    t->display().Present(Title());
    std::string bytes = ReadAll(out[0]);
    test::TerminalModel model(25, 80);
    model.Feed(bytes);
    EXPECT_FALSE(model.alternateScreen);
    EXPECT_EQ(std::string::npos, bytes.find("\x1b[?1049"));
    EXPECT_EQ("╔═", model.Text(5, 12, 13));

    WriteAll(in[1], "7\r");
    // End of input now follows the two keys, which must both be delivered before Wait() throws.
    close(in[1]);
    Keyboard& k = t->keyboard();
    ASSERT_TRUE(k.Wait(std::nullopt));
    EXPECT_EQ((KeyEvent{'7', 0}), k.Poll());
    EXPECT_EQ((KeyEvent{13, 0}), k.Poll());
    EXPECT_THROW(k.Wait(std::nullopt), HostEnd);

    // The length 5 counts ESC, [, 2, J and BEL; the two control codes are printed as ← and •
    // instead of acting on the terminal.
    t->PrintAfterRestore({"Illegal function call in line 10", std::string("\x1b[2J\x07", 5)});
    EXPECT_EQ("Illegal function call in line 10\n←[2J•\n", ReadAll(out[0]));
  }
  EXPECT_EQ("", ReadAll(out[0], 20));  // no restore sequences on a redirected stdout
  // The writing end of the input was closed above, so three descriptors are left.
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST(TerminalTest, PrintAfterRestoreLandsOnTheNormalScreen) {
  Pty pty;
  auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
  t->display().Present(Title());
  ReadAll(pty.master);
  t->PrintAfterRestore({"*Break*"});
  std::string bytes = ReadAll(pty.master);
  std::size_t leave = bytes.find("\x1b[?1049l");
  ASSERT_NE(std::string::npos, leave);
  // Looks only after the sequence that leaves the alternate screen, where the message stays
  // visible.
  EXPECT_NE(std::string::npos, bytes.find("*Break*", leave));
  EXPECT_TRUE(pty.SameModes());
}

TEST(TerminalTest, FatalSignalRestoresThenDies) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto t = Terminal::Open(pty.slave, pty.slave, Utf8());
    t->display().Present(Title());
    raise(SIGSEGV);
    // Runs only if the signal was survived, and then makes the WIFSIGNALED check fail.
    _exit(0);
  }
  int status = 0;
  // The output waits in the pty until the child has ended, so it must fit into the buffer there.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  test::TerminalModel model(25, 80);
  model.Feed(ReadAll(pty.master));
  EXPECT_FALSE(model.alternateScreen);
  EXPECT_TRUE(model.cursorVisible);
  EXPECT_TRUE(pty.SameModes());
}

TEST(TerminalTest, OptionsFromTheEnvironment) {
  // Holds a copy of each value, since setenv() may invalidate what getenv() returned. An empty
  // optional means the variable was not set.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"LC_ALL", {}}, {"LC_CTYPE", {}}, {"LANG", {}}, {"COLORTERM", {}}, {"TERM", {}}};
  for (Saved& s : saved) {
    if (const char* v = getenv(s.name)) s.value = v;
  }
  // LC_ALL overrides LANG unless it is empty: "C" turns UTF-8 off although LANG asks for it.
  // "256color" in COLORTERM does not count as true colour.
  struct {
    const char *lcAll, *lang, *colorterm, *term;
    bool utf8, trueColor, bce;
  } cases[] = {
      {"", "C.UTF-8", "truecolor", "xterm-256color", true, true, true},
      {"", "en_US.utf8", "24bit", "tmux-256color", true, true, false},
      {"C", "C.UTF-8", "", "linux", false, false, true},
      {"", "POSIX", "256color", "", false, false, false},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    unsetenv("LC_CTYPE");
    setenv("LANG", c.lang, 1);
    setenv("COLORTERM", c.colorterm, 1);
    setenv("TERM", c.term, 1);
    TerminalOptions o = TerminalOptions::FromEnvironment();
    EXPECT_EQ(c.utf8, o.utf8) << c.lang;
    EXPECT_EQ(c.trueColor, o.trueColor) << c.colorterm;
    EXPECT_EQ(c.bce, o.capabilities.backgroundErase) << c.term;
  }
  // The checks above are EXPECTs, which carry on after a failure, so this step is still reached
  // and later tests see the old environment.
  for (const Saved& s : saved) {
    if (s.value) {
      setenv(s.name, s.value->c_str(), 1);
    } else {
      unsetenv(s.name);
    }
  }
}

}  // namespace
}  // namespace twk
