/*
 * Splits the real-time clock's reading into the local time of day, down to hundredths: 987,654,321
 * nanoseconds past the second give 98.
 */
#include <time.h>

#include <ctime>

#include "platform/platform.hpp"

namespace dotsphere::platform {

TimeOfDay GetTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
          static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(now.tv_nsec / 10'000'000)};
}

}  // namespace dotsphere::platform
