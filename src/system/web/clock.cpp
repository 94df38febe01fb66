#include <emscripten.h>

#include <cmath>

#include "platform/platform.hpp"
#include "system/monotonic_clock.hpp"

// The browser's clock in its own time zone, as the original read the time of day from DOS.
EM_JS(int, dotsphere_time_of_day, (), {
  const now = new Date();
  return ((now.getHours() * 64 + now.getMinutes()) * 64 + now.getSeconds()) * 128 +
         Math.floor(now.getMilliseconds() / 10);
});

namespace dotsphere::platform {

std::int64_t MonotonicNow() {
  return static_cast<std::int64_t>(std::floor(emscripten_get_now() * 1e6));  // milliseconds, fractions
}

// The page's worker runs unpaced (the page shows each frame when it is due), so it never
// waits here; a worker has no sleep but to keep watching the clock.
void SleepUntil(std::int64_t time) {
  while (MonotonicNow() < time) {
  }
}

TimeOfDay GetTimeOfDay() {
  const int packed = dotsphere_time_of_day();
  return {static_cast<std::uint8_t>(packed >> 19), static_cast<std::uint8_t>((packed >> 13) & 63),
          static_cast<std::uint8_t>((packed >> 7) & 63), static_cast<std::uint8_t>(packed & 127)};
}

}  // namespace dotsphere::platform
