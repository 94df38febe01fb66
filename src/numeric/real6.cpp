/*
 * Converts between extended values, a six-byte real format and the double that holds a Real6 in
 * memory. The format's 40 significant bits fit into a double's 53, so only the constructor from
 * Extended rounds; FromBytes and ToBytes just move bit fields. An exponent byte of 0 marks zero.
 */
#include "numeric/real6.hpp"

#include <bit>
#include <cassert>

namespace dotsphere {

namespace {

constexpr int SignificandBits = 40;
constexpr int FractionBits = SignificandBits - 1;
constexpr int ExponentBias = 129;
constexpr int MinExponent = 1 - ExponentBias;                     // e = 1: 2^-128
[[maybe_unused]] constexpr int MaxExponent = 255 - ExponentBias;  // e = 255, checked only by assert
constexpr std::uint64_t FractionMask = (std::uint64_t{1} << FractionBits) - 1;

// std::bit_cast where the standard library has it; the compiler's own where it does not yet
// (the WebAssembly build's).
template <class To, class From>
To BitCast(const From& from) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

constexpr int DoubleFractionBits = 52;
constexpr int DoubleBias = 1023;

// Exponents from -128 to 126 become 895 to 1149 in the double's field, well inside its normal
// range. The fraction comes without its leading 1, which a double implies too.
double ComposeDouble(bool negative, int exponent, std::uint64_t fraction) {
  const std::uint64_t bits = (std::uint64_t{negative} << 63) |
                             (static_cast<std::uint64_t>(exponent + DoubleBias) << DoubleFractionBits) |
                             (fraction << (DoubleFractionBits - FractionBits));
  return BitCast<double>(bits);
}

}  // namespace

Real6::Real6(const Extended& value) {
  const DecomposedExtended parts = Decompose(value);
  // Tested before rounding, so a magnitude just under 2^-128 is not rounded up to it.
  if (parts.significand == 0 || parts.exponent < MinExponent) return;

  constexpr int DroppedBits = 64 - SignificandBits;
  constexpr std::uint64_t Half = std::uint64_t{1} << (DroppedBits - 1);
  std::uint64_t kept = parts.significand >> DroppedBits;
  const std::uint64_t dropped = parts.significand & ((std::uint64_t{1} << DroppedBits) - 1);
  int exponent = parts.exponent;
  // Rounds to nearest; an exact half goes up only when the kept part is odd.
  if (dropped > Half || (dropped == Half && (kept & 1) != 0)) {
    ++kept;
    // Rounding up 40 one bits carries to 2^40, which is halved to 2^39 with the exponent one
    // higher.
    if (kept >> SignificandBits != 0) {
      kept >>= 1;
      ++exponent;
    }
  }
  assert(exponent <= MaxExponent);
  value_ = ComposeDouble(parts.negative, exponent, kept & FractionMask);
}

Real6 Real6::FromBytes(const Bytes& bytes) {
  Real6 result;
  if (bytes[0] == 0) return result;
  std::uint64_t fraction = 0;
  // Byte 5 is the most significant. Its sign bit lands on bit 39, which FractionMask clears below.
  // The bytes 81 00 00 00 00 00 (hex) give exponent 129 - 129 = 0, hence 1.0.
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | bytes[i];
  const bool negative = (bytes[5] & 0x80) != 0;
  result.value_ = ComposeDouble(negative, bytes[0] - ExponentBias, fraction & FractionMask);
  return result;
}

Real6::Bytes Real6::ToBytes() const {
  Bytes bytes{};
  if (value_ == 0.0) return bytes;
  const auto bits = BitCast<std::uint64_t>(value_);
  const int exponent = static_cast<int>((bits >> DoubleFractionBits) & 0x7FF) - DoubleBias;
  std::uint64_t fraction = (bits >> (DoubleFractionBits - FractionBits)) & FractionMask;
  bytes[0] = static_cast<std::uint8_t>(exponent + ExponentBias);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
  // The 39-bit fraction leaves the top bit of byte 5 clear for the sign.
  if ((bits >> 63) != 0) bytes[5] |= 0x80;
  return bytes;
}

}  // namespace dotsphere
