#include "commands/seal_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "commands/command_errors.h"
#include "platform/sealed_disk.h"
#include "support/memory_disk.h"

namespace twk {
namespace {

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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassphraseFault(c.passphrase).empty(), c.taken) << c.passphrase;
  }
}

struct Answers : PassphraseSource {
  std::deque<std::string> answers;
  bool Ask(std::string_view, bool again, SecureBuffer* passphrase) override {
    if (again || answers.empty()) return false;
    *passphrase = SecureBuffer(answers.front());
    answers.pop_front();
    return true;
  }
};

struct SealCommandsTest : ::testing::Test {
  SealCommandsTest() {
    drives.roots[0] = "/cards";
    host.AddDirectory("/cards");
  }
  // Runs `command` on a disk of its own, as each run of the program is; the failure's text or
  // "".
  std::string Run(int (*command)(std::span<const std::string>, CommandHost&),
                  std::string passphrase, std::string dataPath = "A:") {
    Answers answers;
    answers.answers = {passphrase};
    SealedDisk disk(host, answers);
    std::ostringstream out, err;
    CommandHost commandHost{disk, drives, out, err, &disk, &answers};
    const std::vector<std::string> args = {dataPath};
    try {
      EXPECT_EQ(command(args, commandHost), kCommandDone);
    } catch (const CommandFailure& failure) {
      return failure.what();
    }
    return "";
  }

  test::MemoryDisk host;
  DriveMap drives;
};

TEST_F(SealCommandsTest, SealThenUnsealGivesTheSameBytesBack) {
  const std::string dat = "\"Gold\",\"4000 1234\",\"1/99\",\"PO\",\"Austin\",\"555\",100,5\r\n\x1a";
  const std::string enc = "\x01\x02\x1a\xfe shifted";
  host.AddFile("/cards/TWK.DAT", dat);
  host.AddFile("/cards/TWK.ENC", enc);
  EXPECT_EQ(Run(SealCommand, "short"),
            "passphrase: the passphrase must have at least 8 characters");
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), dat);
  ASSERT_EQ(Run(SealCommand, "long enough"), "");
  const std::string sealedDat = host.Content("/cards/TWK.DAT");
  const std::string sealedEnc = host.Content("/cards/TWK.ENC");
  EXPECT_TRUE(sealedDat.starts_with(kSealMagic));
  EXPECT_EQ(sealedDat.substr(0, 72), sealedEnc.substr(0, 72));  // one key for both
  EXPECT_EQ(sealedDat.find("4000"), std::string::npos);
  EXPECT_EQ(Run(SealCommand, "long enough"), "/cards/TWK.DAT: already sealed");

  EXPECT_EQ(Run(UnsealCommand, "not the one"),
            "/cards/TWK.DAT: sealed; no passphrase or a wrong one was given");
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), sealedDat);
  ASSERT_EQ(Run(UnsealCommand, "long enough"), "");
  EXPECT_EQ(host.Content("/cards/TWK.DAT"), dat);
  EXPECT_EQ(host.Content("/cards/TWK.ENC"), enc);
  EXPECT_EQ(Run(UnsealCommand, "long enough"), "/cards/TWK.DAT: not sealed");
  host.AddFile("/cards/TWK.DAT", sealedDat.substr(0, 4));
  EXPECT_EQ(Run(SealCommand, "long enough").substr(0, 32), "/cards/TWK.DAT: sealed file dama");
  EXPECT_EQ(host.OpenFiles(), 0);
}

TEST_F(SealCommandsTest, ADirectoryTypedWithoutItsSeparatorIsThatDirectory) {
  host.AddDirectory("/cards/box");
  host.AddFile("/cards/box/TWK.DAT", "\"Gold\",\"4000\",\"\",\"\",\"\",\"\",1,2\r\n");
  ASSERT_EQ(Run(SealCommand, "long enough", "A:\\BOX"), "");
  EXPECT_TRUE(host.Content("/cards/box/TWK.DAT").starts_with(kSealMagic));
}

}  // namespace
}  // namespace twk
