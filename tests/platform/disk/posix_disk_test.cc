#include "platform/disk/posix_disk.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/posix/unique_fd.h"
#include "support/host_dir.h"

namespace twk {
namespace {

using test::HostDirFixture;

// Makes the kernel refuse unnamed files to this process as vfat, exfat, NFS and CIFS do.
bool RefuseUnnamedFiles() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A second program that runs `body`, then `after` (or waits), until the caller kills it.
class Writer {
 public:
  explicit Writer(const std::function<bool()>& body, const std::function<void()>& after = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    UniqueFd reader(fds[0]), writer(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      reader.Reset();
      char ok = body() ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = write(writer.get(), &ok, 1);
      if (after) after();
      for (;;) pause();
    }
    writer.Reset();
    char ok = 'n';
    ready_ = read(reader.get(), &ok, 1) == 1 && ok == 'y';
  }
  ~Writer() { Kill(SIGKILL); }
  bool ready() const { return ready_; }
  // Ends it by `sig` and reaps it.
  void Kill(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct PosixDiskTest : HostDirFixture {
  std::string Write(DiskFile& file, const std::string& bytes) {
    std::size_t written = 0;
    DiskCondition c = file.Write(
        0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &written);
    return DiskConditionName(c);
  }
  // The names in the directory, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // What another program meets when it opens `name` through `open`.
  using OpenCall = DiskCondition (Disk::*)(const std::string&, std::unique_ptr<DiskFile>*);
  DiskCondition InAnotherProgram(OpenCall open, const std::string& name) {
    return static_cast<DiskCondition>(test::InChild([&] {
      PosixDisk childDisk;
      std::unique_ptr<DiskFile> f;
      return static_cast<int>((childDisk.*open)(Path(name), &f));
    }));
  }

  PosixDisk disk;
};

TEST_F(PosixDiskTest, ReplacementIsUnnamedUntilCommit) {
  WriteFile("TWK.DAT", "old");
  chmod(Path("TWK.DAT").c_str(), 0644);
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &file), DiskCondition::kOk);
  EXPECT_EQ(Write(*file, "new content"), std::string("ok"));
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  EXPECT_EQ(ReadFile("TWK.DAT"), "new content");
  EXPECT_EQ(Mode("TWK.DAT"), 0600);
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
}

TEST_F(PosixDiskTest, AbandonedReplaceLeavesTheOldFileAndNoTemporary) {
  WriteFile("TWK.DAT", "old");
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &file), DiskCondition::kOk);
  Write(*file, "partial");
  file.reset();
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
}

// A new file appears only when it is committed, so a program that ends before leaves none.
TEST_F(PosixDiskTest, NewFilesAppearAtCommitAndArePrivate) {
  std::unique_ptr<DiskFile> replace, append, again;
  ASSERT_EQ(disk.OpenForReplace(Path("NEW.DAT"), &replace), DiskCondition::kOk);
  ASSERT_EQ(disk.OpenForAppend(Path("APP.DAT"), &append), DiskCondition::kOk);
  EXPECT_EQ(Write(*replace, "r"), std::string("ok"));
  EXPECT_EQ(Write(*append, "a"), std::string("ok"));
  EXPECT_EQ(Entries(), std::vector<std::string>{});
  ASSERT_EQ(replace->Commit(), DiskCondition::kOk);
  ASSERT_EQ(append->Commit(), DiskCondition::kOk);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"APP.DAT", "NEW.DAT"}));
  EXPECT_EQ(Mode("NEW.DAT"), 0600);
  EXPECT_EQ(Mode("APP.DAT"), 0600);
  EXPECT_EQ(ReadFile("APP.DAT"), "a");
  // An append to the file that is now there holds its bytes and shows only at its commit.
  ASSERT_EQ(disk.OpenForAppend(Path("APP.DAT"), &again), DiskCondition::kOk);
  std::size_t written = 0;
  const std::uint8_t more[] = {'b'};
  ASSERT_EQ(again->Write(1, more, &written), DiskCondition::kOk);
  EXPECT_EQ(ReadFile("APP.DAT"), "a");
  ASSERT_EQ(again->Commit(), DiskCondition::kOk);
  EXPECT_EQ(ReadFile("APP.DAT"), "ab");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"APP.DAT", "NEW.DAT"}));
  ASSERT_EQ(disk.OpenForAppend(Path("APP.DAT"), &again), DiskCondition::kOk);
  ASSERT_EQ(again->Write(2, more, &written), DiskCondition::kOk);
  again->Abandon();
  EXPECT_EQ(ReadFile("APP.DAT"), "ab");
  std::unique_ptr<DiskFile> abandoned;
  ASSERT_EQ(disk.OpenForAppend(Path("GONE.DAT"), &abandoned), DiskCondition::kOk);
  abandoned.reset();
  EXPECT_EQ(Mode("GONE.DAT"), -1);
}

// The names a commit creates in the directory, as the kernel reports them.
std::vector<std::string> NamesCreatedBy(const std::string& dir, DiskFile& file) {
  std::vector<std::string> names;
  const UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch.valid() || inotify_add_watch(watch.get(), dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ADD_FAILURE() << "inotify: " << std::strerror(errno);
    return names;
  }
  EXPECT_EQ(file.Commit(), DiskCondition::kOk);
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch.get(), buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      names.push_back((event->mask & IN_CREATE ? "create " : "move ") + std::string(event->name));
      at += sizeof(inotify_event) + event->len;
    }
  }
  return names;
}

// A new file takes its name in one step, so no kill can leave a temporary name of it behind;
// a file that exists can only be replaced through a temporary name and a rename.
TEST_F(PosixDiskTest, NewFileIsNamedInOneStep) {
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.ENC"), &file), DiskCondition::kOk);
  EXPECT_EQ(Write(*file, "new"), std::string("ok"));
  EXPECT_EQ(NamesCreatedBy(dir, *file), std::vector<std::string>{"create TWK.ENC"});
  EXPECT_EQ(ReadFile("TWK.ENC"), "new");

  ASSERT_EQ(disk.OpenForReplace(Path("TWK.ENC"), &file), DiskCondition::kOk);
  EXPECT_EQ(Write(*file, "newer"), std::string("ok"));
  std::vector<std::string> names = NamesCreatedBy(dir, *file);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("create .TWK.ENC.")) << names[0];
  EXPECT_EQ(names[1], "move TWK.ENC");
  EXPECT_EQ(ReadFile("TWK.ENC"), "newer");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.ENC"});
}

// A program killed while it writes leaves the directory as it was; where the file system has
// no unnamed files its temporary is left, and the next replacement of that file removes it.
TEST_F(PosixDiskTest, KilledWriterLeavesNothingBehind) {
  struct Case {
    const char* name;
    bool exists;
    bool append;
    bool unnamedRefused;
  };
  const Case cases[] = {
      {"R1", true, false, false}, {"R2", false, false, false}, {"A1", false, true, false},
      {"R3", true, false, true},  {"R4", false, false, true},  {"A2", false, true, true},
      {"A3", true, true, false},  {"A4", true, true, true},
  };
  const std::string card(64 * 1024, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) WriteFile(c.name, "old");
    std::vector<std::string> before = Entries();
    {
      Writer writer([&] {
        if (c.unnamedRefused && !RefuseUnnamedFiles()) return false;
        PosixDisk d;
        static std::unique_ptr<DiskFile> file;  // kept open until the kill
        DiskCondition opened =
            c.append ? d.OpenForAppend(Path(c.name), &file) : d.OpenForReplace(Path(c.name), &file);
        return opened == DiskCondition::kOk && Write(*file, card) == "ok";
      });
      ASSERT_TRUE(writer.ready());
      writer.Kill(SIGKILL);
    }
    if (c.exists) {
      EXPECT_EQ(ReadFile(c.name), "old");
    }
    std::vector<std::string> after = Entries();
    if (c.unnamedRefused) {
      ASSERT_EQ(after.size(), before.size() + 1);
      EXPECT_NE(std::find_if(after.begin(), after.end(),
                             [&](const std::string& e) {
                               return e.rfind("." + std::string(c.name) + ".", 0) == 0;
                             }),
                after.end());
      std::unique_ptr<DiskFile> next;
      ASSERT_EQ(disk.OpenForReplace(Path(c.name), &next), DiskCondition::kOk);
      next->Abandon();
    }
    EXPECT_EQ(Entries(), before);
  }
}

// The sweep removes only what is surely dead: temporaries of this file, of this user, that no
// running program holds.
TEST_F(PosixDiskTest, SweepKeepsWhatMayStillBeInUse) {
  WriteFile("TWK.DAT", "old");
  Writer live([&] {
    if (!RefuseUnnamedFiles()) return false;
    PosixDisk d;
    static std::unique_ptr<DiskFile> file;
    return d.OpenForReplace(Path("TWK.DAT"), &file) == DiskCondition::kOk;
  });
  ASSERT_TRUE(live.ready());
  std::vector<std::string> held = Entries();
  ASSERT_EQ(held.size(), 2u);
  // The user moves the register away while the other program writes it: the sweep that the
  // next new TWK.DAT makes meets a temporary that is still held.
  std::filesystem::rename(Path("TWK.DAT"), Path("KEEP.DAT"));
  const char* others[] = {".TWK.DAT.abc", ".TWK.DAT.abcdef.x", ".KEEP.DAT.abcdef",
                          ".TWK.DAT.nobody"};
  for (const char* name : others) WriteFile(name, "x");
  ASSERT_EQ(chown(Path(".TWK.DAT.nobody").c_str(), 65534, 65534), 0);
  std::vector<std::string> before = Entries();
  std::unique_ptr<DiskFile> next;
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &next), DiskCondition::kOk);
  next->Abandon();
  EXPECT_EQ(Entries(), before);
}

// A sweep on its own, as every first use of a data file makes one: what a killed writer of this
// user left goes, whether the file is there or not; nothing goes while another program writes.
TEST_F(PosixDiskTest, SweepOnItsOwnRemovesOnlyWhatIsDead) {
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "file there" : "file missing");
    if (exists) WriteFile("TWK.DAT", "old");
    WriteFile(".TWK.DAT.Dead01", "x");
    WriteFile(".TWK.DAT.nobody", "x");
    ASSERT_EQ(chown(Path(".TWK.DAT.nobody").c_str(), 65534, 65534), 0);
    EXPECT_EQ(disk.SweepTemporaries(Path("TWK.DAT")), DiskCondition::kOk);
    std::vector<std::string> expected{".TWK.DAT.nobody"};
    if (exists) expected.push_back("TWK.DAT");
    EXPECT_EQ(Entries(), expected);
    std::filesystem::remove(Path(".TWK.DAT.nobody"));
    std::filesystem::remove(Path("TWK.DAT"));
  }
  WriteFile("TWK.DAT", "old");
  Writer writing([&] {
    PosixDisk d;
    static std::unique_ptr<DiskFile> file;
    return d.OpenForAppend(Path("TWK.DAT"), &file) == DiskCondition::kOk;
  });
  ASSERT_TRUE(writing.ready());
  WriteFile(".TWK.DAT.Dead02", "x");
  EXPECT_EQ(disk.SweepTemporaries(Path("TWK.DAT")), DiskCondition::kOk);
  EXPECT_EQ(Entries(), (std::vector<std::string>{".TWK.DAT.Dead02", "TWK.DAT"}));
  writing.Kill(SIGKILL);
  EXPECT_EQ(disk.SweepTemporaries(Path("TWK.DAT")), DiskCondition::kOk);
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
}

// In a sticky world-writable directory another user can plant the register first, readable by
// them: it is never written, however its mode lets everyone write it. It is still read.
TEST_F(PosixDiskTest, PlantedFilesOfOtherUsersAreNeverWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kVictim = 65534, kOther = 4242;
  struct Case {
    const char* what;
    mode_t dirMode;
    uid_t owner;
    DiskCondition write;
  };
  const Case cases[] = {
      {"another user's, in a shared directory", 01777, kOther, DiskCondition::kNotOwned},
      {"the user's own", 01777, kVictim, DiskCondition::kOk},
      {"the directory owner's", 01777, 0, DiskCondition::kOk},
      {"another user's, without the sticky bit", 0777, kOther, DiskCondition::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shared = Path("shared");
    std::filesystem::remove_all(shared);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.dirMode), 0);
    WriteFile("shared/TWK.DAT", "theirs");
    ASSERT_EQ(chown(Path("shared/TWK.DAT").c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(Path("shared/TWK.DAT").c_str(), 0666), 0);
    const int outcomes = test::InChild(
        [&] {
          PosixDisk d;
          std::unique_ptr<DiskFile> file, replacement;
          int wrong = 0;
          if (d.OpenForAppend(Path("shared/TWK.DAT"), &file) != c.write) wrong |= 1;
          file.reset();
          if (d.OpenForReplace(Path("shared/TWK.DAT"), &file) != c.write) wrong |= 2;
          file.reset();
          if (d.OpenForRead(Path("shared/TWK.DAT"), &file) != DiskCondition::kOk) wrong |= 4;
          if (file && file->OpenReplacement(&replacement) != c.write) wrong |= 8;
          return wrong;
        },
        true);
    EXPECT_EQ(outcomes, 0);
    EXPECT_EQ(ReadFile("shared/TWK.DAT"), "theirs");
  }
}

// While one program writes a file that does not exist yet, its directory is locked against
// another that would create the same file; within one program new files do not conflict.
TEST_F(PosixDiskTest, MissingTargetIsGuardedByItsDirectory) {
  Writer creating([&] {
    PosixDisk d;
    static std::unique_ptr<DiskFile> file;
    return d.OpenForReplace(Path("NEW.DAT"), &file) == DiskCondition::kOk;
  });
  ASSERT_TRUE(creating.ready());
  std::unique_ptr<DiskFile> file;
  EXPECT_EQ(disk.OpenForReplace(Path("NEW.DAT"), &file), DiskCondition::kLocked);
  EXPECT_EQ(disk.OpenForAppend(Path("NEW.DAT"), &file), DiskCondition::kLocked);
  creating.Kill(SIGKILL);
  std::unique_ptr<DiskFile> a, b;
  ASSERT_EQ(disk.OpenForReplace(Path("NEW.DAT"), &a), DiskCondition::kOk);
  ASSERT_EQ(disk.OpenForAppend(Path("OTHER.DAT"), &b), DiskCondition::kOk);
  // Another program's read of the file being created finds none.
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForRead, "NEW.DAT"), DiskCondition::kNotFound);
  ASSERT_EQ(a->Commit(), DiskCondition::kOk);
  ASSERT_EQ(b->Commit(), DiskCondition::kOk);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"NEW.DAT", "OTHER.DAT"}));
}

// A reader never holds its lock on a file that a rename has already replaced: what it reads is
// what the name gives while it holds the lock. Another program replaces the file as fast as it
// can, each time under the old file's lock, as every writer does.
TEST_F(PosixDiskTest, ReadLockIsOnTheFileTheNameGives) {
  WriteFile("TWK.DAT", "0");
  Writer replacing([] { return true; },
                   [&] {
                     for (int i = 1;; ++i) {
                       const UniqueFd held(open(Path("TWK.DAT").c_str(), O_RDONLY));
                       if (!held.valid() || flock(held.get(), LOCK_EX | LOCK_NB) != 0) continue;
                       WriteFile("next", std::to_string(i));
                       rename(Path("next").c_str(), Path("TWK.DAT").c_str());
                     }
                   });
  ASSERT_TRUE(replacing.ready());
  int stale = 0, opened = 0;
  for (int i = 0; i < 20000; ++i) {
    std::unique_ptr<DiskFile> reader;
    if (disk.OpenForRead(Path("TWK.DAT"), &reader) != DiskCondition::kOk) continue;
    ++opened;
    std::uint8_t bytes[32];
    std::size_t got = 0;
    reader->Read(0, bytes, &got);
    if (std::string(bytes, bytes + got) != ReadFile("TWK.DAT")) ++stale;
  }
  EXPECT_GT(opened, 0);
  EXPECT_EQ(stale, 0) << "of " << opened;
}

TEST_F(PosixDiskTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
  std::filesystem::create_directory(Path("real"));
  WriteFile("real/TWK.DAT", "old");
  std::filesystem::create_symlink(Path("real/TWK.DAT"), Path("TWK.DAT"));
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &file), DiskCondition::kOk);
  Write(*file, "new");
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("TWK.DAT")));
  EXPECT_EQ(ReadFile("real/TWK.DAT"), "new");
}

// The kernel's protected_symlinks rule, applied whatever the sysctl says: in a sticky
// world-writable directory a link is followed only when its owner is the user or the
// directory's owner; at every component of the name, for reads and writes alike.
TEST_F(PosixDiskTest, LinksPlantedInASharedDirectoryAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant links of another user";
  std::filesystem::create_directory(Path("mine"));
  WriteFile("mine/TWK.DAT", "mine");
  struct Case {
    const char* dir;  // where the link lies
    int mode;         // of that directory
    uid_t dirOwner;
    uid_t linkOwner;
    const char* link;  // the name through the link
    bool followed;
  };
  const uid_t me = geteuid(), other = 65534;
  const Case cases[] = {
      {"shared1", 01777, me, other, "shared1/TWK.DAT", false},
      {"shared2", 01777, other, other, "shared2/TWK.DAT", true},    // the directory owner's link
      {"shared3", 01777, other, me, "shared3/TWK.DAT", true},       // my own link
      {"shared4", 0777, me, other, "shared4/TWK.DAT", true},        // not sticky
      {"shared5", 01775, me, other, "shared5/TWK.DAT", true},       // not world-writable
      {"shared6", 01777, me, other, "shared6/dir/TWK.DAT", false},  // a directory on the way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    std::string dir = Path(c.dir);
    std::filesystem::create_directory(dir);
    ASSERT_EQ(chmod(dir.c_str(), static_cast<mode_t>(c.mode)), 0);
    ASSERT_EQ(chown(dir.c_str(), c.dirOwner, c.dirOwner), 0);
    bool viaDirectory = std::string(c.link).find("/dir/") != std::string::npos;
    std::string link = dir + (viaDirectory ? "/dir" : "/TWK.DAT");
    std::filesystem::create_symlink(viaDirectory ? Path("mine") : Path("mine/TWK.DAT"), link);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    DiskCondition expected = c.followed ? DiskCondition::kOk : DiskCondition::kAccessDenied;
    std::unique_ptr<DiskFile> file;
    EXPECT_EQ(disk.OpenForRead(Path(c.link), &file), expected);
    file.reset();
    EXPECT_EQ(disk.OpenForAppend(Path(c.link), &file), expected);
    file.reset();
    ASSERT_EQ(disk.OpenForReplace(Path(c.link), &file), expected);
    if (file) {
      Write(*file, "new");
      ASSERT_EQ(file->Commit(), DiskCondition::kOk);
      EXPECT_EQ(ReadFile("mine/TWK.DAT"), "new");
      EXPECT_TRUE(std::filesystem::is_symlink(link));
      WriteFile("mine/TWK.DAT", "mine");
    }
    EXPECT_EQ(ReadFile("mine/TWK.DAT"), "mine");
  }
}

TEST_F(PosixDiskTest, MissingFileIsToldApartFromMissingDirectory) {
  WriteFile("FILE", "");
  std::unique_ptr<DiskFile> file;
  EXPECT_EQ(disk.OpenForRead(Path("NONE"), &file), DiskCondition::kNotFound);
  EXPECT_EQ(disk.OpenForRead(Path("NODIR/NONE"), &file), DiskCondition::kPathNotFound);
  EXPECT_EQ(disk.OpenForRead(Path("FILE/NONE"), &file), DiskCondition::kPathNotFound);
  EXPECT_EQ(disk.OpenForReplace(Path("NODIR/NONE"), &file), DiskCondition::kPathNotFound);
  EXPECT_EQ(disk.RemoveFile(Path("NONE")), DiskCondition::kNotFound);
  std::vector<DirEntry> entries;
  EXPECT_EQ(disk.ListDirectory(Path("NODIR"), &entries), DiskCondition::kNotFound);
  EXPECT_EQ(disk.ListDirectory(Path("FILE"), &entries), DiskCondition::kPathNotFound);
}

TEST_F(PosixDiskTest, ListingTellsFilesFromDirectories) {
  WriteFile("a.txt", "");
  std::filesystem::create_directory(Path("Sub"));
  mkfifo(Path("pipe").c_str(), 0600);
  std::vector<DirEntry> entries;
  ASSERT_EQ(disk.ListDirectory(dir, &entries), DiskCondition::kOk);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Sub");
  EXPECT_EQ(entries[0].kind, EntryKind::kDirectory);
  EXPECT_EQ(entries[1].kind, EntryKind::kFile);
  EXPECT_EQ(entries[2].kind, EntryKind::kOther);
}

TEST_F(PosixDiskTest, WritersExcludeEveryoneReadersShare) {
  WriteFile("TWK.DAT", "x");
  std::unique_ptr<DiskFile> r1, r2, w, other;
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &r1), DiskCondition::kOk);
  EXPECT_EQ(disk.OpenForRead(Path("TWK.DAT"), &r2), DiskCondition::kOk);
  EXPECT_EQ(disk.OpenForAppend(Path("TWK.DAT"), &w), DiskCondition::kLocked);
  EXPECT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &w), DiskCondition::kLocked);
  r1.reset();
  r2.reset();
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &w), DiskCondition::kOk);
  EXPECT_EQ(disk.OpenForRead(Path("TWK.DAT"), &other), DiskCondition::kLocked);
  EXPECT_EQ(disk.OpenForAppend(Path("TWK.DAT"), &other), DiskCondition::kLocked);
  // Another program holding the lock is seen the same way.
  w.reset();
  const UniqueFd fd(open(Path("TWK.DAT").c_str(), O_RDONLY));
  ASSERT_EQ(flock(fd.get(), LOCK_EX), 0);
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForRead, "TWK.DAT"), DiskCondition::kLocked);
}

// A reader's replacement takes the reader's own lock exclusive: no conflict inside the
// program, the same conflicts with other programs as any writer.
TEST_F(PosixDiskTest, ReplacementOfAFileBeingRead) {
  WriteFile("TWK.DAT", "old");
  std::unique_ptr<DiskFile> reader, replacement, other;
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
  ASSERT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kOk);
  EXPECT_EQ(Write(*replacement, "new"), std::string("ok"));
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForRead, "TWK.DAT"), DiskCondition::kLocked);
  EXPECT_EQ(replacement->OpenReplacement(&other), DiskCondition::kAccessDenied);
  ASSERT_EQ(replacement->Commit(), DiskCondition::kOk);
  EXPECT_EQ(ReadFile("TWK.DAT"), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
  std::uint8_t bytes[8];
  std::size_t got = 0;
  ASSERT_EQ(reader->Read(0, bytes, &got), DiskCondition::kOk);
  EXPECT_EQ(std::string(bytes, bytes + got), "old");  // still the file it opened
}

// A stamp tells the file that was read from every later state of its name; only an unchanged
// file is removed by RemoveFileIfUnchanged.
TEST_F(PosixDiskTest, StampsTellAChangedFileFromTheOneRead) {
  struct Case {
    const char* what;
    std::function<void(PosixDiskTest&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"untouched", [](PosixDiskTest&) {}, false},
      {"read again", [](PosixDiskTest& t) { t.ReadFile("TWK.DAT"); }, false},
      {"replaced by the same bytes",
       [](PosixDiskTest& t) {
         std::unique_ptr<DiskFile> w;
         ASSERT_EQ(t.disk.OpenForReplace(t.Path("TWK.DAT"), &w), DiskCondition::kOk);
         EXPECT_EQ(t.Write(*w, "old"), std::string("ok"));
         ASSERT_EQ(w->Commit(), DiskCondition::kOk);
       },
       true},
      {"appended to",
       [](PosixDiskTest& t) {
         std::unique_ptr<DiskFile> w;
         ASSERT_EQ(t.disk.OpenForAppend(t.Path("TWK.DAT"), &w), DiskCondition::kOk);
         ASSERT_EQ(w->Commit(), DiskCondition::kOk);
       },
       true},
      {"written in place, same size",
       [](PosixDiskTest& t) {
         const UniqueFd fd(open(t.Path("TWK.DAT").c_str(), O_WRONLY));
         ASSERT_TRUE(fd.valid());
         // A moment the first write cannot have had, whatever the clock's grain.
         const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
         EXPECT_EQ(pwrite(fd.get(), "new", 3, 0), 3);
         EXPECT_EQ(futimens(fd.get(), times), 0);
       },
       true},
      {"grown in place",
       [](PosixDiskTest& t) {
         struct stat st;
         ASSERT_EQ(stat(t.Path("TWK.DAT").c_str(), &st), 0);
         const UniqueFd fd(open(t.Path("TWK.DAT").c_str(), O_WRONLY | O_APPEND));
         ASSERT_TRUE(fd.valid());
         EXPECT_EQ(write(fd.get(), "!", 1), 1);
         const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};  // the old moment kept
         EXPECT_EQ(futimens(fd.get(), times), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("TWK.DAT", "old");
    FileStamp read, now;
    {
      std::unique_ptr<DiskFile> reader;
      ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
      ASSERT_EQ(reader->Stamp(&read), DiskCondition::kOk);
    }
    c.change(*this);
    {
      std::unique_ptr<DiskFile> reader;
      ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
      ASSERT_EQ(reader->Stamp(&now), DiskCondition::kOk);
    }
    EXPECT_EQ(now != read, c.changed);
    EXPECT_EQ(disk.RemoveFileIfUnchanged(Path("TWK.DAT"), read),
              c.changed ? DiskCondition::kChanged : DiskCondition::kOk);
    EXPECT_EQ(Mode("TWK.DAT") != -1, c.changed);
  }
  // A writer of the file keeps the removal out; a missing file is not found; only a reader has a
  // stamp.
  WriteFile("TWK.DAT", "old");
  FileStamp read;
  std::unique_ptr<DiskFile> reader, writer;
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
  ASSERT_EQ(reader->Stamp(&read), DiskCondition::kOk);
  reader.reset();
  ASSERT_EQ(disk.OpenForAppend(Path("TWK.DAT"), &writer), DiskCondition::kOk);
  EXPECT_EQ(writer->Stamp(&read), DiskCondition::kAccessDenied);
  EXPECT_EQ(disk.RemoveFileIfUnchanged(Path("TWK.DAT"), read), DiskCondition::kLocked);
  writer.reset();
  EXPECT_EQ(disk.RemoveFileIfUnchanged(Path("GONE.DAT"), read), DiskCondition::kNotFound);
}

TEST_F(PosixDiskTest, ReplacementOfAFileBeingReadMeetsOtherLocks) {
  WriteFile("TWK.DAT", "old");
  std::unique_ptr<DiskFile> reader, second, replacement;
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &second), DiskCondition::kOk);
  EXPECT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kLocked);
  second.reset();
  // Another program reading the file: still a conflict, and the reader keeps its shared lock,
  // so a writer is still kept out.
  UniqueFd fd(open(Path("TWK.DAT").c_str(), O_RDONLY));
  ASSERT_EQ(flock(fd.get(), LOCK_SH), 0);
  EXPECT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kLocked);
  fd.Reset();
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForReplace, "TWK.DAT"), DiskCondition::kLocked);
  EXPECT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kOk);
  replacement->Abandon();
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
}

// A copy from file to file stays inside the host where it can and goes through reads and
// writes where it cannot (a source on another file system); either way it takes every byte
// from the offset given, in pieces of no more than asked (less than one block, one, several),
// and tells the end by copying nothing.
TEST_F(PosixDiskTest, CopyFromTakesTheRestOfAFile) {
  std::string content;
  // A period that no block size divides, so a block copied from the wrong place shows.
  for (int i = 0; i < 3 << 20; ++i) content.push_back(static_cast<char>(i * 7 % 251));
  std::string shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) shm.clear();
  for (const auto& [where, length] : {std::pair<std::string, std::size_t>{dir, 1 << 20},
                                      {dir, 8 << 20},
                                      {dir, 300000},
                                      {shm, 1 << 20},
                                      {shm, 8 << 20}}) {
    if (where.empty()) continue;
    SCOPED_TRACE(where + ", " + std::to_string(length));
    const std::string sourcePath = where + "/twk-copy-source-" + std::to_string(getpid());
    {
      std::FILE* f = std::fopen(sourcePath.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
    std::unique_ptr<DiskFile> source, target;
    ASSERT_EQ(disk.OpenForRead(sourcePath, &source), DiskCondition::kOk);
    ASSERT_EQ(disk.OpenForReplace(Path("COPY"), &target), DiskCondition::kOk);
    EXPECT_EQ(Write(*target, "head"), std::string("ok"));
    std::uint64_t from = 1000, to = 4;
    for (std::size_t copied = 1; copied != 0;) {
      ASSERT_EQ(target->CopyFrom(*source, from, to, length, &copied), DiskCondition::kOk);
      EXPECT_LE(copied, length);
      from += copied;
      to += copied;
    }
    EXPECT_EQ(from, content.size());
    ASSERT_EQ(target->Commit(), DiskCondition::kOk);
    EXPECT_TRUE(ReadFile("COPY") == "head" + content.substr(1000));
    source.reset();
    std::remove(sourcePath.c_str());
  }
}

// The host's own copy: done on one file system, refused across two and at the source's end
// (the caller then reads and writes), a failure for a descriptor that cannot be written.
TEST_F(PosixDiskTest, CopyInHostAndWhenTheHostCannot) {
  const std::string content(100000, 'c');
  WriteFile("SRC", content);
  const UniqueFd fromFd(open(Path("SRC").c_str(), O_RDONLY));
  const UniqueFd toFd(open(Path("DST").c_str(), O_RDWR | O_CREAT, 0600));
  const int from = fromFd.get(), to = toFd.get();
  std::size_t copied = 0;
  EXPECT_EQ(CopyInHost(from, 10, to, 0, 1 << 20, &copied), DiskCondition::kOk);
  EXPECT_EQ(copied, content.size() - 10);
  EXPECT_EQ(ReadFile("DST"), content.substr(10));
  EXPECT_EQ(CopyInHost(from, content.size(), to, 0, 1 << 20, &copied), std::nullopt);
  EXPECT_EQ(CopyInHost(from, 0, from, 0, 1 << 20, &copied), DiskCondition::kIoError);  // EBADF
  if (std::filesystem::is_directory("/dev/shm")) {
    const std::string other = "/dev/shm/twk-copy-" + std::to_string(getpid());
    const UniqueFd elsewhere(open(other.c_str(), O_RDWR | O_CREAT, 0600));
    EXPECT_EQ(CopyInHost(from, 0, elsewhere.get(), 0, 1 << 20, &copied), std::nullopt);
    unlink(other.c_str());
  }
}

TEST_F(PosixDiskTest, ReadOnlyFilesRefuseWritingAndRemovalToTheUser) {
  WriteFile("RO.DAT", "x");
  chmod(Path("RO.DAT").c_str(), 0444);
  std::filesystem::create_directory(Path("locked"));
  WriteFile("locked/F", "x");
  chmod(Path("locked").c_str(), 0555);
  int result = test::InChild(
      [&] {
        PosixDisk d;
        std::unique_ptr<DiskFile> f;
        int bad = 0;
        if (d.OpenForReplace(Path("RO.DAT"), &f) != DiskCondition::kAccessDenied) bad |= 1;
        if (d.OpenForAppend(Path("RO.DAT"), &f) != DiskCondition::kAccessDenied) bad |= 2;
        if (d.OpenForRead(Path("RO.DAT"), &f) != DiskCondition::kOk) bad |= 4;
        std::unique_ptr<DiskFile> replacement;
        if (f && f->OpenReplacement(&replacement) != DiskCondition::kAccessDenied) bad |= 16;
        if (d.RemoveFile(Path("locked/F")) != DiskCondition::kAccessDenied) bad |= 8;
        if (d.RemoveFile(Path("RO.DAT")) != DiskCondition::kAccessDenied) bad |= 32;
        return bad;
      },
      true);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile("RO.DAT"), "x");
}

TEST(PosixDiskErrnoTest, HostConditions) {
  struct Case {
    int err;
    DiskCondition condition;
  };
  const Case cases[] = {
      {ENOENT, DiskCondition::kNotFound},      {ENOTDIR, DiskCondition::kPathNotFound},
      {EACCES, DiskCondition::kAccessDenied},  {EPERM, DiskCondition::kAccessDenied},
      {EROFS, DiskCondition::kWriteProtected}, {EWOULDBLOCK, DiskCondition::kLocked},
      {ENOSPC, DiskCondition::kDiskFull},      {EDQUOT, DiskCondition::kDiskFull},
      {EMFILE, DiskCondition::kTooManyFiles},  {ENFILE, DiskCondition::kTooManyFiles},
      {ENOMEDIUM, DiskCondition::kNotReady},   {EMEDIUMTYPE, DiskCondition::kMediaError},
      {ENXIO, DiskCondition::kNoDevice},       {EIO, DiskCondition::kIoError},
      {EBADMSG, DiskCondition::kIoError},
  };
  for (const auto& c : cases) EXPECT_EQ(ConditionOfErrno(c.err), c.condition) << c.err;
}

TEST(DriveMapTest, EnvironmentMapsDriveLetters) {
  setenv("TALLYWICK_DRIVE_A", "/", 1);
  setenv("TALLYWICK_DRIVE_C", "", 1);
  unsetenv("TALLYWICK_DRIVE_B");
  DriveMap drives = DriveMapFromEnvironment();
  unsetenv("TALLYWICK_DRIVE_A");
  unsetenv("TALLYWICK_DRIVE_C");
  EXPECT_EQ(drives.roots[0], "/");
  EXPECT_EQ(drives.roots[1], "");
  EXPECT_EQ(drives.roots[2], "/");
  EXPECT_EQ(drives.workingDirectory, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace twk
