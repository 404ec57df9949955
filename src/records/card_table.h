#pragma once
// The card record and the working table of 50 usable slots.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// One card as read, its texts seen where they lie: valid as long as what they show is.
struct CardView {
  std::string_view cardName;
  std::string_view accountNumber;
  std::string_view expirationDate;
  std::string_view companyAddress;
  std::string_view cityStateZip;
  std::string_view telephone;
  float creditLine = 0;
  float annualFee = 0;
  // What the register's line told of the card, when it was read whole from a buffer: each
  // number's digits where they are its written form (else empty), whether 16 bytes past each
  // text and number may be read too (no part of them, so a scan may take whole blocks), and
  // bit i set for the i-th text known to hold codes 32-126 alone, and known to hold a comma.
  std::string_view creditLineForm = {};
  std::string_view annualFeeForm = {};
  bool readAhead = false;
  std::uint32_t asciiTexts = 0;
  std::uint32_t commaTexts = 0;
};

inline CardView ViewOf(const CardRecord& card) {
  return {card.cardName,     card.accountNumber, card.expirationDate, card.companyAddress,
          card.cityStateZip, card.telephone,     card.creditLine,     card.annualFee};
}

// `view` copied into `card`, whose storage it reuses.
inline void StoreView(CardRecord& card, const CardView& view) {
  card.cardName.assign(view.cardName);
  card.accountNumber.assign(view.accountNumber);
  card.expirationDate.assign(view.expirationDate);
  card.companyAddress.assign(view.companyAddress);
  card.cityStateZip.assign(view.cityStateZip);
  card.telephone.assign(view.telephone);
  card.creditLine = view.creditLine;
  card.annualFee = view.annualFee;
}

// Slots 0 to MaxCards; slot 0 is never used. Never cleared: an operation overwrites the slots
// it reads or types.
using CardTable = std::array<CardRecord, MaxCards + 1>;

}  // namespace twk
