// Desktops that do not help: servers that say nothing, refuse, hang up or take no connection.
// The run gives up on them soon and says why in one line.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/hostile_runs.hpp"
#include "support/private_environment.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::EntryNames;
using testing_support::ExpectOneLineError;
using testing_support::HostileTest;
using testing_support::ProcessResult;
using testing_support::Program;
using testing_support::RunProcess;

enum class Desktop { X11, Wayland };
enum class Behaviour { Silent, Refuses, Drops, Full };

// A desktop's server on an address of its own: an X display (the abstract name Xlib tries first
// on Linux, so no file is left anywhere) or a Wayland socket in `runtimeFolder`. It takes each
// connection and then says nothing, refuses it with a reason (as an X server does to a client
// without its authority), or drops it; or takes none, its queue full with one of its own, so
// that a blocking connect waits for ever.
class FakeDesktop {
 public:
  FakeDesktop(Desktop desktop, Behaviour behaviour, std::string refusal, const fs::path& runtimeFolder)
      : behaviour_(behaviour), refusal_(std::move(refusal)) {
    for (int number = 4000 + getpid() % 1000; number < 6000 && socket_ < 0; ++number) {
      const int candidate = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      socklen_t length = 0;
      if (desktop == Desktop::X11) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        std::copy(name.begin(), name.end(), address.sun_path + 1);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      } else {
        const std::string path = (runtimeFolder / ("wayland-" + std::to_string(number))).string();
        std::copy(path.begin(), path.end(), address.sun_path);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
      }
      const int queue = behaviour == Behaviour::Full ? 0 : 8;
      if (bind(candidate, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(candidate, queue) == 0) {
        socket_ = candidate;
        if (behaviour == Behaviour::Full) {
          queued_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
          if (connect(queued_, reinterpret_cast<sockaddr*>(&address), length) != 0) ADD_FAILURE() << "queue not filled";
        }
        environment_ = desktop == Desktop::X11
                           ? std::vector<std::string>{"DISPLAY=:" + std::to_string(number)}
                           : std::vector<std::string>{"WAYLAND_DISPLAY=wayland-" + std::to_string(number),
                                                      "XDG_RUNTIME_DIR=" + runtimeFolder.string()};
        name_ = desktop == Desktop::X11 ? "the X server at :" + std::to_string(number)
                                        : "the Wayland compositor at wayland-" + std::to_string(number);
      } else {
        close(candidate);
      }
    }
    if (socket_ >= 0 && behaviour_ != Behaviour::Silent && behaviour_ != Behaviour::Full)
      answering_ = std::thread([this] { Answer(); });
  }
  ~FakeDesktop() {
    stop_ = true;
    if (answering_.joinable()) answering_.join();
    if (socket_ >= 0) close(socket_);
    if (queued_ >= 0) close(queued_);
  }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  bool Listening() const { return socket_ >= 0; }
  const std::vector<std::string>& Environment() const { return environment_; }
  const std::string& Name() const { return name_; }  // as the program's line names it

 private:
  void Answer() {
    while (!stop_) {
      pollfd waiting{socket_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept(socket_, nullptr, nullptr);
      if (client < 0) continue;
      std::array<unsigned char, 12> request{};
      if (read(client, request.data(), request.size()) > 0 && behaviour_ == Behaviour::Refuses) Refuse(client, request);
      close(client);
    }
  }

  // An X server's "Failed" to a setup request: the reason and nothing else.
  void Refuse(int client, const std::array<unsigned char, 12>& request) const {
    const bool bigEndian = request[0] == 'B';
    const auto put16 = [&](std::vector<unsigned char>& out, unsigned value) {
      const unsigned char high = static_cast<unsigned char>(value >> 8);
      const unsigned char low = static_cast<unsigned char>(value & 0xFF);
      out.push_back(bigEndian ? high : low);
      out.push_back(bigEndian ? low : high);
    };
    const std::size_t padded = (refusal_.size() + 3) / 4 * 4;
    std::vector<unsigned char> reply{0, static_cast<unsigned char>(refusal_.size())};
    put16(reply, 11);
    put16(reply, 0);
    put16(reply, static_cast<unsigned>(padded / 4));
    reply.insert(reply.end(), refusal_.begin(), refusal_.end());
    reply.resize(8 + padded, 0);
    [[maybe_unused]] const ssize_t sent = write(client, reply.data(), reply.size());
  }

  Behaviour behaviour_;
  std::string refusal_;
  int socket_ = -1;
  int queued_ = -1;  // the connection that fills the queue
  std::vector<std::string> environment_;
  std::string name_;
  std::thread answering_;
  std::atomic<bool> stop_ = false;
};

struct DesktopCase {
  const char* what;
  Desktop desktop;
  Behaviour behaviour;
  const char* refusal;
  const char* says;  // after the server's name
};

class UnhelpfulDesktops : public HostileTest, public testing::WithParamInterface<DesktopCase> {};

TEST_P(UnhelpfulDesktops, AreGivenUpOnSoonAndNamedInOneLine) {
  const DesktopCase& c = GetParam();
  const fs::path runtime = scratch / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const FakeDesktop desktop(c.desktop, c.behaviour, c.refusal, runtime);
  ASSERT_TRUE(desktop.Listening());
  // Loose: only a run that waits on the server for ever, or for minutes, fails.
  const auto stuck = [](int pid) { EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, 30)) << "it waits for ever"; };
  // A user's own home, but no session bus: the libraries would start one for the window, and
  // wait on its server too.
  const testing_support::PrivateEnvironment home;
  std::vector<std::string> environment = home.With("DBUS_SESSION_BUS_ADDRESS");
  environment.insert(environment.end(), desktop.Environment().begin(), desktop.Environment().end());
  const ProcessResult automatic =
      RunProcess({Program, "--seed", "1", "--frames", scratch / "frames"}, stuck, environment);
  EXPECT_EQ(automatic.exitStatus, platform::ExitFinished) << automatic.err;
  EXPECT_EQ(automatic.err, "") << "the libraries' own words too are kept from stderr";
  EXPECT_EQ(EntryNames(scratch / "frames").size(), static_cast<std::size_t>(AnimationFrames)) << "ran without it";

#if !defined(DOTSPHERE_HAVE_WINDOW)
  GTEST_SKIP() << "built without the window monitor, which --display window names";
#endif
  // Trying the other window systems loads libraries (D-Bus) that keep memory to the end, as in
  // the window tests; the sanitizer build must not count that.
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  const ProcessResult window = RunProcess({Program, "--display", "window"}, stuck, environment);
  ExpectOneLineError(window, platform::ExitHostFailure, "cannot open a window: " + desktop.Name() + c.says);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnhelpfulDesktops,
    testing::Values(DesktopCase{"SilentXServer", Desktop::X11, Behaviour::Silent, "", " does not answer"},
                    DesktopCase{"RefusingXServer", Desktop::X11, Behaviour::Refuses, "No protocol specified",
                                " refused the connection: No protocol specified"},
                    DesktopCase{"SilentWaylandCompositor", Desktop::Wayland, Behaviour::Silent, "", " does not answer"},
                    DesktopCase{"WaylandCompositorThatTakesNoConnection", Desktop::Wayland, Behaviour::Full, "",
                                " does not answer"},
                    DesktopCase{"WaylandCompositorThatHangsUp", Desktop::Wayland, Behaviour::Drops, "",
                                " broke off the connection"}),
    [](const testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace dotsphere
