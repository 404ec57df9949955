/*
 * Drives the boxes that ask for the data disk, the output device and the printer with scripted
 * keys, and compares the cells, colours, session fields and device output they leave. The colours
 * in force carry over from one prompt to the next, so the tests check the attribute left behind as
 * well as the box itself.
 */
#include "shell/device_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/session_fixture.h"

namespace twk {
namespace {

constexpr int kYellowOnRed = 0x4E;
constexpr int kYellowOnBlack = 0x0E;

struct DevicePromptsTest : ::testing::Test {
  test::SessionFixture f;
};

TEST_F(DevicePromptsTest, InsertDiskBoxTakesTheColoursOfTheCallAndEndsBlack) {
  for (int background : {4, 0}) {
    f.screen.SetColor(14, background);
    f.screen.ClearScreen();
    f.screen.Locate(3, 1);
    f.screen.PrintText("left alone");
    // Neither the letter nor Esc ends the box; it waits for Enter.
    f.keyboard.Type("x\x1b\r");
    InsertDiskPrompt(f.session);
    EXPECT_TRUE(f.keyboard.keys.empty());
    EXPECT_EQ("left alone", f.Cells(3, 1, 10));
    EXPECT_EQ("\xC9", f.Cells(15, 23, 23));
    EXPECT_EQ("\xBB", f.Cells(15, 57, 57));
    EXPECT_EQ("\xBA Insert data disk - press enter  \xBA", f.Cells(16, 23, 57));
    EXPECT_EQ("\xBC", f.Cells(17, 57, 57));
    EXPECT_EQ(14 + 16 * background, f.Attr(16, 24));
    EXPECT_EQ(14 + 16 * background, f.Attr(16, 56));
    EXPECT_EQ(14, f.screen.foreground());
    EXPECT_EQ(0, f.screen.background());
  }
}

TEST_F(DevicePromptsTest, ScreenChoiceOpensTheScreenDeviceUnderARedDiskBox) {
  // The choice is one key without Enter: "x" and the first Enter are passed over, "s" is kept as
  // typed, and the last Enter answers the disk box.
  f.keyboard.Type("x\rs\r");
  ChooseOutputDevice(f.session);
  EXPECT_EQ("s", f.session.outputChoice);
  EXPECT_EQ("\xBA Send output to [S]creen or [P]rinter \xBA", f.Cells(12, 20, 59));
  EXPECT_EQ(kYellowOnRed, f.Attr(16, 24));
  EXPECT_EQ(kYellowOnBlack, f.screen.attribute());
  f.channels.PrintText(2, "ON SCREEN");
  EXPECT_EQ("ON SCREEN", f.Cells(18, 1, 9));
  f.channels.CloseAllChannels();
}

TEST_F(DevicePromptsTest, PrinterChoiceAsksTheNumberThenReadinessThenShowsTheNotice) {
  f.keyboard.Type("P2\r\r\r");
  ChooseOutputDevice(f.session);
  EXPECT_EQ("P", f.session.outputChoice);
  EXPECT_EQ("LPT2:", f.session.printerDevice);
  // Eleven line breaks put the notice on row 12 and 27 blanks start it at column 28; the 13 after
  // it complete the 24 breaks between 25 rows.
  EXPECT_EQ(std::string(11, '\n') + std::string(27, ' ') + "Please wait......Printing" +
                std::string(13, '\n'),
            test::ScreenText(f.screen.frame()));
  EXPECT_EQ(kYellowOnBlack, f.screen.attribute());
  f.channels.PrintLine(2, "ON PAPER");
  f.channels.CloseAllChannels();
  EXPECT_EQ("ON PAPER\r\n", f.printers.Output(2));
  EXPECT_EQ("", f.printers.Output(1));
}

TEST_F(DevicePromptsTest, PrinterNumberIsAskedAgainOnAClearedScreenUntilOneToThree) {
  // 2.5 is not a whole number, 0 and 4 are out of range and a bare Enter is empty, so four replies
  // are refused before 3.
  f.keyboard.Type("2.5\r0\r4\r\r3\r");
  ChoosePrinter(f.session);
  EXPECT_EQ("LPT3:", f.session.printerDevice);
  EXPECT_EQ("\xBA Use Printer Number [ 1 - 3 ]:3", f.Cells(12, 23, 54));
  EXPECT_EQ(kYellowOnRed, f.Attr(12, 54));
  // Only the last question stands on a fresh screen.
  EXPECT_EQ(std::string::npos, test::ScreenText(f.screen.frame()).find("2.5"));
  EXPECT_EQ(kYellowOnBlack, f.screen.attribute());
}

TEST_F(DevicePromptsTest, PrinterReadyPromptEndsInItsBoxColours) {
  f.screen.SetColor(7, 1);
  f.keyboard.Type("\r");
  PrinterReadyPrompt(f.session);
  EXPECT_EQ("\xBA Turn on printer and press ENTER \xBA", f.Cells(12, 23, 57));
  EXPECT_EQ(kYellowOnBlack, f.Attr(1, 1));
  EXPECT_EQ(kYellowOnRed, f.Attr(12, 56));
  // Unlike the other prompts here, this one leaves red in force, so a box drawn next in the
  // current colours comes out red.
  EXPECT_EQ(kYellowOnRed, f.screen.attribute());
}

}  // namespace
}  // namespace twk
