#pragma once
// The decimal digits of a single's exact value and their rounding half away from zero, the
// ground on which every number text form is built.

#include <string>

namespace twk {

// |value| = 0.digits x 10^point. `digits` has no leading or trailing zeros; it is empty for
// zero, whose point is 0. `point` is the number of digits before the decimal point (<= 0 when
// the magnitude is below 1).
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int point = 0;

  bool IsZero() const { return digits.empty(); }
};

// The first 16 significant digits of the exact value that `x` holds (the rest cut off).
// `x` must be finite.
DecimalDigits ExactDigits(float x);

// `value` kept to `count` significant digits: the next digit 5 or more adds one unit in the
// last kept place (carrying through nines). count = 0 keeps one unit of the first digit's place
// or nothing; a negative count gives zero. The sign is kept, also when the result is zero.
DecimalDigits RoundDigits(DecimalDigits value, int count);

}  // namespace twk
