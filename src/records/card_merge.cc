#include "records/card_merge.h"

#include <bit>
#include <cstdint>
#include <map>
#include <tuple>

namespace twk {

namespace {

// Equal keys for the same card; the numbers by their bits, so that a card always matches itself.
using CardKey = std::tuple<std::string, std::string, std::string, std::string, std::string,
                           std::string, std::uint32_t, std::uint32_t>;
using NameKey = std::pair<std::string, std::string>;

CardKey KeyOf(const CardRecord& c) {
  return {c.cardName,
          c.accountNumber,
          c.expirationDate,
          c.companyAddress,
          c.cityStateZip,
          c.telephone,
          std::bit_cast<std::uint32_t>(c.creditLine),
          std::bit_cast<std::uint32_t>(c.annualFee)};
}

}  // namespace

bool SameCard(const CardRecord& a, const CardRecord& b) {
  return KeyOf(a) == KeyOf(b);
}

std::vector<AddedCard> PlanMerge(std::span<const CardRecord> cards,
                                 std::span<const std::vector<CardRecord>> copies) {
  std::map<CardKey, std::size_t> held;
  std::map<NameKey, std::size_t> names;
  auto hold = [&](const CardRecord& card) {
    ++held[KeyOf(card)];
    ++names[{card.cardName, card.accountNumber}];
  };
  for (const CardRecord& card : cards) hold(card);
  std::vector<AddedCard> added;
  for (std::size_t copy = 0; copy < copies.size(); ++copy) {
    // How many of each card of the register this copy has matched so far.
    std::map<CardKey, std::size_t> matched;
    const std::size_t before = added.size();
    for (const CardRecord& card : copies[copy]) {
      const CardKey key = KeyOf(card);
      const auto it = held.find(key);
      if (it != held.end() && matched[key] < it->second) {
        ++matched[key];
        continue;
      }
      const auto name = names.find({card.cardName, card.accountNumber});
      const std::size_t sameName = name == names.end() ? 0 : name->second;
      // Held cards with its name and number that are not this very card.
      const std::size_t equal = it == held.end() ? 0 : it->second;
      added.push_back({card, copy, sameName > equal});
    }
    // The register grows only once the copy is through: its own cards never match each other.
    for (std::size_t i = before; i < added.size(); ++i) hold(added[i].card);
  }
  return added;
}

}  // namespace twk
