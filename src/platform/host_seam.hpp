#pragma once
// How the host provides the machine: one Monitor shows the frames, any number of observers
// see every frame beside it, and the host paces the frames.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/platform.hpp"

namespace dotsphere::platform {

using FramePixels = std::span<const std::uint8_t, ScreenBytes>;

// The viewer's pacing keys. Only the pacing changes: every frame is still computed, shown and
// recorded.
enum class PaceControl {
  TogglePause,
  Step,          // while paused: the next frame, then held again
  Slower,        // half the rate, down to SlowestRate
  Faster,        // twice the rate, up to FastestRate
  StartingRate,  // back to the rate the run started with
};

// What the viewer did since the monitor last looked, as the monitor read it from its own input.
struct ViewerInput {
  // The viewer closed the picture, which counts as a Ctrl-Break; the remaining frames are no
  // longer paced.
  bool left = false;
  std::vector<PaceControl> pacing;  // in the order they were asked for
};

// The seed a run was told to use; none: the time of day.
using RunSeed = std::optional<std::uint32_t>;

// One implementation per way of showing the picture (a window, a terminal).
class Monitor {
 public:
  virtual ~Monitor() = default;
  // The graphics mode is set for the run from `seed`: the picture appears, black.
  virtual void Open(RunSeed seed) = 0;
  // A finished frame, right after its redraw; and what the viewer did since the last look.
  virtual ViewerInput Present(FramePixels frame) = 0;
  // The text mode is set: the picture goes away.
  virtual void Close() = 0;
  // The run ends early (an error): give back whatever the monitor took from the host.
  virtual void Abandon() noexcept = 0;
  // Between frames, while the host holds a frame longer than a twentieth of a second (a slow
  // rate, a pause): called at least that often to answer the viewer's input and show `frame`,
  // the one on show, again where the monitor lost it (a resize, an expose, a continue).
  virtual ViewerInput Idle(FramePixels frame) {
    static_cast<void>(frame);
    return {};
  }
  // The run starts again in the same picture (--loop), from frame 0 with this seed: the screen is
  // black, as the graphics mode set anew leaves it.
  virtual void Restart(RunSeed seed) { static_cast<void>(seed); }
};

// The pacing now, for a monitor to show (in a window's title).
struct PaceState {
  bool paused = false;
  double rate = 0.0;          // frames a second; 0 unpaced
  double startingRate = 0.0;  // the rate the run started with
};
PaceState CurrentPace();
// How many frames of this run (or the last) came when their time on screen was already over.
int LateFrames();

// Sees every frame beside the monitor, such as a recorder.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void Observe(int frameIndex, FramePixels frame) = 0;
  // The animation has ended (text mode is set): complete the output.
  virtual void Finish() {}
  // The run ends early: drop whatever is incomplete.
  virtual void Abandon() noexcept {}
};

// A failure of the host (a file that cannot be written, a monitor that cannot be opened).
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostSettings {
  Monitor* monitor = nullptr;  // null: nobody looks, the frame buffer is plain memory
  std::vector<FrameObserver*> observers;
  double rate = 0.0;  // frames a second; 0 runs unpaced
  RunSeed seed;
  // Runs follow one another in the same picture until a Ctrl-Break: the text mode keeps the
  // monitor open until then, and RunAgain starts the next.
  bool loop = false;
};

// Takes over Ctrl-Break (SIGINT), the signals that end the process (SIGTERM, SIGHUP, SIGQUIT:
// the terminal is given back, every temporary file removed, and the process ends with 128 + the
// signal number) and job control (SIGTSTP gives the terminal back before the process stops;
// continued, the run takes it again only in the foreground, and the terminal monitor shows the
// whole picture once it has the screen again). Call it before the first
// output file is created; BeginRun calls it when that has not been done.
void TakeOverSignals();
// Takes over the terminal's echo of control characters as well, for the run.
void BeginRun(HostSettings settings);
// The next run of a loop: its frames count from 0 again, from this seed (none: the time of day).
void RunAgain(RunSeed seed);
// Gives back what TakeOverSignals and BeginRun took, and the monitor if it is still open.
// Safe to call twice.
void EndRun() noexcept;

// For a failure inside a library that cannot be returned from (the window system's connection
// lost): gives the terminal back, removes every temporary, writes "dotsphere: " and `message`
// on one line to stderr and ends the process with status 1, at once.
[[noreturn]] void EndAtOnce(const char* message) noexcept;

// Remembers a Ctrl-Break, as the interrupt does; safe in a signal handler.
void NoteCtrlBreak() noexcept;

}  // namespace dotsphere::platform
