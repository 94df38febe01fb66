#include "platform/pacer.hpp"

#include <cerrno>
#include <cmath>

namespace dotsphere::platform {

namespace {

constexpr long NanosecondsPerSecond = 1'000'000'000;

timespec AddSeconds(timespec base, double seconds) {
  const double whole = std::floor(seconds);
  base.tv_sec += static_cast<time_t>(whole);
  base.tv_nsec += static_cast<long>((seconds - whole) * NanosecondsPerSecond);
  if (base.tv_nsec >= NanosecondsPerSecond) {
    base.tv_nsec -= NanosecondsPerSecond;
    ++base.tv_sec;
  }
  return base;
}

}  // namespace

void Pacer::Start() { StartFrom(0); }

void Pacer::StartFrom(int frameIndex) {
  clock_gettime(CLOCK_MONOTONIC, &start_);
  firstFrame_ = frameIndex;
}

void Pacer::WaitForEndOfFrame(int frameIndex) const {
  if (rate_ <= 0.0) return;
  const timespec deadline = AddSeconds(start_, (frameIndex - firstFrame_ + 1) / rate_);
  // A signal (Ctrl-Break) must not shorten the frame: sleep on until the deadline.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace dotsphere::platform
