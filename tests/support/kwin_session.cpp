#include "kwin_session.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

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
    // As exec looks: a folder the user may not read (root's own, on a PATH kept by su) is passed by.
    if (!folder.empty() && access((fs::path(folder) / name).c_str(), X_OK) == 0) return fs::path(folder) / name;
  return {};
}

std::string ValueOf(const std::vector<std::string>& variables, std::string_view name) {
  for (const std::string& variable : variables)
    if (variable.starts_with(name) && variable.size() > name.size() && variable[name.size()] == '=')
      return variable.substr(name.size() + 1);
  return {};
}

// Waits for `pid` to end, killing it when it does not; whether it ended with status 0.
bool Succeeded(int pid) {
  int status = 0;
  if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, Patience)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void End(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// A number in gdbus's printing of the screenshot's description: "'width': <uint32 960>".
long Field(const std::string& description, const std::string& name) {
  const std::string key = "'" + name + "': <uint32 ";
  const std::size_t at = description.find(key);
  return at == std::string::npos ? -1 : std::strtol(description.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

KwinSession::KwinSession(int width, int height, double scale) {
  // Debian gives kwin_wayland a file capability (to raise its own limits), which a container
  // whose bounding set lacks it refuses to run: a copy without it runs anywhere. kwin takes the
  // name it runs under to know it is kwin, so the copy keeps that name.
  const fs::path installed = Installed("kwin_wayland");
  if (installed.empty() || Installed("dbus-daemon").empty() || Installed("gdbus").empty()) return;
  const fs::path copy = folder_.path() / "kwin_wayland";
  std::error_code failed;
  if (!fs::copy_file(installed, copy, failed)) return;
  const fs::path bus = folder_.path() / "bus";
  busPid_ = StartHelper(private_.Variables(),
                        {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus.string()});
  if (!WaitUntil([&] { return fs::exists(bus); }, Patience)) {
    Kill();
    return;
  }
  std::ostringstream scaleText;
  scaleText << scale;
  std::vector<std::string> environment = BusEnvironment();
  // Its screenshots otherwise go only to the programs its installed entries name.
  environment.insert(environment.end(), {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "WAYLAND_DISPLAY", "DISPLAY"});
  pid_ = StartHelper(
      environment,
      {copy.string(), "--virtual", "--width", std::to_string(width), "--height", std::to_string(height), "--scale",
       scaleText.str(), "--socket", name_, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
      folder_.path());
  const fs::path socket = fs::path(ValueOf(private_.Variables(), "XDG_RUNTIME_DIR")) / name_;
  bool ended = false;
  WaitUntil([&] { return fs::exists(socket) || (ended = waitpid(pid_, nullptr, WNOHANG) != 0); }, Patience);
  if (ended) pid_ = -1;
  if (!fs::exists(socket)) Kill();
}

KwinSession::~KwinSession() { Kill(); }

void KwinSession::Kill() {
  End(pid_);
  End(busPid_);
}

std::vector<std::string> KwinSession::BusEnvironment() const {
  constexpr std::string_view Name = "DBUS_SESSION_BUS_ADDRESS=";
  std::vector<std::string> entries = private_.Variables();
  std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(Name); });
  entries.push_back(std::string(Name) + "unix:path=" + (folder_.path() / "bus").string());
  return entries;
}

std::vector<std::string> KwinSession::Environment() const {
  std::vector<std::string> entries = private_.With("WAYLAND_DISPLAY=" + name_);
  entries.emplace_back("DISPLAY");
  return entries;
}

bool KwinSession::RunScript(const std::string& source) {
  if (!Available()) return false;
  const std::string name = "dotsphere-test-" + std::to_string(++scripts_);
  const fs::path file = folder_.path() / (name + ".js");
  std::ofstream(file) << source;
  const auto call = [&](std::vector<std::string> method) {
    std::vector<std::string> arguments{"gdbus",  "call",         "--session",     "--timeout",  "20",
                                       "--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method"};
    arguments.insert(arguments.end(), method.begin(), method.end());
    return Succeeded(StartHelper(BusEnvironment(), arguments, folder_.path()));
  };
  // Loaded scripts wait for start, which runs those not yet running.
  return call({"org.kde.kwin.Scripting.loadScript", file.string(), name}) && call({"org.kde.kwin.Scripting.start"});
}

std::optional<WaylandScreenshot> KwinSession::CaptureScreen() {
  if (!Available()) return std::nullopt;
  const fs::path description = folder_.path() / "shot.txt";
  const fs::path raw = folder_.path() / "shot.raw";
  // kwin answers, then writes the pixels into the descriptor it was given, and closes it: a
  // pipe read to its end holds them all.
  const std::string script = "out=$1; raw=$2; shift 2; \"$@\" 3>&1 >\"$out\" | cat >\"$raw\"";
  const int pid =
      StartHelper(BusEnvironment(),
                  {"/bin/sh", "-c", script, "sh", description.string(), raw.string(), "gdbus", "call", "--session",
                   "--timeout", "20", "--dest", "org.kde.KWin", "--object-path", "/org/kde/KWin/ScreenShot2",
                   "--method", "org.kde.KWin.ScreenShot2.CaptureWorkspace", "{'native-resolution': <true>}", "@h 3"},
                  folder_.path());
  if (!Succeeded(pid)) return std::nullopt;
  std::ifstream described(description);
  const std::string text((std::istreambuf_iterator<char>(described)), {});
  const long width = Field(text, "width");
  const long height = Field(text, "height");
  const long stride = Field(text, "stride");
  // QImage's 32-bit formats (RGB32, ARGB32, premultiplied): 0xAARRGGBB words in the machine's order.
  const long format = Field(text, "format");
  if (width <= 0 || height <= 0 || stride < width * 4 || format < 4 || format > 6) return std::nullopt;
  std::ifstream pixels(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(pixels)), {});
  if (static_cast<long>(bytes.size()) < stride * height) return std::nullopt;
  WaylandScreenshot shot{static_cast<int>(width), static_cast<int>(height), {}};
  shot.pixels.reserve(static_cast<std::size_t>(width * height));
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      std::uint32_t word = 0;
      std::memcpy(&word, bytes.data() + y * stride + x * 4, sizeof word);
      shot.pixels.push_back(word & 0xffffffu);
    }
  }
  return shot;
}

}  // namespace dotsphere::testing_support
