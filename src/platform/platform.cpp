#include "platform/platform.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host.hpp"
#include "platform/pacer.hpp"
#include "platform/runtime_error.hpp"
#include "platform/signals.hpp"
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
  bool signalsTaken = false;
};

HostState host;

void GiveBackSignals() noexcept {
  if (!host.signalsTaken) return;
  RemoveSignalHandlers();
  host.signalsTaken = false;
}

FramePixels Picture() { return FramePixels(VideoMemory.data(), ScreenBytes); }

Monitor* ActiveMonitor() { return host.settings.monitor; }

}  // namespace

void NoteCtrlBreak() noexcept { ctrlBreakFlag = 1; }

void TakeOverSignals() {
  if (host.signalsTaken) return;
  ctrlBreakFlag = 0;
  InstallSignalHandlers();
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
  if (TakeContinued()) {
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
