#pragma once

#include "platform/host.hpp"

namespace dotsphere::platform {

// No picture at all: the frame buffer is memory that nobody looks at.
class HeadlessDisplay final : public Display {
 public:
  void Open() override {}
  void Present(FramePixels) override {}
  void Close() override {}
  void Abandon() noexcept override {}
};

}  // namespace dotsphere::platform
