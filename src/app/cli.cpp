#include "app/cli.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/options.hpp"
#include "host/frame_writer.hpp"
#include "host/monitors.hpp"
#include "host/progress_line.hpp"
#include "host/recorders.hpp"
#include "numeric/extended.hpp"
#include "numeric/trig_check.hpp"
#include "platform/exit_status.hpp"
#include "platform/host.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"

#ifndef DOTSPHERE_VERSION
#error "DOTSPHERE_VERSION must be defined by the build"
#endif

namespace dotsphere::app {

namespace {

void Complain(const std::string& message) { std::fprintf(stderr, "dotsphere: %s\n", EscapeControls(message).c_str()); }

// The process as the program expects to find it, whatever started it.
void PrepareProcess() {
  // A closed standard descriptor would be handed out to the first file opened, and the
  // picture or a message would go into it: keep all three taken.
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != descriptor) {
      dup2(null, descriptor);
      close(null);
    }
  }
  // A reader that has gone, a full disk or a file-size limit is a failed write to report, not
  // a killed process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Writes `text` to stdout; false, with a message, when it cannot be written.
bool Print(const std::string& text, const char* what) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) Complain(std::string("cannot write the ") + what + ": " + std::strerror(errno != 0 ? errno : EIO));
  return written;
}

int Run(const Options& options) {
  // From here on an ending from outside removes whatever file is being written.
  platform::TakeOverSignals();
  const host::MonitorChoice& choice = host::ResolveMonitor(options.display, host::ProcessSurroundings());
  // The host only borrows these: they must outlive EndRun on every path.
  std::unique_ptr<platform::Monitor> monitor;
  std::optional<host::FrameWriter> frameWriter;
  std::unique_ptr<platform::FrameObserver> recorder;
  try {
    platform::HostSettings settings;
    settings.seed = options.seed;
    // A recording names its seed, and so do the window's screenshots, so that they can be made
    // again: take it from the clock now.
    if (!settings.seed && (options.recordFile || choice.name == "window"))
      settings.seed = SeedFromTime(platform::GetTimeOfDay());
    host::MonitorOptions monitorOptions = options.monitorOptions;
    monitorOptions.seed = settings.seed.value_or(0);
    monitor = choice.make(monitorOptions);
    if (options.framesFolder) frameWriter.emplace(*options.framesFolder, AnimationFrames);

    settings.monitor = monitor.get();
    settings.rate = options.rate.value_or(choice.watched ? platform::OriginalRefreshRate : 0.0);
    if (options.recordFile) {
      host::RecordingSettings recording;
      recording.path = *options.recordFile;
      if (settings.rate > 0.0 && options.exactRate) recording.rate = *options.exactRate;
      recording.frames = AnimationFrames;
      recording.comment = "dotsphere " DOTSPHERE_VERSION " --seed " + std::to_string(*settings.seed);
      recording.size = options.recordSize.value_or(host::DefaultVideoSize);
      // The terminal display draws on the terminal itself: a progress line would tear it.
      recording.showProgress = host::StderrIsTerminal() && choice.name != "terminal";
      recorder = options.recorder->make(recording);
    }
    if (frameWriter) settings.observers.push_back(&*frameWriter);
    if (recorder) settings.observers.push_back(recorder.get());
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

std::string EscapeControls(std::string_view text) {
  std::string out;
  const auto escape = [&out](unsigned char byte) {
    static constexpr std::string_view Digits = "0123456789abcdef";
    switch (byte) {
      case '\t':
        out += "\\t";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      default:
        out += "\\x";
        out += Digits[byte >> 4];
        out += Digits[byte & 0xF];
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A UTF-8 sequence is kept unless it is a C1 control (U+0080 to U+009F), which terminals
    // may act on; a byte that begins no valid sequence is shown as a number.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    bool valid = length != 0 && byte < 0xF5 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (valid && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0);
    }
    if (valid && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
    }
    const bool c1 = valid && length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (!valid || c1) {
      const std::size_t count = c1 ? 2 : 1;
      for (std::size_t k = 0; k < count; ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += count;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

int RunCommandLine(std::span<const char* const> arguments) {
  PrepareProcess();
  if (!ExtendedArithmeticWorks() || !SineAndCosineAccurate()) {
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
  if (options.help) return Print(UsageText(), "help") ? platform::ExitFinished : platform::ExitHostFailure;
  if (options.version) {
    const std::string version = "dotsphere " DOTSPHERE_VERSION " (" + std::string(ExtendedBackendName()) +
                                " arithmetic)\n"
                                "Copyright the dotsphere authors.\n"
                                "MIT License: free to use, copy, change and share, with no warranty.\n";
    return Print(version, "version") ? platform::ExitFinished : platform::ExitHostFailure;
  }
  return Run(options);
}

}  // namespace dotsphere::app
