/*
 * Drives a run from the host's side: one static state joins the frame memory, an optional monitor,
 * the observers and the pacer. BeginRun stores the settings, SetGraphicsMode opens the monitor and
 * starts the timing, and PresentFrame hands a finished frame to the observers, then to the
 * monitor, and blocks until its time is over. The viewer's input comes back from the monitor and
 * changes the pacer or sets the Ctrl-Break flag. SetTextMode completes the output, and EndRun
 * gives back what was taken, also when a run ends early.
 */
#include "platform/platform.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/host_seam.hpp"
#include "platform/pacer.hpp"
#include "platform/runtime_error.hpp"
#include "system/monotonic_clock.hpp"
#include "system/signals.hpp"
#include "system/tty/tty_modes.hpp"

namespace dotsphere::platform {

std::array<std::uint8_t, 65536> VideoMemory{};

namespace {

// NoteCtrlBreak may set this inside a signal handler, hence the type.
volatile std::sig_atomic_t ctrlBreakFlag = 0;

struct HostState {
  HostSettings settings;
  Pacer pacer;
  // Index of the frame on show, since PresentFrame raises it only after the wait; the calls to the
  // pacer rely on that.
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

// The longest the host sleeps before it looks at the viewer's input again while a frame is held
// longer: a quit key or a resize is answered within it.
constexpr std::int64_t LookAgainAfter = NanosecondsPerSecond / 20;

// Stopping the pacer lifts a pause and drops the rate to 0, so a wait in progress ends at its next
// check.
void ViewerGone() {
  NoteCtrlBreak();
  host.pacer.Stop();
}

void ControlPace(PaceControl control) {
  const int shown = host.framesPresented;
  const std::int64_t now = MonotonicNow();
  switch (control) {
    case PaceControl::TogglePause:
      host.pacer.TogglePause(shown, now);
      break;
    case PaceControl::Step:
      host.pacer.Step();
      break;
    case PaceControl::Slower:
      host.pacer.Slower(shown, now);
      break;
    case PaceControl::Faster:
      host.pacer.Faster(shown, now);
      break;
    case PaceControl::StartingRate:
      host.pacer.BackToStartingRate(shown, now);
      break;
  }
}

void ApplyViewerInput(const ViewerInput& input) {
  for (const PaceControl control : input.pacing) ControlPace(control);
  if (input.left) ViewerGone();
}

// A continue after a stop, and the viewer's input, between frames.
void LookAtViewer() {
  Monitor* monitor = host.monitorOpen ? ActiveMonitor() : nullptr;
  if (TakeContinued()) host.pacer.StartFrom(host.framesPresented, MonotonicNow());
  if (monitor != nullptr) ApplyViewerInput(monitor->Idle(Picture()));
}

// Holds the frame on show for its time, or while the viewer pauses.
void WaitForEndOfFrame() {
  for (;;) {
    // Asked anew on each pass, because a look at the viewer may pause, step or change the rate. At
    // 10 frames a second a frame lasts 100 ms: the host sleeps about 50, looks, sleeps the rest
    // and leaves.
    const std::optional<std::int64_t> end = host.pacer.EndOfFrame(host.framesPresented);
    const std::int64_t now = MonotonicNow();
    if (end && *end <= now) break;
    const std::int64_t wake = end ? std::min(*end, now + LookAgainAfter) : now + LookAgainAfter;
    SleepUntil(wake);
    if (!end || wake < *end) LookAtViewer();
  }
  host.pacer.FrameEnded(host.framesPresented, MonotonicNow());
}

}  // namespace

void NoteCtrlBreak() noexcept { ctrlBreakFlag = 1; }

void TakeOverSignals() {
  if (host.signalsTaken) return;
  // Cleared before the handlers go in, so a Ctrl-Break they catch is kept, even one that comes
  // before BeginRun.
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
  // Marked closed, so that a second call does not abandon the monitor again.
  host.monitorOpen = false;
  for (FrameObserver* observer : host.settings.observers) observer->Abandon();
  if (host.running) {
    terminal::GiveBack();
    host.running = false;
    host.settings = HostSettings{};
  }
  GiveBackSignals();
}

// A pause, a changed rate and the Ctrl-Break flag carry over; SetGraphicsMode restarts the timing.
void RunAgain(RunSeed seed) {
  host.settings.seed = seed;
  host.framesPresented = 0;
}

void SetGraphicsMode() {
  VideoMemory.fill(0);
  // A loop's next run keeps the picture it has.
  if (host.monitorOpen && ActiveMonitor() != nullptr)
    ActiveMonitor()->Restart(host.settings.seed);
  else if (ActiveMonitor() != nullptr)
    ActiveMonitor()->Open(host.settings.seed);
  host.monitorOpen = true;
  // Read after the monitor has opened, so the time that took is not charged to frame 0.
  host.pacer.StartFrom(0, MonotonicNow());
}

void SetTextMode() {
  // Between looped runs the monitor stays open and the observers are not finished; a Ctrl-Break
  // lets both happen.
  if (host.settings.loop && !CtrlBreakPressed()) return;
  if (host.monitorOpen && ActiveMonitor() != nullptr) ActiveMonitor()->Close();
  host.monitorOpen = false;
  for (FrameObserver* observer : host.settings.observers) observer->Finish();
}

void PresentFrame() {
  const FramePixels frame = Picture();
  if (TakeContinued()) host.pacer.StartFrom(host.framesPresented, MonotonicNow());
  terminal::Reclaim();
  for (FrameObserver* observer : host.settings.observers) observer->Observe(host.framesPresented, frame);
  if (ActiveMonitor() != nullptr) ApplyViewerInput(ActiveMonitor()->Present(frame));
  host.pacer.FrameReady(host.framesPresented, MonotonicNow());
  WaitForEndOfFrame();
  ++host.framesPresented;
}

int LateFrames() { return host.pacer.LateFrames(); }

PaceState CurrentPace() { return {host.pacer.Paused(), host.pacer.Rate(), host.pacer.StartingRate()}; }

std::optional<std::uint32_t> FixedRandomSeed() { return host.settings.seed; }

// Reading does not clear the flag: it stays set until TakeOverSignals next installs the handlers.
bool CtrlBreakPressed() { return ctrlBreakFlag != 0; }

void EmptyKeyboardBuffer() { terminal::DiscardPendingInput(); }

void WriteTextLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void RuntimeError(int code, const char* where) {
  // The original left its graphics mode on and the message above it; a terminal picture would
  // take the message with it when it goes, so the monitor is given back first.
  EndRun();
  std::printf("Runtime error %03d at %s.\n", code, where);
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace dotsphere::platform
