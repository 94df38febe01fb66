#pragma once
// The formats --record can write, chosen by the file's extension.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/recorders/rational.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

struct VideoSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// Each frame-buffer pixel 5 wide and 6 tall: the original monitor's 4:3.
inline constexpr VideoSize DefaultVideoSize{1600, 1200};

// The most pixels a recording's frame may have, in any shape: the VP9 encoder keeps about 80
// bytes a pixel, so that no recording needs more than 1 GB of memory. It is also the largest
// frame of the H.264 level that phones and browsers decode in hardware.
inline constexpr VideoSize LargestRecordingArea{4096, 2304};
inline constexpr long MostRecordedPixels = long{LargestRecordingArea.width} * LargestRecordingArea.height;

struct RecordingSettings {
  std::filesystem::path path;
  Rational rate = OriginalRecordingRate;  // frames a second of playback
  int frames = 0;                         // how many the run shows
  std::string comment;                    // names the program's version and the seed
  std::optional<VideoSize> size;          // as --record-size gave it; none: the format's own
  bool showProgress = false;              // stderr may carry a progress line
  bool showWhatIsLeft = false;            // ... once the show is over (a terminal picture is gone by then)
};

// Opens the output at once, so that an unwritable file is found before the run. Throws
// platform::HostError.
using MakeRecorder = std::unique_ptr<platform::FrameObserver>(const RecordingSettings& settings);

// How a format takes --record-size.
enum class RecordScaling {
  None,           // always the 320x200 frame buffer
  RepeatPixels,   // 320x200 unless a size is given, then whole pixels repeated at 4:3
  SharpAndLinear  // DefaultVideoSize unless a size is given, scaled as the window is
};

struct RecorderChoice {
  std::string_view extension;  // ".mp4", matched without regard to case
  std::string_view description;
  RecordScaling scaling;
  MakeRecorder* make;  // null when this build lacks the format
};

// The smallest size whose picture repeats every frame pixel at least once at 4:3.
inline constexpr VideoSize SmallestRepeatedSize{320, 240};

// Every format, built or not.
std::span<const RecorderChoice> RecorderChoices();

// The format for a file name by its extension, or null.
const RecorderChoice* FindRecorder(const std::filesystem::path& path);

// ".gif, .png, ..." of the formats built in (or of those missing).
std::string RecorderExtensions(bool built);

}  // namespace dotsphere::host
