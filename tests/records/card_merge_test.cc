/*
 * Tests the two halves of bringing conflict copies back into the register: recognising the copies
 * by their file names, alone and in a directory, and planning which of their cards to add. The
 * plans are compared as short strings made by Names, so that the card, the copy it came from and
 * the mark for a kept version are checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/card_merge.h"
#include "records/conflict_copies.h"
#include "support/memory_disk.h"

namespace twk {
namespace {

// The defaults make two cards equal unless a case changes the name, number or fee, so each case
// shows just the difference it is about.
CardRecord Card(std::string name, std::string number = "4111", float fee = 25) {
  return {.cardName = std::move(name),
          .accountNumber = std::move(number),
          .expirationDate = "1/99",
          .companyAddress = "PO Box 7",
          .cityStateZip = "Austin TX",
          .telephone = "555",
          .creditLine = 1500,
          .annualFee = fee};
}

// The names of the added cards, each with the copy it came from and a '*' when another version
// was kept.
std::vector<std::string> Names(const std::vector<AddedCard>& added) {
  std::vector<std::string> names;
  for (const AddedCard& a : added) {
    names.push_back(a.card.cardName + "@" + std::to_string(a.copy) +
                    (a.otherVersionKept ? "*" : ""));
  }
  return names;
}

TEST(ConflictCopyNames, TheThreeEnginesSchemesInAnyCase) {
  const struct {
    const char* name;
    bool copy;
  } cases[] = {
      {"TWK.sync-conflict-20261225-044000-ABCDEF7.DAT", true},
      {"twk.SYNC-CONFLICT-20261225-044000-abcdef7.dat", true},
      {"TWK (conflicted copy 2026-12-25 044000).DAT", true},
      {"TWK (Ann's conflicted copy 2026-12-25).DAT", true},
      {"Twk (ann's Conflicted Copy 2026-12-25).Dat", true},
      {"TWK.DAT", false},
      {"TWK.sync-conflict-20261225-044000-ABCDEF7.ENC", false},
      {"TWK.sync-conflict-2026125-044000-ABCDEF7.DAT", false},  // a short date
      {"TWK.sync-conflict-20261225-044000-.DAT", false},        // no device
      {"TWK.sync-conflict-20261225-044000-AB/C.DAT", false},
      {"TWKX.sync-conflict-20261225-044000-ABCDEF7.DAT", false},
      {"TWK (copy 2026-12-25).DAT", false},
      {"TWK (conflicted copy 2026-12-25).DAT.tmp", false},
      {"OLD TWK (conflicted copy).DAT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsConflictCopyOf(c.name, "TWK.DAT"), c.copy) << c.name;
  }
  // The extension has to match the register name passed in: this name was refused above for
  // TWK.DAT and is accepted for TWK.ENC.
  EXPECT_TRUE(IsConflictCopyOf("TWK.sync-conflict-20261225-044000-ABCDEF7.ENC", "TWK.ENC"));
}

TEST(ConflictCopyNames, FoundBesideTheRegisterInNameOrder) {
  test::MemoryDisk disk;
  DriveMap drives;
  // Index 0 is drive A:, so "A:" leads to /sync. No root is set for B:, which the failing call
  // below relies on.
  drives.roots[0] = "/sync";
  disk.AddDirectory("/sync");
  disk.AddDirectory("/sync/TWK (conflicted copy 1).DAT");  // a directory is no copy
  for (const char* name :
       {"TWK.DAT", "TWK.sync-conflict-20261225-044000-BBBBBBB.DAT", "twk (conflicted copy 2).dat",
        "TWK (conflicted copy).ENC", "NOTES.TXT"}) {
    disk.AddFile(std::string("/sync/") + name, "");
  }
  ConflictCopies copies;
  ASSERT_EQ(FindConflictCopies(disk, drives, "A:", &copies), 0);
  EXPECT_EQ(copies.directory, "/sync");
  EXPECT_EQ(copies.registerPath, "/sync/TWK.DAT");
  // The order is by character code: the capital T (84) comes before the small t (116). If case
  // were ignored, the space after the name (32) would sort before the dot (46) and the two would
  // change places.
  EXPECT_EQ(copies.registers,
            (std::vector<std::string>{"TWK.sync-conflict-20261225-044000-BBBBBBB.DAT",
                                      "twk (conflicted copy 2).dat"}));
  EXPECT_EQ(copies.encoded, (std::vector<std::string>{"TWK (conflicted copy).ENC"}));
  // Zero means success; a drive without a root and a directory that does not exist give different
  // codes.
  EXPECT_EQ(FindConflictCopies(disk, drives, "B:", &copies), 68);
  EXPECT_EQ(FindConflictCopies(disk, drives, "A:\\NONE\\", &copies), 76);
}

TEST(CardMerge, SameCardNeedsAllEightFields) {
  const CardRecord base = Card("Visa");
  CardRecord other = base;
  EXPECT_TRUE(SameCard(base, other));
  // Six texts here and two amounts below make the eight fields. The card is reset to the base
  // before each change, so exactly one field differs at a time.
  std::string CardRecord::*texts[] = {&CardRecord::cardName,       &CardRecord::accountNumber,
                                      &CardRecord::expirationDate, &CardRecord::companyAddress,
                                      &CardRecord::cityStateZip,   &CardRecord::telephone};
  for (auto field : texts) {
    other = base;
    other.*field += "x";
    EXPECT_FALSE(SameCard(base, other));
  }
  for (float CardRecord::*field : {&CardRecord::creditLine, &CardRecord::annualFee}) {
    other = base;
    other.*field += 1;
    EXPECT_FALSE(SameCard(base, other));
  }
}

TEST(CardMerge, EachCopyCardMatchesAtMostOneCardOfTheRegister) {
  // The register holds A twice and B once, and each of these can absorb one card of a copy. Three
  // A's in a copy therefore leave one over, which is added as "A@0".
  const std::vector<CardRecord> cards = {Card("A"), Card("B"), Card("A")};
  const struct {
    const char* what;
    std::vector<std::vector<CardRecord>> copies;
    std::vector<std::string> added;
  } cases[] = {
      {"the same cards add nothing", {{Card("B"), Card("A"), Card("A")}}, {}},
      {"a third A is added", {{Card("A"), Card("A"), Card("A")}}, {"A@0"}},
      {"new cards in the copy's order",
       {{Card("Z"), Card("A"), Card("C"), Card("Z")}},
       {"Z@0", "C@0", "Z@0"}},
      {"a card deleted here comes back from the copy",
       {{Card("A"), Card("D"), Card("B")}},
       {"D@0"}},
      {"same name and number, another fee: both kept", {{Card("B", "4111", 30)}}, {"B@0*"}},
      {"same name, another number: simply added", {{Card("B", "5500")}}, {"B@0"}},
      {"a later copy matches the cards an earlier one added",
       {{Card("N"), Card("N")}, {Card("N"), Card("N"), Card("N")}},
       {"N@0", "N@0", "N@1"}},
      {"an empty copy adds nothing", {{}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the case with two copies, the first adds two N's that the register lacks. The second
    // copy's three N's match those two, and only the third is added, as "N@1". A B with fee 30
    // agrees with the register's B in name and number but not in fee, hence the star.
    EXPECT_EQ(Names(PlanMerge(cards, c.copies)), c.added);
  }
  // Without a register every card of the copy is added, its duplicates too.
  const std::vector<std::vector<CardRecord>> one = {{Card("A"), Card("A")}};
  EXPECT_EQ(Names(PlanMerge({}, one)), (std::vector<std::string>{"A@0", "A@0"}));
}

}  // namespace
}  // namespace twk
