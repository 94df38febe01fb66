#include "host/recorders/video/video_module.hpp"

#include <string>

#include "host/output/escape_controls.hpp"
#include "host/recorders/video/video_interface.hpp"
#include "system/module_loader.hpp"

namespace dotsphere::host {

namespace {

constexpr const char* ModuleName = DOTSPHERE_VIDEO_MODULE_NAME;

// The module stays loaded for the rest of the process: a recorder made from it may live until
// the end, and nothing is gained by unloading it.
struct LoadedModule {
  OpenVideoRecorder* open = nullptr;
  std::string error;
};

// Empty when the module states the interface this program was built with.
std::string Disagreement(platform::Module module) {
  const std::string ours(VideoInterface);
  const auto* stated = static_cast<const char*>(platform::FindInModule(module, VideoInterfaceSymbol));
  if (stated == nullptr) return "it is from an earlier build, which states no interface (this program: " + ours + ")";
  const std::string_view theirs = StatedInterface(stated);
  if (theirs == VideoInterface) return {};
  return "it was built as " + EscapeControls(theirs) + ", this program as " + ours;
}

LoadedModule Load(const std::filesystem::path& path) {
  LoadedModule loaded;
  platform::Module module;
  try {
    module = platform::LoadModule(path);
  } catch (const platform::ModuleError& error) {
    loaded.error = error.what();
    return loaded;
  }
  loaded.error = Disagreement(module);
  void* entry = loaded.error.empty() ? platform::FindInModule(module, VideoRecorderEntry) : nullptr;
  if (loaded.error.empty() && entry == nullptr) loaded.error = std::string("it has no ") + VideoRecorderEntry;
  if (!loaded.error.empty()) {
    platform::UnloadModule(module);
    return loaded;
  }
  loaded.open = reinterpret_cast<OpenVideoRecorder*>(entry);
  return loaded;
}

}  // namespace

std::filesystem::path VideoModulePath() {
  const std::filesystem::path folder = platform::ProgramFile().parent_path();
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
    throw platform::HostError(context + "cannot be found: " + error.code().message() + " (reading " +
                              error.path1().string() + ")");
  }
  static const LoadedModule module = Load(path);
  if (module.open == nullptr) throw platform::HostError(context + path.string() + " did not load: " + module.error);
  // The view is of a string literal, so it ends with a NUL.
  return std::unique_ptr<platform::FrameObserver>(module.open(VideoInterface.data(), format, settings));
}

}  // namespace dotsphere::host
