/*
 * Converts reals by shifting the significand that Decompose returns, and does the checked
 * operations in int, where no sum, difference or negation of 16-bit values can overflow before the
 * range test.
 */
#include "numeric/integer.hpp"

#include "platform/exit_status.hpp"
#include "platform/runtime_error.hpp"

namespace dotsphere {

namespace {

std::int16_t CheckedResult(int exact, const char* where) {
  if (exact < INT16_MIN || exact > INT16_MAX) platform::RuntimeError(platform::ExitIntegerOverflow, where);
  return static_cast<std::int16_t>(exact);
}

}  // namespace

std::int16_t TruncToInt16(const Extended& value) {
  // Straight from the bits: exact, and far cheaper than switching the co-processor's
  // rounding mode for every conversion.
  const DecomposedExtended parts = Decompose(value);
  // Stays for exponents of 31 and up; -2^31 itself has exponent 31 and so still comes out right.
  std::int32_t whole = INT32_MIN;
  if (parts.significand == 0 || parts.exponent < 0) {
    whole = 0;
  } else if (parts.exponent < 31) {
    // 5.75 has exponent 2: shifting right by 61 leaves the top three bits, 101, which is 5.
    const auto magnitude = static_cast<std::int32_t>(parts.significand >> (63 - parts.exponent));
    whole = parts.negative ? -magnitude : magnitude;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
}

std::int16_t CheckedAdd(std::int16_t a, std::int16_t b, const char* where) { return CheckedResult(a + b, where); }

std::int16_t CheckedSub(std::int16_t a, std::int16_t b, const char* where) { return CheckedResult(a - b, where); }

std::int16_t CheckedNeg(std::int16_t a, const char* where) { return CheckedResult(-a, where); }

}  // namespace dotsphere
