#pragma once
// Integer semantics of the system: real-to-integer conversion and the overflow-checked
// signed 16-bit operations. A failed check ends the run with runtime error 215, naming
// the routine given as `where`.

#include <cstdint>

#include "numeric/extended.hpp"

namespace dotsphere {

// Truncates towards zero to a signed 32-bit value and keeps its low 16 bits. A value
// outside the 32-bit range gives the co-processor's integer indefinite (80000000h), whose
// low 16 bits are 0; no input of this system comes near it.
std::int16_t TruncToInt16(const Extended& value);

std::int16_t CheckedAdd(std::int16_t a, std::int16_t b, const char* where);
std::int16_t CheckedSub(std::int16_t a, std::int16_t b, const char* where);
std::int16_t CheckedNeg(std::int16_t a, const char* where);

}  // namespace dotsphere
