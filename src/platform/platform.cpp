#include "platform/platform.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/displays/headless.hpp"
#include "platform/host.hpp"
#include "platform/pacer.hpp"
#include "platform/temporary_files.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere {

std::array<std::uint8_t, 65536> VideoMemory{};

namespace platform {

namespace {

volatile std::sig_atomic_t ctrlBreakFlag = 0;

struct HostState {
  HostSettings settings;
  Pacer pacer;
  int framesPresented = 0;
  bool displayOpen = false;
  bool running = false;
  struct sigaction previousInterrupt {};
  struct sigaction previousTerminate {};
  struct sigaction previousHangUp {};
};

HostState host;

void OnInterrupt(int) { NoteCtrlBreak(); }

// Ended from outside: give the terminal back and leave no half-written file.
void OnTermination(int signalNumber) {
  terminal::GiveBack();
  RemoveTemporaries();
  _exit(128 + signalNumber);
}

void Handle(int signalNumber, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, &previous);
}

FramePixels Picture() { return FramePixels(VideoMemory.data(), ScreenBytes); }

Display& ActiveDisplay() {
  static HeadlessDisplay headless;
  return host.settings.display != nullptr ? *host.settings.display : headless;
}

}  // namespace

void NoteCtrlBreak() noexcept { ctrlBreakFlag = 1; }

void BeginRun(HostSettings settings) {
  host.settings = std::move(settings);
  host.pacer = Pacer(host.settings.rate);
  host.framesPresented = 0;
  ctrlBreakFlag = 0;

  Handle(SIGINT, OnInterrupt, host.previousInterrupt);
  Handle(SIGTERM, OnTermination, host.previousTerminate);
  Handle(SIGHUP, OnTermination, host.previousHangUp);
  terminal::TakeOver();
  host.running = true;
}

void EndRun() noexcept {
  if (host.displayOpen) ActiveDisplay().Abandon();
  host.displayOpen = false;
  for (platform::FrameObserver* observer : host.settings.observers) observer->Abandon();
  if (!host.running) return;
  terminal::GiveBack();
  sigaction(SIGINT, &host.previousInterrupt, nullptr);
  sigaction(SIGTERM, &host.previousTerminate, nullptr);
  sigaction(SIGHUP, &host.previousHangUp, nullptr);
  host.running = false;
  host.settings = HostSettings{};
}

}  // namespace platform

using platform::host;

void SetGraphicsMode() {
  VideoMemory.fill(0);
  platform::ActiveDisplay().Open();
  host.displayOpen = true;
  host.pacer.Start();
}

void SetTextMode() {
  if (host.displayOpen) platform::ActiveDisplay().Close();
  host.displayOpen = false;
  for (platform::FrameObserver* observer : host.settings.observers) observer->Finish();
}

void PresentFrame() {
  const platform::FramePixels frame = platform::Picture();
  for (platform::FrameObserver* observer : host.settings.observers) observer->Observe(host.framesPresented, frame);
  if (platform::ActiveDisplay().Present(frame) == platform::Display::Viewer::Gone) {
    platform::NoteCtrlBreak();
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

bool CtrlBreakPressed() { return platform::ctrlBreakFlag != 0; }

void EmptyKeyboardBuffer() { platform::terminal::DiscardPendingInput(); }

void WriteTextLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void RuntimeError(int code, const char* where) {
  std::printf("Runtime error %03d at %s.\n", code, where);
  std::fflush(stdout);
  platform::EndRun();
  std::exit(code);
}

}  // namespace dotsphere
