// The sealed disk over an in-memory host disk: what reaches the host, what the channels see.

#include "platform/seal/sealed_disk.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/channels.h"
#include "operations/data_file_encoding.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/raised_code.h"
#include "support/scripted_keyboard.h"

namespace twk {
namespace {

using test::DiskOp;
using test::RaisedCode;

// The result points into `text` and copies nothing. A temporary string passed here lives only to
// the end of the full expression, which is enough for a call argument but not for a stored span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Answers from a list, and records each question.
struct ScriptedPassphrases : PassphraseSource {
  std::deque<std::string> answers;
  std::vector<std::string> asked;  // "TWK.DAT" or "TWK.DAT again"
  bool Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) override {
    // The question is recorded before the list is looked at, so a question that gets no answer
    // still counts in `asked`. An empty list plays the user who gives up.
    asked.push_back(std::string(fileName) + (again ? " again" : ""));
    if (answers.empty()) return false;
    *passphrase = SecureBuffer(answers.front());
    answers.pop_front();
    return true;
  }
};

// Builds sealed content without going through SealedDisk, under a key made afresh on each call. A
// test that compares keys must therefore hold on to one sealed string and not seal twice. The
// minimum costs keep the passphrase derivation short.
std::string Seal(std::string_view plain, std::string_view passphrase = "right passphrase",
                 SealRole role = SealRole::kData) {
  SealKey key;
  EXPECT_EQ(NewSealKey(Bytes(passphrase), kMinSealCosts, &key), SealStatus::kOk);
  std::vector<std::uint8_t> file;
  EXPECT_EQ(SealContent(key, role, Bytes(plain), &file), SealStatus::kOk);
  return std::string(file.begin(), file.end());
}

// The plain content of sealed `file`, or "<status n>".
std::string Unseal(const std::string& file, std::string_view passphrase = "right passphrase") {
  // Takes the same three steps a reader needs: the parameters from the header, the key from
  // passphrase and parameters, then the content. The first step to fail skips the others, and its
  // status comes back as text, so a comparison with the expected content fails with the reason in
  // its message.
  std::vector<std::uint8_t> bytes(file.begin(), file.end());
  SealParams params;
  SealKey key;
  SecureBuffer plain;
  SealStatus s = ReadSealParams(bytes, &params);
  if (s == SealStatus::kOk) s = DeriveSealKey(Bytes(passphrase), params, &key);
  if (s == SealStatus::kOk) s = OpenSealed(key, bytes, &plain);
  if (s != SealStatus::kOk) return "<status " + std::to_string(static_cast<int>(s)) + ">";
  return std::string(plain.view());
}

// The header's costs, salt and key check: what one key gives every file it seals.
std::string KeyPart(const std::string& file) {
  // Bytes 12 to 55 of the file. The eight magic bytes and the four after them are left out of the
  // comparison.
  return file.substr(12, 44);
}

const std::string kCard = "\"Gold\",\"4000 1234\",\"1/99\",\"PO 1\",\"Austin\",\"555\",100,5\r\n";
const std::string kOther = "\"Blue\",\"5100 9999\",\"2/99\",\"PO 2\",\"Dallas\",\"556\",200,0\r\n";

// Fixture with a sealed disk over a memory host. The tests act through `disk` and then look at
// `host` to see the bytes that were really stored, and at `passphrases` to see what was asked. The
// helpers return the first condition that is not kOk, and leaving them early destroys the open
// file without a commit.
struct SealedDiskTest : ::testing::Test {
  SealedDiskTest() { host.AddDirectory("/cards"); }

  // Reads the whole of `path` as the channels would.
  DiskCondition ReadAll(const std::string& path, std::string* text) {
    std::unique_ptr<DiskFile> file;
    DiskCondition c = disk.OpenForRead(path, &file);
    if (c != DiskCondition::kOk) return c;
    text->clear();
    std::uint8_t block[100];
    // `got` starts at 1 only to enter the loop; a read that returns no bytes marks the end. The
    // text collected so far gives the next offset, so 250 bytes are read at 0, 100 and 200, and
    // once more at 250.
    for (std::size_t got = 1; got > 0;) {
      if ((c = file->Read(text->size(), block, &got)) != DiskCondition::kOk) return c;
      text->append(reinterpret_cast<char*>(block), got);
    }
    file->Commit();
    return DiskCondition::kOk;
  }
  DiskCondition Append(const std::string& path, const std::string& bytes) {
    std::unique_ptr<DiskFile> file;
    DiskCondition c = disk.OpenForAppend(path, &file);
    if (c != DiskCondition::kOk) return c;
    std::uint64_t size = 0;
    std::size_t written = 0;
    // For a sealed file this is the size of the plain content and not of the host's file, so the
    // bytes land directly after the old plain text.
    file->Size(&size);
    if ((c = file->Write(size, Bytes(bytes), &written)) != DiskCondition::kOk) return c;
    return file->Commit();
  }
  DiskCondition Replace(const std::string& path, const std::string& bytes) {
    std::unique_ptr<DiskFile> file;
    DiskCondition c = disk.OpenForReplace(path, &file);
    if (c != DiskCondition::kOk) return c;
    std::size_t written = 0;
    if ((c = file->Write(0, Bytes(bytes), &written)) != DiskCondition::kOk) return c;
    return file->Commit();
  }

  test::MemoryDisk host;
  ScriptedPassphrases passphrases;
  // Declared last because it is built from the two members above, and members are initialised in
  // the order of their declaration.
  SealedDisk disk{host, passphrases};
};

TEST_F(SealedDiskTest, APlainDirectoryPassesThroughUnchangedWithoutAsking) {
  // The disk layer gives byte 26 no meaning: it is read back as content, and the append below
  // lands after it. Writing over an end mark is left to the channels.
  host.AddFile("/cards/TWK.DAT", kCard + "\x1a");
  std::string text;
  ASSERT_EQ(ReadAll("/cards/TWK.DAT", &text), DiskCondition::kOk);
  EXPECT_EQ(text, kCard + "\x1a");
  ASSERT_EQ(Append("/cards/TWK.DAT", kOther), DiskCondition::kOk);
  ASSERT_EQ(Replace("/cards/TWK.ENC", "shifted"), DiskCondition::kOk);
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), kCard + "\x1a" + kOther);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), "shifted");
  EXPECT_TRUE(passphrases.asked.empty());
}

TEST_F(SealedDiskTest, ASealedFileIsAskedForOnceAndReadPlain) {
  host.AddFile("/cards/TWK.DAT", Seal(kCard));
  // The wrong answer brings a second question, marked as a repeat. The second read finds the key
  // already kept, so two questions cover both reads.
  passphrases.answers = {"wrong passphrase", "right passphrase"};
  std::string text;
  ASSERT_EQ(ReadAll("/cards/TWK.DAT", &text), DiskCondition::kOk);
  EXPECT_EQ(text, kCard);
  ASSERT_EQ(ReadAll("/cards/TWK.DAT", &text), DiskCondition::kOk);
  EXPECT_EQ(passphrases.asked, (std::vector<std::string>{"TWK.DAT", "TWK.DAT again"}));
}

TEST_F(SealedDiskTest, NoPassphraseLeavesTheFileClosedAndAsIs) {
  const std::string sealed = Seal(kCard);
  host.AddFile("/cards/TWK.DAT", sealed);
  // One wrong answer and then an empty list: the read is asked twice and gives up. The later calls
  // get no answer either, which shows that the failed attempt left no usable key behind.
  passphrases.answers = {"wrong passphrase"};
  std::string text;
  EXPECT_EQ(ReadAll("/cards/TWK.DAT", &text), DiskCondition::kSealLocked);
  EXPECT_EQ(Append("/cards/TWK.DAT", kOther), DiskCondition::kSealLocked);
  // TWK.ENC does not exist yet, but its sealed neighbour means that it would have to be sealed
  // too, and there is no key to do it with.
  EXPECT_EQ(Replace("/cards/TWK.ENC", "x"), DiskCondition::kSealLocked);
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), sealed);
  EXPECT_FALSE(host.HasFile("/cards/TWK.ENC"));
  // Every refused open must also have closed whatever it opened on the host to look at the header.
  EXPECT_EQ(host.OpenFiles(), 0);
}

TEST_F(SealedDiskTest, EverythingWrittenInASealedDirectoryIsSealedUnderOneKey) {
  const std::string sealed = Seal(kCard);
  host.AddFile("/cards/TWK.DAT", sealed);
  passphrases.answers = {"right passphrase"};
  ASSERT_EQ(Append("/cards/TWK.DAT", kOther), DiskCondition::kOk);
  ASSERT_EQ(Replace("/cards/TWK.ENC", "shifted " + kCard), DiskCondition::kOk);
  for (const char* path : {"/cards/TWK.DAT", "/cards/TWK.ENC"}) {
    const std::string content = host.Content(path);
    // The same costs, salt and key check in both files mean that one derived key opens both, which
    // is why one question is enough for the append and the replacement.
    EXPECT_EQ(KeyPart(content), KeyPart(sealed)) << path;
    EXPECT_EQ(content.find("4000"), std::string::npos) << path;
  }
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.DAT")), kCard + kOther);
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.ENC")), "shifted " + kCard);
  EXPECT_EQ(passphrases.asked, std::vector<std::string>{"TWK.DAT"});
}

TEST_F(SealedDiskTest, OnlyASealedEncodedFileSealsTheDirectoryToo) {
  host.AddFile("/cards/TWK.ENC", Seal("shifted", "right passphrase", SealRole::kEncoded));
  passphrases.answers = {"right passphrase"};
  ASSERT_EQ(Append("/cards/TWK.DAT", kCard), DiskCondition::kOk);
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.DAT")), kCard);
  // The question names the file that holds the seal, not the one being written: TWK.DAT did not
  // exist when the append asked for its key.
  EXPECT_EQ(passphrases.asked, std::vector<std::string>{"TWK.ENC"});
}

TEST_F(SealedDiskTest, TheReplacementOfASealedReaderIsSealed) {
  host.AddFile("/cards/TWK.DAT", Seal(kCard + kOther));
  passphrases.answers = {"right passphrase"};
  std::unique_ptr<DiskFile> reader;
  ASSERT_EQ(disk.OpenForRead("/cards/TWK.DAT", &reader), DiskCondition::kOk);
  std::unique_ptr<DiskFile> out;
  // The replacement is opened from the reader, with no path given, and takes both its target and
  // its sealing from it.
  ASSERT_EQ(reader->OpenReplacement(&out), DiskCondition::kOk);
  std::size_t written = 0;
  ASSERT_EQ(out->Write(0, Bytes(kOther), &written), DiskCondition::kOk);
  // The reader still gives the old content until the replacement is committed.
  std::uint8_t first[6];
  std::size_t got = 0;
  ASSERT_EQ(reader->Read(0, first, &got), DiskCondition::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), got), "\"Gold\"");
  ASSERT_EQ(out->Commit(), DiskCondition::kOk);
  reader->Commit();
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.DAT")), kOther);
}

// Each damaged file must fail in both directions: a read may not hand out its bytes as a plain
// register, and an append may not build on them. The host's content is compared afterwards because
// a refused open must not alter it.
TEST_F(SealedDiskTest, ABrokenSealIsNeverReadAsPlainNorOverwritten) {
  const std::string good = Seal(std::string(70000, 'c'));
  std::string flipped = good;
  // Byte 200 lies well beyond the key part, which ends at byte 55, so the passphrase still fits
  // and the damage is in what comes after it.
  flipped[200] ^= 4;
  const std::string cases[] = {
      flipped,
      good.substr(0, good.size() - 1),            // cut
      good.substr(0, 100),                        // cut in the first chunk
      good + "x",                                 // data after the final chunk
      good.substr(0, 8) + std::string(200, 'j'),  // another program's file behind the magic
  };
  for (const std::string& broken : cases) {
    host.AddFile("/cards/TWK.DAT", broken);
    // Assigned afresh in each round, so an answer that one case used up or left over does not
    // affect the next.
    passphrases.answers = {"right passphrase"};
    std::string text;
    EXPECT_EQ(ReadAll("/cards/TWK.DAT", &text), DiskCondition::kSealBroken) << broken.size();
    EXPECT_EQ(Append("/cards/TWK.DAT", kCard), DiskCondition::kSealBroken) << broken.size();
    EXPECT_EQ(host.Content("/cards/TWK.DAT"), broken);
    EXPECT_EQ(host.OpenFiles(), 0);
  }
  // A header whose magic took a flipped bit stops a replacement too.
  std::string magic = Seal("shifted", "right passphrase", SealRole::kEncoded);
  // With this bit changed the file no longer starts with the magic, yet it must not be taken for a
  // plain file that may be overwritten.
  magic[3] ^= 1;
  host.AddFile("/cards/TWK.ENC", magic);
  EXPECT_EQ(Replace("/cards/TWK.ENC", "x"), DiskCondition::kSealBroken);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), magic);
}

TEST_F(SealedDiskTest, AFailedCommitKeepsTheOldFileAndItsRetryCommits) {
  const std::string sealed = Seal(kCard);
  host.AddFile("/cards/TWK.DAT", sealed);
  passphrases.answers = {"right passphrase"};
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForAppend("/cards/TWK.DAT", &file), DiskCondition::kOk);
  std::size_t written = 0;
  // The write is accepted into the open file only; the host's file changes at the commit. That is
  // why the failures below can be set up after it.
  ASSERT_EQ(file->Write(kCard.size(), Bytes(kOther), &written), DiskCondition::kOk);
  host.FailAt(DiskOp::kWrite, DiskCondition::kIoError, 1, 1, 50);
  EXPECT_EQ(file->Commit(), DiskCondition::kIoError);
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), sealed);
  host.FailAt(DiskOp::kCommit, DiskCondition::kDiskFull);
  // The second attempt fails at the host's commit, a later stage than the write that failed first.
  // Both leave the old file whole, and the third attempt succeeds without the data being written
  // again, so the pending content has to outlive a failed commit.
  EXPECT_EQ(file->Commit(), DiskCondition::kDiskFull);
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), sealed);
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.DAT")), kCard + kOther);
  // An abandoned append leaves the file as it was.
  const std::string before = host.Content("/cards/TWK.DAT");
  ASSERT_EQ(disk.OpenForAppend("/cards/TWK.DAT", &file), DiskCondition::kOk);
  // Offset 0 would overwrite the existing text, so if any of this write got through, the
  // comparison with `before` would show it.
  ASSERT_EQ(file->Write(0, Bytes(kOther), &written), DiskCondition::kOk);
  file->Abandon();
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), before);
  EXPECT_EQ(host.OpenFiles(), 0);
}

TEST_F(SealedDiskTest, ASealedFileDoesNotGrowPastItsLimit) {
  host.AddFile("/cards/TWK.DAT", Seal(kCard));
  passphrases.answers = {"right passphrase"};
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(disk.OpenForAppend("/cards/TWK.DAT", &file), DiskCondition::kOk);
  // Sized so that old and new content together come to exactly kMaxSealedContent. That write must
  // pass, and a single byte at the limit is then refused with nothing written.
  std::string big(kMaxSealedContent - kCard.size(), 'b');
  std::size_t written = 0;
  EXPECT_EQ(file->Write(kCard.size(), Bytes(big), &written), DiskCondition::kOk);
  EXPECT_EQ(file->Write(kMaxSealedContent, Bytes("x"), &written), DiskCondition::kDiskFull);
  EXPECT_EQ(written, 0u);
}

TEST_F(SealedDiskTest, SealAndUnsealDecideWhatIsWritten) {
  host.AddFile("/cards/TWK.DAT", kCard);
  SealKey key;
  ASSERT_EQ(NewSealKey(Bytes("new passphrase"), kMinSealCosts, &key), SealStatus::kOk);
  // This sets the key for later writes and leaves the files alone. TWK.DAT is still plain when the
  // append opens it; the append then stores old and new text together as one sealed file.
  disk.SealDirectory("/cards", std::move(key));
  ASSERT_EQ(Append("/cards/TWK.DAT", kOther), DiskCondition::kOk);
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.DAT"), "new passphrase"), kCard + kOther);
  // The file on the host is still sealed at this point, and the read below opens it without a
  // question. Only the next write turns it plain, so a caller that wants plain files has to
  // rewrite each one.
  disk.UnsealDirectory("/cards");
  std::string text;
  ASSERT_EQ(ReadAll("/cards/TWK.DAT", &text), DiskCondition::kOk);
  ASSERT_EQ(Replace("/cards/TWK.DAT", text), DiskCondition::kOk);
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), kCard + kOther);
  EXPECT_TRUE(passphrases.asked.empty());
}

// Registers that look like the magic stay plain registers: read, appended to, replaced, never
// asked a passphrase for, never taken for a damaged seal. Their encoded files, every seed.
TEST_F(SealedDiskTest, RegistersThatResembleTheMagicAreReadPlain) {
  // Everything that follows the card's name in a one-card register: the closing quote, the other
  // fields, the line end and the end mark.
  const std::string rest = "\",\"4000 1234\",\"1/99\",\"PO 1\",\"Austin\",\"555\",100,5\r\n\x1a";
  std::vector<std::string> registers;
  for (std::string name : {"TWKSEAL Visa", "TWKSEAX", "xWKSEAL Gold", "SVJRD Bank", "\\_S[MIx"}) {
    registers.push_back("\"" + name + rest);
  }
  // Beginnings of the magic from two bytes up to one short of the whole. With a magic of eight
  // bytes these are six very short files, where a check for the magic must not take a partial
  // match for a full one.
  for (std::size_t n = 2; n < kSealMagic.size(); ++n) {
    registers.push_back(std::string(kSealMagic.substr(0, n)));
  }
  auto opensPlain = [&](const std::string& path, const std::string& content) {
    host.AddFile(path, content);
    std::string text;
    EXPECT_EQ(ReadAll(path, &text), DiskCondition::kOk);
    EXPECT_EQ(text, content);
    EXPECT_EQ(Append(path, "z"), DiskCondition::kOk);
    EXPECT_EQ(host.Content(path), content + "z");
    // HasFailure looks at the whole test so far. The callers assert on it and so stop at the first
    // bad register; otherwise one mistake could repeat over 11 registers, each tried plain and
    // under 254 seeds, 2805 files in all.
    return !::testing::Test::HasFailure();
  };
  for (const std::string& plain : registers) {
    ASSERT_TRUE(opensPlain("/cards/TWK.DAT", plain)) << plain;
    for (int seed = 1; seed <= 254; ++seed) {
      std::string encoded = plain;
      // The encoding works byte by byte with one seed, so an encoded register keeps its length,
      // and its first eight bytes depend only on the opening quote, the start of the name and the
      // seed.
      for (char& c : encoded) c = static_cast<char>(EncodeByte(static_cast<std::uint8_t>(c), seed));
      ASSERT_TRUE(opensPlain("/cards/TWK.ENC", encoded)) << plain << " seed " << seed;
    }
  }
  EXPECT_TRUE(passphrases.asked.empty());
  // The one register that still meets the magic: its first card named so that seed 247 turns
  // it into the whole magic. Its encoded file reads as a damaged seal and is kept.
  std::string collision = "\"\\_S[MIT" + rest;
  for (char& c : collision) c = static_cast<char>(EncodeByte(static_cast<std::uint8_t>(c), 247));
  // Guards the test itself: if the encoding or the magic changed, this line would fail and show
  // that the name no longer produces the collision.
  EXPECT_EQ(collision.substr(0, 8), kSealMagic);
  host.AddFile("/cards/TWK.ENC", collision);
  std::string text;
  EXPECT_EQ(ReadAll("/cards/TWK.ENC", &text), DiskCondition::kSealBroken);
}

TEST_F(SealedDiskTest, OnlyTheRegistersFilesSealADirectoryAndAreSealed) {
  // A planted file with a header that checks, at the highest costs, means nothing.
  std::string planted = Seal("x");
  host.AddFile("/cards/.cache-x", planted);
  host.AddFile("/cards/TWK.DAT", kCard);
  ASSERT_EQ(Append("/cards/TWK.DAT", kOther), DiskCondition::kOk);
  // The neighbour's valid seal counts for nothing because of its name: TWK.DAT stays plain and no
  // question is asked.
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), kCard + kOther);
  ASSERT_EQ(Replace("/cards/TWK.ENC", "shifted"), DiskCondition::kOk);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), "shifted");
  EXPECT_TRUE(passphrases.asked.empty());
  // In a sealed directory, every other file is written plain: an export, a printer file.
  host.AddFile("/cards/TWK.DAT", Seal(kCard));
  // The plain TWK.ENC from the first half is removed, so the sealed TWK.DAT is the only register
  // file left to decide for the directory.
  host.RemoveFile("/cards/TWK.ENC");
  passphrases.answers = {"right passphrase"};
  // A new disk has nothing remembered from the plain phase above, so it has to find the seal and
  // ask for the key itself.
  SealedDisk fresh(host, passphrases);
  std::unique_ptr<DiskFile> file;
  ASSERT_EQ(fresh.OpenForReplace("/cards/cards.csv", &file), DiskCondition::kOk);
  std::size_t written = 0;
  ASSERT_EQ(file->Write(0, Bytes("Gold,4000"), &written), DiskCondition::kOk);
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  ASSERT_EQ(fresh.OpenForAppend("/cards/LPT1.PRN", &file), DiskCondition::kOk);
  ASSERT_EQ(file->Write(0, Bytes("Dear Sir"), &written), DiskCondition::kOk);
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  EXPECT_EQ(host.Content("/cards/cards.csv"), "Gold,4000");
  EXPECT_EQ(host.Content("/cards/LPT1.PRN"), "Dear Sir");
  ASSERT_EQ(fresh.OpenForReplace("/cards/twk.enc", &file), DiskCondition::kOk);  // any case
  ASSERT_EQ(file->Write(0, Bytes("shifted"), &written), DiskCondition::kOk);
  ASSERT_EQ(file->Commit(), DiskCondition::kOk);
  // The name is matched without regard to case but kept as given, so the host holds twk.enc. The
  // question still names TWK.DAT, the sealed file that supplies the key.
  EXPECT_EQ(Unseal(host.Content("/cards/twk.enc")), "shifted");
  EXPECT_EQ(passphrases.asked, std::vector<std::string>{"TWK.DAT"});
}

TEST_F(SealedDiskTest, ADamagedSealedRegisterFileKeepsTheOtherFromBeingWrittenPlain) {
  std::string damaged = Seal(kCard);
  // The damaged file can supply no key, but it is still evidence that the directory was sealed.
  // Treating it as plain would let the whole register be written out readable beside it.
  damaged[2] ^= 1;
  host.AddFile("/cards/TWK.DAT", damaged);
  EXPECT_EQ(Replace("/cards/TWK.ENC", "shifted " + kCard), DiskCondition::kSealBroken);
  EXPECT_FALSE(host.HasFile("/cards/TWK.ENC"));
  // A sound one beside it gives the key.
  host.AddFile("/cards/TWK.ENC", Seal("old", "right passphrase", SealRole::kEncoded));
  passphrases.answers = {"right passphrase"};
  ASSERT_EQ(Replace("/cards/TWK.ENC", "shifted " + kCard), DiskCondition::kOk);
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.ENC")), "shifted " + kCard);
}

TEST_F(SealedDiskTest, ASealedTargetIsAuthenticatedWholeBeforeItIsReplaced) {
  const std::string good = Seal(std::string(70000, 'e'), "right passphrase", SealRole::kEncoded);
  std::string body = good;
  // The flipped bit is 30 bytes from the end of a long file, so the header and the early content
  // still check. Only reading the target to its end finds the damage.
  body[body.size() - 30] ^= 8;
  host.AddFile("/cards/TWK.ENC", body);
  passphrases.answers = {"right passphrase"};
  EXPECT_EQ(Replace("/cards/TWK.ENC", "new"), DiskCondition::kSealBroken);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), body);
  // Its key unknown and not given: it stays as it is.
  SealedDisk fresh(host, passphrases);
  host.AddFile("/cards/TWK.ENC", good);
  passphrases.answers = {};
  std::unique_ptr<DiskFile> file;
  EXPECT_EQ(fresh.OpenForReplace("/cards/TWK.ENC", &file), DiskCondition::kSealLocked);
  // The name is not one of the register's and nothing exists under it, so no key is needed, even
  // though the directory is sealed.
  EXPECT_EQ(fresh.OpenForReplace("/cards/backup", &file), DiskCondition::kOk);
  file->Abandon();
  host.AddFile("/cards/backup", good);
  // The same name is refused once sealed content stands there: what the target holds counts here,
  // not just what it is called.
  EXPECT_EQ(fresh.OpenForReplace("/cards/backup", &file), DiskCondition::kSealLocked);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), good);
  EXPECT_EQ(host.Content("/cards/backup"), good);
  EXPECT_EQ(host.OpenFiles(), 0);
}

TEST_F(SealedDiskTest, ARegisterFileCopiedOverTheOtherIsDamageButACopyOpens) {
  const std::string data = Seal(kCard);
  // Content sealed with the data role stands under the encoded file's name. The two roles are kept
  // apart so that one register file cannot pass for the other.
  host.AddFile("/cards/TWK.ENC", data);
  passphrases.answers = {"right passphrase"};
  std::string text;
  EXPECT_EQ(ReadAll("/cards/TWK.ENC", &text), DiskCondition::kSealBroken);
  EXPECT_TRUE(passphrases.asked.empty());  // told by the header, before asking
  // The first name fits the data role, and the other two are no register names, so the role is not
  // held against them. All three are copies of the same bytes and share a key, so the single
  // scripted answer serves them all.
  for (const char* copy : {"/cards/TWK.DAT", "/cards/TWK.DAT.sync-conflict-1", "/cards/old.bak"}) {
    host.AddFile(copy, data);
    ASSERT_EQ(ReadAll(copy, &text), DiskCondition::kOk) << copy;
    EXPECT_EQ(text, kCard) << copy;
  }
  // A backup is read, never written: only the register's files are ever sealed.
  std::unique_ptr<DiskFile> file;
  EXPECT_EQ(disk.OpenForAppend("/cards/old.bak", &file), DiskCondition::kAccessDenied);
  ASSERT_EQ(disk.OpenForRead("/cards/old.bak", &file), DiskCondition::kOk);
  std::unique_ptr<DiskFile> out;
  // The replacement of a backup is refused even though its reader opened without trouble, so the
  // rule holds on this path as well as for a direct append.
  EXPECT_EQ(file->OpenReplacement(&out), DiskCondition::kAccessDenied);
  file->Commit();
  EXPECT_EQ(host.Content("/cards/old.bak"), data);
}

// The channels above the sealed disk work on plain bytes: an append lands on the byte 26
// of the plain content, and the host only ever gets the sealed whole.
TEST_F(SealedDiskTest, ChannelsAppendAtThePlainEndMark) {
  host.AddFile("/cards/TWK.DAT", Seal(kCard + "\x1a"));
  passphrases.answers = {"right passphrase"};
  test::FakeDisplay display;
  test::ScriptedKeyboard keyboard;
  TextScreen screen(display, keyboard);
  test::MemoryPrinters printers;
  DriveMap drives;
  // The first root stands for drive A, so A:TWK.DAT below is /cards/TWK.DAT.
  drives.roots[0] = "/cards";
  ChannelTable channels(screen, disk, printers, drives);
  channels.OpenChannel("A:TWK.DAT", 1, OpenMode::kAppend);
  channels.WriteFields(1, {"Blue", 5.0f});
  channels.CloseChannel(1);
  // The new record has taken the place of the old end mark, and no new mark follows it. The append
  // thus found the mark at its place in the plain text, which the sealed bytes on the host could
  // not have shown it.
  EXPECT_EQ(Unseal(host.Content("/cards/TWK.DAT")), kCard + "\"Blue\",5\r\n");
  passphrases.answers = {};
  // Fifty bytes end inside the key part, which runs to byte 55, so the header itself is
  // incomplete. The channel reports the failed open to the program as code 81.
  host.AddFile("/cards/TWK.DAT", Seal(kCard).substr(0, 50));
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("A:TWK.DAT", 1, OpenMode::kInput); }), 81);
}

}  // namespace
}  // namespace twk
