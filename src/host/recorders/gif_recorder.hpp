#pragma once
// The animation as an animated GIF: the default palette as the global colour table and the
// very palette indices of every kept frame (each pixel repeated when enlarged), each stored as
// the rectangle that changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/output/output_file.hpp"
#include "host/output/progress_line.hpp"
#include "host/picture/pixel_repeater.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/host.hpp"

struct GifFileType;

namespace dotsphere::host {

// The fastest rate a GIF really plays: delays count in 1/100 s and browsers slow anything
// under 2/100 s down.
inline constexpr double FastestGifRate = 50.0;

struct GifTiming {
  int keepEvery = 1;        // every n-th frame is kept
  std::vector<int> delays;  // in 1/100 s, one per kept frame
};

// Playback at `rate` frames a second for `frames` frames: the smallest n that brings the rate
// to 50 Hz or below, and delays that keep each kept frame's start as close as possible to
// its exact time, never below 2/100 s.
GifTiming TimeGif(double rate, int frames);

class GifRecorder : public platform::FrameObserver {
 public:
  // Opens the output now, so that an unwritable file is found before the run. Throws
  // platform::HostError. The comment goes into the file as is.
  explicit GifRecorder(const RecordingSettings& settings);
  ~GifRecorder() override;
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  void Observe(int frameIndex, platform::FramePixels frame) override;
  void Finish() override;  // completes the file and gives it its name
  void Abandon() noexcept override;

 private:
  [[noreturn]] void Fail(const std::string& reason);

  OutputFile output_;
  GifTiming timing_;
  std::string comment_;
  ProgressLine progress_;
  PixelRepeater repeater_;
  std::vector<std::uint8_t> line_;  // one output row
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> previous_;  // the last kept frame; empty before the first
  int kept_ = 0;
};

}  // namespace dotsphere::host
