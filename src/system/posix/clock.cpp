/*
 * Reads and waits on the system's monotonic clock in whole nanoseconds, and reads the local time
 * of day from the separate real-time clock, so setting the system's time does not move a deadline.
 */
#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/platform.hpp"
#include "system/monotonic_clock.hpp"

namespace dotsphere::platform {

std::int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

void SleepUntil(std::int64_t time) {
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(time / NanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(time % NanosecondsPerSecond);
  // Division truncates towards zero, so a time of -1 gives 0 s and -1 ns; this turns it into -1 s
  // and 999,999,999 ns, since tv_nsec may not be negative.
  if (deadline.tv_nsec < 0) {
    deadline.tv_nsec += NanosecondsPerSecond;
    --deadline.tv_sec;
  }
  // A signal (Ctrl-Break) must not shorten the frame: sleep on until the deadline.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

TimeOfDay GetTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Hundredths of a second are 10,000,000 ns each, so 0 to 99.
  return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
          static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(now.tv_nsec / 10'000'000)};
}

}  // namespace dotsphere::platform
