/*
 * Drives a GIF encoder and passes its bytes to the output's descriptor after the header, each kept
 * frame and the ending. A filled encoder_ marks an open recording: Finish and Abandon empty it,
 * and later frames are ignored.
 */
#include "host/recorders/gif_recorder.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "system/files.hpp"

namespace dotsphere::host {

GifRecorder::GifRecorder(const RecordingSettings& settings)
    : output_(settings.path, "cannot record to " + settings.path.string(), NamedBy::User),
      descriptor_(output_.TakeDescriptor()) {
  try {
    encoder_.emplace(settings.rate, settings.frames, settings.comment, settings.size);
    WriteEncoded();
  } catch (const platform::HostError& error) {
    // No destructor runs when a constructor throws, so the Abandon inside Fail does the cleanup.
    Fail(error.what());
  }
  // Counts kept frames, not settings.frames: at 70.086 Hz every second one is kept.
  progress_.emplace(settings.showProgress, settings.path.filename().string(), encoder_->KeptFrames());
}

void GifRecorder::Observe(int frameIndex, platform::FramePixels frame) {
  if (!encoder_) return;
  try {
    if (!encoder_->Add(frameIndex, frame)) return;
  } catch (const platform::HostError& error) {
    Fail(error.what());
  }
  WriteEncoded();
  progress_->Update(++kept_);
}

void GifRecorder::Finish() {
  if (!encoder_) return;
  progress_->Clear();
  try {
    encoder_->Finish();
  } catch (const platform::HostError& error) {
    Fail(error.what());
  }
  WriteEncoded();
  encoder_.reset();
  // Cleared before closing, so that a failed close does not make Abandon close the same number
  // again.
  const int descriptor = std::exchange(descriptor_, -1);
  if (!platform::CloseFile(descriptor)) Fail(std::strerror(errno));
  output_.Commit();
}

void GifRecorder::Abandon() noexcept {
  if (progress_) progress_->Clear();
  encoder_.reset();
  CloseDescriptor();
  output_.Abandon();
}

void GifRecorder::WriteEncoded() {
  const std::vector<std::uint8_t> bytes = encoder_->TakeBytes();
  // Zeroed so that a stale error is not given as the reason.
  errno = 0;
  if (!platform::WriteAll(descriptor_, bytes.data(), bytes.size()))
    Fail(errno != 0 ? std::strerror(errno) : "nothing written");
}

void GifRecorder::Fail(const std::string& reason) {
  Abandon();
  output_.Fail(reason);
}

void GifRecorder::CloseDescriptor() noexcept {
  if (descriptor_ >= 0) platform::CloseFile(descriptor_);
  descriptor_ = -1;
}

}  // namespace dotsphere::host
