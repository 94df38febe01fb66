#pragma once
// How Windows starts a screensaver, a program named NAME.scr: "/s" to show it, "/p HWND" to
// show it inside the window HWND (the settings' preview), "/c" to set it up (or "/c:HWND",
// over that window), and with no argument (opened from Explorer) to set it up too. Letters may
// be capitals, "-" may stand for "/", and the window may follow a colon ("/p:HWND").

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dotsphere::app {

enum class ScreensaverMode { Show, Preview, Settings };

struct ScreensaverCall {
  ScreensaverMode mode = ScreensaverMode::Settings;
  std::uint64_t window = 0;  // Preview: the window to show it in; Settings: the box's owner, or 0
  std::size_t taken = 0;     // the arguments it took; the rest are options as ever
  // What it stands for on the command line, before the rest.
  std::vector<std::string> options;
};

// Whether the program is a screensaver: its file is named so.
bool IsScreensaverFile(const std::filesystem::path& program);

// The call at the start of `arguments`. Throws UsageError for a preview without a window.
ScreensaverCall ReadScreensaverCall(std::span<const char* const> arguments);

}  // namespace dotsphere::app
