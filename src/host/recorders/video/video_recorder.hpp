#pragma once
// The animation as a video file through FFmpeg's libraries: every frame, each at its exact
// time. The encoding runs on a thread of its own, so that a watched run keeps its pace and an
// unpaced one goes as fast as the encoder does.
//
// This code and FFmpeg live in a module of their own that the program loads only to record a
// video (see video_module.hpp), since loading FFmpeg's libraries costs every run tens of
// milliseconds. The module takes the rest of the host (the output file, the progress line)
// from the program, so that there is one registry of temporaries for the signal path.

#include <memory>

#include "host/recorders/recorders.hpp"

namespace dotsphere::host {

enum class VideoFormat {
  Mp4,   // H.264 in MP4, yuv420p, the index in front: what browsers and phones play
  WebM,  // VP9 in WebM, yuv420p
  Ffv1,  // FFV1 in Matroska: lossless, 320x200 with the pixels' 5:6 shape stated
};

class VideoRecorder : public platform::FrameObserver {
 public:
  VideoRecorder(VideoFormat format, const RecordingSettings& settings);
  ~VideoRecorder() override;
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  void Observe(int frameIndex, platform::FramePixels frame) override;
  void Finish() override;  // waits for the encoder, completes the file and gives it its name
  void Abandon() noexcept override;

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace dotsphere::host
