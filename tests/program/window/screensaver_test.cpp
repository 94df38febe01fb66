// The window monitor drawing into a window that another program made, as a screensaver daemon
// makes one for its module: watched from outside, the window shows the run's frames at the 4:3
// shape, centred on black, follows its size, and is left as it was when a signal ends the run.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "platform/exit_status.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/window_picture.hpp"
#include "support/x11_session.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::AwaitEndOrKill;
using testing_support::ProcessResult;
using testing_support::Program;
using testing_support::Screenshot;
using testing_support::WaitUntil;
using testing_support::X11Session;

// Loose bounds for states that a loaded machine reaches in well under a second.
constexpr double Patience = 20;

constexpr std::uint32_t Seed = 77;
// Slow enough that most shots find one frame whole, fast enough to see several in a moment.
constexpr const char* Rate = "10";
// How far past the last frame seen the next shot may be: a second at the loop's rate below, and
// more at the others, for a test that a loaded machine holds up.
constexpr int Ahead = 100;
// Not black, so that a window the run leaves unpainted shows.
constexpr std::uint32_t Background = 0x336699;

std::string Hexadecimal(Window window, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long>(window));
  return text;
}

// What the window must show for each frame of the run at one size: the whole picture at the 4:3
// shape, centred, black around it. The frames are those --frames writes for the same seed.
class ExpectedPictures {
 public:
  ExpectedPictures(fs::path folder, int width, int height) : pictures_(std::move(folder), width, height) {}

  // The frame from `next` on (round the run again, as the loop starts it anew) whose picture the
  // shot is; `next` is the frame last seen, which may still be on show.
  std::optional<int> Match(const Screenshot& shot, int next) {
    if (shot.width != pictures_.Width() || shot.height != pictures_.Height()) return std::nullopt;
    for (int step = 0; step < Ahead; ++step) {
      const int frame = (next + step) % AnimationFrames;
      if (const auto* picture = pictures_.Picture(frame); picture != nullptr && *picture == shot.pixels) return frame;
    }
    return std::nullopt;
  }

  // A shot taken while the window went from one frame to a later one, from `next` on: each pixel
  // is that of one of the two.
  bool Between(const Screenshot& shot, int next) {
    if (shot.width != pictures_.Width() || shot.height != pictures_.Height()) return false;
    for (int step = 0; step < Ahead; ++step) {
      const auto* before = pictures_.Picture((next + step) % AnimationFrames);
      const auto* after = pictures_.Picture((next + step + 1) % AnimationFrames);
      if (before == nullptr || after == nullptr) return false;
      // A loop's next run starts from black, as a mode switch clears the screen.
      const bool turn = (next + step + 1) % AnimationFrames == 0;
      bool each = true;
      for (std::size_t i = 0; i < shot.pixels.size() && each; ++i)
        each = shot.pixels[i] == (*before)[i] || shot.pixels[i] == (*after)[i] || (turn && shot.pixels[i] == 0);
      if (each) return true;
    }
    return false;
  }

 private:
  testing_support::FramePictures pictures_;
};

class ScreensaverTest : public testing::Test {
 protected:
  void SetUp() override {
    // script/test installs Xvfb: in CI its absence is a broken set-up, not a reason to skip.
    if (!x11.Available() && std::getenv("CI") != nullptr) FAIL() << "no virtual X server (Xvfb) could be started";
    if (!x11.Available()) GTEST_SKIP() << "no virtual X server (Xvfb) to open windows on";
  }

  // The run's frames, as a run of the same seed writes them.
  void WriteFrames() {
    const ProcessResult written = testing_support::RunProcess(
        {Program, "--display", "none", "--rate", "0", "--seed", std::to_string(Seed), "--frames", frames.string()});
    ASSERT_EQ(written.exitStatus, platform::ExitFinished) << written.err;
  }

  // Runs the program as a client of the session, in its private environment; `whileRunning` must end it, and it is
  // killed if still running when `whileRunning` returns, so that no failure leaves it looping.
  ProcessResult RunOnSession(std::vector<std::string> arguments, std::vector<std::string> environment,
                             const std::function<void(int)>& whileRunning) {
    arguments.insert(arguments.begin(), Program);
    const std::vector<std::string> session = x11.Environment();
    environment.insert(environment.begin(), session.begin(), session.end());
    return testing_support::RunProcess(
        arguments,
        [&](int pid) {
          whileRunning(pid);
          AwaitEndOrKill(pid, 0);
        },
        environment);
  }

  // Watches the window until it has shown `count` successive frames of the run, each exactly
  // its picture at the window's size; before the first, it may still show an older picture or
  // size, after it every shot must be a frame's picture or on its way from one to the next.
  void ExpectFrames(Window window, int count, const std::string& what) {
    ExpectFramesUntil(window, what, [count](int seen) { return seen >= count; });
  }

  // The same, until `enough` holds of the number of frames seen so far.
  void ExpectFramesUntil(Window window, const std::string& what, const std::function<bool(int seen)>& enough) {
    const auto size = x11.GeometryOf(window);
    ASSERT_TRUE(size) << what;
    ExpectedPictures pictures(frames, size->width, size->height);
    int seen = 0;
    int wrong = 0;
    const bool done = WaitUntil(
        [&] {
          const std::optional<Screenshot> shot = x11.Capture(window);
          if (!shot) return false;
          const int from = std::max(last_, 0);
          if (const std::optional<int> frame = pictures.Match(*shot, from)) {
            if (seen == 0 || *frame != last_) ++seen;
            if (seen > 1 && *frame < last_) ++turns_;
            last_ = *frame;
          } else if (seen > 0 && !pictures.Between(*shot, from)) {
            ++wrong;
          }
          return enough(seen) || wrong > 0;
        },
        Patience);
    EXPECT_EQ(wrong, 0) << what << ": the window showed a picture that is no frame's";
    EXPECT_TRUE(done) << what << ": saw " << seen << " frames, the last " << last_ << ", and " << turns_
                      << " turns from a run to the next";
  }

  int Turns() const { return turns_; }
  int LastFrame() const { return last_; }

  X11Session x11{800, 600};
  testing_support::ScratchFolder scratchFolder;
  const fs::path frames = scratchFolder.path() / "frames";

 private:
  int last_ = -1;  // the frame last seen on show
  int turns_ = 0;  // from a loop's run to the next, seen as a frame before the last seen
};

// How far the server's idle time may fall behind the test's clock for the same stretch: its
// milliseconds, and the moments between the two readings.
constexpr double IdleSlack = 0.25;

// Since `before`, read at `start`, nothing told the X server that someone is there: its idle
// time went on climbing.
void ExpectIdleSince(X11Session& x11, const testing_support::ScreenSaverState& before,
                     std::chrono::steady_clock::time_point start, const std::string& what) {
  const std::optional<testing_support::ScreenSaverState> now = x11.ScreenSaver();
  ASSERT_TRUE(now) << "the X server reports no idle time";
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(now->idleSeconds + IdleSlack, before.idleSeconds + elapsed)
      << what << ": the idle time went back to " << now->idleSeconds << " s";
}

struct NamedWindow {
  const char* what;
  // How the window is named: "{id}" is its id in decimal, "{hex}" and "{HEX}" in 0x-hexadecimal.
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

std::vector<std::string> Filled(std::vector<std::string> texts, Window window) {
  for (std::string& text : texts) {
    for (const auto& [field, value] :
         {std::pair{"{id}", std::to_string(window)}, std::pair{"{hex}", Hexadecimal(window, "0x%lx")},
          std::pair{"{HEX}", Hexadecimal(window, "0x%lX")}})
      if (const std::size_t at = text.find(field); at != std::string::npos)
        text.replace(at, std::string_view(field).size(), value);
  }
  return texts;
}

class ScreensaverWindows : public ScreensaverTest, public testing::WithParamInterface<NamedWindow> {};

TEST_P(ScreensaverWindows, ShowTheRunsFramesFollowTheSizeAndEndAtOnceOnSigterm) {
  const NamedWindow& c = GetParam();
  WriteFrames();
  const Window window = x11.CreateWindow("not ours", 500, 300, Background);
  std::vector<std::string> arguments{"--seed", std::to_string(Seed), "--rate", Rate};
  for (const std::string& argument : Filled(c.arguments, window)) arguments.push_back(argument);
  const std::map<std::string, std::string> properties = x11.Properties(window);
  const std::optional<testing_support::ScreenSaverState> idle = x11.ScreenSaver();
  ASSERT_TRUE(idle) << "the X server reports no idle time";
  const auto start = std::chrono::steady_clock::now();
  bool ended = false;
  const ProcessResult result = RunOnSession(arguments, Filled(c.environment, window), [&](int pid) {
    // Wider than 4:3: black bars left and right.
    ExpectFrames(window, 3, std::string(c.what) + " at 500x300");
    // Taller: black above and below, at the size the window's owner gives it.
    x11.Resize(window, 300, 400);
    ExpectFrames(window, 3, std::string(c.what) + " at 300x400");
    kill(pid, SIGTERM);
    ended = AwaitEndOrKill(pid, Patience);
  });
  EXPECT_TRUE(ended) << "SIGTERM did not end the run";
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // The window is its owner's still, as it was.
  EXPECT_TRUE(x11.IsMapped(window)) << "the window was unmapped or destroyed";
  EXPECT_EQ(x11.Properties(window), properties) << "the window's properties (its title, hints) changed";
  const auto geometry = x11.GeometryOf(window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 300);
  EXPECT_EQ(geometry->height, 400);
  // A screensaver's module must not hold the screensaver off, from its start to its end.
  ExpectIdleSince(x11, *idle, start, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Named, ScreensaverWindows,
    testing::Values(NamedWindow{"--window-id in decimal", {"--window-id", "{id}"}, {}},
                    NamedWindow{"--window-id in hexadecimal", {"--window-id={hex}"}, {}},
                    // As the screensaver daemons name it, with or without --root on the command line.
                    NamedWindow{"XSCREENSAVER_WINDOW", {}, {"XSCREENSAVER_WINDOW={HEX}"}},
                    NamedWindow{"--root and XSCREENSAVER_WINDOW", {"-root"}, {"XSCREENSAVER_WINDOW={id}"}},
                    NamedWindow{"--window-id before XSCREENSAVER_WINDOW",
                                {"--window-id", "{id}"},
                                {"XSCREENSAVER_WINDOW=0x7ffffff"}}),
    [](const testing::TestParamInfo<NamedWindow>& info) {
      std::string name;
      for (const char c : std::string_view(info.param.what))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

TEST_F(ScreensaverTest, RootAloneDrawsOnTheScreenOpensNoWindowAndLetsTheServersSaverStart) {
  WriteFrames();
  const std::vector<Window> windows = x11.TopLevelWindows();
  const std::optional<testing_support::ScreenSaverState> idle = x11.ScreenSaver();
  ASSERT_TRUE(idle) << "the X server reports no idle time";
  const auto start = std::chrono::steady_clock::now();
  bool ended = false;
  const ProcessResult result =
      RunOnSession({"--root", "--seed", std::to_string(Seed), "--rate", Rate}, {}, [&](int pid) {
        ExpectFrames(x11.Root(), 3, "the root window");
        EXPECT_EQ(x11.TopLevelWindows(), windows) << "a window of its own was made";
        ExpectIdleSince(x11, *idle, start, "while drawing");
        // Nothing holds it off: the server's own screensaver starts after its time.
        x11.SetScreenSaverTimeout(1);
        EXPECT_TRUE(WaitUntil(
            [&] {
              const auto saver = x11.ScreenSaver();
              return saver && saver->on;
            },
            Patience))
            << "the server's screensaver did not start";
        kill(pid, SIGTERM);
        ended = AwaitEndOrKill(pid, Patience);
      });
  EXPECT_TRUE(ended) << "SIGTERM did not end the run";
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(ScreensaverTest, ALoopGoesOnDrawingItsRunsFramesPastTheLastOne) {
  WriteFrames();
  // Small, as every frame's picture is kept.
  const Window window = x11.CreateWindow("not ours", 200, 150, Background);
  bool ended = false;
  // Fast enough to reach the turn soon, slow enough that the shots see most frames.
  const ProcessResult result = RunOnSession({"--seed", std::to_string(Seed), "--rate", "100"},
                                            {"XSCREENSAVER_WINDOW=" + std::to_string(window)}, [&](int pid) {
                                              // Each run as the first, frame for frame, well into the next run.
                                              ExpectFramesUntil(window, "across the turn",
                                                                [&](int) { return Turns() == 1 && LastFrame() >= 20; });
                                              kill(pid, SIGTERM);
                                              ended = AwaitEndOrKill(pid, Patience);
                                            });
  EXPECT_TRUE(ended) << "SIGTERM did not end the run";
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

// Whether `pid` has ended (or only awaits its parent's wait).
bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t state = line.rfind(") ");
  return state == std::string::npos || line.substr(state + 2, 1) == "Z";
}

// Where PATH finds `program`, or empty.
std::string Found(const std::string& program) {
  std::string path = testing_support::RunProcess({"/bin/sh", "-c", "command -v \"$1\"", "sh", program}).out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// MATE runs the modules that its entries name only from its own folders and xscreensaver's, such
// as /usr/libexec/xscreensaver, where an install under /usr links the program.
constexpr const char* SystemPrograms = "/usr/libexec";

// MATE's screensaver, with the entry installed for it and its own session bus: it lists
// dotsphere, runs it in its window when it starts, and ends it when it stops.
TEST_F(ScreensaverTest, MatesScreensaverRunsItsEntryInItsWindowAndEndsIt) {
  for (const char* program : {"mate-screensaver", "mate-screensaver-command", "dbus-daemon", "bwrap"}) {
    // script/setup installs them: in CI their absence is a broken set-up.
    if (Found(program).empty() && std::getenv("CI") != nullptr) FAIL() << "no " << program;
    if (Found(program).empty())
      GTEST_SKIP() << "no " << program << " (packages mate-screensaver, dbus-daemon, bubblewrap)";
  }
  const std::string commandProgram = Found("mate-screensaver-command");
  WriteFrames();
  const fs::path mate = scratchFolder.path() / "mate";
  const fs::path programs = mate / "libexec";
  const fs::path modules = programs / "xscreensaver";
  const fs::path started = mate / "started";
  const fs::path entries = mate / "data" / "applications" / "screensavers";
  const fs::path settings = mate / "config" / "glib-2.0" / "settings";
  for (const fs::path& folder : {modules, entries, settings}) fs::create_directories(folder);
  fs::copy_file(fs::path(DOTSPHERE_SOURCE_DIR) / "data" / "screensaver" / "dotsphere.desktop",
                entries / "dotsphere.desktop");
  // What Preferences > Screensaver writes for one theme, without locking, in a settings file.
  std::ofstream(settings / "keyfile") << "[org/mate/screensaver]\nmode='single'\nthemes=['screensavers-dotsphere']\n"
                                         "lock-enabled=false\nidle-activation-enabled=false\n";
  // There, in a mount namespace of MATE's own: the program with the run's seed, which first says
  // where it runs.
  const fs::path module = modules / "dotsphere";
  std::ofstream(module) << "#!/bin/sh\necho \"$$ $XSCREENSAVER_WINDOW\" >'" << started.string() << ".new' && mv '"
                        << started.string() << ".new' '" << started.string() << "'\nexec '" << Program << "' --seed "
                        << Seed << " \"$@\"\n";
  fs::permissions(module, fs::perms::owner_all);
  const fs::path bus = mate / "bus";
  std::vector<std::string> environment = x11.Environment();
  for (const std::string& entry :
       {"XDG_DATA_HOME=" + (mate / "data").string(), "XDG_CONFIG_HOME=" + (mate / "config").string(),
        std::string("GSETTINGS_BACKEND=keyfile"), std::string("XDG_CURRENT_DESKTOP=MATE"),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string(),
        // The entry's TryExec, as a user's PATH finds the program.
        "PATH=" + modules.string() + ":" + std::getenv("PATH")})
    environment.push_back(entry);
  const auto command = [&](const char* argument) {
    return testing_support::RunProcess({commandProgram, argument}, {}, environment);
  };
  const std::string script =
      "dbus-daemon --session --nofork --address=\"unix:path=$1\" & bus=$!\n"
      // bubblewrap keeps the user's own id in its namespace: the bus, which knows the user by
      // the socket's peer, refuses a client that says it is another.
      "bwrap --dev-bind / / --bind \"$2\" \"$3\" mate-screensaver --no-daemon --debug\n"
      "status=$?; kill $bus; wait $bus; exit $status\n";
  bool ended = false;
  const ProcessResult result = testing_support::RunProcess(
      {"/bin/sh", "-c", script, "sh", bus.string(), programs.string(), SystemPrograms},
      [&](int pid) {
        ASSERT_TRUE(WaitUntil([&] { return command("--query").exitStatus == 0; }, Patience))
            << "MATE's screensaver did not take its name on the bus";
        ASSERT_EQ(command("--activate").exitStatus, 0);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(started); }, Patience)) << "dotsphere was not started";
        int dotsphere = 0;
        unsigned long window = 0;
        std::ifstream(started) >> dotsphere >> std::hex >> window;
        ASSERT_NE(window, 0u) << "no window in XSCREENSAVER_WINDOW";
        ExpectFrames(window, 3, "MATE's window");
        ASSERT_EQ(command("--deactivate").exitStatus, 0);
        EXPECT_TRUE(WaitUntil([&] { return Ended(dotsphere); }, Patience)) << "dotsphere went on after the screensaver";
        EXPECT_EQ(command("--exit").exitStatus, 0);
        ended = AwaitEndOrKill(pid, Patience);
      },
      environment);
  EXPECT_TRUE(ended) << "MATE's screensaver did not end";
  // Its log repeats what its modules print.
  const std::string log = result.out + result.err;
  EXPECT_EQ(log.find("dotsphere: "), std::string::npos) << log;
}

class GoneWindows : public ScreensaverTest, public testing::WithParamInterface<const char*> {};

// Noticed while a frame is held too: at the slowest rate, long before the next frame is due.
TEST_P(GoneWindows, EndTheRunInOneLine) {
  WriteFrames();
  const Window window = x11.CreateWindow("not ours", 400, 300, Background);
  bool ended = false;
  const ProcessResult result = RunOnSession(
      {"--window-id", std::to_string(window), "--seed", std::to_string(Seed), "--rate", GetParam()}, {}, [&](int pid) {
        ExpectFrames(window, 1, "before it goes");
        x11.DestroyWindow(window);
        // Loose beside the twentieth of a second it takes, and half the ten seconds at 0.1 Hz.
        ended = AwaitEndOrKill(pid, 5);
      });
  EXPECT_TRUE(ended) << "the run went on without its window";
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
  EXPECT_TRUE(result.err.starts_with("dotsphere: lost the window: ")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Rates, GoneWindows, testing::Values(Rate, "0.1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string_view(info.param) == Rate ? std::string("Shown") : std::string("Held");
                         });

struct NoSuchWindow {
  const char* what;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  const char* says;  // the whole line, "{hex}" the window's id
};

class NoScreensaverWindow : public ScreensaverTest, public testing::WithParamInterface<NoSuchWindow> {};

TEST_P(NoScreensaverWindow, SaysSoInOneLine) {
  const NoSuchWindow& c = GetParam();
  // A window that was there and is no more: its id is surely free.
  const Window gone = x11.CreateWindow("gone", 100, 100, Background);
  x11.DestroyWindow(gone);
  const ProcessResult result = RunOnSession(Filled(c.arguments, gone), Filled(c.environment, gone), [](int pid) {
    EXPECT_TRUE(AwaitEndOrKill(pid, Patience)) << "the run did not end by itself";
  });
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Filled({c.says}, gone)[0] + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NoScreensaverWindow,
    testing::Values(NoSuchWindow{"AnIdThatIsNoWindow",
                                 {"--window-id", "{id}"},
                                 {},
                                 "dotsphere: cannot draw into the X window {hex}: there is no such window"},
                    NoSuchWindow{"AVariableThatIsNoWindow",
                                 {},
                                 {"XSCREENSAVER_WINDOW={hex}"},
                                 "dotsphere: cannot draw into the X window {hex}: there is no such window"},
                    NoSuchWindow{"AVariableThatIsNoNumber",
                                 {"--display", "window"},
                                 {"XSCREENSAVER_WINDOW=screen"},
                                 "dotsphere: invalid XSCREENSAVER_WINDOW 'screen': expected an X window's id from 1 "
                                 "to 4294967295, decimal or 0x-hexadecimal"}),
    [](const testing::TestParamInfo<NoSuchWindow>& info) { return std::string(info.param.what); });

// Windows' screensaver, dotsphere.scr, started as Windows starts it, under Wine.
class WindowsScreensaverTest : public ScreensaverTest {
 protected:
  void SetUp() override {
    if (!testing_support::ProgramIsForWindows()) GTEST_SKIP() << "Windows' screensaver is the Windows build's";
    ScreensaverTest::SetUp();
  }

  ProcessResult RunScreensaver(std::vector<std::string> arguments, const std::function<void(int)>& whileRunning) {
    arguments.insert(arguments.begin(), testing_support::WindowsCompanion("dotsphere_screensaver"));
    return testing_support::RunProcess(arguments,
                                       [&](int pid) {
                                         whileRunning(pid);
                                         AwaitEndOrKill(pid, 0);
                                       },
                                       {"DISPLAY=" + x11.Name()});
  }

  // Whether the run has ended, without reaping it: RunProcess does that.
  static bool Ended(int pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
};

// The settings' little monitor, a window of another program's: the preview is drawn inside it,
// every picture a frame's, and ends when that window goes.
class WindowsPreviews : public WindowsScreensaverTest, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(WindowsPreviews, ShowTheFramesInsideTheWindowGivenAndEndWithIt) {
  WriteFrames();
  // The window's owner writes its handle, and destroys it when its input ends.
  const fs::path handleFile = scratchFolder.path() / "handle";
  const std::string owner = "DISPLAY='" + x11.Name() + "' exec '" +
                            testing_support::WindowsCompanion("dotsphere_preview_parent") + "' 152 112 >'" +
                            handleFile.string() + "'";
  // Its input is the test's alone: a run that held it too would keep the window for ever.
  FILE* parent = popen(owner.c_str(), "we");
  ASSERT_NE(parent, nullptr);
  std::string handle;
  const bool written = WaitUntil(
      [&] {
        std::ifstream in(handleFile);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        handle = text.substr(0, text.find_first_of("\r\n"));
        return text.find('\n') != std::string::npos;
      },
      Patience);
  const std::optional<Window> window = x11.WaitForWindow("preview parent", Patience);
  if (!written || !window) {
    pclose(parent);
    FAIL() << "the preview's window did not appear";
  }
  std::vector<std::string> arguments = GetParam();
  for (std::string& argument : arguments)
    if (const std::size_t at = argument.find("{handle}"); at != std::string::npos) argument.replace(at, 8, handle);
  arguments.insert(arguments.end(), {"--seed", std::to_string(Seed), "--rate", Rate});
  bool ended = false;
  const ProcessResult result = RunScreensaver(arguments, [&](int pid) {
    ExpectFrames(*window, 3, "the preview in " + handle);
    pclose(parent);
    parent = nullptr;
    ended = AwaitEndOrKill(pid, Patience);
  });
  if (parent != nullptr) pclose(parent);
  EXPECT_TRUE(ended) << "the preview went on without its window";
  // As the window closed.
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowsPreviews,
                         testing::Values(std::vector<std::string>{"/p", "{handle}"},
                                         std::vector<std::string>{"/P:{handle}"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return std::string(info.param.size() == 2 ? "Apart" : "AfterAColon");
                         });

// Opened from Explorer or the settings' Settings button: a box says there is nothing to set,
// and Enter dismisses it; also when the window named to own it is none.
TEST_F(WindowsScreensaverTest, SettingsSayThereIsNothingToSet) {
  // Which gives the box the focus, as a desktop does.
  ASSERT_TRUE(x11.StartWindowManager(Patience));
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/c"}, {}, {"/c:999999"}}) {
    const std::string what = arguments.empty() ? "no argument" : arguments[0];
    bool ended = false;
    const ProcessResult result = RunScreensaver(arguments, [&](int pid) {
      ASSERT_TRUE(x11.WaitForWindow("dotsphere", Patience)) << what << ": no box appeared";
      ended =
          WaitUntil([&] { return x11.PressKeys("Return") && WaitUntil([&] { return Ended(pid); }, 0.5); }, Patience);
    });
    EXPECT_TRUE(ended) << what << ": Enter did not dismiss the box";
    EXPECT_EQ(result.exitStatus, platform::ExitFinished) << what << ": " << result.err;
    EXPECT_EQ(result.out + result.err, "") << what;
  }
}

struct ComingBack {
  const char* what;
  // Done again and again until the run ends: the first input may come before the window hears.
  std::function<bool(X11Session&, int attempt)> act;
};

class WindowsScreensaverShown : public WindowsScreensaverTest, public testing::WithParamInterface<ComingBack> {};

TEST_P(WindowsScreensaverShown, RunsFullscreenUntilTheViewerComesBack) {
  bool ended = false;
  const ProcessResult result = RunScreensaver({"/S", "--seed", std::to_string(Seed)}, [&](int pid) {
    const std::optional<Window> window = x11.WaitForWindow("dotsphere", Patience);
    ASSERT_TRUE(window) << "no window appeared";
    // Wine's desktop may be larger than the screen: it keeps the size of the first screen its
    // server met.
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto geometry = x11.GeometryOf(*window);
          return geometry && geometry->x == 0 && geometry->y == 0 && geometry->width >= 800 && geometry->height >= 600;
        },
        Patience))
        << "the window did not cover the screen";
    int attempt = 0;
    ended = WaitUntil([&] { return GetParam().act(x11, attempt++) && WaitUntil([&] { return Ended(pid); }, 0.5); },
                      Patience);
  });
  EXPECT_TRUE(ended) << GetParam().what << " did not end it";
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, WindowsScreensaverShown,
    testing::Values(ComingBack{"AKey", [](X11Session& x11, int) { return x11.PressKeys("a"); }},
                    // Back and forth across the screen: each move is far beyond a brush against the mouse.
                    ComingBack{"AMouseMove",
                               [](X11Session& x11, int attempt) {
                                 return attempt % 2 == 0 ? x11.MovePointer(200, 150) : x11.MovePointer(600, 450);
                               }}),
    [](const testing::TestParamInfo<ComingBack>& info) { return std::string(info.param.what); });

// A brush against the mouse moves it by a pixel or two: the screensaver goes on.
TEST_F(WindowsScreensaverTest, GoesOnWhenTheMouseIsNudged) {
  ASSERT_TRUE(x11.MovePointer(400, 300));
  bool ended = false;
  const ProcessResult result = RunScreensaver({"/s", "--seed", std::to_string(Seed), "--rate", Rate}, [&](int pid) {
    const std::optional<Window> window = x11.WaitForWindow("dotsphere", Patience);
    ASSERT_TRUE(window) << "no window appeared";
    // Nudged again and again while the picture goes on changing, which shows that the run took
    // the nudges in and went on: a window that went would change it once.
    constexpr std::pair<int, int> Nudges[] = {{1, 0}, {2, 2}, {0, -2}, {-2, 1}, {-1, -1}, {0, 0}};
    std::optional<Screenshot> last = x11.CaptureScreen();
    ASSERT_TRUE(last);
    int nudged = 0;
    int changes = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const auto [dx, dy] = Nudges[nudged++ % std::size(Nudges)];
          if (!x11.MovePointer(400 + dx, 300 + dy)) return false;
          std::optional<Screenshot> shot = x11.CaptureScreen();
          if (shot && *shot != *last) {
            ++changes;
            last = std::move(shot);
          }
          return changes >= 8 && nudged >= 12;
        },
        Patience))
        << "the picture stood still after " << nudged << " nudges of the mouse";
    EXPECT_FALSE(Ended(pid)) << "a nudge of the mouse ended the screensaver";
    ended = WaitUntil([&] { return x11.PressKeys("a") && WaitUntil([&] { return Ended(pid); }, 0.5); }, Patience);
  });
  EXPECT_TRUE(ended) << "a key did not end it";
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace dotsphere
