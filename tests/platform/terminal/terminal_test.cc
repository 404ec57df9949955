/*
 * Runs a Terminal on the slave end of a pseudo-terminal while the test plays user and screen on
 * the master end. Bytes typed go into the master, and bytes drawn are read back from it and fed to
 * a TerminalModel, so many checks look at the resulting screen rather than at exact sequences.
 * Output is collected until it goes quiet, since nothing marks its end. Signals are raised in the
 * test process itself and environment variables belong to the whole process, so a Terminal must be
 * open before a signal is raised, and changed variables are put back.
 */
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/colour_query.h"
#include "support/terminal_model.h"

namespace twk {
namespace {

using namespace std::chrono_literals;

// Everything readable on `fd` until it stays quiet for `quietMs`.
std::string ReadAll(int fd, int quietMs = 100) {
  // The timeout starts anew on each pass, so it bounds the gap between chunks and not the total
  // time. An empty result means that nothing came for `quietMs`, which is how tests check that
  // nothing was written.
  std::string out;
  char buf[8192];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buf, sizeof buf);
    // Zero is end of input and a negative count an error; both end the loop and keep what was
    // gathered before.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Bytes typed on the terminal's far side.
void Type(int fd, std::string_view bytes) {
  // ASSERT_TRUE returns from this function only, so after a failed write the calling test still
  // goes on.
  ASSERT_TRUE(WriteAll(fd, bytes));
}

// A blank screen with two line-drawing characters at row 5, columns 12 and 13. Attribute 0x4E is
// background 4 and foreground 14, and codes 201 and 205 come out as ╔ and ═ in UTF-8.
Frame Title() {
  Frame f;
  for (Cell& c : f.cells) c = {32, 0x4E};
  f.at(5, 12) = {201, 0x4E};
  f.at(5, 13) = {205, 0x4E};
  f.border = 4;
  return f;
}

// Owns both ends of a pseudo-terminal of a given size and remembers its modes from before a
// Terminal touched it. The default size is exactly that of a frame, 25 by 80.
struct Pty {
  Pty(int rows = 25, int cols = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    int m = -1, s = -1;
    EXPECT_EQ(0, openpty(&m, &s, nullptr, nullptr, &size));
    master.Reset(m);
    slave.Reset(s);
    // Must be read before Terminal::Open changes the modes, or SameModes() would compare raw with
    // raw.
    tcgetattr(s, &before);
  }
  // Changes the size as a terminal window would. The pty is not the controlling terminal of the
  // test process, so the kernel sends it no SIGWINCH; a test that wants one raises it.
  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master.get(), TIOCSWINSZ, &size);
  }
  // Compares the four flag words only; control characters and speeds are not part of the check.
  bool SameModes() {
    termios now{};
    tcgetattr(slave.get(), &now);
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
           now.c_lflag == before.c_lflag && now.c_cflag == before.c_cflag;
  }
  // The slave stays open here for as long as the Pty lives, so the master can still be read and
  // the modes checked after the Terminal has gone.
  UniqueFd master, slave;
  termios before{};
};

// Built by hand and not by FromEnvironment(), so the TERM and locale of whoever runs the tests do
// not choose these options.
TerminalOptions Utf8() {
  TerminalOptions options;
  options.utf8 = true;
  return options;
}

TEST(TerminalTest, TakesOverAndRestoresAPty) {
  Pty pty;
  {
    auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->interactive());
    termios raw{};
    tcgetattr(pty.slave.get(), &raw);
    // Without ICANON and ECHO, keys come at once and unechoed; without ISIG, Ctrl+C arrives as
    // byte 3. Clearing ICRNL keeps Enter as 13, and clearing IXON lets Ctrl+S and Ctrl+Q through
    // as keys.
    EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(0u, raw.c_iflag & (ICRNL | IXON));

    // One model takes the output of the whole block, so the bytes written by Restore() act on the
    // state that opening left behind.
    test::TerminalModel model(25, 80);
    t->display().Present(Title());
    model.Feed(ReadAll(pty.master.get()));
    EXPECT_TRUE(model.alternateScreen);
    EXPECT_FALSE(model.cursorVisible);
    EXPECT_EQ("╔═", model.Text(5, 12, 13));
    EXPECT_EQ(4, model.at(5, 12).bg);
    EXPECT_EQ(14, model.at(5, 12).fg);
    t->display().Present(Title());
    EXPECT_EQ("", ReadAll(pty.master.get(), 20));  // nothing changed, nothing written

    t->display().Bell();
    model.Feed(ReadAll(pty.master.get()));
    EXPECT_EQ(1, model.bells);

    t->Restore();
    model.Feed(ReadAll(pty.master.get()));
    EXPECT_FALSE(model.alternateScreen);
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_TRUE(pty.SameModes());
    EXPECT_TRUE(model.leaks.empty());
    t->Restore();  // twice is harmless
    EXPECT_EQ("", ReadAll(pty.master.get(), 20));
  }
  EXPECT_EQ("", ReadAll(pty.master.get(), 20));  // the destructor finds it restored already
}

TEST(TerminalTest, DestructorRestores) {
  Pty pty;
  { auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8()); }
  // This one read holds the bytes of both entering and leaving, so the model shows the state after
  // the destructor.
  test::TerminalModel model(25, 80);
  model.Feed(ReadAll(pty.master.get()));
  EXPECT_FALSE(model.alternateScreen);
  EXPECT_TRUE(pty.SameModes());
}

TEST(TerminalTest, KeysArriveDecodedAndWaitsBlockUntilTheDeadline) {
  Pty pty;
  auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
  Keyboard& k = t->keyboard();
  EXPECT_EQ(std::nullopt, k.Poll());

  // Wait() returns false when the deadline passes without a key, and must not return early.
  auto start = Clock::now();
  EXPECT_FALSE(k.Wait(start + 120ms));
  EXPECT_GE(Clock::now() - start, 120ms);

  // Three keys in one write: a letter, Ctrl+Left as an escape sequence, and Enter. A single Wait()
  // is enough for all of them, and Poll() hands them out in order. A key without a character has 0
  // first and its extended code second, here 115.
  Type(pty.master.get(), "a\x1b[1;5D\r");
  ASSERT_TRUE(k.Wait(Clock::now() + 2s));
  EXPECT_EQ((KeyEvent{'a', 0}), k.Poll());
  EXPECT_EQ((KeyEvent{0, 115}), k.Poll());
  EXPECT_EQ((KeyEvent{13, 0}), k.Poll());
  EXPECT_EQ(std::nullopt, k.Poll());

  // A lone Esc comes through once the short timeout has passed, with no deadline given.
  Type(pty.master.get(), "\x1b");
  ASSERT_TRUE(k.Wait(std::nullopt));
  EXPECT_EQ((KeyEvent{27, 0}), k.Poll());

  Type(pty.master.get(), "xyz");
  // Waiting first makes sure that keys have arrived; otherwise Discard() might run before there is
  // anything to drop.
  ASSERT_TRUE(k.Wait(Clock::now() + 2s));
  k.Discard();
  EXPECT_EQ(std::nullopt, k.Poll());
}

TEST(TerminalTest, HangUpEndsAsSignalZero) {
  Pty pty;
  auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
  // Closing the only master descriptor hangs up the slave. Wait() has no deadline here, so the
  // exception is its only way out.
  pty.master.Reset();
  try {
    t->keyboard().Wait(std::nullopt);
    FAIL() << "no HostEnd";
  } catch (const HostEnd& end) {
    EXPECT_EQ(0, end.signal);
  }
  // The end is lasting: after it has been thrown once, a later check throws it again.
  EXPECT_THROW(t->keyboard().CheckEnd(), HostEnd);
}

TEST(TerminalTest, TerminatingSignalsEndTheWaitWithTheirNumber) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    Pty pty;
    auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
    // Each pass opens a new Terminal, which must not inherit the signal raised in the pass before.
    EXPECT_NO_THROW(t->keyboard().CheckEnd());
    // Open() has to come first: by default each of these signals would kill the test process.
    // raise() returns only after the handler has run, so Wait() must also notice a signal that
    // came before it began.
    raise(sig);
    try {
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
  auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
  t->display().Present(Title());
  // Drops the drawing made for 25 by 80, so that the model of the new size sees only the redraw.
  ReadAll(pty.master.get());

  pty.Resize(30, 100);
  raise(SIGWINCH);
  // A resize is not a key, so Wait() runs to its deadline and returns false, but by then the
  // redraw has been written.
  EXPECT_FALSE(t->keyboard().Wait(Clock::now() + 50ms));
  test::TerminalModel model(30, 100);
  model.Feed(ReadAll(pty.master.get()));
  // The frame is centred: (30 - 25) / 2 = 2 rows and (100 - 80) / 2 = 10 columns of margin move
  // row 5, column 12 to row 7, column 22.
  EXPECT_EQ("╔═", model.Text(7, 22, 23));
  EXPECT_EQ(4, model.at(1, 1).bg);  // the margin in the border colour
  EXPECT_EQ(4, model.at(30, 100).bg);

  pty.Resize(20, 70);
  raise(SIGWINCH);
  // CheckEnd() does not wait for keys, yet it too is enough to have a pending resize drawn.
  t->keyboard().CheckEnd();
  test::TerminalModel small(20, 70);
  small.Feed(ReadAll(pty.master.get()));
  // The notice gives columns before rows, the reverse of the order in which Resize() takes them.
  EXPECT_EQ("The terminal is 70x20;", small.Text(1, 1, 22));
}

// The notice hides the screen that keys would act on: they are dropped, and Ctrl+C ends at once.
TEST(TerminalTest, AtTheTooSmallNoticeKeysAreDroppedAndCtrlCEnds) {
  // One row short of the 25 that a frame needs, so Present() shows the notice instead.
  Pty pty(24, 80);
  auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
  Keyboard& k = t->keyboard();
  t->display().Present(Title());
  test::TerminalModel small(24, 80);
  small.Feed(ReadAll(pty.master.get()));
  EXPECT_EQ("press Ctrl+C to quit.", small.Text(2, 1, 21));

  // A letter, Enter, the Up key and Ctrl+C. The first three must not end the wait or be delivered;
  // only the last one ends it.
  Type(pty.master.get(), "x\r\x1b[A\x03");
  try {
    k.Wait(Clock::now() + 5s);
    ADD_FAILURE() << "no HostEnd";
  } catch (const HostEnd& end) {
    // A hang-up also ends with signal 0, so `interrupted` is what marks Ctrl+C.
    EXPECT_TRUE(end.interrupted);
    EXPECT_EQ(0, end.signal);
  }

  // At the right size keys come through again, Ctrl+C as its code.
  Pty large;
  auto u = Terminal::Open(large.slave.get(), large.slave.get(), Utf8());
  u->display().Present(Title());
  Type(large.master.get(), "\x03");
  ASSERT_TRUE(u->keyboard().Wait(Clock::now() + 5s));
  EXPECT_EQ((KeyEvent{3, 0}), u->keyboard().Poll());
}

// A terminal smaller than the screen is asked for at least 80x25; at the end it gets its old
// size back only when the request made it the size asked and it has stayed so.
TEST(TerminalTest, SmallTerminalIsAskedToGrowAndGetsItsSizeBack) {
  // Rows and columns are raised separately, each only as far as needed: 20x100 asks for 25x100,
  // while 24x60 asks for 25x80. The sequence is ESC [ 8 ; rows ; columns t.
  const struct {
    int rows, cols;
    const char* ask;       // nullptr: not asked
    int nowRows, nowCols;  // the size at the end
    bool handedBack;
  } kCases[] = {
      {24, 80, "\x1b[8;25;80t", 25, 80, true},
      {20, 100, "\x1b[8;25;100t", 25, 100, true},
      {24, 60, "\x1b[8;25;80t", 25, 80, true},
      {24, 80, "\x1b[8;25;80t", 24, 80, false},   // the terminal did not honour it
      {24, 80, "\x1b[8;25;80t", 30, 100, false},  // the user chose another size since
      {25, 80, nullptr, 25, 80, false},
      {40, 120, nullptr, 40, 120, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " to " +
                 std::to_string(c.nowRows) + "x" + std::to_string(c.nowCols));
    Pty pty(c.rows, c.cols);
    auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
    const std::string start = ReadAll(pty.master.get());
    // Searching for the common start of the sequence also catches a request for some other size,
    // where none is expected.
    EXPECT_EQ(start.find("\x1b[8;") != std::string::npos, c.ask != nullptr);
    if (c.ask) {
      EXPECT_NE(start.find(c.ask), std::string::npos);
    }
    // Plays the terminal's response, or the user's own resizing. No SIGWINCH is raised, so the
    // size has to be looked up when the Terminal closes.
    pty.Resize(c.nowRows, c.nowCols);
    t.reset();
    const std::string end = ReadAll(pty.master.get());
    const std::string back =
        "\x1b[8;" + std::to_string(c.rows) + ";" + std::to_string(c.cols) + "t";
    // The first check wants the starting size itself; the second makes sure that no other size is
    // requested when nothing is to be handed back.
    EXPECT_EQ(end.find(back) != std::string::npos, c.handedBack);
    EXPECT_EQ(end.find("\x1b[8;") != std::string::npos, c.handedBack);
  }
}

TEST(TerminalTest, RedirectedConsoleGetsFixedFramesAndEndsAtEndOfInput) {
  int inFds[2], outFds[2];
  ASSERT_EQ(0, pipe(inFds));
  ASSERT_EQ(0, pipe(outFds));
  // The input pair is not const because its writing end is closed part-way through the test.
  UniqueFd in[2] = {UniqueFd(inFds[0]), UniqueFd(inFds[1])};
  const UniqueFd out[2] = {UniqueFd(outFds[0]), UniqueFd(outFds[1])};
  {
    auto t = Terminal::Open(in[0].get(), out[1].get(), Utf8());
    EXPECT_FALSE(t->interactive());
    t->display().Present(Title());
    std::string bytes = ReadAll(out[0].get());
    test::TerminalModel model(25, 80);
    model.Feed(bytes);
    EXPECT_FALSE(model.alternateScreen);
    EXPECT_EQ(std::string::npos, bytes.find("\x1b[?1049"));
    EXPECT_EQ("╔═", model.Text(5, 12, 13));

    Type(in[1].get(), "7\r");
    // With the writer closed, the reader meets end of input right after the two bytes. Keys
    // already sent must still be delivered before HostEnd is thrown.
    in[1].Reset();
    Keyboard& k = t->keyboard();
    ASSERT_TRUE(k.Wait(std::nullopt));
    EXPECT_EQ((KeyEvent{'7', 0}), k.Poll());
    EXPECT_EQ((KeyEvent{13, 0}), k.Poll());
    EXPECT_THROW(k.Wait(std::nullopt), HostEnd);

    // The explicit length 5 covers ESC, [, 2, J and BEL. Control codes in a message are printed as
    // the glyphs ← and •, so they cannot clear the screen or ring the bell.
    t->PrintAfterRestore({"Illegal function call in line 10", std::string("\x1b[2J\x07", 5)});
    EXPECT_EQ("Illegal function call in line 10\n←[2J•\n", ReadAll(out[0].get()));
  }
  EXPECT_EQ("", ReadAll(out[0].get(), 20));  // no restore sequences on a redirected stdout
}

TEST(TerminalTest, PrintAfterRestoreLandsOnTheNormalScreen) {
  Pty pty;
  auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
  t->display().Present(Title());
  ReadAll(pty.master.get());
  t->PrintAfterRestore({"*Break*"});
  std::string bytes = ReadAll(pty.master.get());
  std::size_t leave = bytes.find("\x1b[?1049l");
  ASSERT_NE(std::string::npos, leave);
  // The search starts at the sequence that leaves the alternate screen, so text printed before it
  // would not count.
  EXPECT_NE(std::string::npos, bytes.find("*Break*", leave));
  EXPECT_TRUE(pty.SameModes());
}

TEST(TerminalTest, FatalSignalRestoresThenDies) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child does the dying, so the test process survives to look at the pty they share.
  if (child == 0) {
    auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), Utf8());
    t->display().Present(Title());
    raise(SIGSEGV);
    // Reached only if the signal did not kill the child; the exit status then fails the
    // WIFSIGNALED check. _exit() also keeps the child from running the exit handlers copied from
    // the test process.
    _exit(0);
  }
  int status = 0;
  // Nothing reads the master until the child has ended, so its output has to fit into the pty's
  // buffer.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  test::TerminalModel model(25, 80);
  model.Feed(ReadAll(pty.master.get()));
  EXPECT_FALSE(model.alternateScreen);
  EXPECT_TRUE(model.cursorVisible);
  EXPECT_TRUE(pty.SameModes());
}

// Sets environment variables for one test and puts them back after it.
class Environment {
 public:
  ~Environment() {
    // Goes backwards so that, when a name was set twice, its oldest value is written last and
    // wins.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        // A variable that did not exist is removed, not left behind as an empty string.
        unsetenv(it->first.c_str());
      }
    }
  }
  // nullptr unsets.
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    // The value is copied before setenv() runs, because the pointer from getenv() may not outlive
    // a change to the variable.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(TerminalTest, OptionsFromTheEnvironment) {
  // An empty LC_ALL counts as unset, so LANG decides; "C" in LC_ALL overrides a UTF-8 LANG.
  // COLORTERM gives true colour for "truecolor" and "24bit", but not for "256color" or "rxvt-xpm".
  // The rows that expect askColour are ones where true colour is not already known.
  struct {
    const char *lcAll, *lang, *colorterm, *term;
    bool utf8, trueColor, askColour, xtermKeys, linuxConsole, bce;
  } cases[] = {
      {"", "C.UTF-8", "truecolor", "st-256color", true, true, false, false, false, true},
      {"", "en_US.utf8", "24bit", "tmux-256color", true, true, false, false, false, false},
      {"", "en_US.utf8", "", "xterm", true, false, true, true, false, true},
      {"C", "C.UTF-8", "", "xterm-256color", false, false, true, true, false, true},
      {"", "POSIX", "256color", "", false, false, false, false, false, false},
      {"", "C.UTF-8", "", "xterm-direct", true, true, false, true, false, true},   // RGB
      {"", "C.UTF-8", "", "xterm-kitty", true, true, false, false, false, false},  // Tc
      {"", "C.UTF-8", "rxvt-xpm", "rxvt-unicode-256color", true, false, false, false, false, true},
      {"", "C.UTF-8", "", "vte-256color", true, false, true, false, false, true},
      {"", "C.UTF-8", "", "linux", true, false, false, false, true, true},
      {"", "C.UTF-8", "", "tmux-256color", true, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    Environment env;
    env.Set("LC_ALL", c.lcAll);
    // Unset, so that a value from the surrounding environment cannot decide the character set in
    // place of LC_ALL and LANG.
    env.Set("LC_CTYPE", nullptr);
    env.Set("LANG", c.lang);
    env.Set("COLORTERM", c.colorterm);
    env.Set("TERM", c.term);
    TerminalOptions o = TerminalOptions::FromEnvironment();
    EXPECT_EQ(c.utf8, o.utf8) << c.lang;
    EXPECT_EQ(c.trueColor, o.trueColor) << c.colorterm << " " << c.term;
    EXPECT_EQ(c.askColour, o.askColour) << c.term;
    EXPECT_EQ(c.xtermKeys, o.xtermKeys) << c.term;
    EXPECT_EQ(c.linuxConsole, o.linuxConsole) << c.term;
    EXPECT_EQ(c.bce, o.capabilities.backgroundErase) << c.term;
  }
  // alacritty's own entries only: without them, or in tmux inside it, TERM names another.
  const std::pair<const char*, bool> kLineFeedIsEnter[] = {
      {"alacritty", true},
      {"alacritty-direct", true},
      {"xterm-256color", false},
      {"tmux-256color", false},
  };
  for (const auto& [term, lineFeedIsEnter] : kLineFeedIsEnter) {
    Environment env;
    env.Set("TERM", term);
    EXPECT_EQ(lineFeedIsEnter, TerminalOptions::FromEnvironment().lineFeedIsEnter) << term;
  }
  // Inside tmux, which repeats no UTF-8 character, frames repeat ASCII only, whatever TERM says.
  for (const char* tmux : {static_cast<const char*>(nullptr), "/tmp/tmux-0/default,1,0"}) {
    Environment env;
    env.Set("TERM", "xterm-256color");
    env.Set("TMUX", tmux);
    TerminalCapabilities caps = TerminalOptions::FromEnvironment().capabilities;
    // Repeating stays available in both cases; only its use for characters beyond ASCII depends on
    // TMUX.
    EXPECT_TRUE(caps.repeatLast.present());
    EXPECT_EQ(tmux == nullptr, caps.repeatsAnyGlyph) << (tmux ? tmux : "outside tmux");
  }
}

TEST(TerminalTest, TerminalsThatCannotPlaceTheCursorAreRefused) {
  Pty pty;
  // Only an unset, empty or "dumb" TERM is refused; a name that is merely unknown is let through.
  struct {
    const char* term;
    bool refused;
  } cases[] = {
      {nullptr, true},
      {"", true},
      {"dumb", true},
      {"xterm-256color", false},
      {"linux", false},
      {"st-256color", false},
      {"no-such-terminal", false},
  };
  for (const auto& c : cases) {
    Environment env;
    env.Set("TERM", c.term);
    std::optional<std::string> reason = UnusableTerminal(pty.slave.get(), pty.slave.get());
    EXPECT_EQ(c.refused, reason.has_value()) << (c.term ? c.term : "unset");
    if (reason) {
      // The reason must be a single line.
      EXPECT_EQ(std::string::npos, reason->find('\n'));
    }
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const UniqueFd reader(fds[0]), writer(fds[1]);
    // With pipes on both sides there is no objection whatever TERM says, even in the rows that
    // refuse the pty.
    EXPECT_FALSE(UnusableTerminal(fds[0], fds[1]));  // keys from a pipe get plain frames
    // Keys from a terminal, the screen into a file: never drawn where they are typed.
    reason = UnusableTerminal(pty.slave.get(), fds[1]);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(std::string::npos, reason->find('\n'));
  }
}

// Plays an xterm-like terminal on the pty's master: waits for the colour question, then sends
// `answer`.
std::thread Answer(int master, std::string answer) {
  // Runs in a thread because Terminal::Open waits for the reply while it is being sent. The answer
  // is captured by value, as the parameter is gone once this function returns.
  return std::thread([master, answer] {
    std::string heard;
    char buf[512];
    // A read may end in the middle of a sequence, so the bytes are gathered and searched together.
    // ESC [ c, the request for device attributes, marks the end of the question, so the colour
    // query must already have been heard by then.
    while (heard.find("\x1b[c") == std::string::npos) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return;
      heard.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_NE(std::string::npos, heard.find(kDirectColourQuery));
    ASSERT_EQ(static_cast<ssize_t>(answer.size()), write(master, answer.data(), answer.size()));
  });
}

TEST(TerminalTest, TheTerminalsAnswerDecidesTrueColourAndKeysTypedMeanwhileStay) {
  // Each answer starts with a typed "1". The first then reports a direct colour, the second
  // rejects the colour query, and the third holds device attributes alone, as from a terminal that
  // ignores the query.
  struct {
    const char* answer;
    bool trueColor;
  } cases[] = {
      {"1\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?64;1;2;6;9;15;18;21;22c", true},
      {"1\x1bP0$r\x1b\\\x1b[?65;1;9c", false},
      {"1\x1b[?1;2c", false},
  };
  for (const auto& c : cases) {
    Pty pty;
    TerminalOptions asked = Utf8();
    asked.askColour = true;
    std::thread terminal = Answer(pty.master.get(), c.answer);
    auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), asked);
    // Joined before the master is read again, so that two readers never compete for its bytes.
    terminal.join();
    EXPECT_EQ(c.trueColor, t->options().trueColor) << c.answer;
    ASSERT_TRUE(t->keyboard().Wait(Clock::now() + 2s));
    EXPECT_EQ((KeyEvent{'1', 0}), t->keyboard().Poll());
    t->display().Present(Title());
    std::string frame = ReadAll(pty.master.get());
    // Foreground 14 of the frame is written as red 255, green 255, blue 85 only when true colour
    // was found.
    EXPECT_EQ(c.trueColor, frame.find("38;2;255;255;85") != std::string::npos) << c.answer;
  }
}

TEST(TerminalTest, KeyReportingIsSwitchedOnInTheAlternateScreenAndPutBack) {
  struct {
    bool xtermKeys, kittyKeys;
    const char *on, *off;
  } cases[] = {
      {true, false, "\x1b[>4;1m\x1b[?1036s\x1b[?1036h", "\x1b[>4m\x1b[?1036r"},
      {false, true, "\x1b[>1u", "\x1b[<u"},
  };
  for (const auto& c : cases) {
    Pty pty;
    TerminalOptions options = Utf8();
    options.xtermKeys = c.xtermKeys;
    options.kittyKeys = c.kittyKeys;
    auto t = Terminal::Open(pty.slave.get(), pty.slave.get(), options);
    std::string enter = ReadAll(pty.master.get());
    // find() gives npos, the largest value, for a missing sequence, which would pass this
    // comparison; the next check rules that out.
    EXPECT_GT(enter.find(c.on), enter.find("\x1b[?1049h")) << c.on;
    EXPECT_NE(std::string::npos, enter.find(c.on)) << c.on;
    t->Restore();
    std::string leave = ReadAll(pty.master.get());
    // The keyboard modes are put back before the alternate screen is left. A missing sequence
    // fails here by itself, since npos is less than nothing.
    EXPECT_LT(leave.find(c.off), leave.find("\x1b[?1049l")) << c.off;
  }
}

TEST(TerminalTest, KittyIsAskedForItsKeyboardProtocolOnlyByItsName) {
  for (const char* term : {"xterm-kitty", "xterm", "xterm-256color", "st-256color"}) {
    Environment env;
    env.Set("TERM", term);
    TerminalOptions o = TerminalOptions::FromEnvironment();
    EXPECT_EQ(std::string(term) == "xterm-kitty", o.kittyKeys) << term;
  }
}

}  // namespace
}  // namespace twk
