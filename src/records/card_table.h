#pragma once
// The card record, the working table of 50 usable slots, and the data file TWK.DAT in dataPath.

#include <array>
#include <string>

namespace twk {

class ChannelTable;
class ErrorTrap;

inline constexpr int MaxCards = 50;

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

// dataPath immediately followed by "TWK.DAT".
std::string DataFileName(const std::string& dataPath);

}  // namespace twk
