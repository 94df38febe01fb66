#pragma once
// The command line. The animation itself reads none: these options only choose how the
// host provides the machine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/monitor_options.hpp"
#include "host/recorders/rational.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/platform.hpp"
#include "system/system.hpp"

namespace dotsphere::app {

struct Options {
  bool help = false;
  bool version = false;
  std::string monitor = "auto";
  host::MonitorOptions monitorOptions;
  std::optional<double> rate;
  std::optional<host::Rational> exactRate;  // the same rate as written, for recordings
  std::optional<std::uint32_t> seed;
  std::optional<std::filesystem::path> framesFolder;
  std::optional<std::filesystem::path> recordFile;
  const host::RecorderChoice* recorder = nullptr;  // the format of recordFile
  std::optional<host::VideoSize> recordSize;
  bool loop = false;
  // Into the window that XSCREENSAVER_WINDOW names, or the screen's root window without it.
  bool root = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arguments without the program name, for a build on `system`. Throws UsageError.
Options ParseOptions(std::span<const char* const> arguments, platform::System system = platform::ThisSystem);

// Decimal or 0x-hexadecimal, 0 to 4294967295.
std::optional<std::uint32_t> ParseSeed(std::string_view text);
// An X window's id: decimal or 0x-hexadecimal, 1 to 4294967295.
std::optional<std::uint32_t> ParseWindowId(std::string_view text);
// A non-negative decimal number such as 70 or 70.086.
std::optional<double> ParseRate(std::string_view text);
// A whole number from 1 to MaxScale.
std::optional<int> ParseScale(std::string_view text);

inline constexpr int MaxScale = 16;

// The paced rates --rate accepts besides 0.
inline constexpr double SlowestRate = platform::SlowestRate;
inline constexpr double FastestRate = platform::FastestRate;

// "WIDTHxHEIGHT", each an even number from MinVideoSide to MaxVideoSide, at most
// host::MostRecordedPixels in all.
std::optional<host::VideoSize> ParseVideoSize(std::string_view text);

inline constexpr int MinVideoSide = 16;
inline constexpr int MaxVideoSide = 8192;

}  // namespace dotsphere::app
