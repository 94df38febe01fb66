#include "platform/platform.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/host.hpp"
#include "platform/pacer.hpp"
#include "platform/terminal_settings.hpp"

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
  ControlEchoSuppressor controlEcho;
  struct sigaction previousInterrupt {};
};

HostState host;

void OnInterrupt(int) { NoteCtrlBreak(); }

FramePixels Picture() { return FramePixels(VideoMemory.data(), ScreenBytes); }

}  // namespace

void NoteCtrlBreak() noexcept { ctrlBreakFlag = 1; }

void BeginRun(HostSettings settings) {
  host.settings = std::move(settings);
  host.pacer = Pacer(host.settings.rate);
  host.framesPresented = 0;
  ctrlBreakFlag = 0;

  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = SA_RESTART;
  sigaction(SIGINT, &interrupt, &host.previousInterrupt);
  host.controlEcho.Suppress();
  host.running = true;
}

void EndRun() noexcept {
  if (host.displayOpen && host.settings.display != nullptr) host.settings.display->Abandon();
  host.displayOpen = false;
  if (!host.running) return;
  host.controlEcho.Restore();
  sigaction(SIGINT, &host.previousInterrupt, nullptr);
  host.running = false;
  host.settings = HostSettings{};
}

}  // namespace platform

using platform::host;

void SetGraphicsMode() {
  VideoMemory.fill(0);
  if (host.settings.display != nullptr) host.settings.display->Open();
  host.displayOpen = true;
  host.pacer.Start();
}

void SetTextMode() {
  if (host.displayOpen && host.settings.display != nullptr) host.settings.display->Close();
  host.displayOpen = false;
}

void PresentFrame() {
  const platform::FramePixels frame = platform::Picture();
  for (platform::FrameObserver* observer : host.settings.observers)
    observer->Observe(host.framesPresented, frame);
  if (host.settings.display != nullptr &&
      host.settings.display->Present(frame) == platform::Display::Viewer::Gone) {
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

void EmptyKeyboardBuffer() { platform::DiscardPendingInput(); }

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
