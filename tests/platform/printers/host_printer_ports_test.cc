#include "platform/printers/host_printer_ports.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/posix/unique_fd.h"
#include "support/host_dir.h"

namespace twk {
namespace {

using namespace std::chrono_literals;
using test::HostDirFixture;

void AppendTo(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

struct HostPrintersTest : HostDirFixture {
  // Printer 1 on `target`, with a short stall limit.
  std::unique_ptr<PrinterJob> Job(const std::string& target) {
    ports = std::make_unique<HostPrinterPorts>(PrinterTargets{{target, "", ""}}, 200ms);
    return ports->StartJob(1);
  }
  PrinterCondition SendText(PrinterJob& job, std::string_view text) {
    for (char c : text) {
      if (auto r = job.Send(static_cast<std::uint8_t>(c)); r != PrinterCondition::kOk) return r;
    }
    return PrinterCondition::kOk;
  }

  std::unique_ptr<HostPrinterPorts> ports;
};

TEST_F(HostPrintersTest, FileTargetIsAppendedToAndCreatedPrivate) {
  auto job = Job(Path("out.prn"));
  EXPECT_EQ(ports->HasPort(1), true);
  EXPECT_EQ(ports->HasPort(2), false);
  EXPECT_EQ(Mode("out.prn"), -1);  // nothing is opened before the first byte
  EXPECT_EQ(SendText(*job, "ab\r\n"), PrinterCondition::kOk);
  EXPECT_EQ(job->Finish(), PrinterCondition::kOk);
  auto second = ports->StartJob(1);
  EXPECT_EQ(SendText(*second, "c\f"), PrinterCondition::kOk);
  EXPECT_EQ(second->Finish(), PrinterCondition::kOk);
  EXPECT_EQ(ReadFile("out.prn"), "ab\r\nc\f");
  EXPECT_EQ(Mode("out.prn"), 0600);
}

TEST_F(HostPrintersTest, TargetThatCannotBeOpenedIsNotReady) {
  auto job = Job(Path("nodir/out.prn"));
  EXPECT_EQ(job->Send('a'), PrinterCondition::kNotReady);
  std::filesystem::create_directory(Path("nodir"));
  EXPECT_EQ(job->Send('a'), PrinterCondition::kOk);  // put right, the next byte goes
}

// Where everyone may write, another user could plant the printer file and read the job: such a
// file is a printer that cannot be opened, and gets nothing.
TEST_F(HostPrintersTest, PlantedFileOfAnotherUserIsNotReady) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  struct Case {
    const char* what;
    mode_t dirMode;
    uid_t owner;
    PrinterCondition sent;
  };
  const Case cases[] = {
      {"another user's, in a shared directory", 01777, 4242, PrinterCondition::kNotReady},
      {"the user's own", 01777, 65534, PrinterCondition::kOk},
      {"another user's, without the sticky bit", 0777, 4242, PrinterCondition::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("shared"));
    ASSERT_EQ(mkdir(Path("shared").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("shared").c_str(), c.dirMode), 0);
    AppendTo(Path("shared/out.prn"), "theirs");
    ASSERT_EQ(chown(Path("shared/out.prn").c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(Path("shared/out.prn").c_str(), 0666), 0);
    const int sent = test::InChild(
        [&] { return static_cast<int>(Job(Path("shared/out.prn"))->Send('a')); }, true);
    EXPECT_EQ(sent, static_cast<int>(c.sent));
    EXPECT_EQ(ReadFile("shared/out.prn"), c.sent == PrinterCondition::kOk ? "theirsa" : "theirs");
  }
}

TEST_F(HostPrintersTest, DevFullIsOutOfPaper) {
  auto job = Job("/dev/full");
  EXPECT_EQ(job->Send('a'), PrinterCondition::kOutOfPaper);
}

TEST_F(HostPrintersTest, FifoWhoseReaderIsKilledIsNotReady) {
  ASSERT_EQ(mkfifo(Path("lp").c_str(), 0600), 0);
  auto job = Job(Path("lp"));
  EXPECT_EQ(job->Send('a'), PrinterCondition::kNotReady);  // no reader: switched off
  pid_t reader = fork();
  if (reader == 0) {
    std::ifstream in(Path("lp"));
    for (char c; in.get(c);) {
    }
    _exit(0);
  }
  PrinterCondition first = PrinterCondition::kNotReady;
  for (int i = 0; i < 200 && first != PrinterCondition::kOk; ++i) {
    std::this_thread::sleep_for(10ms);
    first = job->Send('a');
  }
  ASSERT_EQ(first, PrinterCondition::kOk);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(job->Send('b'), PrinterCondition::kNotReady);
}

TEST_F(HostPrintersTest, StalledPrinterIsNotReadyAfterTheLimit) {
  ASSERT_EQ(mkfifo(Path("lp").c_str(), 0600), 0);
  pid_t reader = fork();
  if (reader == 0) {
    std::ifstream in(Path("lp"));  // opens, never reads
    pause();
    _exit(0);
  }
  auto job = Job(Path("lp"));
  PrinterCondition c = PrinterCondition::kNotReady;
  for (int i = 0; i < 200 && c != PrinterCondition::kOk; ++i) {
    std::this_thread::sleep_for(10ms);
    c = job->Send('a');
  }
  ASSERT_EQ(c, PrinterCondition::kOk);
  int sent = 1;
  while (c == PrinterCondition::kOk && sent < (1 << 22)) {
    c = job->Send('a');
    ++sent;
  }
  EXPECT_EQ(c, PrinterCondition::kNotReady);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
}

// A step that failed sends its bytes again from its start. A file still as the job left it
// gets only the rest; a file replaced or written to by someone else meanwhile is opened anew and
// gets the whole step. The failure is a real one: the file size limit (EFBIG).
TEST_F(HostPrintersTest, RetriedStepReachesAFileOnce) {
  const struct {
    const char* what;
    void (*meanwhile)(const HostPrintersTest&);
    const char* file;
    const char* old;  // what the replaced file holds, if any
  } cases[] = {
      {"the same file", [](const HostPrintersTest&) {}, "abcdef", ""},
      {"replaced",
       [](const HostPrintersTest& t) {
         std::filesystem::rename(t.Path("out.prn"), t.Path("old.prn"));
       },
       "cdef", "abcd"},
      {"written to by another", [](const HostPrintersTest& t) { AppendTo(t.Path("out.prn"), "X"); },
       "abcdXcdef", ""},
  };
  signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("out.prn"));
    std::filesystem::remove(Path("old.prn"));
    auto job = Job(Path("out.prn"));
    ASSERT_EQ(SendText(*job, "ab"), PrinterCondition::kOk);
    const std::uint64_t step = job->Position();
    rlimit small = unlimited;
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_EQ(SendText(*job, "cdef"), PrinterCondition::kIoError);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    EXPECT_EQ(job->Position(), 4u);
    c.meanwhile(*this);
    job->RewindTo(step);
    EXPECT_EQ(SendText(*job, "cdef"), PrinterCondition::kOk);
    EXPECT_EQ(job->Finish(), PrinterCondition::kOk);
    EXPECT_EQ(ReadFile("out.prn"), c.file);
    if (*c.old) {
      EXPECT_EQ(ReadFile("old.prn"), c.old);
    }
  }
  signal(SIGXFSZ, SIG_DFL);
}

// A stalled printer stays open: the retried step gives it only what it has not taken.
TEST_F(HostPrintersTest, RetriedStepReachesAStalledPrinterOnce) {
  ASSERT_EQ(mkfifo(Path("lp").c_str(), 0600), 0);
  const UniqueFd fifo(open(Path("lp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int reader = fifo.get();
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  std::string text;
  for (int i = 0; text.size() < 6000; ++i) text += "Card " + std::to_string(i) + "\r\n";
  auto job = Job(Path("lp"));
  EXPECT_EQ(SendText(*job, text), PrinterCondition::kNotReady);
  const std::uint64_t taken = job->Position();
  EXPECT_EQ(taken, 4096u);
  auto drain = [reader] {
    std::string got(8192, '\0');
    ssize_t n = read(reader, got.data(), got.size());
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return got;
  };
  std::string received = drain();
  job->RewindTo(0);
  EXPECT_EQ(SendText(*job, text), PrinterCondition::kOk);
  received += drain();
  EXPECT_EQ(received, text);
  EXPECT_EQ(job->Finish(), PrinterCondition::kOk);
}

TEST_F(HostPrintersTest, CommandGetsTheJobOnItsInput) {
  auto job = Job("|cat > " + Path("job.out"));
  EXPECT_EQ(SendText(*job, "line\r\n\f"), PrinterCondition::kOk);
  EXPECT_EQ(job->Finish(), PrinterCondition::kOk);
  EXPECT_EQ(ReadFile("job.out"), "line\r\n\f");
}

TEST_F(HostPrintersTest, CommandExitingNonZeroIsAFaultAndGetsTheJobAgain) {
  auto job = Job("|cat >> " + Path("job.out") + "; exit 3");
  EXPECT_EQ(SendText(*job, "abc"), PrinterCondition::kOk);
  EXPECT_EQ(job->Finish(), PrinterCondition::kFault);
  EXPECT_EQ(ReadFile("job.out"), "abc");
  EXPECT_EQ(job->Finish(), PrinterCondition::kFault);
  EXPECT_EQ(ReadFile("job.out"), "abcabc");  // started afresh with the whole job
  // Noted once, although it failed twice.
  EXPECT_EQ(ports->FailureNotes(),
            std::vector<std::string>{"tallywick: printer 1 (cat >> " + Path("job.out") +
                                     "; exit 3): the command ended with status 3"});
}

// What a failed command wrote to its error output is kept, its last lines, shown as code page
// 437 text; a command that succeeds leaves no note, whatever it wrote.
TEST_F(HostPrintersTest, FailedCommandsLeaveTheLastLinesOfTheirErrorOutput) {
  const struct {
    const char* command;
    std::vector<std::string> said;
  } kCases[] = {
      {"cat >/dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       {"lp: The printer or class does not exist."}},
      {"cat >/dev/null; printf 'one\\ntwo\\r\\n\\nthree\\nfour\\n' >&2; exit 2",
       {"two", "three", "four"}},
      {"cat >/dev/null; printf 'caf\\303\\251 \\342\\202\\254\\033[1m\\n' >&2; exit 1",
       {"caf\x82 ??[1m"}},
      // Far more than a pipe holds: the command never blocks on its messages.
      {"cat >/dev/null; head -c 1000000 /dev/zero | tr '\\0' x >&2; echo >&2; echo last >&2; exit "
       "1",
       {"last"}},
      {"cat >/dev/null; head -c 300 /dev/zero | tr '\\0' y >&2; exit 1", {std::string(200, 'y')}},
      {"cat >/dev/null; echo 'all is well' >&2", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    auto job = Job(std::string("|") + c.command);
    EXPECT_EQ(SendText(*job, "abc"), PrinterCondition::kOk);
    EXPECT_EQ(job->Finish(), c.said.empty() ? PrinterCondition::kOk : PrinterCondition::kFault);
    std::vector<std::string> expected;
    for (const std::string& line : c.said) {
      expected.push_back(std::string("tallywick: printer 1 (") + c.command + "): " + line);
    }
    EXPECT_EQ(ports->FailureNotes(), expected);
  }
}

// A command that fails before it has read the job (lp without a default queue) is a fault
// too, with its reason kept.
TEST_F(HostPrintersTest, CommandThatFailsBeforeReadingIsAFault) {
  auto job = Job("|exec 0<&-; echo 'no default destination' >&2; exit 1");
  PrinterCondition c = PrinterCondition::kOk;
  for (int i = 0; i < 200 && c == PrinterCondition::kOk; ++i) {
    std::this_thread::sleep_for(10ms);
    c = job->Send('a');
  }
  EXPECT_EQ(c, PrinterCondition::kFault);
  ASSERT_EQ(ports->FailureNotes().size(), 1u);
  EXPECT_NE(ports->FailureNotes()[0].find("): no default destination"), std::string::npos);
}

TEST_F(HostPrintersTest, CommandThatGoesAwayIsNotReadyAndIsRestartedWithTheJob) {
  WriteFile("gone", "");
  // The first run closes its input once "abc" has reached it (before that, a slow start would
  // fail the first byte instead); later runs copy the job.
  auto job =
      Job("|if [ -e " + Path("gone") + " ]; then rm " + Path("gone") +
          "; head -c 3 >/dev/null; exec 0<&-; sleep 2; else cat > " + Path("job.out") + "; fi");
  PrinterCondition c = SendText(*job, "abc");
  for (int i = 0; i < 200 && c == PrinterCondition::kOk; ++i) {
    std::this_thread::sleep_for(10ms);
    c = job->Send('d');
  }
  EXPECT_EQ(c, PrinterCondition::kNotReady);
  EXPECT_EQ(job->Send('z'), PrinterCondition::kOk);
  EXPECT_EQ(job->Finish(), PrinterCondition::kOk);
  std::string out = ReadFile("job.out");
  EXPECT_EQ(out.substr(0, 3), "abc");
  EXPECT_EQ(out.back(), 'z');
}

// A command that went away in the middle of a step is started afresh with the job so far; the
// retried step then adds only what it had not sent, so the command gets the whole job once.
TEST_F(HostPrintersTest, CommandRestartedForARetriedStepGetsTheWholeJobOnce) {
  WriteFile("gone", "");
  auto job =
      Job("|if [ -e " + Path("gone") + " ]; then rm " + Path("gone") +
          "; head -c 3 >/dev/null; exec 0<&-; sleep 2; else cat > " + Path("job.out") + "; fi");
  ASSERT_EQ(SendText(*job, "ab"), PrinterCondition::kOk);
  const std::uint64_t step = job->Position();
  const std::string line = "c" + std::string(100000, 'd') + "\r\n";
  EXPECT_EQ(SendText(*job, line), PrinterCondition::kNotReady);
  job->RewindTo(step);
  EXPECT_EQ(SendText(*job, line), PrinterCondition::kOk);
  EXPECT_EQ(job->Finish(), PrinterCondition::kOk);
  EXPECT_EQ(ReadFile("job.out"), "ab" + line);
}

TEST_F(HostPrintersTest, CommandThatDoesNotEndIsNotReady) {
  ports = std::make_unique<HostPrinterPorts>(
      PrinterTargets{{"|cat >> " + Path("job.out") + "; sleep 30", "", ""}}, 30ms);
  auto job = ports->StartJob(1);
  EXPECT_EQ(SendText(*job, "abc"), PrinterCondition::kOk);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(job->Finish(), PrinterCondition::kNotReady);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(ReadFile("job.out"), "abc");
}

TEST_F(HostPrintersTest, AbandonedCommandJobIsStopped) {
  auto job = Job("|cat > " + Path("job.out") + "; touch " + Path("finished"));
  EXPECT_EQ(SendText(*job, "abc"), PrinterCondition::kOk);
  job->Abandon();
  EXPECT_EQ(Mode("finished"), -1);
}

TEST_F(HostPrintersTest, UnsetFirstPrinterIsLpWhenThereIsOne) {
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  unsetenv("TALLYWICK_LPT1");
  unsetenv("TALLYWICK_LPT2");
  setenv("TALLYWICK_LPT3", Path("p3").c_str(), 1);
  setenv("PATH", dir.c_str(), 1);
  PrinterTargets none = PrinterTargetsFromEnvironment();
  WriteFile("lp", "#!/bin/sh\n");
  chmod(Path("lp").c_str(), 0755);
  PrinterTargets withLp = PrinterTargetsFromEnvironment();
  setenv("TALLYWICK_LPT1", "", 1);
  PrinterTargets explicitNone = PrinterTargetsFromEnvironment();
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("TALLYWICK_LPT1");
  unsetenv("TALLYWICK_LPT3");
  EXPECT_EQ(none.targets[0], "");
  EXPECT_EQ(withLp.targets[0], "|lp");
  EXPECT_EQ(withLp.targets[1], "");
  EXPECT_EQ(withLp.targets[2], Path("p3"));
  EXPECT_EQ(explicitNone.targets[0], "");
}

// Write failures that the tests cannot bring about on a real target.
TEST(PrinterErrnoTest, WriteFailuresOfTheHost) {
  struct Case {
    int err;
    PrinterCondition condition;
  };
  const Case cases[] = {
      {EIO, PrinterCondition::kNotReady},       {EAGAIN, PrinterCondition::kNotReady},
      {ETIMEDOUT, PrinterCondition::kNotReady}, {EPIPE, PrinterCondition::kNotReady},
      {ENXIO, PrinterCondition::kNotReady},     {ENODEV, PrinterCondition::kNotReady},
      {ENOSPC, PrinterCondition::kOutOfPaper},  {EACCES, PrinterCondition::kUnavailable},
      {EPERM, PrinterCondition::kUnavailable},  {EINVAL, PrinterCondition::kIoError},
      {EBADMSG, PrinterCondition::kIoError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrinterConditionName(PrinterConditionOfErrno(c.err)),
              PrinterConditionName(c.condition))
        << c.err;
  }
}

// How many processes of group `group` are alive (zombies waiting for a reaper are not).
int LivingInGroup(pid_t group) {
  int living = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
        pgrp == group && state != 'Z') {
      ++living;
    }
  }
  return living;
}

// A command that ignores SIGTERM, or leaves a process that does, cannot hang the program: the
// job is stopped within bounded time and nothing of its process group is left.
TEST_F(HostPrintersTest, HungCommandIsStoppedWithItsWholeGroup) {
  struct Case {
    const char* what;
    const char* command;  // writes its group's number to "group"
  };
  const Case cases[] = {
      {"shell ignores TERM", "echo $$ >'{dir}/group'; trap '' TERM; sleep 1000"},
      {"shell ends, its child ignores TERM",
       "echo $$ >'{dir}/group'; (trap '' TERM; exec sleep 1000) & trap 'exit 1' TERM; wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string command = c.command;
    command.replace(command.find("{dir}"), 5, dir);
    auto job = Job("|" + command);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendText(*job, "Card 1\r\n"), PrinterCondition::kOk);
    // Not ready once the finish limit (ten stall limits) and the stop have passed.
    EXPECT_EQ(job->Finish(), PrinterCondition::kNotReady);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // SIGKILL is sent by then, but a busy machine may take a moment to deliver it.
    pid_t group = std::stoi(ReadFile("group"));
    auto killed = std::chrono::steady_clock::now() + 2s;
    while (LivingInGroup(group) != 0 && std::chrono::steady_clock::now() < killed) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(LivingInGroup(group), 0);
    std::filesystem::remove(Path("group"));
  }
}

// Whatever a print command starts ends with its job, within bounded time: a child left in its
// group after a job that succeeded, and a grandchild in a session of its own that ignores
// SIGTERM, after a job that succeeded or failed.
TEST_F(HostPrintersTest, EveryDescendantOfACommandEndsWithItsJob) {
  // Each writes the number of what it leaves behind to "left" before it takes the job.
  const std::string await = " while [ ! -s '{dir}/left' ]; do sleep 0.01; done;";
  const std::string stray =
      "setsid sh -c \"trap '' TERM; echo \\$\\$ >'{dir}/left'; exec sleep 1000\" &";
  const struct {
    const char* what;
    std::string command;
    PrinterCondition finish;
  } cases[] = {
      {"in its group, after success",
       "(trap '' TERM; echo $(sh -c 'echo $PPID') >'{dir}/left'; exec sleep 1000) &" + await +
           " cat >/dev/null",
       PrinterCondition::kOk},
      {"in its own session, after success", stray + await + " cat >/dev/null",
       PrinterCondition::kOk},
      {"in its own session, after failure", stray + await + " cat >/dev/null; exit 3",
       PrinterCondition::kFault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("left"));
    std::string command = c.command;
    for (std::size_t at; (at = command.find("{dir}")) != std::string::npos;) {
      command.replace(at, 5, dir);
    }
    auto job = Job("|" + command);
    EXPECT_EQ(SendText(*job, "Card 1\r\n"), PrinterCondition::kOk);
    EXPECT_EQ(job->Finish(), c.finish);
    const pid_t left = std::stoi(ReadFile("left"));
    const int alive = kill(left, 0);
    EXPECT_EQ(errno, ESRCH);
    if (alive == 0) kill(left, SIGKILL);
    EXPECT_EQ(alive, -1);
  }
}

}  // namespace
}  // namespace twk
