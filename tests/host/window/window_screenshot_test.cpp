// The names the screenshot keys give their files.

#include "host/window/window_screenshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/scratch_folder.hpp"

namespace dotsphere::host {
namespace {

// The name a screenshot is written under, from a run with `seed`.
std::string SavedAs(platform::RunSeed seed, int frame, bool asShown) {
  const testing_support::ScratchFolder scratch;
  MonitorOptions options;
  options.screenshotFolder = scratch.path();
  std::filesystem::path written;
  SaveScreenshot(options, seed, frame, asShown, [&](const std::filesystem::path& path) { written = path; });
  return written.parent_path() == scratch.path() ? written.filename().string() : written.string();
}

// A run from the clock is not named for a seed it did not use: 0 is a seed of its own.
TEST(ScreenshotNames, NameTheRunsSeedWhereItHasOne) {
  EXPECT_EQ(SavedAs(0u, 7, false), "dotsphere-0-frame-007.png");
  EXPECT_EQ(SavedAs(4294967295u, 399, true), "dotsphere-4294967295-frame-399-window.png");
  EXPECT_EQ(SavedAs(std::nullopt, 12, false), "dotsphere-frame-012.png");
}

}  // namespace
}  // namespace dotsphere::host
