/*
 * Simulates a disk whose names map to shared nodes holding content and lock state. Each open file
 * keeps its node alive even after the name is removed or points to another node. Writers fill a
 * pending node, and only Commit puts their content under the name; Abandon or destruction drops
 * it. Most operations first go through Check, which counts the call, runs a due hook and then
 * looks for an injected failure, so a hook's change is seen by the operation it precedes. The disk
 * must outlive its open files, which refer back to it.
 */
#include "support/memory_disk.h"

#include <algorithm>

namespace twk::test {

struct MemoryDisk::Node {
  std::vector<std::uint8_t> bytes;
  bool readOnly = false;
  int readers = 0;
  bool writer = false;
  // The file's stamp: which file it is, and the moment of its last change, as counters.
  std::uint64_t serial = NextMoment();
  std::int64_t modified = static_cast<std::int64_t>(NextMoment());

  // One counter serves serials and change times alike, so no value is handed out twice and a
  // change shows in the stamp even when the size stays the same.
  static std::uint64_t NextMoment() {
    static std::uint64_t moments = 0;
    return ++moments;
  }
  void Touch() { modified = static_cast<std::int64_t>(NextMoment()); }
  FileStamp Stamp() const {
    return {.device = 1, .inode = serial, .size = bytes.size(), .modifiedNs = modified};
  }
};

namespace {

// "/A/TWK.DAT" gives "/A", and "/A" gives "/". The root is its own parent.
std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// An open file. Its constructor takes the lock on node_, and Release gives it back. For a writer,
// node_ is the locked original while pending_ collects the new content.
class MemoryDisk::File : public DiskFile {
 public:
  // A `created` file is not in the disk's table: its name appears at Commit, as on the host.
  File(MemoryDisk& disk, DiskOp kind, std::string path, std::shared_ptr<Node> node,
       bool created = false)
      : disk_(disk), kind_(kind), path_(std::move(path)), node_(std::move(node)) {
    ++disk_.openFiles_;
    if (kind_ == DiskOp::kOpenForRead) {
      ++node_->readers;
    } else {
      node_->writer = true;
    }
    if (kind_ == DiskOp::kOpenForReplace) pending_ = std::make_shared<Node>();
    // An append, too, writes a replacement that holds the old bytes.
    if (kind_ == DiskOp::kOpenForAppend) pending_ = std::make_shared<Node>(*node_);
    // Here no original exists, so the new node serves as both lock holder and pending content.
    // This must come last, as it overrides the pending node chosen above.
    if (created) pending_ = node_;
  }
  ~File() override { Abandon(); }

  DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                     std::size_t* got) override {
    *got = 0;
    Failure hit;
    bool failing = disk_.Check(DiskOp::kRead, path_, &hit);
    const auto& bytes = Data().bytes;
    std::size_t n = 0;
    // Reading at or past the end is no error: it gives kOk with 0 bytes. With 10 bytes stored,
    // offset 4 and room for 8, n is 6; an injected failure with `stored` 2 cuts it to 2.
    if (offset < bytes.size()) n = std::min<std::size_t>(into.size(), bytes.size() - offset);
    if (failing) n = std::min(n, hit.stored);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset < bytes.size() ? offset : 0), n,
                into.begin());
    *got = n;
    return failing ? hit.condition : DiskCondition::kOk;
  }

  DiskCondition Write(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                      std::size_t* written) override {
    // Records the size asked for, even when the write then fails or stores less.
    disk_.writeSizes_.push_back(bytes.size());
    Failure hit;
    bool failing = disk_.Check(DiskOp::kWrite, path_, &hit);
    std::size_t n = failing ? std::min(hit.stored, bytes.size()) : bytes.size();
    auto& data = Data().bytes;
    // A write beyond the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make
    // it 7 long, with bytes 3 and 4 zero.
    if (data.size() < offset + n) data.resize(offset + n);
    std::copy_n(bytes.begin(), n, data.begin() + static_cast<std::ptrdiff_t>(offset));
    Touched();
    *written = n;
    return failing ? hit.condition : DiskCondition::kOk;
  }

  DiskCondition Size(std::uint64_t* size) override {
    Failure hit;
    if (disk_.Check(DiskOp::kSize, path_, &hit)) return hit.condition;
    *size = Data().bytes.size();
    return DiskCondition::kOk;
  }

  DiskCondition Truncate(std::uint64_t length) override {
    Failure hit;
    if (disk_.Check(DiskOp::kTruncate, path_, &hit)) return hit.condition;
    auto& data = Data().bytes;
    // Only shortens; a length beyond the end leaves the content as it is.
    if (length < data.size()) data.resize(length);
    Touched();
    return DiskCondition::kOk;
  }

  DiskCondition Commit() override {
    if (done_) return DiskCondition::kOk;
    Failure hit;
    // A failed commit keeps the lock and the pending content, so the caller can commit again or
    // abandon.
    if (disk_.Check(DiskOp::kCommit, path_, &hit)) return hit.condition;
    if (pending_) {
      // The rename: the target's name now holds the new content.
      auto fresh = std::make_shared<Node>();
      // The fresh node has its own serial, so the file's stamp differs from the one before, and it
      // starts without locks. The read-only flag is carried over because it belongs to the name,
      // not to the new bytes. Readers of the old node keep the old content.
      fresh->bytes = pending_->bytes;
      fresh->readOnly = node_->readOnly;
      disk_.files_[path_] = fresh;
    }
    Release();
    return DiskCondition::kOk;
  }

  void Abandon() override { Release(); }

  DiskCondition OpenReplacement(std::unique_ptr<DiskFile>* file) override {
    if (kind_ != DiskOp::kOpenForRead || done_) return DiskCondition::kAccessDenied;
    return disk_.Replace(path_, node_, file);
  }

  DiskCondition Stamp(FileStamp* stamp) override {
    if (kind_ != DiskOp::kOpenForRead || done_) return DiskCondition::kAccessDenied;
    *stamp = node_->Stamp();
    return DiskCondition::kOk;
  }

 private:
  // Writers work on the pending node, so Content and other readers of the name see nothing of it
  // before Commit.
  Node& Data() { return pending_ ? *pending_ : *node_; }
  void Touched() { Data().Touch(); }
  void Release() {
    // Commit, Abandon and the destructor all end here; the flag makes sure the lock and the open
    // count are given back once.
    if (done_) return;
    done_ = true;
    --disk_.openFiles_;
    if (kind_ == DiskOp::kOpenForRead) {
      --node_->readers;
    } else {
      node_->writer = false;
    }
  }

  MemoryDisk& disk_;
  DiskOp kind_;
  std::string path_;
  std::shared_ptr<Node> node_;
  std::shared_ptr<Node> pending_;
  bool done_ = false;
};

MemoryDisk::MemoryDisk() {
  directories_.insert("/");
}
MemoryDisk::~MemoryDisk() = default;

void MemoryDisk::AddDirectory(const std::string& path) {
  // Climbs to the root: "/A/B" inserts "/A/B", then "/A", and stops at "/", which the constructor
  // has put in.
  for (std::string dir = path; dir != "/"; dir = Parent(dir)) directories_.insert(dir);
}

void MemoryDisk::AddFile(const std::string& path, std::string_view content) {
  AddDirectory(Parent(path));
  // An existing file keeps its node, so files open on it see the new bytes and its serial stays;
  // only the change time and perhaps the size in its stamp differ.
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();
  node->bytes.assign(content.begin(), content.end());
  node->Touch();
}

bool MemoryDisk::HasFile(const std::string& path) const {
  return files_.count(path) != 0;
}
bool MemoryDisk::HasDirectory(const std::string& path) const {
  return directories_.count(path) != 0;
}

std::string MemoryDisk::Content(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return "";
  return std::string(it->second->bytes.begin(), it->second->bytes.end());
}

void MemoryDisk::SetReadOnly(const std::string& path, bool readOnly) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->readOnly = readOnly;
}

void MemoryDisk::FailAt(DiskOp op, DiskCondition condition, int nth, int times, std::size_t stored,
                        const std::string& path) {
  // Stored as the number of matching calls to let pass: nth 3 with times 2 lets two through and
  // fails the third and fourth.
  failures_.push_back({op, condition, nth - 1, times, stored, path});
}

int MemoryDisk::Calls(DiskOp op) const {
  auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

void MemoryDisk::Before(DiskOp op, const std::string& path, int nth, std::function<void()> action) {
  hooks_.push_back({op, path, nth - 1, std::move(action)});
}

void MemoryDisk::ReplaceByRename(const std::string& path, std::string_view content) {
  // Dropping the name first forces AddFile to make a new node, with a new serial and no locks or
  // read-only flag.
  files_.erase(path);
  AddFile(path, content);
}

bool MemoryDisk::Check(DiskOp op, const std::string& path, Failure* hit) {
  ++calls_[op];
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if (it->op != op || it->path != path) continue;
    // Compares before decrementing, so a skip of 2 lets two calls pass and fires on the third.
    if (it->skip-- > 0) continue;
    // The action may use this disk and add hooks, which can invalidate the iterator. It is
    // therefore moved out and its entry erased before it runs, and the loop ends afterwards; at
    // most one hook fires per call.
    const std::function<void()> action = std::move(it->action);
    hooks_.erase(it);
    action();
    break;
  }
  for (auto& f : failures_) {
    // An entry with times 0 is used up; a negative count is never lowered and so goes on failing.
    if (f.op != op || (!f.path.empty() && f.path != path) || f.times == 0) continue;
    // The first entry that applies ends the search, so a call it fails does not count towards the
    // skips of later entries.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    *hit = f;
    return true;
  }
  return false;
}

DiskCondition MemoryDisk::ParentCondition(const std::string& path) const {
  return directories_.count(Parent(path)) ? DiskCondition::kOk : DiskCondition::kPathNotFound;
}

DiskCondition MemoryDisk::Open(DiskOp op, const std::string& path,
                               std::unique_ptr<DiskFile>* file) {
  Failure hit;
  // Injected failures come before the real checks, so they apply even to a path that does not
  // exist.
  if (Check(op, path, &hit)) return hit.condition;
  if (DiskCondition c = ParentCondition(path); c != DiskCondition::kOk) return c;
  if (directories_.count(path)) return DiskCondition::kAccessDenied;
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (op == DiskOp::kOpenForRead) return DiskCondition::kNotFound;
    *file = std::make_unique<File>(*this, op, path, std::make_shared<Node>(), true);
    return DiskCondition::kOk;
  }
  Node& node = *it->second;
  if (op != DiskOp::kOpenForRead && node.readOnly) return DiskCondition::kAccessDenied;
  // Readers share a file, while a writer needs it alone.
  if (node.writer || (op != DiskOp::kOpenForRead && node.readers > 0))
    return DiskCondition::kLocked;
  *file = std::make_unique<File>(*this, op, path, it->second);
  return DiskCondition::kOk;
}

DiskCondition MemoryDisk::Replace(const std::string& path, const std::shared_ptr<Node>& node,
                                  std::unique_ptr<DiskFile>* file) {
  Failure hit;
  if (Check(DiskOp::kOpenForReplace, path, &hit)) return hit.condition;
  if (node->readOnly) return DiskCondition::kAccessDenied;
  // The reader's own lock turns exclusive; any other holder conflicts, as on the host.
  if (node->writer || node->readers > 1) return DiskCondition::kLocked;
  *file = std::make_unique<File>(*this, DiskOp::kOpenForReplace, path, node);
  return DiskCondition::kOk;
}

DiskCondition MemoryDisk::OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) {
  return Open(DiskOp::kOpenForRead, path, file);
}

DiskCondition MemoryDisk::OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) {
  return Open(DiskOp::kOpenForReplace, path, file);
}

DiskCondition MemoryDisk::OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) {
  return Open(DiskOp::kOpenForAppend, path, file);
}

DiskCondition MemoryDisk::ListDirectory(const std::string& path, std::vector<DirEntry>* entries) {
  entries->clear();
  Failure hit;
  if (Check(DiskOp::kListDirectory, path, &hit)) return hit.condition;
  if (files_.count(path)) return DiskCondition::kPathNotFound;
  if (!directories_.count(path)) return DiskCondition::kNotFound;
  // The closing slash keeps "/AB" out of the listing of "/A"; the root already ends in one.
  std::string prefix = path == "/" ? "/" : path + "/";
  auto child = [&](const std::string& p) {
    // Leaves out the directory itself and anything deeper: under "/A/", "/A/X" counts but "/A/X/Y"
    // does not.
    return p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
           p.find('/', prefix.size()) == std::string::npos;
  };
  for (const auto& d : directories_) {
    if (child(d)) entries->push_back({d.substr(prefix.size()), EntryKind::kDirectory});
  }
  for (const auto& [p, node] : files_) {
    if (child(p)) entries->push_back({p.substr(prefix.size()), EntryKind::kFile});
  }
  return DiskCondition::kOk;
}

DiskCondition MemoryDisk::RemoveFile(const std::string& path) {
  Failure hit;
  if (Check(DiskOp::kRemoveFile, path, &hit)) return hit.condition;
  if (DiskCondition c = ParentCondition(path); c != DiskCondition::kOk) return c;
  auto it = files_.find(path);
  if (it == files_.end()) return DiskCondition::kNotFound;
  if (it->second->readOnly) return DiskCondition::kAccessDenied;
  // Only the name goes. Readers do not prevent it and can read on through their own reference.
  files_.erase(it);
  return DiskCondition::kOk;
}

DiskCondition MemoryDisk::SweepTemporaries(const std::string& path) {
  Failure hit;
  if (Check(DiskOp::kSweepTemporaries, path, &hit)) return hit.condition;
  return DiskCondition::kOk;
}

DiskCondition MemoryDisk::RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) {
  // These refusals come before RemoveFile, so they are not counted as kRemoveFile calls. A missing
  // file passes both tests and gets its condition from RemoveFile.
  auto it = files_.find(path);
  if (it != files_.end() && it->second->writer) return DiskCondition::kLocked;
  if (it != files_.end() && it->second->Stamp() != read) return DiskCondition::kChanged;
  return RemoveFile(path);
}

}  // namespace twk::test
