/*
 * Drives the box that offers to merge conflict copies, from the question to the list of results.
 * FakeMerge replaces the work on files: it hands out the copies and results a test has set and
 * notes which data paths were merged. The keys are queued before the box runs. When they run out
 * while it waits, HostEnd is thrown and OfferUntilKeysEnd catches it, so a test can read the box
 * while it is still on the screen.
 */
#include "shell/conflict_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell_fixture.h"

namespace twk {
namespace {

using test::CellsText;

constexpr int kBoxAttr = 0x4E;  // yellow on red

// Copies as given, a merge that reports `added` or fails with `reason`.
struct FakeMerge : ConflictMerge {
  ConflictCopies copies;
  std::vector<AddedCard> added;
  // One entry for each of copies.registers, in the same order: the reason that copy was kept, or
  // empty when it was removed.
  std::vector<std::string> kept;
  // Empty means that the merge succeeds, since Merge returns whether this is empty.
  std::string reason;
  std::vector<std::string> merged;  // the data paths merged

  ConflictCopies Find(const std::string&) override { return copies; }
  bool Merge(const std::string& dataPath, MergeReport* report, std::string* why) override {
    merged.push_back(dataPath);
    report->added = added;
    report->copies = copies.registers;
    report->kept = kept;
    *why = reason;
    return reason.empty();
  }
};

struct ConflictBoxTest : test::ShellFixture<>, ::testing::Test {
  FakeMerge merge;

  ConflictBoxTest() {
    session.dataPath = "A:";
    screen.SetColor(14, 0, 0);  // as the data-path prompt leaves them
    merge.copies.registers = {"TWK.sync-conflict-20261225-044000-ABCDEF7.DAT",
                              "TWK (conflicted copy 2026-12-25).DAT"};
    merge.copies.encoded = {"TWK (Ann's conflicted copy 2026-12-25).ENC"};
  }

  // The inside of box row `row` (screen row), blanks kept.
  std::string Inside(int row) const { return CellsText(screen.frame(), row, 7, 73); }
  // Both ends are included. The columns read are 7 to 73, one blank inside the borders on 5 and
  // 75, which leaves 67 characters for a line.
  std::vector<std::string> Rows(int from, int to) const {
    std::vector<std::string> rows;
    for (int row = from; row <= to; ++row) rows.push_back(Trim(Inside(row)));
    return rows;
  }
  static std::string Trim(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  bool Cleared() const {
    return test::ScreenText(screen.frame()).find_first_not_of(" \n") == std::string::npos;
  }
  // Runs the box until the keys run out; true when it was still waiting then.
  bool OfferUntilKeysEnd() {
    try {
      OfferMerge(session, merge);
    } catch (const HostEnd&) {
      // The box was cut off in its wait and has not cleared the screen, so its rows can still be
      // examined.
      return true;
    }
    return false;
  }
};

TEST_F(ConflictBoxTest, WithoutCopiesNothingIsShownOrRead) {
  // The y is queued only to show that it is left alone: InKey must still find it afterwards.
  merge.copies = {};
  keyboard.Type("y");
  screen.PrintText("as it was");
  EXPECT_FALSE(OfferUntilKeysEnd());
  EXPECT_EQ(Trim(test::RowText(screen.frame(), 1)), "as it was");
  EXPECT_EQ(screen.InKey(), "y");
  EXPECT_TRUE(merge.merged.empty());
}

TEST_F(ConflictBoxTest, SaysHowManyNamesThemAndAsks) {
  ASSERT_TRUE(OfferUntilKeysEnd());
  // The heading counts all three copies, but the question counts two, because the encoded one is
  // listed and not merged. Seven lines from row 7 put the bottom border on row 14.
  EXPECT_EQ(Rows(7, 13), (std::vector<std::string>{
                             "3 conflict copies of the register, left by a sync engine:",
                             "",
                             "TWK.sync-conflict-20261225-044000-ABCDEF7.DAT",
                             "TWK (conflicted copy 2026-12-25).DAT",
                             "TWK (Ann's conflicted copy 2026-12-25).ENC  (encoded: not merged)",
                             "",
                             "Merge the cards of 2 copies into TWK.DAT now (Y/N)?",
                         }));
  EXPECT_EQ(screen.frame().at(6, 5).attr, kBoxAttr);
  EXPECT_EQ(screen.frame().at(14, 75).attr, kBoxAttr);
  EXPECT_EQ(screen.frame().at(14, 75).ch, 188);   // the box ends below the question
  EXPECT_EQ(screen.frame().at(5, 5).attr, 0x0E);  // cleared in the colours it found
}

TEST_F(ConflictBoxTest, AnyKeyButYLeavesTheCopies) {
  // The expected count goes up by one on each pass, so every run must wait for a key exactly once;
  // Enter and Escape count as a no like other keys.
  int waits = keyboard.waits;
  for (const char* key : {"n", "N", "\r", "\x1b", "x"}) {
    keyboard.Type(key);
    EXPECT_FALSE(OfferUntilKeysEnd()) << key;
    // The box was up: the key was read there.
    EXPECT_EQ(keyboard.waits, ++waits);
    EXPECT_TRUE(Cleared());
    // The box draws in its own colours and has to put back those the data-path prompt left.
    EXPECT_EQ(screen.foreground(), 14);
    EXPECT_EQ(screen.background(), 0);
  }
  EXPECT_TRUE(merge.merged.empty());
}

TEST_F(ConflictBoxTest, YMergesAndListsTheCardsAddedByNameUntilEnter) {
  CardRecord card;
  card.cardName = "Visa Gold";
  card.accountNumber = "4111 1111 1111 1111";
  merge.added = {{card, 0, false}};
  card.cardName = "Amex";
  merge.added.push_back({card, 1, true});
  // Only the answer is queued, so the run stops at the list of results, which waits for Enter.
  keyboard.Type("Y");
  ASSERT_TRUE(OfferUntilKeysEnd());
  EXPECT_EQ(merge.merged, (std::vector<std::string>{"A:"}));
  EXPECT_EQ(Rows(7, 12), (std::vector<std::string>{
                             "Merged: 2 cards added to TWK.DAT, the copies removed",
                             "",
                             "Visa Gold",
                             "Amex  (another card has this name and number: both kept)",
                             "",
                             "Press Enter to continue",
                         }));
  // Account numbers must not appear in the list, not even for the card whose number matched
  // another.
  EXPECT_EQ(test::ScreenText(screen.frame()).find("4111"), std::string::npos);
  keyboard.Type("y\r");
  EXPECT_FALSE(OfferUntilKeysEnd());  // again: the fake still finds the copies
  EXPECT_TRUE(Cleared());
}

TEST_F(ConflictBoxTest, ACopyThatCouldNotBeRemovedIsNamed) {
  // The first copy was removed and the second was not, so the message must name the second one.
  merge.kept = {"", "changed by another program since it was read"};
  keyboard.Type("y");
  ASSERT_TRUE(OfferUntilKeysEnd());
  // The line is too long for the box and is cut to 64 characters and three dots, which fills the
  // 67 columns exactly.
  EXPECT_EQ(Rows(7, 9), (std::vector<std::string>{
                            "Merged: 0 cards added to TWK.DAT, 1 copy kept",
                            "",
                            "Kept TWK (conflicted copy 2026-12-25).DAT: changed by another pr...",
                        }));
}

TEST_F(ConflictBoxTest, AFailedMergeSaysWhy) {
  // A reason makes Merge return false; it is then shown in place of the list of added cards.
  merge.reason = "A:\\TWK.DAT: no space left on the disk";
  keyboard.Type("y");
  ASSERT_TRUE(OfferUntilKeysEnd());
  EXPECT_EQ(Rows(7, 9), (std::vector<std::string>{"Nothing was merged:", "",
                                                  "A:\\TWK.DAT: no space left on the disk"}));
}

TEST_F(ConflictBoxTest, EncodedCopiesAloneAreNamedUntilEnter) {
  merge.copies.registers.clear();
  // With nothing to merge there is no question, so the y is dropped and the box goes on waiting
  // for Enter.
  keyboard.Type("y");
  ASSERT_TRUE(OfferUntilKeysEnd());
  EXPECT_EQ(Rows(7, 11), (std::vector<std::string>{
                             "1 conflict copy of the register, left by a sync engine:", "",
                             "TWK (Ann's conflicted copy 2026-12-25).ENC  (encoded: not merged)",
                             "", "Press Enter to continue"}));
  // Five lines from row 7 end on row 11, so the lower left corner belongs on row 12.
  EXPECT_EQ(screen.frame().at(12, 5).ch, 200);
  EXPECT_TRUE(merge.merged.empty());
}

TEST_F(ConflictBoxTest, ALongListEndsWithHowManyMore) {
  merge.copies = {};
  for (int i = 0; i < 12; ++i) {
    merge.copies.registers.push_back("TWK (conflicted copy " + std::to_string(i + 10) + ").DAT");
  }
  // Makes the first name longer than a line, to test the cutting of names in the same list.
  merge.copies.registers[0] += std::string(80, 'x');
  ASSERT_TRUE(OfferUntilKeysEnd());
  const std::vector<std::string> rows = Rows(9, 18);
  // The 28 characters of the name, 36 of the added ones and three dots make 67.
  EXPECT_EQ(rows[0], "TWK (conflicted copy 10).DAT" + std::string(36, 'x') + "...");
  EXPECT_EQ(rows[6], "TWK (conflicted copy 16).DAT");
  // Seven names are shown and 12 - 7 = 5 are left over; the question two rows below still counts
  // all twelve.
  EXPECT_EQ(rows[7], "... and 5 more");
  EXPECT_EQ(rows[9], "Merge the cards of 12 copies into TWK.DAT now (Y/N)?");
}

}  // namespace
}  // namespace twk
