#include "platform/platform.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/exit_status.hpp"
#include "platform/host.hpp"
#include "platform/pacer.hpp"
#include "platform/runtime_error.hpp"
#include "platform/temporary_files.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::platform {

std::array<std::uint8_t, 65536> VideoMemory{};

namespace {

volatile std::sig_atomic_t ctrlBreakFlag = 0;

struct HostState {
  HostSettings settings;
  Pacer pacer;
  int framesPresented = 0;
  bool monitorOpen = false;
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
  _exit(ExitOnSignal(signalNumber));
}

void Handle(int signalNumber, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, &previous);
}

FramePixels Picture() { return FramePixels(VideoMemory.data(), ScreenBytes); }

Monitor* ActiveMonitor() { return host.settings.monitor; }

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
  if (host.monitorOpen && ActiveMonitor() != nullptr) ActiveMonitor()->Abandon();
  host.monitorOpen = false;
  for (FrameObserver* observer : host.settings.observers) observer->Abandon();
  if (!host.running) return;
  terminal::GiveBack();
  sigaction(SIGINT, &host.previousInterrupt, nullptr);
  sigaction(SIGTERM, &host.previousTerminate, nullptr);
  sigaction(SIGHUP, &host.previousHangUp, nullptr);
  host.running = false;
  host.settings = HostSettings{};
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
