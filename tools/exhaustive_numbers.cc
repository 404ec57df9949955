// Checks the number text forms on every single-precision bit pattern (or a range of them):
//   exhaustive_numbers [first-hex [last-hex [threads]]] [--digits]
// For each finite single: the written form reads back as the single nearest to its 7-digit
// rounding; the printed form keeps to its lengths; a value that fits a money format fills
// exactly its width. --digits also compares the exact digits with the C library's. Takes hours
// over the whole range on two cores; run by hand.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/decimal_digits.h"
#include "console/error.h"
#include "console/number_forms.h"

namespace {

// Keeps the lines of different workers from mixing, for failures and progress alike.
std::mutex report_mutex;
std::atomic<uint64_t> failures{0};

// fetch_add returns the count before this failure, so the first 20 are printed and later ones only
// counted for the final total.
void Fail(uint32_t bits, const char* what, const std::string& detail) {
  if (failures.fetch_add(1) >= 20) return;
  std::lock_guard<std::mutex> lock(report_mutex);
  std::printf("FAIL %08x (%.9g): %s: %s\n", bits, std::bit_cast<float>(bits), what, detail.c_str());
  std::fflush(stdout);  // seen at once, also when a long run is stopped
}

// Prints 121 significant digits, more than any single needs, so the library's text is exact. It is
// then cut, not rounded, to 16 digits and loses its trailing zeros. The point is the exponent plus
// one because the digits are read as a fraction: 1.5 gives "15" with point 1, that is 0.15 times
// 10. The sign is not compared.
bool DigitsMatchLibrary(float x, const twk::DecimalDigits& exact) {
  if (x == 0) return exact.IsZero();
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.120e", std::fabs(static_cast<double>(x)));
  const char* e = std::strchr(buffer, 'e');
  std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, e - (buffer + 2));
  digits.resize(16);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits == exact.digits && std::atoi(e + 1) + 1 == exact.point;
}

// The width is the dollar sign, the integer places and the three characters of ".##": 7 for
// "$###.##". A minus sign uses up one integer place, and half a cent below the power of ten the
// value would round up to one digit more. So the limit there is 999.995 for positive values and
// 99.995 for negative ones. From the limit on, the text must start with "$%" and be longer than
// the field.
void CheckWidth(uint32_t bits, float x, const char* format, int integer_places) {
  const std::string text = twk::FormatUsing(format, x);
  const double limit = std::pow(10.0, integer_places - (x < 0 ? 1 : 0)) - 0.005;
  const bool fits = std::fabs(x) < limit;
  const std::size_t width = 1 + integer_places + 3;
  if (fits ? text.size() != width : text.compare(0, 2, "$%") != 0 || text.size() <= width) {
    Fail(bits, format, text);
  }
}

void Check(uint32_t bits, bool check_digits) {
  const float x = std::bit_cast<float>(bits);
  // Infinities and NaNs have no digits to check, though they still count in the total printed at
  // the end.
  if (!std::isfinite(x)) return;
  const twk::DecimalDigits exact = twk::ExactDigits(x);
  if (check_digits && !DigitsMatchLibrary(x, exact)) Fail(bits, "exact digits", exact.digits);

  // The expected value is built without the written form: the 7 digits are put as a fraction with
  // an exponent, such as 0.1234567e3, and read by the C library.
  const twk::DecimalDigits seven = twk::RoundDigits(exact, 7);
  const std::string decimal = (seven.negative ? "-0." : "0.") +
                              (seven.IsZero() ? "0" : seven.digits) + "e" +
                              std::to_string(seven.point);
  const float nearest = static_cast<float>(std::strtod(decimal.c_str(), nullptr));
  const std::string written = twk::FormatWriteNumber(x);
  try {
    if (twk::ParseNumber(written) != nearest) Fail(bits, "read back", written);
  } catch (const twk::NumberedError& error) {
    Fail(bits, "read back raised", written);
  }

  const std::string printed = twk::FormatNumber(x);
  const bool exponent_form = printed.find('E') != std::string::npos;
  if (printed.size() > (exponent_form ? 13u : 9u)) Fail(bits, "printed length", printed);

  CheckWidth(bits, x, "$#####.##", 5);
  CheckWidth(bits, x, "$###.##", 3);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool check_digits = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--digits") == 0) {
      check_digits = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  const uint64_t first = args.size() > 0 ? std::strtoull(args[0].c_str(), nullptr, 16) : 0;
  const uint64_t last = args.size() > 1 ? std::strtoull(args[1].c_str(), nullptr, 16) : 0xFFFFFFFF;
  // hardware_concurrency may return 0 when the number is unknown, hence at least one.
  const unsigned threads = args.size() > 2 ? std::atoi(args[2].c_str())
                                           : std::max(1u, std::thread::hardware_concurrency());
  if (first > last || last > 0xFFFFFFFF || threads == 0) {
    std::fprintf(stderr, "usage: exhaustive_numbers [first-hex [last-hex [threads]]] [--digits]\n");
    return 2;
  }

  std::atomic<uint64_t> done{0};
  const uint64_t total = last - first + 1;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Workers take every threads-th pattern: with 4 of them from 0, worker 1 checks 1, 5, 9 and
      // so on. The counter has 64 bits because a 32-bit one would wrap past 0xFFFFFFFF and never
      // end the loop.
      for (uint64_t bits = first + t; bits <= last; bits += threads) {
        Check(static_cast<uint32_t>(bits), check_digits);
        if ((bits & 0xFFFFFF) == 0) {
          const uint64_t count = done.fetch_add(1) + 1;
          std::lock_guard<std::mutex> lock(report_mutex);
          std::fprintf(stderr, "%llu/%llu blocks of 2^24\n", static_cast<unsigned long long>(count),
                       static_cast<unsigned long long>((total >> 24) + 1));
        }
      }
    });
  }
  // The failure count is final only once all workers have been joined.
  for (std::thread& worker : workers) worker.join();
  std::printf("checked %llu bit patterns: %llu failures\n", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(failures.load()));
  // Exit status 1 means failures were found; 2 is kept for bad arguments.
  return failures.load() == 0 ? 0 : 1;
}
