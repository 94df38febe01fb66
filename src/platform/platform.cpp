#include "platform/platform.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/exit_status.hpp"
#include "platform/host.hpp"
#include "platform/pacer.hpp"
#include "platform/runtime_error.hpp"
#include "platform/signals.hpp"
#include "platform/temporary_files.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::platform {

std::array<std::uint8_t, 65536> VideoMemory{};

namespace {

volatile std::sig_atomic_t ctrlBreakFlag = 0;
volatile std::sig_atomic_t continuedFlag = 0;

// Every signal the run takes over, from before its first file exists to its end.
constexpr std::array TakenSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

struct HostState {
  HostSettings settings;
  Pacer pacer;
  int framesPresented = 0;
  bool monitorOpen = false;
  bool running = false;
  bool signalsTaken = false;
  std::array<struct sigaction, TakenSignals.size()> previousActions{};
};

HostState host;

void OnInterrupt(int) { NoteCtrlBreak(); }

// Ended from outside: give the terminal back and leave no half-written file.
void OnTermination(int signalNumber) {
  terminal::GiveBack();
  RemoveTemporaries();
  _exit(ExitOnSignal(signalNumber));
}

// Ctrl-Z: the shell gets its terminal back while the process is stopped.
void OnStop(int) {
  const int savedErrno = errno;
  terminal::Suspend();
  // Stop as the default action would, and carry on from here when continued.
  SetSignalHandler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  SetSignalHandler(SIGTSTP, OnStop);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  terminal::Resume();
  continuedFlag = 1;
  errno = savedErrno;
}

void (*HandlerFor(int signalNumber))(int) {
  switch (signalNumber) {
    case SIGINT:
      return OnInterrupt;
    case SIGTSTP:
      return OnStop;
    case SIGCONT:
      return OnContinue;
    default:
      return OnTermination;
  }
}

void GiveBackSignals() noexcept {
  if (!host.signalsTaken) return;
  for (std::size_t i = 0; i < TakenSignals.size(); ++i) RestoreSignalHandler(TakenSignals[i], host.previousActions[i]);
  host.signalsTaken = false;
}

FramePixels Picture() { return FramePixels(VideoMemory.data(), ScreenBytes); }

Monitor* ActiveMonitor() { return host.settings.monitor; }

}  // namespace

void NoteCtrlBreak() noexcept { ctrlBreakFlag = 1; }

void TakeOverSignals() {
  if (host.signalsTaken) return;
  ctrlBreakFlag = 0;
  continuedFlag = 0;
  for (std::size_t i = 0; i < TakenSignals.size(); ++i)
    SetSignalHandler(TakenSignals[i], HandlerFor(TakenSignals[i]), &host.previousActions[i]);
  host.signalsTaken = true;
}

void BeginRun(HostSettings settings) {
  TakeOverSignals();
  host.settings = std::move(settings);
  host.pacer = Pacer(host.settings.rate);
  host.framesPresented = 0;
  terminal::TakeOver();
  host.running = true;
}

void EndRun() noexcept {
  if (host.monitorOpen && ActiveMonitor() != nullptr) ActiveMonitor()->Abandon();
  host.monitorOpen = false;
  for (FrameObserver* observer : host.settings.observers) observer->Abandon();
  if (host.running) {
    terminal::GiveBack();
    host.running = false;
    host.settings = HostSettings{};
  }
  GiveBackSignals();
}

void EndAtOnce(const char* message) noexcept {
  terminal::GiveBack();
  RemoveTemporaries();
  constexpr std::string_view Lead = "dotsphere: ";
  const std::size_t length = std::strlen(message);
  // Whatever the terminal does with it, the line is written once and the process ends.
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, Lead.data(), Lead.size());
  ignored = write(STDERR_FILENO, message, length);
  ignored = write(STDERR_FILENO, "\n", 1);
  _exit(ExitHostFailure);
}

void SetGraphicsMode() {
  VideoMemory.fill(0);
  if (ActiveMonitor() != nullptr) ActiveMonitor()->Open();
  host.monitorOpen = true;
  host.pacer.Start();
}

void SetTextMode() {
  if (host.monitorOpen && ActiveMonitor() != nullptr) ActiveMonitor()->Close();
  host.monitorOpen = false;
  for (FrameObserver* observer : host.settings.observers) observer->Finish();
}

void PresentFrame() {
  const FramePixels frame = Picture();
  if (continuedFlag != 0) {
    continuedFlag = 0;
    if (host.monitorOpen && ActiveMonitor() != nullptr) ActiveMonitor()->Continue();
    host.pacer.StartFrom(host.framesPresented);
  }
  for (FrameObserver* observer : host.settings.observers) observer->Observe(host.framesPresented, frame);
  if (ActiveMonitor() != nullptr && ActiveMonitor()->Present(frame) == Monitor::Viewer::Gone) {
    NoteCtrlBreak();
    host.pacer.Stop();
  }
  host.pacer.WaitForEndOfFrame(host.framesPresented);
  ++host.framesPresented;
}

TimeOfDay GetTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
          static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(now.tv_nsec / 10'000'000)};
}

std::optional<std::uint32_t> FixedRandomSeed() { return host.settings.seed; }

bool CtrlBreakPressed() { return ctrlBreakFlag != 0; }

void EmptyKeyboardBuffer() { terminal::DiscardPendingInput(); }

void WriteTextLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void RuntimeError(int code, const char* where) {
  // The original left its graphics mode on and the message above it; a terminal picture would
  // take the message with it when it goes, so the display is given back first.
  EndRun();
  std::printf("Runtime error %03d at %s.\n", code, where);
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace dotsphere::platform
