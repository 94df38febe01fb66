#include "host/recorders/video/video_module.hpp"

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace dotsphere::host {

namespace {

constexpr const char* ModuleName = DOTSPHERE_VIDEO_MODULE_NAME;

// The module stays loaded for the rest of the process: a recorder made from it may live until
// the end, and nothing is gained by unloading it.
struct LoadedModule {
  MakeVideoRecorder* make = nullptr;
  std::string error;
};

LoadedModule Load(const std::filesystem::path& path) {
  LoadedModule loaded;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    loaded.error = reason != nullptr ? reason : "unknown error";
    // dlerror names the file first; the message names it already.
    const std::string prefix = path.string() + ": ";
    if (loaded.error.starts_with(prefix)) loaded.error.erase(0, prefix.size());
    return loaded;
  }
  void* entry = dlsym(handle, VideoRecorderEntry);
  if (entry == nullptr) {
    const char* reason = dlerror();
    loaded.error = reason != nullptr ? reason : std::string("no ") + VideoRecorderEntry;
    dlclose(handle);
    return loaded;
  }
  loaded.make = reinterpret_cast<MakeVideoRecorder*>(entry);
  return loaded;
}

}  // namespace

std::filesystem::path VideoModulePath() {
  // The program's real file, its links resolved, so that a link to it elsewhere finds the
  // module all the same. Throws std::filesystem::filesystem_error without /proc.
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::filesystem::path beside = folder / ModuleName;
  std::error_code ignored;
  if (std::filesystem::exists(beside, ignored)) return beside;
  return (folder / DOTSPHERE_VIDEO_MODULE_FROM_PROGRAM / ModuleName).lexically_normal();
}

std::unique_ptr<platform::FrameObserver> LoadVideoRecorder(VideoFormat format, const RecordingSettings& settings) {
  const std::string context = "cannot record to " + settings.path.string() + ": the video recorder ";
  std::filesystem::path path;
  try {
    path = VideoModulePath();
  } catch (const std::filesystem::filesystem_error& error) {
    throw platform::HostError(context + "cannot be found: " + error.code().message() + " (reading /proc/self/exe)");
  }
  static const LoadedModule module = Load(path);
  if (module.make == nullptr) throw platform::HostError(context + path.string() + " did not load: " + module.error);
  return std::unique_ptr<platform::FrameObserver>(module.make(format, settings));
}

}  // namespace dotsphere::host
