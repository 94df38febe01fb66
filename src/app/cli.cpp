#include "app/cli.hpp"

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/options.hpp"
#include "host/frame_writer.hpp"
#include "host/gif_recorder.hpp"
#include "host/monitors.hpp"
#include "numeric/extended.hpp"
#include "platform/exit_status.hpp"
#include "platform/host.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"

#ifndef DOTSPHERE_VERSION
#error "DOTSPHERE_VERSION must be defined by the build"
#endif

namespace dotsphere::app {

namespace {

void Complain(const char* message) { std::fprintf(stderr, "dotsphere: %s\n", message); }

int Run(const Options& options) {
  const host::MonitorChoice& choice = host::ResolveMonitor(options.display);
  // A full disk or a file-size limit should be an error message, not a killed process.
  std::signal(SIGXFSZ, SIG_IGN);
  // The host only borrows these: they must outlive EndRun on every path.
  std::unique_ptr<platform::Monitor> monitor;
  std::optional<host::FrameWriter> frameWriter;
  std::optional<host::GifRecorder> recorder;
  try {
    monitor = choice.make(options.monitorOptions);
    if (options.framesFolder) frameWriter.emplace(*options.framesFolder, AnimationFrames);

    platform::HostSettings settings;
    settings.monitor = monitor.get();
    settings.rate = options.rate.value_or(choice.watched ? platform::OriginalRefreshRate : 0.0);
    settings.seed = options.seed;
    if (options.recordFile) {
      // A recording names its seed, so that it can be made again: take it from the clock now.
      if (!settings.seed) settings.seed = SeedFromTime(platform::GetTimeOfDay());
      const double nominalRate = settings.rate > 0.0 ? settings.rate : platform::OriginalRefreshRate;
      recorder.emplace(*options.recordFile, nominalRate, AnimationFrames,
                       "dotsphere " DOTSPHERE_VERSION " --seed " + std::to_string(*settings.seed));
    }
    if (frameWriter) settings.observers.push_back(&*frameWriter);
    if (recorder) settings.observers.push_back(&*recorder);
    platform::BeginRun(std::move(settings));
    const int status = RunAnimation();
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
  if (!ExtendedArithmeticWorks()) {
    std::fputs("Numeric co-processor required\n", stdout);
    std::fflush(stdout);
    return platform::ExitNoCoprocessor;
  }
  Options options;
  try {
    options = ParseOptions(arguments);
  } catch (const UsageError& error) {
    Complain(error.what());
    std::fputs("Try 'dotsphere --help' for more information.\n", stderr);
    return platform::ExitUsage;
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return platform::ExitFinished;
  }
  if (options.version) {
    std::printf(
        "dotsphere %s (%s arithmetic)\n"
        "Copyright the dotsphere authors.\n"
        "MIT License: free to use, copy, change and share, with no warranty.\n",
        DOTSPHERE_VERSION, ExtendedBackendName());
    return platform::ExitFinished;
  }
  return Run(options);
}

}  // namespace dotsphere::app
