/*
 * Turns a float's bits into decimal digits with whole-number arithmetic alone, so binary rounding
 * never touches a digit. ExactDigits takes the value apart as mantissa * 2^exponent, multiplies it
 * out in BigWhole and finds the decimal point by counting digits. RoundDigits then works on the
 * digit text and never goes back to the float. The main path of both ends in DropTrailingZeros,
 * which restores the form that DecimalDigits promises.
 */
#include "console/decimal_digits.h"

#include <array>
#include <bit>
#include <cstdint>

namespace twk {
namespace {

constexpr int kKeptDigits = 16;
constexpr uint32_t kLimbBase = 1000000000;  // nine decimal digits per limb

// A whole number large enough for m * 5^149 (about 112 digits) and m * 2^104 (39 digits).
class BigWhole {
 public:
  explicit BigWhole(uint32_t value) {
    limbs_[0] = value % kLimbBase;
    limbs_[1] = value / kLimbBase;
    size_ = limbs_[1] != 0 ? 2 : 1;
  }

  void MultiplyBy(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      uint64_t product = uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<uint32_t>(product % kLimbBase);
      carry = product / kLimbBase;
    }
    // 5^13 is larger than a limb holds, so the last carry can fill two limbs; hence a loop and not
    // a single store.
    while (carry != 0) {
      limbs_[size_++] = static_cast<uint32_t>(carry % kLimbBase);
      carry /= kLimbBase;
    }
  }

  void MultiplyByPowerOf5(int exponent) {
    // 5^13 is the largest power of 5 that fits 32 bits; the rest is then at most 5^12.
    for (; exponent >= 13; exponent -= 13) MultiplyBy(1220703125);  // 5^13
    uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    MultiplyBy(rest);
  }

  void MultiplyByPowerOf2(int exponent) {
    for (; exponent >= 29; exponent -= 29) MultiplyBy(uint32_t{1} << 29);
    MultiplyBy(uint32_t{1} << exponent);
  }

  // All digits, most significant first, without leading zeros.
  std::string Digits() const {
    std::string digits;
    for (uint32_t top = limbs_[size_ - 1]; top != 0; top /= 10) {
      digits.insert(digits.begin(), static_cast<char>('0' + top % 10));
    }
    // Limbs below the top one keep their leading zeros: a limb of 5 stands for 000000005.
    for (int i = size_ - 2; i >= 0; --i) {
      char group[9];
      uint32_t limb = limbs_[i];
      for (int k = 8; k >= 0; --k, limb /= 10) group[k] = static_cast<char>('0' + limb % 10);
      digits.append(group, 9);
    }
    return digits;
  }

 private:
  static constexpr int kMaxLimbs = 16;
  // Least significant limb first; the top one, at size_ - 1, is zero only when the whole number
  // is.
  std::array<uint32_t, kMaxLimbs> limbs_{};
  int size_ = 1;
};

void DropTrailingZeros(DecimalDigits& value) {
  while (!value.digits.empty() && value.digits.back() == '0') value.digits.pop_back();
  if (value.digits.empty()) value.point = 0;
}

}  // namespace

DecimalDigits ExactDigits(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t fraction = bits & 0x7FFFFF;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  DecimalDigits result;
  result.negative = (bits >> 31) != 0;

  // x = mantissa * 2^exponent
  uint32_t mantissa = biased == 0 ? fraction : (fraction | 0x800000);
  int exponent = biased == 0 ? -149 : biased - 150;
  // Zero of either sign leaves here with its sign set; below, countr_zero of 0 would give 32, too
  // wide a shift for 32 bits.
  if (mantissa == 0) return result;
  const int shift = std::countr_zero(mantissa);
  mantissa >>= shift;
  exponent += shift;

  BigWhole whole(mantissa);
  int point;
  std::string digits;
  if (exponent >= 0) {
    whole.MultiplyByPowerOf2(exponent);
    digits = whole.Digits();
    point = static_cast<int>(digits.size());
  } else {
    // m * 2^-k = m * 5^k / 10^k
    whole.MultiplyByPowerOf5(-exponent);
    digits = whole.Digits();
    // 0.0625 is 1 * 2^-4: 5^4 gives "625", and 3 - 4 puts the point at -1, that is 0.625 x 10^-1.
    point = static_cast<int>(digits.size()) + exponent;
  }
  // Cut, not rounded, so that a later RoundDigits decides on a true digit and nothing is rounded
  // twice.
  if (digits.size() > kKeptDigits) digits.resize(kKeptDigits);
  result.digits = std::move(digits);
  result.point = point;
  DropTrailingZeros(result);
  return result;
}

DecimalDigits RoundDigits(DecimalDigits value, int count) {
  if (value.IsZero() || count >= static_cast<int>(value.digits.size())) return value;
  if (count < 0) {
    value.digits.clear();
    value.point = 0;
    return value;
  }
  const bool roundUp = value.digits[count] >= '5';
  value.digits.resize(count);
  if (roundUp) {
    // "996" with point -1 kept to 2 digits: the 6 rounds up, both nines turn to 0, a 1 goes in
    // front and the point moves to 0, leaving "1", that is 0.1. With count 0 the loop is skipped
    // and the 1 stands alone.
    int i = count - 1;
    for (; i >= 0 && value.digits[i] == '9'; --i) value.digits[i] = '0';
    if (i >= 0) {
      ++value.digits[i];
    } else {
      value.digits.insert(value.digits.begin(), '1');
      ++value.point;
    }
  }
  DropTrailingZeros(value);
  return value;
}

}  // namespace twk
