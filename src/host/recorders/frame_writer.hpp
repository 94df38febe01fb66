#pragma once

#include <filesystem>

#include "platform/host_seam.hpp"

namespace dotsphere::host {

// Writes every frame as DIR/frame-NNN.png, beside whatever monitor runs.
class FrameWriter : public platform::FrameObserver {
 public:
  // Creates the folder when missing and proves it writable now, before the run starts, and
  // refuses it when the name of one of the `frames` frames is taken by anything but a regular
  // file. Throws platform::HostError.
  FrameWriter(std::filesystem::path folder, int frames);

  void Observe(int frameIndex, platform::FramePixels frame) override;

  static std::filesystem::path FrameName(int frameIndex);

 private:
  std::filesystem::path folder_;
};

}  // namespace dotsphere::host
