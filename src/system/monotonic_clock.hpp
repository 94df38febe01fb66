#pragma once
// The platform's monotonic clock, which the pacing runs on.

#include <cstdint>

namespace dotsphere::platform {

inline constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

// Nanoseconds since some fixed moment; never goes back.
std::int64_t MonotonicNow();

// Sleeps until `time` on that clock; a signal does not cut the sleep short.
void SleepUntil(std::int64_t time);

}  // namespace dotsphere::platform
