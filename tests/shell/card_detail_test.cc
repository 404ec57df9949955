/*
 * Checks where ShowCardDetail puts a card of the session: labelled lines at the left for the name,
 * account and amounts, then the name, address and telephone centred below. One test uses ordinary
 * fields, the other a name as wide as the screen.
 */
#include "shell/card_detail.h"

#include <gtest/gtest.h>

#include <string>

#include "support/session_fixture.h"

namespace twk {
namespace {

struct CardDetailTest : ::testing::Test {
  test::SessionFixture f;
};

TEST_F(CardDetailTest, CardDetailRows) {
  CardRecord& card = f.session.cards[7];
  card = CardRecord{"Gold Card X",   "1234",     "1/84", "P.O. Box 1",
                    "Reno NV 89501", "555-1234", 1500,   25};
  f.screen.ClearScreen();
  ShowCardDetail(f.session, 7);
  EXPECT_EQ("Name: Gold Card X", f.Cells(5, 1, 17));
  EXPECT_EQ("Account #: 1234", f.Cells(7, 1, 15));
  EXPECT_EQ("Credit Line: $ 1500.00       Annual fee: $ 25.00   Expiration Date: 1/84",
            f.Cells(9, 1, 72));
  // Centred on column 40: the 11 characters start at 40 - 6 = 34, the ten of the address at 35.
  EXPECT_EQ("Gold Card X", f.Cells(11, 34, 44));
  EXPECT_EQ(std::string(33, ' '), f.Cells(11, 1, 33));
  EXPECT_EQ("P.O. Box 1", f.Cells(12, 35, 44));
  EXPECT_EQ("Reno NV 89501", f.Cells(13, 34, 46));
  EXPECT_EQ("555-1234", f.Cells(15, 36, 43));
  for (int row : {6, 8, 10, 14}) EXPECT_EQ(std::string(80, ' '), f.Row(row)) << row;
}

TEST_F(CardDetailTest, CardDetailLongNameStartsInColumnOne) {
  // Forty less half of 80 would be column 0, which is off the screen.
  f.session.cards[1].cardName = std::string(80, 'N');
  f.screen.ClearScreen();
  ShowCardDetail(f.session, 1);
  EXPECT_EQ(std::string(80, 'N'), f.Row(11));
}

}  // namespace
}  // namespace twk
