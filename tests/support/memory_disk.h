#pragma once
// An in-memory disk: files and directories in maps, host-like locks, and failures injected at a
// chosen operation with a chosen condition. Paths are absolute, "/"-separated, without "." or
// ".." components.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"

namespace twk::test {

enum class DiskOp {
  kOpenForRead,
  kOpenForReplace,
  kOpenForAppend,
  kListDirectory,
  kRemoveFile,
  kSweepTemporaries,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kCommit,
};

class MemoryDisk : public Disk {
 public:
  MemoryDisk();
  ~MemoryDisk() override;

  // Creates directory `path` and its parents.
  void AddDirectory(const std::string& path);
  // Creates or overwrites file `path` (parents created).
  void AddFile(const std::string& path, std::string_view content);
  bool HasFile(const std::string& path) const;
  bool HasDirectory(const std::string& path) const;
  // The file's bytes as they stand (committed content only); "" when missing.
  std::string Content(const std::string& path) const;
  // A read-only file: opens for writing and removal give kAccessDenied.
  void SetReadOnly(const std::string& path, bool readOnly = true);

  // The `nth` call from now (1 = the next) of `op`, on `path` only when given, and the
  // `times` - 1 calls after it (times < 0: all of them) fail with `condition`. A failing kWrite
  // first stores `stored` bytes; a failing kRead first delivers `stored` bytes.
  void FailAt(DiskOp op, DiskCondition condition, int nth = 1, int times = 1,
              std::size_t stored = 0, const std::string& path = "");

  // Runs `action` once, right before the `nth` call from now of `op` on `path`: another
  // program's change at that moment.
  void Before(DiskOp op, const std::string& path, int nth, std::function<void()> action);
  // Puts a new file at `path` as a rename over it does (a sync engine's new version): the
  // readers of the old one keep reading it.
  void ReplaceByRename(const std::string& path, std::string_view content);

  // How often `op` was called, and the sizes given to every Write in order.
  int Calls(DiskOp op) const;
  const std::vector<std::size_t>& WriteSizes() const { return writeSizes_; }
  // Files opened and not yet committed or abandoned.
  int OpenFiles() const { return openFiles_; }

  DiskCondition OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition ListDirectory(const std::string& path, std::vector<DirEntry>* entries) override;
  DiskCondition RemoveFile(const std::string& path) override;
  DiskCondition RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) override;
  // Has no temporaries to sweep: counts the call (and fails it on demand).
  DiskCondition SweepTemporaries(const std::string& path) override;

  struct Node;
  class File;

 private:
  friend class File;
  struct Failure {
    DiskOp op;
    DiskCondition condition;
    int skip;
    int times;
    std::size_t stored;
    std::string path;
  };
  // Counts the call of `op`; true with *hit set when an injected failure applies to it.
  bool Check(DiskOp op, const std::string& path, Failure* hit);
  DiskCondition ParentCondition(const std::string& path) const;
  DiskCondition Open(DiskOp op, const std::string& path, std::unique_ptr<DiskFile>* file);
  // The replacement opened by a reader of `node` (counted and failed as kOpenForReplace).
  DiskCondition Replace(const std::string& path, const std::shared_ptr<Node>& node,
                        std::unique_ptr<DiskFile>* file);

  std::set<std::string> directories_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::vector<Failure> failures_;
  struct Hook {
    DiskOp op;
    std::string path;
    int skip;
    std::function<void()> action;
  };
  std::vector<Hook> hooks_;
  std::map<DiskOp, int> calls_;
  std::vector<std::size_t> writeSizes_;
  int openFiles_ = 0;
};

}  // namespace twk::test
