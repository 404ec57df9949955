#include "platform/seal/sealed_disk.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>

namespace twk {

struct SealedDisk::DirectoryKeys {
  // The key files written here are sealed with; null for plain writes.
  std::shared_ptr<const SealKey> writing;
  // Set by UnsealDirectory: writes are plain even while sealed files are there.
  bool unsealed = false;
  // Every key met in this directory, the writing one included.
  std::vector<std::shared_ptr<const SealKey>> known;
};

namespace {

std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The role of host file `name`: the register's two files, whatever case the host gave their
// names; kNone for every other file, which is never sealed.
SealRole RoleOfName(std::string_view name) {
  auto same = [&](std::string_view role) {
    return name.size() == role.size() &&
           std::equal(name.begin(), name.end(), role.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
           });
  };
  if (same("TWK.DAT")) return SealRole::kData;
  if (same("TWK.ENC")) return SealRole::kEncoded;
  return SealRole::kNone;
}

// Reads `file` from its start into *bytes, at most `limit` bytes; *whole is false when the
// file holds more than that.
DiskCondition ReadStart(DiskFile& file, std::size_t limit, std::vector<std::uint8_t>* bytes,
                        bool* whole) {
  bytes->clear();
  *whole = false;
  std::vector<std::uint8_t> block(std::min<std::size_t>(limit + 1, 65536));
  while (bytes->size() <= limit) {
    std::size_t want = std::min(block.size(), limit + 1 - bytes->size());
    std::size_t got = 0;
    if (DiskCondition c = file.Read(bytes->size(), std::span(block.data(), want), &got);
        c != DiskCondition::kOk) {
      return c;
    }
    if (got == 0) {
      *whole = true;
      return DiskCondition::kOk;
    }
    bytes->insert(bytes->end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  }
  bytes->resize(limit);
  return DiskCondition::kOk;
}

// What the start of a host file says of its seal.
struct SealHeader {
  FileSeal seal = FileSeal::kPlain;
  SealParams params;  // of a sound sealed header
  SealRole role = SealRole::kNone;
};

// Reads the start of `file`. A whole magic before a header this build cannot read is kBroken.
DiskCondition SniffSeal(DiskFile& file, SealHeader* header) {
  std::vector<std::uint8_t> start;
  bool whole = false;
  if (DiskCondition c = ReadStart(file, kSealHeaderSize, &start, &whole); c != DiskCondition::kOk) {
    return c;
  }
  header->seal = ClassifySeal(start);
  if (header->seal == FileSeal::kSealed &&
      ReadSealParams(start, &header->params, &header->role) != SealStatus::kOk) {
    header->seal = FileSeal::kBroken;
  }
  return DiskCondition::kOk;
}

// A plain file as the host gives it; the replacement of a register file is sealed once its
// directory has become sealed.
class PlainFile : public DiskFile {
 public:
  PlainFile(std::unique_ptr<DiskFile> host, SealedDisk& disk, std::string path)
      : host_(std::move(host)), disk_(disk), path_(std::move(path)) {}
  DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                     std::size_t* got) override {
    return host_->Read(offset, into, got);
  }
  DiskCondition Write(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                      std::size_t* written) override {
    return host_->Write(offset, bytes, written);
  }
  DiskCondition Size(std::uint64_t* size) override { return host_->Size(size); }
  DiskCondition Truncate(std::uint64_t length) override { return host_->Truncate(length); }
  DiskCondition Commit() override { return host_->Commit(); }
  void Abandon() override { host_->Abandon(); }
  DiskCondition OpenReplacement(std::unique_ptr<DiskFile>* file) override {
    return disk_.ReplaceBeside(path_, *host_, file);
  }
  DiskCondition CopyFrom(DiskFile& source, std::uint64_t sourceOffset, std::uint64_t offset,
                         std::size_t length, std::size_t* copied) override {
    return host_->CopyFrom(source, sourceOffset, offset, length, copied);
  }
  int HostDescriptor() const override { return host_->HostDescriptor(); }
  DiskCondition Stamp(FileStamp* stamp) override { return host_->Stamp(stamp); }

 private:
  std::unique_ptr<DiskFile> host_;
  SealedDisk& disk_;
  std::string path_;
};

// The content of a sealed file while it is open, in locked memory. A reader keeps the host
// file (and its lock) open so that its replacement can be opened beside it; a writer holds
// the host replacement and fills it with the sealed bytes at Commit.
class SealedFile : public DiskFile {
 public:
  SealedFile(std::unique_ptr<DiskFile> reader, std::unique_ptr<DiskFile> replacement,
             std::shared_ptr<const SealKey> key, SecureBuffer plain, SealedDisk& disk,
             std::string path)
      : reader_(std::move(reader)),
        replacement_(std::move(replacement)),
        key_(std::move(key)),
        plain_(std::move(plain)),
        disk_(disk),
        path_(std::move(path)),
        role_(RoleOfName(NameOf(path_))) {}
  ~SealedFile() override { Abandon(); }

  DiskCondition Read(std::uint64_t offset, std::span<std::uint8_t> into,
                     std::size_t* got) override {
    *got = 0;
    if (offset < plain_.size()) {
      *got = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), plain_.size() - offset));
      std::memcpy(into.data(), plain_.data() + offset, *got);
    }
    return DiskCondition::kOk;
  }

  DiskCondition Write(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                      std::size_t* written) override {
    *written = 0;
    if (!replacement_) return DiskCondition::kAccessDenied;
    if (offset + bytes.size() > kMaxSealedContent) return DiskCondition::kDiskFull;
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (end > plain_.size()) plain_.Resize(end);
    if (!bytes.empty()) std::memcpy(plain_.data() + offset, bytes.data(), bytes.size());
    *written = bytes.size();
    return DiskCondition::kOk;
  }

  DiskCondition Size(std::uint64_t* size) override {
    *size = plain_.size();
    return DiskCondition::kOk;
  }

  DiskCondition Truncate(std::uint64_t length) override {
    if (!replacement_) return DiskCondition::kAccessDenied;
    if (length > kMaxSealedContent) return DiskCondition::kDiskFull;
    plain_.Resize(static_cast<std::size_t>(length));
    return DiskCondition::kOk;
  }

  DiskCondition Commit() override {
    if (replacement_) {
      std::vector<std::uint8_t> sealed;
      if (SealContent(*key_, role_, plain_.span(), &sealed) != SealStatus::kOk) {
        return DiskCondition::kDiskFull;
      }
      // A retried commit writes afresh from the start and cuts what an earlier try left.
      std::size_t written = 0;
      if (DiskCondition c = replacement_->Write(0, sealed, &written); c != DiskCondition::kOk) {
        return c;
      }
      if (DiskCondition c = replacement_->Truncate(sealed.size()); c != DiskCondition::kOk) {
        return c;
      }
      if (DiskCondition c = replacement_->Commit(); c != DiskCondition::kOk) return c;
      replacement_.reset();
    }
    if (reader_) reader_->Commit();
    reader_.reset();
    plain_ = SecureBuffer();
    return DiskCondition::kOk;
  }

  void Abandon() override {
    if (replacement_) replacement_->Abandon();
    if (reader_) reader_->Abandon();
    replacement_.reset();
    reader_.reset();
    plain_ = SecureBuffer();
  }

  DiskCondition OpenReplacement(std::unique_ptr<DiskFile>* file) override {
    // A sealed file of another name (a backup) is read, never replaced: only the register's
    // files are sealed, and its plain bytes must not land beside it.
    if (!reader_ || replacement_ || role_ == SealRole::kNone) return DiskCondition::kAccessDenied;
    return disk_.ReplaceBeside(path_, *reader_, file);
  }

  // The stamp of the sealed host file: its bytes are what was read.
  DiskCondition Stamp(FileStamp* stamp) override {
    if (!reader_ || replacement_) return DiskCondition::kAccessDenied;
    return reader_->Stamp(stamp);
  }

 private:
  std::unique_ptr<DiskFile> reader_;
  std::unique_ptr<DiskFile> replacement_;
  std::shared_ptr<const SealKey> key_;
  SecureBuffer plain_;
  SealedDisk& disk_;
  std::string path_;
  SealRole role_;
};

}  // namespace

SealedDisk::SealedDisk(Disk& host, PassphraseSource& source) : host_(host), source_(source) {}

SealedDisk::~SealedDisk() = default;

DiskCondition SealedDisk::KeyFor(const std::string& dir, const std::string& fileName,
                                 const SealParams& params, std::shared_ptr<const SealKey>* key) {
  DirectoryKeys& keys = keys_[dir];
  for (const auto& known : keys.known) {
    if (known->params == params) {
      *key = known;
      return DiskCondition::kOk;
    }
  }
  // Before the first keystroke of a passphrase: no tracer may read it, no core may keep it.
  KeepSecretsFromDumps();
  for (bool again = false;; again = true) {
    SecureBuffer passphrase;
    if (!source_.Ask(fileName, again, &passphrase)) return DiskCondition::kSealLocked;
    auto derived = std::make_shared<SealKey>();
    switch (DeriveSealKey(passphrase.span(), params, derived.get())) {
      case SealStatus::kOk:
        keys.known.push_back(derived);
        if (!keys.writing && !keys.unsealed && RoleOfName(fileName) != SealRole::kNone) {
          keys.writing = derived;
        }
        *key = std::move(derived);
        return DiskCondition::kOk;
      case SealStatus::kWrongPassphrase:
        continue;
      case SealStatus::kNoMemory:
        return DiskCondition::kIoError;
      default:
        return DiskCondition::kSealBroken;
    }
  }
}

DiskCondition SealedDisk::OpenHost(const std::string& path, std::unique_ptr<DiskFile>* hostFile,
                                   bool* sealed, SecureBuffer* plain) {
  *sealed = false;
  if (DiskCondition c = host_.OpenForRead(path, hostFile); c != DiskCondition::kOk) return c;
  // The whole sealed file is read at once: a chunk stream can be told sound only at its end.
  // Its bound leaves room for the header and each chunk's tag (17 bytes per 64 KiB), no more.
  const std::size_t limit = kSealHeaderSize + kMaxSealedContent + kMaxSealedContent / 1024;
  SealHeader header;
  if (DiskCondition c = SniffSeal(**hostFile, &header); c != DiskCondition::kOk) return c;
  if (header.seal == FileSeal::kPlain) return DiskCondition::kOk;
  *sealed = header.seal == FileSeal::kSealed;
  if (!*sealed) return DiskCondition::kSealBroken;
  std::vector<std::uint8_t> bytes;
  bool whole = false;
  if (DiskCondition c = ReadStart(**hostFile, limit, &bytes, &whole); c != DiskCondition::kOk) {
    return c;
  }
  const SealRole expected = RoleOfName(NameOf(path));
  // A file naming the other role is one copied over this one: damage, known before asking.
  if (!whole ||
      (expected != SealRole::kNone && header.role != SealRole::kNone && header.role != expected)) {
    return DiskCondition::kSealBroken;
  }
  std::shared_ptr<const SealKey> key;
  if (DiskCondition c = KeyFor(ParentOf(path), NameOf(path), header.params, &key);
      c != DiskCondition::kOk) {
    return c;
  }
  switch (OpenSealed(*key, bytes, plain, expected)) {
    case SealStatus::kOk:
      return DiskCondition::kOk;
    case SealStatus::kNoMemory:
      return DiskCondition::kIoError;
    default:
      return DiskCondition::kSealBroken;
  }
}

DiskCondition SealedDisk::DirectorySealed(const std::string& dir, bool* sealed) {
  std::shared_ptr<const SealKey> key;
  DiskCondition c = WritingKey(dir, &key);
  *sealed = key != nullptr;
  return c;
}

DiskCondition SealedDisk::WritingKey(const std::string& dir, std::shared_ptr<const SealKey>* key) {
  *key = nullptr;
  auto it = keys_.find(dir);
  if (it != keys_.end() && (it->second.writing || it->second.unsealed)) {
    *key = it->second.writing;
    return DiskCondition::kOk;
  }
  // No key yet: the directory is sealed when one of the register's files is sealed, and that
  // file's key becomes its key; no other file has a say. A register file that is a damaged
  // seal leaves no key to write with: nothing of the register is written plain beside it. A
  // directory that cannot be listed is taken as plain; its files meet that failure.
  std::vector<DirEntry> entries;
  if (host_.ListDirectory(dir, &entries) != DiskCondition::kOk) return DiskCondition::kOk;
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  bool damaged = false;
  for (const DirEntry& entry : entries) {
    if (entry.kind != EntryKind::kFile || RoleOfName(entry.name) == SealRole::kNone) continue;
    std::unique_ptr<DiskFile> file;
    if (host_.OpenForRead(dir + (dir == "/" ? "" : "/") + entry.name, &file) !=
        DiskCondition::kOk) {
      continue;
    }
    SealHeader header;
    if (SniffSeal(*file, &header) != DiskCondition::kOk || header.seal == FileSeal::kPlain) {
      continue;
    }
    if (header.seal == FileSeal::kBroken) {
      damaged = true;
      continue;
    }
    file.reset();
    std::shared_ptr<const SealKey> found;
    if (DiskCondition c = KeyFor(dir, entry.name, header.params, &found); c != DiskCondition::kOk) {
      return c;
    }
    *key = keys_[dir].writing;
    return DiskCondition::kOk;
  }
  return damaged ? DiskCondition::kSealBroken : DiskCondition::kOk;
}

DiskCondition SealedDisk::ReplaceBeside(const std::string& path, DiskFile& reader,
                                        std::unique_ptr<DiskFile>* file) {
  const std::string dir = ParentOf(path);
  std::shared_ptr<const SealKey> key;
  if (RoleOfName(NameOf(path)) != SealRole::kNone) {
    if (DiskCondition c = WritingKey(dir, &key); c != DiskCondition::kOk) return c;
  }
  std::unique_ptr<DiskFile> replacement;
  if (DiskCondition c = reader.OpenReplacement(&replacement); c != DiskCondition::kOk) return c;
  if (!key) {
    *file = std::move(replacement);
  } else {
    *file = std::make_unique<SealedFile>(nullptr, std::move(replacement), std::move(key),
                                         SecureBuffer(), *this, path);
  }
  return DiskCondition::kOk;
}

DiskCondition SealedDisk::OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) {
  std::unique_ptr<DiskFile> hostFile;
  bool sealed = false;
  SecureBuffer plain;
  if (DiskCondition c = OpenHost(path, &hostFile, &sealed, &plain); c != DiskCondition::kOk) {
    return c;
  }
  if (sealed) {
    *file = std::make_unique<SealedFile>(std::move(hostFile), nullptr, nullptr, std::move(plain),
                                         *this, path);
  } else {
    *file = std::make_unique<PlainFile>(std::move(hostFile), *this, path);
  }
  return DiskCondition::kOk;
}

DiskCondition SealedDisk::CheckTarget(const std::string& path) {
  std::unique_ptr<DiskFile> old;
  bool sealed = false;
  SecureBuffer plain;
  const DiskCondition c = OpenHost(path, &old, &sealed, &plain);
  // A target that cannot be read plain is the replacement's to meet.
  return sealed || c == DiskCondition::kSealBroken ? c : DiskCondition::kOk;
}

DiskCondition SealedDisk::OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) {
  const std::string dir = ParentOf(path);
  // A broken seal is never overwritten, sealed directory or not: it may be all there is of a
  // register. A sealed one is, once the whole of it is known to be sound.
  if (DiskCondition c = CheckTarget(path); c != DiskCondition::kOk) return c;
  std::shared_ptr<const SealKey> key;
  if (RoleOfName(NameOf(path)) != SealRole::kNone) {
    if (DiskCondition c = WritingKey(dir, &key); c != DiskCondition::kOk) return c;
  }
  if (!key) return host_.OpenForReplace(path, file);
  std::unique_ptr<DiskFile> replacement;
  if (DiskCondition c = host_.OpenForReplace(path, &replacement); c != DiskCondition::kOk) {
    return c;
  }
  *file = std::make_unique<SealedFile>(nullptr, std::move(replacement), std::move(key),
                                       SecureBuffer(), *this, path);
  return DiskCondition::kOk;
}

DiskCondition SealedDisk::OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) {
  const std::string dir = ParentOf(path);
  std::unique_ptr<DiskFile> reader;
  bool sealed = false;
  SecureBuffer plain;
  DiskCondition c = OpenHost(path, &reader, &sealed, &plain);
  if (c != DiskCondition::kOk && c != DiskCondition::kNotFound) return c;
  std::shared_ptr<const SealKey> key;
  if (RoleOfName(NameOf(path)) != SealRole::kNone) {
    if (DiskCondition k = WritingKey(dir, &key); k != DiskCondition::kOk) return k;
  } else if (sealed) {
    return DiskCondition::kAccessDenied;  // as its replacement: read, never written
  }
  if (!key) {
    reader.reset();
    return host_.OpenForAppend(path, file);
  }
  if (c == DiskCondition::kOk && !sealed) {
    // A plain file in a sealed directory is sealed by its first append.
    bool whole = false;
    std::vector<std::uint8_t> bytes;
    if (DiskCondition r = ReadStart(*reader, kMaxSealedContent, &bytes, &whole);
        r != DiskCondition::kOk) {
      return r;
    }
    if (!whole) return DiskCondition::kDiskFull;
    plain =
        SecureBuffer(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    WipeBytes(bytes.data(), bytes.size());
  }
  // Every append to a sealed file is a whole replacement, committed atomically.
  std::unique_ptr<DiskFile> replacement;
  DiskCondition r =
      reader ? reader->OpenReplacement(&replacement) : host_.OpenForReplace(path, &replacement);
  if (r != DiskCondition::kOk) return r;
  *file = std::make_unique<SealedFile>(std::move(reader), std::move(replacement), std::move(key),
                                       std::move(plain), *this, path);
  return DiskCondition::kOk;
}

DiskCondition SealedDisk::ListDirectory(const std::string& path, std::vector<DirEntry>* entries) {
  return host_.ListDirectory(path, entries);
}

DiskCondition SealedDisk::RemoveFile(const std::string& path) {
  return host_.RemoveFile(path);
}

DiskCondition SealedDisk::RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) {
  return host_.RemoveFileIfUnchanged(path, read);
}

DiskCondition SealedDisk::SweepTemporaries(const std::string& path) {
  return host_.SweepTemporaries(path);
}

DiskCondition SealedDisk::SealOf(const std::string& path, FileSeal* seal) {
  std::unique_ptr<DiskFile> file;
  if (DiskCondition c = host_.OpenForRead(path, &file); c != DiskCondition::kOk) return c;
  SealHeader header;
  if (DiskCondition c = SniffSeal(*file, &header); c != DiskCondition::kOk) return c;
  *seal = header.seal;
  return DiskCondition::kOk;
}

void SealedDisk::SealDirectory(const std::string& dir, SealKey key) {
  KeepSecretsFromDumps();
  DirectoryKeys& keys = keys_[dir];
  keys.writing = std::make_shared<SealKey>(std::move(key));
  keys.known.push_back(keys.writing);
  keys.unsealed = false;
}

void SealedDisk::UnsealDirectory(const std::string& dir) {
  DirectoryKeys& keys = keys_[dir];
  keys.writing = nullptr;
  keys.unsealed = true;
}

void KeepSecretsFromDumps() {
  static bool done = false;
  if (done) return;
  done = true;
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace twk
