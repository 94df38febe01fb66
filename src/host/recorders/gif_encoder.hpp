#pragma once
// The animation as the bytes of an animated GIF: the default palette as the global colour
// table and the very palette indices of every kept frame (each pixel repeated when enlarged),
// each stored as the rectangle that changed. The programs write the bytes to a file as they
// come; the web page keeps them, so both make the same file from the same code.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/picture/pixel_repeater.hpp"
#include "host/recorders/rational.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/host_seam.hpp"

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

class GifEncoder {
 public:
  // The file's header, screen, palette, loop and `comment`, as is. Throws platform::HostError
  // with giflib's reason.
  GifEncoder(Rational rate, int frames, const std::string& comment, std::optional<VideoSize> size);
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  // How many of the run's frames the file holds.
  int KeptFrames() const { return static_cast<int>(timing_.delays.size()); }
  // Adds the frame if the file keeps it; returns whether it did. Throws platform::HostError.
  bool Add(int frameIndex, platform::FramePixels frame);
  // Ends the file. Throws platform::HostError.
  void Finish();

  // The bytes made since they were last taken.
  std::vector<std::uint8_t> TakeBytes() { return std::exchange(bytes_, {}); }

 private:
  static int Append(GifFileType* gif, const std::uint8_t* bytes, int size);
  [[noreturn]] void Fail();

  GifTiming timing_;
  std::string comment_;
  PixelRepeater repeater_;
  std::vector<std::uint8_t> line_;  // one output row
  std::vector<std::uint8_t> bytes_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> previous_;  // the last kept frame; empty before the first
  int kept_ = 0;
};

}  // namespace dotsphere::host
