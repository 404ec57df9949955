#pragma once
// The card record and the working table of 50 usable slots.

#include <array>
#include <string>

namespace twk {

// The most cards an operation holds at once; a file may hold more.
inline constexpr int MaxCards = 50;

// One card, its fields in the order of the data file's record line.
struct CardRecord {
  std::string cardName;
  std::string accountNumber;
  std::string expirationDate;
  std::string companyAddress;
  std::string cityStateZip;
  std::string telephone;
  float creditLine = 0;
  float annualFee = 0;
};

// Slots 0 to MaxCards; slot 0 is never used. Never cleared: an operation overwrites the slots
// it reads or types.
using CardTable = std::array<CardRecord, MaxCards + 1>;

}  // namespace twk
