#pragma once

#include "platform/host.hpp"

namespace dotsphere::platform {

// No picture at all: the frame buffer is memory that nobody looks at.
class HeadlessDisplay final : public Display {
 public:
  void Open() override {}
  Viewer Present(FramePixels) override { return Viewer::Watching; }
  void Close() override {}
  void Abandon() noexcept override {}
};

}  // namespace dotsphere::platform
