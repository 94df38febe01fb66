#pragma once
// Makes a video recorder from the module that holds FFmpeg, loaded at the first video
// recording. The module is looked for only where the build or the installation puts it,
// relative to the program's own file, never by a search path: a library planted in the
// current folder or named by the environment is never loaded.

#include <filesystem>
#include <memory>

#include "host/recorders/video/video_recorder.hpp"

namespace dotsphere::host {

// Where this program looks for the module: beside itself (as built), or else where it is
// installed relative to the program's folder.
std::filesystem::path VideoModulePath();

// Throws platform::HostError "cannot record to <file>: the video recorder <module> did not load:
// <reason>" when the module is missing or broken, before any output exists.
std::unique_ptr<platform::FrameObserver> LoadVideoRecorder(VideoFormat format, const RecordingSettings& settings);

}  // namespace dotsphere::host
