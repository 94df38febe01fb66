#include "host/window/window_screenshot.hpp"

#include <cstdio>
#include <system_error>

#include "host/output/escape_controls.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

std::string SaveScreenshot(const MonitorOptions& options, platform::RunSeed seed, int shownFrame, bool asShown,
                           const std::function<void(const std::filesystem::path&)>& write) {
  // A run placed from the time of day cannot be made again: its name claims no seed.
  const std::string run = seed ? "-" + std::to_string(*seed) : "";
  char name[64];
  std::snprintf(name, sizeof name, "dotsphere%s-frame-%03d%s.png", run.c_str(), shownFrame, asShown ? "-window" : "");
  const std::filesystem::path path = options.screenshotFolder / name;
  try {
    if (!options.screenshotFolder.empty()) {
      std::error_code error;
      std::filesystem::create_directories(options.screenshotFolder, error);
      if (error)
        throw platform::HostError("cannot create " + options.screenshotFolder.string() + ": " + error.message());
    }
    write(path);
    return std::string(WindowTitle) + " - saved " + EscapeControls(path.string());
  } catch (const platform::HostError& error) {
    // The run goes on: a lost screenshot is no reason to stop the animation.
    const std::string reason = EscapeControls(error.what());
    std::fprintf(stderr, "dotsphere: screenshot not saved: %s\n", reason.c_str());
    return std::string(WindowTitle) + " - screenshot not saved: " + reason;
  }
}

}  // namespace dotsphere::host
