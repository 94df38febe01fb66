#include <windows.h>

#include "platform/platform.hpp"
#include "system/monotonic_clock.hpp"

// Newer than some headers that build for Windows.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace dotsphere::platform {

namespace {

// A high-resolution timer where the system has one (Windows 10 1803 on); a plain one keeps to
// the scheduler's tick, which the pacer's deadlines absorb, as no frame shifts the next.
HANDLE SleepTimer() {
  static const HANDLE timer = [] {
    HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (made == nullptr) made = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return made;
  }();
  return timer;
}

}  // namespace

TimeOfDay GetTimeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {static_cast<std::uint8_t>(now.wHour), static_cast<std::uint8_t>(now.wMinute),
          static_cast<std::uint8_t>(now.wSecond), static_cast<std::uint8_t>(now.wMilliseconds / 10)};
}

std::int64_t MonotonicNow() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return static_cast<std::int64_t>(value.QuadPart);
  }();
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  const std::int64_t ticks = count.QuadPart;
  return ticks / frequency * NanosecondsPerSecond + ticks % frequency * NanosecondsPerSecond / frequency;
}

// mingw's clock_nanosleep returns at once for an absolute time on the monotonic clock: the
// performance counter and a waitable timer instead.
void SleepUntil(std::int64_t time) {
  const HANDLE timer = SleepTimer();
  for (std::int64_t left = time - MonotonicNow(); left > 0; left = time - MonotonicNow()) {
    // A relative due time is negative, in units of 100 ns.
    LARGE_INTEGER due{};
    due.QuadPart = -((left + 99) / 100);
    if (timer == nullptr || SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == 0) {
      Sleep(static_cast<DWORD>(left / 1'000'000) + 1);
      continue;
    }
    WaitForSingleObject(timer, INFINITE);
  }
}

}  // namespace dotsphere::platform
