/*
 * Seals a register's data files under a passphrase and turns sealed ones back into plain files.
 * Both commands first list the files that are there with their seal state and refuse states they
 * cannot work from. They then change how the host's seals treat the directory, and last rewrite
 * the files still in the old form. The order matters, since a rewrite takes its form from the
 * directory's setting at that moment. A failure leaves as an exception and may leave one file
 * converted and the other not; both commands accept such a pair and finish it.
 */
#include "commands/seal_commands.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "commands/command_errors.h"
#include "console/channels.h"
#include "console/error.h"
#include "console/file_names.h"
#include "platform/seal/sealed_disk.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "records/data_file.h"

namespace twk {

namespace {

// Counted in characters, not bytes. The messages in PassphraseFault spell out 8 and 255, so a
// change to either limit has to be made there too.
constexpr int kMinPassphraseCharacters = 8;
constexpr int kMaxPassphraseCharacters = 255;  // what the passphrase box takes
// In the order they are handled. The first name also stands in the not-found message and is handed
// to the question for a new passphrase.
constexpr std::string_view kRegisterFiles[] = {"TWK.DAT", "TWK.ENC"};

// A file found on disk, with its seal state from before the command changed anything. The later
// loops choose by this snapshot, which Rewrite does not update.
struct RegisterFile {
  std::string shown;  // its name in messages: the host path
  std::string path;
  FileSeal seal = FileSeal::kPlain;
};

// The register files that the data path holds, and the host directory that holds them.
std::vector<RegisterFile> PresentFiles(CommandHost& host, const std::string& typed,
                                       std::string* dir) {
  ChannelTable channels(host.disk, host.drives);
  const std::string dataPath = DataPathMeant(channels, typed);
  std::vector<RegisterFile> files;
  for (std::string_view name : kRegisterFiles) {
    // From here `typed` hides the parameter: it is the data path with the file name joined
    // directly to it.
    const std::string typed = dataPath + std::string(name);
    std::optional<FileName> fileName = NormaliseName(typed, host.drives);
    if (!fileName) throw CommandFailure(typed, "not a valid file name");
    HostPath where;
    if (ErrorCode code = ResolveName(*fileName, host.drives, host.disk, &where)) {
      throw CommandFailure(typed, code == ErrorCode::kPathNotFound ? "no such directory"
                                  : code == ErrorCode::kDeviceUnavailable
                                      ? "no such drive"
                                      : std::string(ErrorMessage(code)));
    }
    *dir = where.directory;
    // Runs before the existence test, so it also happens for a register file that is itself
    // absent.
    host.disk.SweepTemporaries(where.path);
    if (!where.exists) continue;
    RegisterFile file{where.path, where.path};
    // A broken seal can come back as a state rather than as a failure, which is why both commands
    // test for kBroken themselves.
    if (DiskCondition c = host.seals->SealOf(where.path, &file.seal); c != DiskCondition::kOk) {
      throw CommandFailure(file.shown, ReasonOf(c));
    }
    files.push_back(file);
  }
  // One file of the two is enough to go on; with neither there, the message names TWK.DAT.
  if (files.empty()) {
    throw CommandFailure(*dir + "/" + std::string(kRegisterFiles[0]),
                         ReasonOf(DiskCondition::kNotFound));
  }
  return files;
}

std::string DataPathOf(std::span<const std::string> args) {
  CommandArguments arguments(args, {});
  const auto& operands = arguments.operands();
  if (operands.size() > 1) throw UsageError("too many operands");
  return operands.empty() ? "" : operands[0];
}

// Replaces `file` by its own content, read through the disk and written back as the disk
// writes in its directory now: sealed or plain.
void Rewrite(CommandHost& host, const RegisterFile& file) {
  std::unique_ptr<DiskFile> reader;
  if (DiskCondition c = host.disk.OpenForRead(file.path, &reader); c != DiskCondition::kOk) {
    throw CommandFailure(file.shown, ReasonOf(c));
  }
  std::unique_ptr<DiskFile> out;
  if (DiskCondition c = reader->OpenReplacement(&out); c != DiskCondition::kOk) {
    throw CommandFailure(file.shown, ReasonOf(c));
  }
  std::uint64_t size = 0;
  if (DiskCondition c = reader->Size(&size); c != DiskCondition::kOk) {
    throw CommandFailure(file.shown, ReasonOf(c));
  }
  SecureBuffer content(static_cast<std::size_t>(size));
  std::size_t have = 0;
  // `got` starts at 1 just to enter the loop. A read may bring less than asked, so reading goes on
  // from `have` until the buffer is full or a read brings nothing. An empty file skips the loop
  // and is written back empty.
  for (std::size_t got = 1; got > 0 && have < content.size(); have += got) {
    if (DiskCondition c = reader->Read(have, content.span().subspan(have), &got);
        c != DiskCondition::kOk) {
      throw CommandFailure(file.shown, ReasonOf(c));
    }
  }
  std::size_t written = 0;
  DiskCondition c = out->Write(0, content.span().first(have), &written);
  // Commit is tried only after a good Write. If either fails, the replacement is given up before
  // the exception leaves.
  if (c == DiskCondition::kOk) c = out->Commit();
  if (c != DiskCondition::kOk) {
    out->Abandon();
    throw CommandFailure(file.shown, ReasonOf(c));
  }
  reader->Commit();
}

}  // namespace

std::string PassphraseFault(std::string_view passphrase) {
  int characters = 0;
  // NextCharacter moves `at` on by a whole character, so "pässword" counts as 8 although it takes
  // 9 bytes, and is long enough.
  for (std::size_t at = 0; at < passphrase.size(); ++characters) {
    std::optional<char32_t> ch = NextCharacter(passphrase, at);
    if (!ch) return "the passphrase is not UTF-8 text";
    std::optional<std::uint8_t> code = Cp437FromUnicode(*ch);
    // A euro sign fails for having no code in code page 437, a tab for having one below 32.
    if (!code || *code < 32) {
      return "the passphrase holds a character that the passphrase box cannot take from the "
             "keyboard";
    }
  }
  if (characters < kMinPassphraseCharacters) {
    return "the passphrase must have at least 8 characters";
  }
  if (characters > kMaxPassphraseCharacters) {
    return "the passphrase has more than 255 characters, more than the passphrase box takes";
  }
  return "";
}

int SealCommand(std::span<const std::string> args, CommandHost& host) {
  std::string dir;
  const std::vector<RegisterFile> files = PresentFiles(host, DataPathOf(args), &dir);
  std::size_t sealed = 0;
  for (const RegisterFile& file : files) {
    if (file.seal == FileSeal::kBroken) {
      throw CommandFailure(file.shown, ReasonOf(DiskCondition::kSealBroken));
    }
    // Adds 1 for a sealed file. With TWK.DAT sealed and TWK.ENC plain the sum is 1 of 2, so the
    // command goes on to complete the pair.
    sealed += file.seal == FileSeal::kSealed;
  }
  if (sealed == files.size()) throw CommandFailure(files.front().shown, "already sealed");
  // The plain files are measured before a passphrase is asked or anything is written; otherwise a
  // TWK.ENC that is too large would come to light after TWK.DAT had been sealed.
  for (const RegisterFile& file : files) {
    if (file.seal == FileSeal::kSealed) continue;
    std::unique_ptr<DiskFile> plain;
    std::uint64_t size = 0;
    DiskCondition c = host.disk.OpenForRead(file.path, &plain);
    if (c == DiskCondition::kOk) c = plain->Size(&size);
    if (c != DiskCondition::kOk) throw CommandFailure(file.shown, ReasonOf(c));
    if (size > kMaxSealedContent) {
      throw CommandFailure(file.shown, "too large to seal (a sealed register holds at most 4 MiB)");
    }
  }
  if (sealed > 0) {
    // A seal that ended between the two files: the rest is sealed with the key of the sealed
    // one (its passphrase asked once), once the whole of that file is known to be sound.
    for (const RegisterFile& file : files) {
      if (file.seal != FileSeal::kSealed) continue;
      std::unique_ptr<DiskFile> reader;
      if (DiskCondition c = host.disk.OpenForRead(file.path, &reader); c != DiskCondition::kOk) {
        throw CommandFailure(file.shown, ReasonOf(c));
      }
      reader->Commit();
    }
    bool keyed = false;
    if (DiskCondition c = host.seals->DirectorySealed(dir, &keyed); c != DiskCondition::kOk) {
      throw CommandFailure(files.front().shown, ReasonOf(c));
    }
  } else {
    // Before the first keystroke of the passphrase.
    KeepSecretsFromDumps();
    SecureBuffer passphrase;
    bool differ = false;
    if (!host.passphrases->AskNew(kRegisterFiles[0], &passphrase, &differ)) {
      throw CommandFailure("passphrase", differ ? "the two passphrases differ" : "none was given");
    }
    if (std::string fault = PassphraseFault(passphrase.view()); !fault.empty()) {
      throw CommandFailure("passphrase", fault);
    }
    SealKey key;
    if (NewSealKey(passphrase.span(), kDefaultSealCosts, &key) != SealStatus::kOk) {
      throw CommandFailure("passphrase", "not enough memory to derive the key");
    }
    // Has to precede the Rewrite loop, as it is what makes replacements in `dir` come out sealed.
    // The key is given away here and must not be used afterwards.
    host.seals->SealDirectory(dir, std::move(key));
  }
  for (const RegisterFile& file : files) {
    if (file.seal != FileSeal::kSealed) Rewrite(host, file);
  }
  return kCommandDone;
}

int UnsealCommand(std::span<const std::string> args, CommandHost& host) {
  std::string dir;
  const std::vector<RegisterFile> files = PresentFiles(host, DataPathOf(args), &dir);
  bool any = false;
  for (const RegisterFile& file : files) {
    if (file.seal == FileSeal::kBroken) {
      throw CommandFailure(file.shown, ReasonOf(DiskCondition::kSealBroken));
    }
    // One sealed file is enough, so an unseal that stopped between the two files can be finished
    // by running it again.
    any = any || file.seal == FileSeal::kSealed;
  }
  if (!any) throw CommandFailure(files.front().shown, "not sealed");
  // Comes before the rewriting, so that the replacements are written plain.
  host.seals->UnsealDirectory(dir);
  for (const RegisterFile& file : files) {
    if (file.seal == FileSeal::kSealed) Rewrite(host, file);
  }
  return kCommandDone;
}

}  // namespace twk
