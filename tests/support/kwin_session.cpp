#include "kwin_session.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "helper_programs.hpp"

namespace dotsphere::testing_support {

namespace {

namespace fs = std::filesystem;

// Loose bound, in seconds, for what a loaded machine does in well under a second.
constexpr double Patience = 20;

fs::path Installed(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
  return {};
}

}  // namespace

KwinSession::KwinSession(int width, int height, double scale) {
  // Debian gives kwin_wayland a file capability (to raise its own limits), which a container
  // whose bounding set lacks it refuses to run: a copy without it runs anywhere. kwin takes the
  // name it runs under to know it is kwin, so the copy keeps that name.
  const fs::path installed = Installed("kwin_wayland");
  if (installed.empty()) return;
  const fs::path copy = folder_.path() / "kwin_wayland";
  std::error_code failed;
  if (!fs::copy_file(installed, copy, failed)) return;
  std::ostringstream scaleText;
  scaleText << scale;
  std::vector<std::string> environment = private_.Variables();
  environment.insert(environment.end(), {"WAYLAND_DISPLAY", "DISPLAY"});
  pid_ = StartHelper(
      environment,
      {copy.string(), "--virtual", "--width", std::to_string(width), "--height", std::to_string(height), "--scale",
       scaleText.str(), "--socket", name_, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
      folder_.path());
  std::string runtime;
  for (const std::string& variable : private_.Variables())
    if (variable.starts_with("XDG_RUNTIME_DIR=")) runtime = variable.substr(std::string("XDG_RUNTIME_DIR=").size());
  const fs::path socket = fs::path(runtime) / name_;
  bool ended = false;
  WaitUntil([&] { return fs::exists(socket) || (ended = waitpid(pid_, nullptr, WNOHANG) != 0); }, Patience);
  if (ended) pid_ = -1;
  if (!fs::exists(socket) && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

KwinSession::~KwinSession() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::vector<std::string> KwinSession::Environment() const {
  std::vector<std::string> entries = private_.With("WAYLAND_DISPLAY=" + name_);
  entries.emplace_back("DISPLAY");
  return entries;
}

}  // namespace dotsphere::testing_support
