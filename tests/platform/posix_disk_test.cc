/*
 * Checks the disk layer against real files, locks and permissions. A replacement is followed from
 * its open through Write to Commit, or to being dropped, while the directory is examined from
 * outside for contents, modes and leftover temporaries. Locks are tried from this process and from
 * a child, because both must meet the same conflicts, except that a reader may replace the file it
 * is reading itself. The last two tests need no directory: they check how errno values become
 * conditions and how environment variables become drive roots.
 */
#include "platform/posix_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/host_dir.h"

namespace twk {
namespace {

using test::HostDirFixture;

// The helpers look at the directory through std::filesystem or from a child process, so what the
// disk reports is compared with what others would find.
struct PosixDiskTest : HostDirFixture {
  // Writes at offset 0 on each call, so a second call would overwrite the first. The count written
  // is not passed on; a caller sees only the condition, by name so that a failed check is
  // readable.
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
    // Directory order is unspecified. In byte order '.' comes before 'T', so a temporary named
    // ".TWK.DAT." and so on sorts ahead of "TWK.DAT", and tests can rely on entries[0].
    std::sort(names.begin(), names.end());
    return names;
  }
  // What another program meets when it opens `name` through `open`.
  using OpenCall = DiskCondition (Disk::*)(const std::string&, std::unique_ptr<DiskFile>*);
  // The child uses a PosixDisk of its own and returns the condition as an int. Its file is closed
  // when the lambda ends, so an open that succeeds leaves no lock behind. Inside this method open
  // is the parameter, not the POSIX call.
  DiskCondition InAnotherProgram(OpenCall open, const std::string& name) {
    return static_cast<DiskCondition>(test::InChild([&] {
      PosixDisk childDisk;
      std::unique_ptr<DiskFile> f;
      return static_cast<int>((childDisk.*open)(Path(name), &f));
    }));
  }

  PosixDisk disk;
};

TEST_F(PosixDiskTest, ReplaceWritesBesideTheTargetAndRenamesAtCommit) {
  WriteFile("TWK.DAT", "old");
  // Gives the old file a mode other than 0600, so that the 0600 seen after the commit can only
  // have come from the temporary.
  chmod(Path("TWK.DAT").c_str(), 0644);
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &file), DiskCondition::kOk);
  EXPECT_EQ(Write(*file, "new content"), std::string("ok"));
  // Until Commit, anyone opening the name still gets the old content.
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Mode(entries[0]), 0600);  // the temporary, a hidden name beside the target
  // rfind with position 0 tests only the start of the name, so this is a prefix check.
  EXPECT_EQ(entries[0].rfind(".TWK.DAT.", 0), 0u);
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
  // Destroying the file without Commit abandons it: the temporary is removed and the target is not
  // touched.
  file.reset();
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
}

TEST_F(PosixDiskTest, NewFilesAreCreatedEmptyAndPrivate) {
  std::unique_ptr<DiskFile> replace, append;
  // With no old file to protect, the target itself appears at open, empty, before any write or
  // commit.
  ASSERT_EQ(disk.OpenForReplace(Path("NEW.DAT"), &replace), DiskCondition::kOk);
  EXPECT_EQ(Mode("NEW.DAT"), 0600);
  EXPECT_EQ(ReadFile("NEW.DAT"), "");
  ASSERT_EQ(disk.OpenForAppend(Path("APP.DAT"), &append), DiskCondition::kOk);
  EXPECT_EQ(Mode("APP.DAT"), 0600);
}

TEST_F(PosixDiskTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
  std::filesystem::create_directory(Path("real"));
  WriteFile("real/TWK.DAT", "old");
  std::filesystem::create_symlink(Path("real/TWK.DAT"), Path("TWK.DAT"));
  std::unique_ptr<DiskFile> file;
  // The replacement has to be renamed over the file the link leads to. Renaming over the link's
  // own name would turn the link into a plain file and leave real/TWK.DAT with "old".
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &file), DiskCondition::kOk);
  Write(*file, "new");
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("TWK.DAT")));
  EXPECT_EQ(ReadFile("real/TWK.DAT"), "new");
}

TEST_F(PosixDiskTest, MissingFileIsToldApartFromMissingDirectory) {
  WriteFile("FILE", "");
  std::unique_ptr<DiskFile> file;
  EXPECT_EQ(disk.OpenForRead(Path("NONE"), &file), DiskCondition::kNotFound);
  // The host reports ENOENT both for this and for the missing file above, and ENOENT alone maps to
  // kNotFound, so the disk has to find out whether the directory is there.
  EXPECT_EQ(disk.OpenForRead(Path("NODIR/NONE"), &file), DiskCondition::kPathNotFound);
  // Here a plain file stands where a directory is needed, which the host reports as ENOTDIR.
  EXPECT_EQ(disk.OpenForRead(Path("FILE/NONE"), &file), DiskCondition::kPathNotFound);
  EXPECT_EQ(disk.OpenForReplace(Path("NODIR/NONE"), &file), DiskCondition::kPathNotFound);
  EXPECT_EQ(disk.RemoveFile(Path("NONE")), DiskCondition::kNotFound);
  std::vector<DirEntry> entries;
  // NODIR is itself the last part of this path and its parent exists, so it counts as not found
  // rather than as a broken path.
  EXPECT_EQ(disk.ListDirectory(Path("NODIR"), &entries), DiskCondition::kNotFound);
  EXPECT_EQ(disk.ListDirectory(Path("FILE"), &entries), DiskCondition::kPathNotFound);
}

TEST_F(PosixDiskTest, ListingTellsFilesFromDirectories) {
  WriteFile("a.txt", "");
  std::filesystem::create_directory(Path("Sub"));
  // A FIFO is neither a regular file nor a directory, which makes it the kOther case.
  mkfifo(Path("pipe").c_str(), 0600);
  std::vector<DirEntry> entries;
  ASSERT_EQ(disk.ListDirectory(dir, &entries), DiskCondition::kOk);
  // Byte order puts upper case first: "Sub", "a.txt", "pipe". The checks by index below depend on
  // it.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  // Three entries also means that "." and ".." are not listed. The assertion stops the test before
  // a shorter list is indexed.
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
  // Either kind of writer needs the file to itself, so one reader is enough to refuse it; both
  // readers must go before the replace below succeeds.
  EXPECT_EQ(disk.OpenForAppend(Path("TWK.DAT"), &w), DiskCondition::kLocked);
  EXPECT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &w), DiskCondition::kLocked);
  r1.reset();
  r2.reset();
  ASSERT_EQ(disk.OpenForReplace(Path("TWK.DAT"), &w), DiskCondition::kOk);
  EXPECT_EQ(disk.OpenForRead(Path("TWK.DAT"), &other), DiskCondition::kLocked);
  EXPECT_EQ(disk.OpenForAppend(Path("TWK.DAT"), &other), DiskCondition::kLocked);
  // Another program holding the lock is seen the same way.
  w.reset();
  // The lock is now taken with plain flock, outside the disk, so the refusal in the child can only
  // come from the host's lock.
  int fd = open(Path("TWK.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForRead, "TWK.DAT"), DiskCondition::kLocked);
  close(fd);
}

// A reader's replacement takes the reader's own lock exclusive: no conflict inside the
// program, the same conflicts with other programs as any writer.
TEST_F(PosixDiskTest, ReplacementOfAFileBeingRead) {
  WriteFile("TWK.DAT", "old");
  std::unique_ptr<DiskFile> reader, replacement, other;
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
  ASSERT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kOk);
  EXPECT_EQ(Write(*replacement, "new"), std::string("ok"));
  // Another reader would be let in beside a shared lock, so this refusal shows that the lock has
  // become exclusive.
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForRead, "TWK.DAT"), DiskCondition::kLocked);
  // A replacement is not a reader and cannot be replaced in its turn.
  EXPECT_EQ(replacement->OpenReplacement(&other), DiskCondition::kAccessDenied);
  ASSERT_EQ(replacement->Commit(), DiskCondition::kOk);
  EXPECT_EQ(ReadFile("TWK.DAT"), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
  std::uint8_t bytes[8];
  std::size_t got = 0;
  // The rename gave the name to a new file, while the reader's descriptor still refers to the old
  // one.
  ASSERT_EQ(reader->Read(0, bytes, &got), DiskCondition::kOk);
  EXPECT_EQ(std::string(bytes, bytes + got), "old");  // still the file it opened
}

TEST_F(PosixDiskTest, ReplacementOfAFileBeingReadMeetsOtherLocks) {
  WriteFile("TWK.DAT", "old");
  std::unique_ptr<DiskFile> reader, second, replacement;
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &reader), DiskCondition::kOk);
  ASSERT_EQ(disk.OpenForRead(Path("TWK.DAT"), &second), DiskCondition::kOk);
  // The second reader belongs to the same program and still counts: only the lock of the reader
  // being replaced is set aside.
  EXPECT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kLocked);
  second.reset();
  // Another program reading the file: still a conflict, and the reader keeps its shared lock,
  // so a writer is still kept out.
  int fd = open(Path("TWK.DAT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_SH), 0);
  EXPECT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kLocked);
  close(fd);
  // flock may drop the old lock when a non-blocking change to exclusive fails, so the reader's
  // shared lock must be shown to have survived. This has to follow close(fd), whose own shared
  // lock would also have kept the writer out.
  EXPECT_EQ(InAnotherProgram(&Disk::OpenForReplace, "TWK.DAT"), DiskCondition::kLocked);
  EXPECT_EQ(reader->OpenReplacement(&replacement), DiskCondition::kOk);
  replacement->Abandon();
  EXPECT_EQ(ReadFile("TWK.DAT"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"TWK.DAT"});
}

TEST_F(PosixDiskTest, ReadOnlyFilesRefuseWritingAndRemovalToTheUser) {
  WriteFile("RO.DAT", "x");
  chmod(Path("RO.DAT").c_str(), 0444);
  std::filesystem::create_directory(Path("locked"));
  // Written before the directory loses its write permission, after which an ordinary user could
  // not create it.
  WriteFile("locked/F", "x");
  chmod(Path("locked").c_str(), 0555);
  int result = test::InChild(
      [&] {
        PosixDisk d;
        std::unique_ptr<DiskFile> f;
        // One bit for each check, as the child returns a single number: 9 would mean that the
        // replace of RO.DAT and the removal of locked/F went wrong.
        int bad = 0;
        if (d.OpenForReplace(Path("RO.DAT"), &f) != DiskCondition::kAccessDenied) bad |= 1;
        if (d.OpenForAppend(Path("RO.DAT"), &f) != DiskCondition::kAccessDenied) bad |= 2;
        if (d.OpenForRead(Path("RO.DAT"), &f) != DiskCondition::kOk) bad |= 4;
        std::unique_ptr<DiskFile> replacement;
        // The test of f avoids a null pointer when the read failed, so with bit 4 set a missing
        // bit 16 says nothing.
        if (f && f->OpenReplacement(&replacement) != DiskCondition::kAccessDenied) bad |= 16;
        if (d.RemoveFile(Path("locked/F")) != DiskCondition::kAccessDenied) bad |= 8;
        // unlink looks at the directory's permissions and not at the file's mode, so where the
        // directory is writable the disk has to make this refusal itself.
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
  // Several of these, such as EIO or ENOMEDIUM, cannot be brought about on an ordinary test disk,
  // so the mapping is called directly. EWOULDBLOCK is what a non-blocking flock gives when the
  // lock is held elsewhere.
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
  // Cleared explicitly, in case the environment the tests run in sets it.
  unsetenv("TALLYWICK_DRIVE_B");
  DriveMap drives = DriveMapFromEnvironment();
  // The map has been built by now, so the variables are removed before the checks and do not reach
  // later tests.
  unsetenv("TALLYWICK_DRIVE_A");
  unsetenv("TALLYWICK_DRIVE_C");
  // Roots are indexed by letter, A being 0 and C being 2.
  EXPECT_EQ(drives.roots[0], "/");
  EXPECT_EQ(drives.roots[1], "");
  EXPECT_EQ(drives.roots[2], "/");
  EXPECT_EQ(drives.workingDirectory, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace twk
