#pragma once
// What the program and its video module must agree on to call each other. Each checks the
// other before anything passes between them, so that a module left from another build is
// refused with a reason rather than misreading the settings it is handed.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "host/recorders/video/video_recorder.hpp"

#ifndef DOTSPHERE_VERSION
#error "DOTSPHERE_VERSION must be defined by the build"
#endif

namespace dotsphere::host {

// The version both were built from and the revision of what passes between them, raised
// whenever the entry point, VideoFormat, RecordingSettings or the program's functions that the
// module calls change.
inline constexpr std::string_view VideoInterface = "dotsphere " DOTSPHERE_VERSION ", video interface 5";

// The module states its interface in a NUL-terminated string of at most this many characters,
// found by this name.
inline constexpr const char* VideoInterfaceSymbol = "dotsphere_video_abi";
inline constexpr std::size_t LongestVideoInterface = 64;
static_assert(VideoInterface.size() < LongestVideoInterface);
using VideoInterfaceText = std::array<char, VideoInterface.size() + 1>;

// The module's one entry point, found by this name (not the name an earlier interface used, so
// that a program from before the check never calls it). It refuses a program whose interface
// differs from its own, and opens the output at once, as every recorder does; throws
// platform::HostError. The caller owns the result.
inline constexpr const char* VideoRecorderEntry = "dotsphere_open_video_recorder";
using OpenVideoRecorder = platform::FrameObserver*(const char* programInterface, VideoFormat format,
                                                   const RecordingSettings& settings);

// The interface that the other side states at `stated`, read no further than it may reach.
inline std::string_view StatedInterface(const char* stated) {
  return {stated, std::find(stated, stated + LongestVideoInterface, '\0')};
}

}  // namespace dotsphere::host

// The module's only exports: it is built with every other name hidden.
extern "C" [[gnu::visibility("default")]] const dotsphere::host::VideoInterfaceText dotsphere_video_abi;
extern "C" [[gnu::visibility("default")]] dotsphere::host::OpenVideoRecorder dotsphere_open_video_recorder;
