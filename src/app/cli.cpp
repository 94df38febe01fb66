#include "app/cli.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "app/recording_comment.hpp"
#include "app/reference.hpp"
#include "app/screensaver_call.hpp"
#include "app/usage.hpp"
#include "host/environment.hpp"
#include "host/monitors.hpp"
#include "host/output/escape_controls.hpp"
#include "host/output/progress_line.hpp"
#include "host/recorders/frame_writer.hpp"
#include "host/recorders/recorders.hpp"
#include "numeric/extended.hpp"
#include "numeric/trig_check.hpp"
#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"
#include "system/module_loader.hpp"
#include "system/process.hpp"
#include "system/system.hpp"

#ifndef DOTSPHERE_VERSION
#error "DOTSPHERE_VERSION must be defined by the build"
#endif

namespace dotsphere::app {

namespace {

void Complain(const std::string& message) {
  std::fprintf(stderr, "dotsphere: %s\n", host::EscapeControls(message).c_str());
}

// Writes `text` to stdout; false, with a message, when it cannot be written. A standard output
// that was closed has the null device in its place, which takes anything. A reader that has
// gone (`| head`) took what it wanted: that is no news to the user, so it goes unsaid.
bool Print(const std::string& text, const char* what, bool outputClosed) {
  errno = outputClosed ? EBADF : 0;
  const bool written = !outputClosed && std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written && errno != EPIPE)
    Complain(std::string("cannot write the ") + what + ": " + std::strerror(errno != 0 ? errno : EIO));
  return written;
}

// The window a screensaver daemon has made for its module to draw into, which it names in
// XSCREENSAVER_WINDOW; the window monitor draws there, without end, unless the command line
// names a window, on a system that has X windows. False, with a message, when the variable
// names none.
bool TakeScreensaverWindow(Options& options, const host::MonitorChoice& choice) {
  if (!choice.drawsInOthersWindows || options.monitorOptions.foreignWindow || !ReadHere(ScreensaverWindowVariable))
    return true;
  const char* named = host::ProcessEnvironment()(ScreensaverWindowVariable);
  if (named == nullptr || *named == '\0') {
    if (options.root) options.monitorOptions.foreignWindow = 0;
    return true;
  }
  options.monitorOptions.foreignWindow = ParseWindowId(named);
  if (!options.monitorOptions.foreignWindow) {
    Complain(std::string("invalid ") + ScreensaverWindowVariable + " '" + named +
             "': expected an X window's id from 1 to 4294967295, decimal or 0x-hexadecimal");
    return false;
  }
  if (options.recordFile || options.framesFolder) {
    Complain(std::string(ScreensaverWindowVariable) + " names a screensaver's window, shown without end: " +
             (options.recordFile ? "--record" : "--frames") + " keeps a single run");
    return false;
  }
  options.loop = true;
  return true;
}

// What the screensaver's settings say: it takes the command line's options, but Windows
// passes none.
constexpr std::string_view NothingToSet =
    "dotsphere has nothing to set: it shows the original's 201 dots turning on a sphere, placed "
    "anew from the clock each time, until a key, a click or a move of the mouse.";

// The call that Windows makes of a screensaver, where this program is one.
std::optional<ScreensaverCall> CallAsScreensaver(std::span<const char* const> arguments) {
  if (platform::ThisSystem != platform::System::Windows) return std::nullopt;
  try {
    if (!IsScreensaverFile(platform::ProgramFile())) return std::nullopt;
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;
  }
  return ReadScreensaverCall(arguments);
}

int Run(Options options) {
  // From here on an ending from outside removes whatever file is being written.
  platform::TakeOverSignals();
  const host::MonitorChoice& choice = host::ResolveMonitor(options.monitor, host::ProcessSurroundings());
  if (!TakeScreensaverWindow(options, choice)) {
    platform::EndRun();
    return platform::ExitHostFailure;
  }
  if (options.loop && !choice.watched) {
    Complain("--loop needs a window or a terminal to show the picture in, and there is neither here");
    platform::EndRun();
    return platform::ExitHostFailure;
  }
  // The host only borrows these: they must outlive EndRun on every path.
  std::unique_ptr<platform::Monitor> monitor;
  std::optional<host::FrameWriter> frameWriter;
  std::unique_ptr<platform::FrameObserver> recorder;
  try {
    platform::HostSettings settings;
    settings.seed = options.seed;
    // A recording names its seed, and so do a monitor's screenshots, so that they can be made
    // again: take it from the clock now.
    if (!settings.seed && (options.recordFile || choice.namesItsSeed))
      settings.seed = SeedFromTime(platform::GetTimeOfDay());
    monitor = choice.make(options.monitorOptions);
    if (options.framesFolder) frameWriter.emplace(*options.framesFolder, AnimationFrames);

    settings.monitor = monitor.get();
    settings.rate = options.rate.value_or(choice.watched ? platform::OriginalRefreshRate : 0.0);
    if (options.recordFile) {
      host::RecordingSettings recording;
      recording.path = *options.recordFile;
      if (settings.rate > 0.0 && options.exactRate) recording.rate = *options.exactRate;
      recording.frames = AnimationFrames;
      recording.comment = RecordingComment(*settings.seed);
      recording.size = options.recordSize;
      // The terminal monitor's picture would be torn by the line, but it is gone before a video
      // still encoding behind the show says what is left.
      recording.showProgress = host::StderrIsTerminal() && !choice.drawsInTerminal;
      recording.showWhatIsLeft = host::StderrIsTerminal();
      recorder = options.recorder->make(recording);
    }
    if (frameWriter) settings.observers.push_back(&*frameWriter);
    if (recorder) settings.observers.push_back(recorder.get());
    settings.loop = options.loop;
    platform::BeginRun(std::move(settings));
    // A loop's runs go on until a Ctrl-Break (a quit key, the window closed).
    const int status = !options.loop ? RunAnimation() : RunAnimationLoop([&]() -> platform::RunSeed {
      if (!options.seed && choice.namesItsSeed) return SeedFromTime(platform::GetTimeOfDay());
      return options.seed;
    });
    platform::EndRun();
    return status;
  } catch (const platform::HostError& error) {
    platform::EndRun();
    Complain(error.what());
    return platform::ExitHostFailure;
  }
}

}  // namespace

int RunCommandLine(std::span<const char* const> arguments) {
  const platform::ClosedStreams closed = platform::PrepareProcess();
  if (!ExtendedArithmeticWorks() || !SineAndCosineAccurate()) {
    std::fputs("Numeric co-processor required\n", stdout);
    std::fflush(stdout);
    return platform::ExitNoCoprocessor;
  }
  Options options;
  try {
    const std::optional<ScreensaverCall> screensaver = CallAsScreensaver(arguments);
    if (screensaver && screensaver->mode == ScreensaverMode::Settings) {
      platform::ShowNote(screensaver->window, "dotsphere", std::string(NothingToSet));
      return platform::ExitFinished;
    }
    std::vector<const char*> given;
    if (screensaver) {
      for (const std::string& option : screensaver->options) given.push_back(option.c_str());
      arguments = arguments.subspan(screensaver->taken);
    }
    given.insert(given.end(), arguments.begin(), arguments.end());
    options = ParseOptions(given);
    if (screensaver && screensaver->mode == ScreensaverMode::Preview)
      options.monitorOptions.previewParent = screensaver->window;
    if (screensaver && screensaver->mode == ScreensaverMode::Show) options.monitorOptions.endsAtInput = true;
  } catch (const UsageError& error) {
    Complain(error.what());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", std::string(ProgramName()).c_str());
    return platform::ExitUsage;
  }
  if (options.help)
    return Print(UsageText(), "help", closed.output) ? platform::ExitFinished : platform::ExitHostFailure;
  if (options.version) {
    const std::string version = "dotsphere " DOTSPHERE_VERSION " (" + std::string(ExtendedBackendName()) +
                                " arithmetic)\n"
                                "Copyright the dotsphere authors.\n"
                                "MIT License: free to use, copy, change and share, with no warranty.\n";
    return Print(version, "version", closed.output) ? platform::ExitFinished : platform::ExitHostFailure;
  }
  return Run(options);
}

}  // namespace dotsphere::app
