// The channels on the real host: the error codes that real host conditions give.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "console/channels.h"
#include "console/error.h"
#include "platform/disk/posix_disk.h"
#include "platform/posix/unique_fd.h"
#include "platform/printers/host_printer_ports.h"
#include "support/fake_display.h"
#include "support/host_dir.h"
#include "support/raised_code.h"
#include "support/scripted_keyboard.h"

namespace twk {
namespace {

using namespace std::chrono_literals;

using test::RaisedCode;

// Runs a ChannelTable on the real disk and real printer ports, with only the screen replaced by a
// fake display and a scripted keyboard. Members are destroyed in reverse order of declaration, so
// the table goes before the printers, disk and screen it was built on; keep them declared in this
// order.
struct HostChannelsTest : test::HostDirFixture {
  DriveMap Drives() const {
    DriveMap drives;
    drives.roots[0] = dir;
    drives.workingDirectory = dir;
    return drives;
  }
  // A fresh table on the host disk, printer 1 on `printer`.
  ChannelTable& Table(const std::string& printer = "") {
    printers = std::make_unique<HostPrinterPorts>(PrinterTargets{{printer, "", ""}}, 300ms);
    // Each call replaces the table, so a reference returned by an earlier call must not be used
    // after it.
    table = std::make_unique<ChannelTable>(screen, disk, *printers, Drives());
    return *table;
  }
  // Mounts a small tmpfs on `name` (options as for mount -o); false when the host refuses.
  bool MountTmpfs(const std::string& name, const std::string& options) {
    // The mount point has to exist before mount is called.
    std::filesystem::create_directory(Path(name));
    if (mount("tmpfs", Path(name).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    // Recorded only after a mount that succeeded, so the destructor unmounts nothing else.
    mounted.push_back(Path(name));
    return true;
  }
  ~HostChannelsTest() override {
    // The table goes first so that the files it holds open on a mount are closed before the
    // unmount. MNT_DETACH takes the mount out of the tree even if something still uses it.
    table.reset();
    for (const auto& m : mounted) umount2(m.c_str(), MNT_DETACH);
  }

  test::FakeDisplay display;
  test::ScriptedKeyboard keyboard;
  TextScreen screen{display, keyboard};
  PosixDisk disk;
  std::unique_ptr<HostPrinterPorts> printers;
  std::unique_ptr<ChannelTable> table;
  std::vector<std::string> mounted;
};

TEST_F(HostChannelsTest, NamesMatchHostEntriesWhateverTheirCase) {
  std::filesystem::create_directory(Path("Cards"));
  WriteFile("Cards/twk.dat", "\"Gold\",1\r\n");
  ChannelTable& channels = Table();
  channels.OpenChannel("cards\\TWK.DAT", 1, OpenMode::kInput);
  EXPECT_EQ(channels.ReadText(1), "Gold");
  channels.CloseAllChannels();
  channels.OpenChannel("A:\\CARDS\\new.enc", 2, OpenMode::kOutput);
  channels.PrintText(2, "x");
  channels.CloseAllChannels();
  // The directory that was found keeps its host spelling, Cards, while the file that had to be
  // created gets its name in upper case.
  EXPECT_EQ(ReadFile("Cards/NEW.ENC"), "x");
  EXPECT_EQ(Mode("Cards/NEW.ENC"), 0600);
  // 53 is a missing file in a directory that exists; 76 is a path that breaks earlier, at a
  // missing directory or at a file used as one.
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("CARDS\\NONE.DAT", 1, OpenMode::kInput); }), 53);
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("NONE\\TWK.DAT", 1, OpenMode::kInput); }), 76);
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("CARDS\\TWK.DAT\\X", 1, OpenMode::kInput); }),
            76);
}

TEST_F(HostChannelsTest, ReadOnlyFileIsRefusedToTheUser) {
  WriteFile("TWK.DAT", "old");
  chmod(Path("TWK.DAT").c_str(), 0444);
  // Mode bits do not hold root back, so a result of 0 needs the child to run as an ordinary user.
  int result = test::InChild(
      [&] {
        ChannelTable& channels = Table();
        // One bit for each check, so the single number returned tells which failed: 5 would mean
        // that output and input went wrong and append did not.
        int bad = 0;
        if (RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kOutput); }) != 75)
          bad |= 1;
        if (RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kAppend); }) != 75)
          bad |= 2;
        // RaisedCode gives 0 when nothing is raised: mode 0444 still lets the file be read.
        if (RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput); }) != 0)
          bad |= 4;
        return bad;
      },
      true);
  EXPECT_EQ(result, 0);
  // The refused open for output must not have emptied the file.
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
}

TEST_F(HostChannelsTest, ReadOnlyMountIsWriteProtected) {
  if (!MountTmpfs("ro", "size=64k,mode=0777")) GTEST_SKIP() << "cannot mount here";
  // Written before the remount, since afterwards nothing can be created there.
  WriteFile("ro/TWK.DAT", "old");
  ASSERT_EQ(mount("tmpfs", Path("ro").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  ChannelTable& channels = Table();
  // A read-only mount gives 70, where a read-only file on a writable disk gives 75.
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("RO\\TWK.DAT", 1, OpenMode::kOutput); }), 70);
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("RO\\TWK.DAT", 1, OpenMode::kAppend); }), 70);
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("RO\\NEW.DAT", 1, OpenMode::kOutput); }), 70);
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("RO\\TWK.DAT"); }), 70);
  channels.OpenChannel("RO\\TWK.DAT", 1, OpenMode::kInput);
  EXPECT_EQ(channels.ReadChars(3, 1), "old");
}

TEST_F(HostChannelsTest, FullDiskClosesTheChannelAndKeepsTheOldFile) {
  if (!MountTmpfs("small", "size=64k")) GTEST_SKIP() << "cannot mount here";
  WriteFile("small/TWK.DAT", "\"old\"\r\n");
  ChannelTable& channels = Table();
  // Both modes start from the same old file, so the second round also depends on the first having
  // given its space back.
  for (OpenMode mode : {OpenMode::kOutput, OpenMode::kAppend}) {
    channels.OpenChannel("SMALL\\TWK.DAT", 1, mode);
    int code = 0;
    // Each record carries at least 100 bytes, so 64 KiB cannot hold more than 655 of them. The
    // bound of 100000 only ends the loop if the error never comes.
    for (int i = 0; i < 100000 && code == 0; ++i) {
      code = RaisedCode([&] { channels.WriteFields(1, {std::string(100, 'r'), 1.0f}); });
    }
    EXPECT_EQ(code, 61);
    // 52 shows that the failed write closed the channel, which is also what lets the next round
    // open channel 1 again.
    EXPECT_EQ(RaisedCode([&] { channels.PrintLine(1); }), 52);
    // After kAppend too, no part of the new records may stay behind the old text.
    EXPECT_EQ(ReadFile("small/TWK.DAT"), "\"old\"\r\n");
    // One entry means that no temporary file was left beside TWK.DAT.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("small")),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST_F(HostChannelsTest, FileLockedByAnotherProgramIsPermissionDenied) {
  WriteFile("TWK.DAT", "x");
  // A flock lock belongs to the open file description, so this separate open conflicts with the
  // table's own just as another program's would.
  UniqueFd fd(open(Path("TWK.DAT").c_str(), O_RDONLY));
  ASSERT_EQ(flock(fd.get(), LOCK_EX), 0);
  ChannelTable& channels = Table();
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput); }), 70);
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kAppend); }), 70);
  // Closing the only descriptor of that description releases the lock.
  fd.Reset();
  channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput);
}

// A file this program reads replaced from its own reader: another copy of the program reading
// it is the sharing conflict, and while the replacement is written no other copy gets in.
TEST_F(HostChannelsTest, ReplacementOfAFileAnotherProgramUses) {
  WriteFile("TWK.DAT", "\"a\"\r\n\"b\"\r\n");
  ChannelTable& channels = Table();
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kInput);
  // Moves the reader past "a", so that CopyRest later copies only "b".
  channels.ReadText(2);
  UniqueFd fd(open(Path("TWK.DAT").c_str(), O_RDONLY));
  // A shared lock gets on with the reader's own but stops the exclusive one that a replacement
  // needs.
  ASSERT_EQ(flock(fd.get(), LOCK_SH), 0);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(1, 2); }), 70);
  fd.Reset();
  // The same call now succeeds, so the refusal must have left channel 2 open and at its place.
  channels.OpenReplacement(1, 2);
  channels.WriteFields(1, {"c"});
  channels.CopyRest(2, 1);
  EXPECT_EQ(test::InChild([&] {
              // The child opens the file through a table of its own, and so gets a new file
              // description that meets the parent's exclusive lock.
              ChannelTable other(screen, disk, *printers, Drives());
              return RaisedCode([&] { other.OpenChannel("TWK.DAT", 1, OpenMode::kInput); });
            }),
            70);
  channels.CloseAllChannels();
  EXPECT_EQ(ReadFile("TWK.DAT"), "\"c\"\r\n\"b\"\r\n");
}

TEST_F(HostChannelsTest, NoHandleLeftIsTooManyFiles) {
  WriteFile("TWK.DAT", "x");
  int result = test::InChild([&] {
    ChannelTable& channels = Table();
    // Opened, and refused, once while descriptors are left: the sanitizer build checks each
    // dynamic type the first time it meets it, through a pipe it could not make with none left.
    channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput);
    channels.CloseChannel(1);
    RaisedCode([&] { channels.OpenChannel("NONE.DAT", 1, OpenMode::kInput); });
    // Lowers the hard limit too, which an ordinary process cannot raise again; that is why this
    // happens in a child.
    rlimit limit{32, 32};
    setrlimit(RLIMIT_NOFILE, &limit);
    // Uses up every descriptor below 32. It needs descriptor 0 to be open, or the first dup would
    // fail and leave the others free.
    while (dup(0) >= 0) {
    }
    return RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput); });
  });
  EXPECT_EQ(result, 67);
}

TEST_F(HostChannelsTest, PrinterConditionsOfTheHost) {
  ChannelTable& full = Table("/dev/full");
  full.OpenChannel("LPT1:", 2, OpenMode::kOutput);  // nothing is sent at open
  // /dev/full opens normally and refuses each write with ENOSPC, which reaches the program as 27,
  // out of paper.
  EXPECT_EQ(RaisedCode([&] { full.PrintLine(2, "x"); }), 27);
  EXPECT_EQ(RaisedCode([&] { full.OpenChannel("LPT2:", 3, OpenMode::kOutput); }), 68);

  // cat reads the whole job before the exit status is set, so the failure can only show when the
  // channel is closed.
  ChannelTable& failing = Table("|cat > " + Path("job") + "; exit 1");
  failing.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  failing.PrintLine(2, "page");
  EXPECT_EQ(RaisedCode([&] { failing.CloseChannel(2); }),
            25);  // a print command that fails is a device fault
  EXPECT_EQ(ReadFile("job"), "page\r\n");
  // Unlike the full disk, a printer that fails at close leaves the channel open for another try.
  EXPECT_EQ(RaisedCode([&] { failing.PrintText(2, "still open"); }), 0);

  // The directory does not exist, so the target cannot be opened; the channel still opens, and the
  // first byte printed gives 24.
  ChannelTable& off = Table(Path("nodir/printer"));
  off.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  EXPECT_EQ(RaisedCode([&] { off.PrintText(2, "x"); }), 24);
}

}  // namespace
}  // namespace twk
