#pragma once
// The animation as an animated PNG: every frame losslessly, the default palette with the very
// palette indices (each pixel repeated when enlarged), each frame shown for exactly one frame's
// time. Written directly, since the
// libraries at hand either cannot write APNG or cannot carry the text that names the seed.

#include <cstdint>
#include <vector>

#include "host/output/output_file.hpp"
#include "host/output/progress_line.hpp"
#include "host/picture/pixel_repeater.hpp"
#include "host/recorders/recorders.hpp"

namespace dotsphere::host {

// The delay of one frame as an APNG states it: 16-bit numerator and denominator, in seconds.
struct ApngDelay {
  std::uint16_t num;
  std::uint16_t den;
  friend bool operator==(const ApngDelay&, const ApngDelay&) = default;
};
ApngDelay FrameDelay(Rational rate);

class ApngRecorder : public platform::FrameObserver {
 public:
  explicit ApngRecorder(const RecordingSettings& settings);
  ~ApngRecorder() override { Abandon(); }
  ApngRecorder(const ApngRecorder&) = delete;
  ApngRecorder& operator=(const ApngRecorder&) = delete;

  void Observe(int frameIndex, platform::FramePixels frame) override;
  void Finish() override;
  void Abandon() noexcept override;

 private:
  void Chunk(const char type[4], const std::vector<std::uint8_t>& data);
  void Flush();  // writes the chunks made so far
  void CloseDescriptor() noexcept;

  OutputFile output_;
  int descriptor_;
  ProgressLine progress_;
  ApngDelay delay_;
  PixelRepeater repeater_;
  int frames_;
  int written_ = 0;
  std::uint32_t sequence_ = 0;
  bool open_ = true;
  std::vector<std::uint8_t> previous_;  // the last frame; empty before the first
  std::vector<std::uint8_t> out_;       // chunks waiting to be written
};

}  // namespace dotsphere::host
