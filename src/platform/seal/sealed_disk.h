#pragma once
// A disk that keeps a sealed register sealed: it wraps the host disk, so the channels and
// everything above them see plain bytes. A file that begins with the seal magic is read by
// decrypting it whole into locked memory. A directory is sealed when its TWK.DAT or TWK.ENC
// is; those two files, written there, are kept in locked memory until their commit and reach
// the host disk only sealed, through the host's atomic replace (an append too). No plain byte
// of a sealed register is ever written to the host. Every other file (an export, a printer
// file) and the files of a plain directory pass through unchanged.
//
// One key per directory and run: the first sealed register file read (or the seal command)
// gives the directory its key, and every register file written there carries that key's
// header and its own role. A file sealed under another salt gets its own passphrase asked.

#include "platform/host_room.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/passphrase_source.h"
#include "platform/seal/sealed_format.h"

namespace twk {

class SealedDisk : public Disk {
 public:
  // Passphrases come from `source`, asked when a sealed file is first met.
  SealedDisk(Disk& host, PassphraseSource& source);
  ~SealedDisk() override;

  // Sealed files give kSealBroken when damaged or not readable by this build, kSealLocked
  // when no passphrase was given; the file stays as it is. A write that would take a sealed
  // file past kMaxSealedContent is kDiskFull.
  DiskCondition OpenForRead(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition OpenForReplace(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition OpenForAppend(const std::string& path, std::unique_ptr<DiskFile>* file) override;
  DiskCondition ListDirectory(const std::string& path, std::vector<DirEntry>* entries) override;
  DiskCondition RemoveFile(const std::string& path) override;
  DiskCondition RemoveFileIfUnchanged(const std::string& path, const FileStamp& read) override;
  DiskCondition SweepTemporaries(const std::string& path) override;

  // How host file `path` begins, read without asking for anything: kNotFound when missing;
  // kBroken also for the whole magic before a header that does not check.
  DiskCondition SealOf(const std::string& path, FileSeal* seal);

  // From now on, files written in host directory `dir` are sealed with `key` (the seal
  // command). Replaces the key the directory had.
  void SealDirectory(const std::string& dir, SealKey key);
  // From now on, files written in `dir` are plain (the unseal command); keys already read stay
  // for reading.
  void UnsealDirectory(const std::string& dir);
  // Whether files written in `dir` are sealed now; may ask for the passphrase of a sealed file
  // found there. kOk with *sealed set, or the condition of that asking.
  DiskCondition DirectorySealed(const std::string& dir, bool* sealed);

  // For the files this disk hands out: the replacement of `reader`, host file `path` open for
  // reading, sealed when it is a register file and its directory is sealed.
  DiskCondition ReplaceBeside(const std::string& path, DiskFile& reader,
                              std::unique_ptr<DiskFile>* file);

  struct DirectoryKeys;

 private:
  // Whether file `path` may be replaced: not when it is a damaged seal, nor when it is sealed
  // and its whole content does not authenticate (its passphrase asked as for a read).
  DiskCondition CheckTarget(const std::string& path);
  // The key for writing the register's files in `dir`: nullptr for a plain directory;
  // kSealBroken when a register file there is a damaged seal and none gives a key.
  DiskCondition WritingKey(const std::string& dir, std::shared_ptr<const SealKey>* key);
  // The key that opens a file of `dir` sealed with `params`, asking for it under `fileName`.
  DiskCondition KeyFor(const std::string& dir, const std::string& fileName,
                       const SealParams& params, std::shared_ptr<const SealKey>* key);
  // Opens host file `path` for reading and, when it is sealed, its plain content into *plain
  // (*sealed set, also when that fails). A plain file leaves *plain empty. A register file
  // whose header names the other role is kSealBroken.
  DiskCondition OpenHost(const std::string& path, std::unique_ptr<DiskFile>* hostFile, bool* sealed,
                         SecureBuffer* plain);

  Disk& host_;
  PassphraseSource& source_;
  std::map<std::string, DirectoryKeys> keys_;
};

// Shuts a process holding secrets off from core dumps and from being traced by processes of
// the same user (no core file on SIGQUIT or a crash). Idempotent.
void KeepSecretsFromDumps();

}  // namespace twk
