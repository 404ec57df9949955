/*
 * Seals and unseals the card files of a directory on an in-memory disk and compares the bytes left
 * there. The fixture's Run gives each command a fresh SealedDisk over the same host, so files last
 * from one run to the next but an opened key does not. It returns the text of a CommandFailure, or
 * an empty text when the command succeeds. Between runs the tests overwrite files on the host,
 * which is how they stage an interrupted seal or a damaged file.
 */
#include "commands/seal_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "commands/command_errors.h"
#include "platform/seal/sealed_disk.h"
#include "support/memory_disk.h"

namespace twk {
namespace {

// The minimum counts characters, not bytes: seven e acutes take 14 bytes and are still too few.
// The euro sign is valid UTF-8 but has no code in code page 437, so it is refused like a broken
// sequence. An empty fault text means that the passphrase is taken.
TEST(PassphraseFaultTest, SealTakesEightCharactersThatTheBoxCanType) {
  const struct {
    std::string passphrase;
    bool taken;
  } cases[] = {
      {"12345678", true},
      {"1234567", false},
      {"caf\xc3\xa9 au lait", true},  // e acute: code page 437 has it
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},  // seven characters
      {"price \xe2\x82\xac 100", false},  // the euro sign: the box cannot take it
      {"tab\there ok", false},            // a control character
      {"bad \xc3 byte!", false},          // not UTF-8
      {"over\xc0\xaflong!!", false},      // an overlong form
      {"cut at the end \xe2\x82", false},
      {std::string(255, 'k'), true},  // as many as the box takes
      {std::string(256, 'k'), false},
      {std::string(300, 'k'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassphraseFault(c.passphrase).empty(), c.taken) << c.passphrase;
  }
}

// Hands out each queued passphrase once and notes the file of every question, so a test can count
// how often the user would have been asked.
struct Answers : PassphraseSource {
  std::deque<std::string> answers;
  std::vector<std::string> asked;
  bool Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) override {
    // Noted before the refusal below, so questions that get no answer count too.
    asked.push_back(std::string(fileName));
    // Refusing a repeated question makes a wrong passphrase end the command with its failure text
    // instead of asking for another.
    if (again || answers.empty()) return false;
    *passphrase = SecureBuffer(answers.front());
    answers.pop_front();
    return true;
  }
};

struct SealCommandsTest : ::testing::Test {
  SealCommandsTest() {
    // The first root is drive A:, so the default path "A:" of Run means /cards.
    drives.roots[0] = "/cards";
    host.AddDirectory("/cards");
  }
  // Runs `command` on a disk of its own, as each run of the program is; the failure's text or
  // "".
  std::string Run(int (*command)(std::span<const std::string>, CommandHost&),
                  std::string passphrase, std::string dataPath = "A:") {
    // Both lists start afresh in every run; a count of asked questions is therefore that of the
    // last run alone.
    answers.answers = {passphrase};
    answers.asked.clear();
    SealedDisk disk(host, answers);
    std::ostringstream out, err;
    CommandHost commandHost{disk, drives, out, err, &disk, &answers};
    const std::vector<std::string> args = {dataPath};
    try {
      // A command that returns any other code fails the test here, even though Run would still
      // give the empty text of a success.
      EXPECT_EQ(command(args, commandHost), kCommandDone);
    } catch (const CommandFailure& failure) {
      return failure.what();
    }
    return "";
  }

  test::MemoryDisk host;
  DriveMap drives;
  Answers answers;
};

TEST_F(SealCommandsTest, SealThenUnsealGivesTheSameBytesBack) {
  // Byte 26 ends the card file and stands in the middle of the other one. Both must come back
  // whole, so sealing has to read to the physical end and not stop at that byte.
  const std::string dat = "\"Gold\",\"4000 1234\",\"1/99\",\"PO\",\"Austin\",\"555\",100,5\r\n\x1a";
  const std::string enc = "\x01\x02\x1a\xfe shifted";
  host.AddFile("/cards/TWK.DAT", dat);
  host.AddFile("/cards/TWK.ENC", enc);
  // Too short a passphrase is refused before any file is touched, which the unchanged content
  // below confirms.
  EXPECT_EQ(Run(SealCommand, "short"),
            "passphrase: the passphrase must have at least 8 characters");
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), dat);
  ASSERT_EQ(Run(SealCommand, "long enough"), "");
  const std::string sealedDat = host.Content("/cards/TWK.DAT");
  const std::string sealedEnc = host.Content("/cards/TWK.ENC");
  EXPECT_TRUE(sealedDat.starts_with(kSealMagic));
  // Bytes 12 to 55 hold the salt, the costs and the passphrase check. If they are equal in both
  // files, one key was derived for the two.
  EXPECT_EQ(sealedDat.substr(12, 44), sealedEnc.substr(12, 44));  // one key for both
  EXPECT_EQ(sealedDat.find("4000"), std::string::npos);
  EXPECT_EQ(Run(SealCommand, "long enough"), "/cards/TWK.DAT: already sealed");

  EXPECT_EQ(Run(UnsealCommand, "not the one"),
            "/cards/TWK.DAT: sealed; no passphrase or a wrong one was given");
  // A wrong passphrase must leave the sealed bytes exactly as they were.
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), sealedDat);
  ASSERT_EQ(Run(UnsealCommand, "long enough"), "");
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), dat);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), enc);
  EXPECT_EQ(Run(UnsealCommand, "long enough"), "/cards/TWK.DAT: not sealed");
  // Fifty bytes end inside the header, which reaches to byte 56, but keep the mark at its start.
  // Such a file must count as damaged, not as a plain one to be sealed again.
  host.AddFile("/cards/TWK.DAT", sealedDat.substr(0, 50));
  EXPECT_EQ(Run(SealCommand, "long enough").substr(0, 32), "/cards/TWK.DAT: sealed file dama");
  EXPECT_EQ(host.OpenFiles(), 0);
}

TEST_F(SealCommandsTest, ADirectoryTypedWithoutItsSeparatorIsThatDirectory) {
  host.AddDirectory("/cards/box");
  host.AddFile("/cards/box/TWK.DAT", "\"Gold\",\"4000\",\"\",\"\",\"\",\"\",1,2\r\n");
  // The typed name is in capitals and the directory is not, so the match ignores case. The
  // directory has no TWK.ENC, and sealing goes on without it.
  ASSERT_EQ(Run(SealCommand, "long enough", "A:\\BOX"), "");
  EXPECT_TRUE(host.Content("/cards/box/TWK.DAT").starts_with(kSealMagic));
}

// A seal that ended between the two files is finished with the sealed one's key, its
// passphrase asked once; an unseal of such a directory opens what is sealed.
TEST_F(SealCommandsTest, AHalfSealedDirectoryIsFinishedOrOpened) {
  const std::string dat = "\"Gold\",\"4000 1234\",\"1/99\",\"PO\",\"Austin\",\"555\",100,5\r\n\x1a";
  const std::string enc = "\x01\x02\x1a\xfe shifted";
  // Each file takes a turn as the one left plain, since the command must find the existing key
  // whichever of the two holds it.
  for (const char* left : {"TWK.ENC", "TWK.DAT"}) {
    SCOPED_TRACE(left);
    const std::string leftPath = std::string("/cards/") + left;
    host.AddFile("/cards/TWK.DAT", dat);
    host.AddFile("/cards/TWK.ENC", enc);
    // Seals both files first; putting one of them back in its plain form below gives the state
    // that an interrupted run leaves.
    ASSERT_EQ(Run(SealCommand, "long enough"), "");
    const std::string sealedOne =
        host.Content(left == std::string("TWK.ENC") ? "/cards/TWK.DAT" : "/cards/TWK.ENC");
    // The kill: the other file is still plain.
    host.AddFile(leftPath, left == std::string("TWK.ENC") ? enc : dat);
    const std::string sealedPath =
        left == std::string("TWK.ENC") ? "/cards/TWK.DAT" : "/cards/TWK.ENC";
    // The passphrase is checked against the sealed file before the plain one is touched. Otherwise
    // the directory would end up with its two files under different keys.
    EXPECT_EQ(Run(SealCommand, "not the one"),
              sealedPath + ": sealed; no passphrase or a wrong one was given");
    EXPECT_EQ(host.Content(leftPath), left == std::string("TWK.ENC") ? enc : dat);
    ASSERT_EQ(Run(SealCommand, "long enough"), "");
    EXPECT_EQ(answers.asked.size(), 1u);
    const std::string finished = host.Content(leftPath);
    EXPECT_TRUE(finished.starts_with(kSealMagic));
    EXPECT_EQ(finished.substr(12, 44), sealedOne.substr(12, 44));  // same salt, costs, check
    EXPECT_EQ(Run(SealCommand, "long enough"), "/cards/TWK.DAT: already sealed");

    // Plain again beside a sealed partner. An unseal has to accept this mixture, although it
    // refuses a directory in which nothing is sealed.
    host.AddFile(leftPath, left == std::string("TWK.ENC") ? enc : dat);
    ASSERT_EQ(Run(UnsealCommand, "long enough"), "");
    EXPECT_EQ(host.Content("/cards/TWK.DAT"), dat);
    EXPECT_EQ(host.Content("/cards/TWK.ENC"), enc);
  }
  EXPECT_EQ(host.OpenFiles(), 0);
}

TEST_F(SealCommandsTest, AHalfSealedDirectoryWithADamagedSealIsLeftAsItIs) {
  host.AddFile("/cards/TWK.DAT", "\"Gold\",\"4000\"\r\n");
  host.AddFile("/cards/TWK.ENC", "shifted");
  ASSERT_EQ(Run(SealCommand, "long enough"), "");
  std::string damaged = host.Content("/cards/TWK.DAT");
  // Flips one bit near the end, past the header, so the passphrase still checks out and the damage
  // shows only when the content is read.
  damaged[damaged.size() - 3] ^= 1;
  host.AddFile("/cards/TWK.DAT", damaged);
  host.AddFile("/cards/TWK.ENC", "shifted");
  EXPECT_EQ(Run(SealCommand, "long enough").substr(0, 32), "/cards/TWK.DAT: sealed file dama");
  // The plain file stays plain: nothing new is sealed beside a partner that cannot be opened.
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), "shifted");
}

}  // namespace
}  // namespace twk
