#pragma once
// What the screenshot keys do in a window of either kind: the file's name and folder, and the
// note the window's title shows for a while.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "host/monitor_options.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

inline constexpr const char* WindowTitle = "dotsphere";

// How long the title says where a screenshot went.
inline constexpr auto TitleNoteTime = std::chrono::seconds(3);

// Saves a screenshot of frame `shownFrame` through `write` (which throws platform::HostError),
// named for the run's seed (where it has one) and the frame, `asShown` for the window as it is on
// screen. Returns the title's note: where it went, or why not (then also said on stderr, as the
// run goes on).
std::string SaveScreenshot(const MonitorOptions& options, platform::RunSeed seed, int shownFrame, bool asShown,
                           const std::function<void(const std::filesystem::path&)>& write);

}  // namespace dotsphere::host
