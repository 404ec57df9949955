/*
 * Types passphrases key by key into the box and checks what it shows, what it hands back and what
 * it leaves on the screen. The fixture first puts text and colours on the screen, so a finished
 * box can be seen to restore them. The last test places the box behind a sealed disk, where the
 * data-path prompt brings it up for a sealed data file.
 */
#include "shell/passphrase_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/line_input.h"
#include "platform/seal/sealed_disk.h"
#include "shell/main_menu.h"
#include "shell/shell_fixture.h"

namespace twk {
namespace {

using test::CellsText;
using test::RowText;

struct PassphraseBoxTest : ::testing::Test, test::ShellFixture<> {
  PassphraseBoxTest() {
    screen.SetColor(14, 0, 0);
    screen.ClearScreen();
    screen.PrintText("what the screen showed");
  }
  PassphraseBox box{screen};
};

TEST_F(PassphraseBoxTest, TypedCharactersShowAsStarsAndComeBackAsUtf8) {
  keyboard.Type("ab");
  keyboard.Key(130);  // e acute in code page 437
  keyboard.Type("xy");
  keyboard.Key(8);    // Backspace takes the y
  keyboard.Key(225);  // sharp s
  keyboard.Type("c");
  keyboard.Key(0, 75);  // an extended key types nothing
  SecureBuffer passphrase;
  // Stop before Enter to see the box as it stands.
  EXPECT_THROW(box.Ask("TWK.DAT", false, &passphrase), HostEnd);
  EXPECT_EQ(CellsText(screen.frame(), 12, 5, 75),
            "\xba Passphrase for TWK.DAT: ******" + std::string(38, ' ') + "\xba");
  EXPECT_EQ(screen.frame().at(12, 31).attr, 0x4E);  // yellow on red
}

TEST_F(PassphraseBoxTest, EnterTakesTheCharactersAndPutsTheScreenBack) {
  SecureBuffer passphrase;
  keyboard.Type("ab");
  keyboard.Key(130);
  keyboard.Type("x");
  keyboard.Key(225);
  // Each Backspace takes a whole character, whatever its length in UTF-8: the three remove sharp
  // s, x and e acute, and the e acute typed next comes back as C3 A9.
  keyboard.Key(8);
  keyboard.Key(8);
  keyboard.Key(8);
  keyboard.Key(130);
  keyboard.Key(13);
  ASSERT_TRUE(box.Ask("TWK.DAT", false, &passphrase));
  EXPECT_EQ(passphrase.view(), "ab\xc3\xa9");
  // The screen is as it was.
  EXPECT_EQ(CellsText(screen.frame(), 1, 1, 22), "what the screen showed");
  EXPECT_EQ(RowText(screen.frame(), 12), std::string(80, ' '));
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.col(), 23);
}

TEST_F(PassphraseBoxTest, AWrongAnswerIsSaidEscGivesUpCtrlCBreaks) {
  keyboard.Type("abc");
  keyboard.Key(27);
  SecureBuffer passphrase;
  EXPECT_FALSE(box.Ask("TWK.ENC", true, &passphrase));
  EXPECT_TRUE(passphrase.empty());
  EXPECT_EQ(RowText(screen.frame(), 12), std::string(80, ' '));

  keyboard.Type("abcd");
  keyboard.CtrlC();
  // Keys typed after Ctrl+C are dropped, as the empty queue below shows. The box stays up with its
  // four stars, where Esc took it away.
  keyboard.Type("zz");
  EXPECT_THROW(box.Ask("TWK.ENC", true, &passphrase), BreakKey);
  EXPECT_EQ(CellsText(screen.frame(), 12, 5, 60),
            "\xba Wrong passphrase. Passphrase for TWK.ENC: ****"
            "*Break* ");
  EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(PassphraseBoxTest, ALongPassphraseKeepsItsCharactersBeyondTheBox) {
  keyboard.Type(std::string(300, 'p'));
  keyboard.Key(13);
  SecureBuffer passphrase;
  ASSERT_TRUE(box.Ask("TWK.DAT", false, &passphrase));
  EXPECT_EQ(passphrase.view(), std::string(PassphraseBox::kMaxCharacters, 'p'));
  // Each character past the limit rings the bell once and is left out; Enter still takes the ones
  // before it.
  EXPECT_EQ(display.bells, 300 - PassphraseBox::kMaxCharacters);
}

// The data-path prompt with a sealed data file: the box follows it, Esc asks the path again.
TEST_F(PassphraseBoxTest, EscAtTheBoxGoesBackToTheDataPath) {
  SealKey key;
  const std::string right = "right passphrase";
  ASSERT_EQ(NewSealKey({reinterpret_cast<const std::uint8_t*>(right.data()), right.size()},
                       kMinSealCosts, &key),
            SealStatus::kOk);
  std::vector<std::uint8_t> file;
  ASSERT_EQ(SealContent(key, SealRole::kData, {}, &file), SealStatus::kOk);
  disk.AddFile("/CARDS/TWK.DAT", std::string(file.begin(), file.end()));
  SealedDisk sealed(disk, box);
  // The fixture's own channels read the bare disk; these go through the sealed disk, which asks
  // for the passphrase in the box.
  ChannelTable sealedChannels(screen, sealed, printers, DriveMap());
  Session s{screen, sealedChannels, trap};
  keyboard.Type("C:\\CARDS\\\r");
  keyboard.Key(27);
  keyboard.Type("C:\\CARDS\\\r");
  // A wrong passphrase makes the box ask again, not the path, so the right one follows it
  // directly.
  keyboard.Type("wrong one\r");
  keyboard.Type(right + "\r");
  PromptDataPath(s);
  EXPECT_EQ(s.dataPath, "C:\\CARDS\\");
  EXPECT_TRUE(keyboard.keys.empty());
  // A plain or missing data file asks nothing.
  keyboard.Type("C:\\ELSEWHERE\\\r");
  PromptDataPath(s);
  EXPECT_EQ(s.dataPath, "C:\\ELSEWHERE\\");
}

}  // namespace
}  // namespace twk
