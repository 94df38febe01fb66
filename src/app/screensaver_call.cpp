/*
 * Translates the arguments Windows gives a screensaver into this program's own options. The first
 * argument's letter picks the case, and call.taken counts how many arguments were used up.
 * Anything not recognised returns the default call with nothing taken.
 */
#include "app/screensaver_call.hpp"

#include <cctype>
#include <charconv>
#include <string_view>

#include "app/options.hpp"

namespace dotsphere::app {

namespace {

// A window handle as Windows writes it: a decimal number, not 0.
std::optional<std::uint64_t> ParseWindowHandle(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Zero is refused so that it can stand for "no window" in the call.
  if (text.empty() || error != std::errc{} || stop != end || value == 0) return std::nullopt;
  return value;
}

}  // namespace

bool IsScreensaverFile(const std::filesystem::path& program) {
  std::string extension = program.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for other negative values.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".scr";
}

ScreensaverCall ReadScreensaverCall(std::span<const char* const> arguments) {
  ScreensaverCall call;
  if (arguments.empty()) return call;
  const std::string_view first = arguments[0];
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) return call;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
  // The window may be joined on with or without a colon: "/p:1234" and "/p1234" both leave "1234".
  std::string_view attached = first.substr(2);
  if (attached.starts_with(':')) attached.remove_prefix(1);
  if (letter == 's' && attached.empty()) {
    call.mode = ScreensaverMode::Show;
    call.taken = 1;
    call.options = {"--display", "window", "--fullscreen", "--loop"};
    return call;
  }
  // Ordinary options end here too: the letter read from "--loop" is a dash.
  if (letter != 'p' && letter != 'c') return call;
  call.taken = 1;
  // The window may come as the next argument.
  if (attached.empty() && arguments.size() > 1 && ParseWindowHandle(arguments[1])) attached = arguments[call.taken++];
  const std::optional<std::uint64_t> window = attached.empty() ? std::nullopt : ParseWindowHandle(attached);
  if (!attached.empty() && !window)
    throw UsageError("invalid window '" + std::string(attached) + "' after " + std::string(first.substr(0, 2)) +
                     ": expected a window handle, a decimal number from 1");
  // After /c the window is optional, and 0 records its absence; /p throws without one.
  call.window = window.value_or(0);
  if (letter == 'c') return call;
  if (!window) throw UsageError(std::string(first) + " needs the window to show the preview in");
  call.mode = ScreensaverMode::Preview;
  call.options = {"--display", "window", "--loop"};
  return call;
}

}  // namespace dotsphere::app
