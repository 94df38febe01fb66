#include "numeric/integer.hpp"

#include "platform/platform.hpp"

namespace dotsphere {

namespace {

constexpr int IntegerOverflowCode = 215;

std::int16_t CheckedResult(int exact, const char* where) {
  if (exact < INT16_MIN || exact > INT16_MAX) RuntimeError(IntegerOverflowCode, where);
  return static_cast<std::int16_t>(exact);
}

}  // namespace

std::int16_t TruncToInt16(Extended value) {
  constexpr Extended Limit = 0x1p31L;
  std::int32_t whole = INT32_MIN;
  if (value > -Limit - 1 && value < Limit) whole = static_cast<std::int32_t>(value);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
}

std::int16_t CheckedAdd(std::int16_t a, std::int16_t b, const char* where) {
  return CheckedResult(a + b, where);
}

std::int16_t CheckedSub(std::int16_t a, std::int16_t b, const char* where) {
  return CheckedResult(a - b, where);
}

std::int16_t CheckedNeg(std::int16_t a, const char* where) { return CheckedResult(-a, where); }

}  // namespace dotsphere
