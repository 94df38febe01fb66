#include "host/page/page_monitor.hpp"

#include "system/web/page.hpp"

namespace dotsphere::host {

namespace {

class PageMonitor final : public platform::Monitor {
 public:
  void Open(platform::RunSeed) override { platform::page::ShowGraphics(); }
  // The page shows the frame when it is due and keeps it while it is paused, so a viewer who
  // leaves ends the worker with the page rather than telling the run.
  platform::ViewerInput Present(platform::FramePixels frame) override {
    platform::page::ShowFrame(frame);
    return {};
  }
  void Close() override { platform::page::ShowText(); }
  void Abandon() noexcept override { platform::page::ShowText(); }
};

}  // namespace

std::unique_ptr<platform::Monitor> MakePageMonitor() { return std::make_unique<PageMonitor>(); }

}  // namespace dotsphere::host
