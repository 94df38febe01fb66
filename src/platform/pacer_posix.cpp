/*
 * Turns a frame number into an absolute deadline on the monotonic clock, counted from the moment
 * StartFrom last stored, and sleeps until then.
 */
#include "platform/pacer.hpp"

#include <time.h>

#include <cerrno>
#include <cmath>

namespace dotsphere::platform {

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

// With base 1.7 s and 2.5 seconds, the parts add to 3 s and 1,200,000,000 ns, carried to 4 s and
// 200,000,000 ns.
timespec AddSeconds(std::int64_t base, double seconds) {
  const double whole = std::floor(seconds);
  timespec sum{};
  sum.tv_sec = static_cast<time_t>(base / NanosecondsPerSecond) + static_cast<time_t>(whole);
  sum.tv_nsec = static_cast<long>(base % NanosecondsPerSecond) +
                static_cast<long>((seconds - whole) * static_cast<double>(NanosecondsPerSecond));
  // clock_nanosleep refuses a nanosecond field of a full second or more, and the wait would end at
  // once.
  if (sum.tv_nsec >= NanosecondsPerSecond) {
    sum.tv_nsec -= NanosecondsPerSecond;
    ++sum.tv_sec;
  }
  return sum;
}

}  // namespace

void Pacer::Start() { StartFrom(0); }

void Pacer::StartFrom(int frameIndex) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  start_ = static_cast<std::int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
  firstFrame_ = frameIndex;
}

void Pacer::WaitForEndOfFrame(int frameIndex) const {
  if (rate_ <= 0.0) return;
  // At rate 50 with firstFrame_ 10, frame 12 ends 3 / 50 = 0.06 s after start_.
  const timespec deadline = AddSeconds(start_, (frameIndex - firstFrame_ + 1) / rate_);
  // A signal (Ctrl-Break) must not shorten the frame: sleep on until the deadline.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace dotsphere::platform
