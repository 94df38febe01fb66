/*
 * Runs weston as a child process on a socket in a private runtime folder, and runs weston's own
 * client programs against it to take screenshots and record protocol traffic. Both constructors
 * end in Start, which leaves compositorPid_ above zero only when the socket has appeared. The two
 * pids are the shared state: Kill ends and reaps whichever are set and puts them back to -1, so
 * the destructor can call it again.
 */
#include "wayland_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "helper_programs.hpp"
#include "png_reader.hpp"

namespace dotsphere::testing_support {

namespace {

namespace fs = std::filesystem;

// Loose bound, in seconds, for what a loaded machine does in well under a second.
constexpr double Patience = 20;

// Waits for `pid` to end, killing it when it does not; its exit status, or -1.
int Reap(int pid) {
  int status = 0;
  // WNOHANG makes each poll return at once, so the wait can be given up. The waitpid after SIGKILL
  // may block, as the process is then about to end, and it leaves no zombie.
  if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, Patience)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value alone: XDG_RUNTIME_DIR=/tmp/a gives /tmp/a, and a list without the variable gives an
// empty string.
std::string RuntimeFolder(const std::vector<std::string>& variables) {
  constexpr std::string_view Name = "XDG_RUNTIME_DIR=";
  for (const std::string& variable : variables)
    if (variable.starts_with(Name)) return variable.substr(Name.size());
  return {};
}

}  // namespace

WaylandSession::WaylandSession(int width, int height, int scale) {
  Start(Environment(), {"--backend=headless-backend.so", "--width=" + std::to_string(width),
                        "--height=" + std::to_string(height), "--scale=" + std::to_string(scale)});
}

WaylandSession::WaylandSession(int width, int height, const std::string& xDisplay) {
  std::vector<std::string> environment = Environment();
  environment.push_back("DISPLAY=" + xDisplay);
  Start(environment,
        {"--backend=x11-backend.so", "--width=" + std::to_string(width), "--height=" + std::to_string(height)});
}

void WaylandSession::Start(std::vector<std::string> environment, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "weston");
  arguments.insert(arguments.end(), {"--use-pixman", "--debug", "--no-config", "--idle-time=0", "--socket=" + name_,
                                     "--log=" + (folder_.path() / "weston.log").string()});
  compositorPid_ = StartHelper(environment, arguments, folder_.path());
  const fs::path socket = fs::path(RuntimeFolder(private_.Variables())) / name_;
  bool ended = false;
  // waitpid gives 0 while weston runs, and anything else stops the wait early. That call has then
  // reaped the process, so its pid is forgotten below and Kill cannot signal a number that may
  // since belong to another process.
  WaitUntil([&] { return fs::exists(socket) || (ended = waitpid(compositorPid_, nullptr, WNOHANG) != 0); }, Patience);
  if (ended) compositorPid_ = -1;
  if (!fs::exists(socket)) Kill();
}

WaylandSession::~WaylandSession() { Kill(); }

std::vector<std::string> WaylandSession::Environment() const {
  std::vector<std::string> entries = private_.With("WAYLAND_DISPLAY=" + name_);
  entries.emplace_back("DISPLAY");
  return entries;
}

std::optional<WaylandScreenshot> WaylandSession::CaptureScreen() {
  const fs::path folder = folder_.path() / "shots";
  // Emptied first, so that a picture left by an earlier call is not taken for this one.
  fs::remove_all(folder);
  fs::create_directory(folder);
  if (Reap(StartHelper(Environment(), {"weston-screenshooter"}, folder)) != 0) return std::nullopt;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::optional<DecodedPng> png = ReadPng(entry.path().string());
    // RGB or RGBA, as the renderer's format has it.
    if (!png || png->bitDepth != 8) return std::nullopt;
    const std::size_t bytes = png->colourType == PNG_COLOR_TYPE_RGB    ? 3
                              : png->colourType == PNG_COLOR_TYPE_RGBA ? 4
                                                                       : 0;
    if (bytes == 0) return std::nullopt;
    WaylandScreenshot shot{static_cast<int>(png->width), static_cast<int>(png->height), {}};
    shot.pixels.reserve(png->pixels.size() / bytes);
    // The bytes 12 34 56 (hex) become 0x123456; with four bytes a pixel the alpha is stepped over.
    for (std::size_t i = 0; i + bytes <= png->pixels.size(); i += bytes)
      shot.pixels.push_back(static_cast<std::uint32_t>(png->pixels[i]) << 16 |
                            static_cast<std::uint32_t>(png->pixels[i + 1]) << 8 | png->pixels[i + 2]);
    return shot;
  }
  return std::nullopt;
}

bool WaylandSession::FollowProtocol() {
  if (!Available() || followerPid_ > 0) return false;
  followerPid_ = StartHelper(
      Environment(), {"weston-debug", "--output", (folder_.path() / "protocol.log").string(), "proto"}, folder_.path());
  // The follower has no answer of its own to wait for: another client's traffic shows it bound.
  return WaitUntil(
      [&] {
        // Its picture is not wanted, only its traffic, which names the screenshooter's interface
        // once the follower is listening. One capture may come too early, so each poll takes
        // another.
        CaptureScreen();
        return ProtocolLog().find("weston_screenshooter") != std::string::npos;
      },
      Patience);
}

std::string WaylandSession::ProtocolLog() const {
  // A log that does not exist yet reads as an empty string.
  std::ifstream log(folder_.path() / "protocol.log");
  std::ostringstream text;
  text << log.rdbuf();
  return text.str();
}

void WaylandSession::Kill() {
  if (followerPid_ > 0) {
    kill(followerPid_, SIGKILL);
    waitpid(followerPid_, nullptr, 0);
    followerPid_ = -1;
  }
  if (compositorPid_ <= 0) return;
  kill(compositorPid_, SIGKILL);
  waitpid(compositorPid_, nullptr, 0);
  compositorPid_ = -1;
}

}  // namespace dotsphere::testing_support
