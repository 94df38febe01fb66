#pragma once
// The animation as an animated GIF file, written as each kept frame is encoded.

#include <optional>

#include "host/output/output_file.hpp"
#include "host/output/progress_line.hpp"
#include "host/recorders/gif_encoder.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

class GifRecorder : public platform::FrameObserver {
 public:
  // Opens the output now, so that an unwritable file is found before the run. Throws
  // platform::HostError. The comment goes into the file as is.
  explicit GifRecorder(const RecordingSettings& settings);
  ~GifRecorder() override { Abandon(); }
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  void Observe(int frameIndex, platform::FramePixels frame) override;
  void Finish() override;  // completes the file and gives it its name
  void Abandon() noexcept override;

 private:
  void WriteEncoded();
  [[noreturn]] void Fail(const std::string& reason);
  void CloseDescriptor() noexcept;

  OutputFile output_;
  int descriptor_ = -1;
  std::optional<GifEncoder> encoder_;
  std::optional<ProgressLine> progress_;
  int kept_ = 0;
};

}  // namespace dotsphere::host
