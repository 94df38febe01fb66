#include "platform/pacer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/platform.hpp"
#include "system/monotonic_clock.hpp"

namespace dotsphere::platform {

namespace {

constexpr std::int64_t LongPast = std::numeric_limits<std::int64_t>::min();

std::int64_t Seconds(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(NanosecondsPerSecond)));
}

}  // namespace

std::string RateRange() {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%g to %g", SlowestRate, FastestRate);
  return text.data();
}

void Pacer::StartFrom(int frameIndex, std::int64_t now) {
  start_ = now;
  firstFrame_ = frameIndex;
}

std::int64_t Pacer::StartOf(int frameIndex) const {
  if (rate_ <= 0.0) return start_;
  return start_ + Seconds((frameIndex - firstFrame_) / rate_);
}

std::optional<std::int64_t> Pacer::EndOfFrame(int frameIndex) const {
  if (paused_ && !stepping_) return std::nullopt;
  if (paused_ || rate_ <= 0.0) return LongPast;
  return StartOf(frameIndex + 1);
}

void Pacer::FrameEnded(int frameIndex, std::int64_t now) {
  if (!stepping_) return;
  stepping_ = false;
  // The frame the step brings starts now, should the viewer go on from it.
  StartFrom(frameIndex + 1, now);
}

void Pacer::FrameReady(int frameIndex, std::int64_t now) {
  if (stopped_ || paused_ || rate_ <= 0.0) return;
  if (now > StartOf(frameIndex + 1)) ++lateFrames_;
}

void Pacer::TogglePause(int frameIndex, std::int64_t now) {
  if (stopped_) return;
  paused_ = !paused_;
  stepping_ = false;
  // The frame on show has been seen long enough: the next one follows at once.
  if (!paused_) StartFrom(frameIndex + 1, now);
}

void Pacer::Step() {
  if (paused_) stepping_ = true;
}

void Pacer::SetRate(int frameIndex, std::int64_t now, double rate) {
  if (stopped_ || rate_ <= 0.0 || rate <= 0.0) return;
  rate = std::clamp(rate, SlowestRate, FastestRate);
  // The frame on show keeps its start: it ends one frame of the new rate after it, or at once
  // where that has passed, and the ones after it follow at the new rate.
  const std::int64_t shown = paused_ ? now : StartOf(frameIndex);
  rate_ = rate;
  StartFrom(frameIndex, shown);
}

void Pacer::Stop() {
  stopped_ = true;
  paused_ = false;
  stepping_ = false;
  rate_ = 0.0;
}

}  // namespace dotsphere::platform
