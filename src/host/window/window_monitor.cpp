#include "host/window/window_monitor.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/environment.hpp"
#include "host/output/png_image.hpp"
#include "host/pace_note.hpp"
#include "host/viewer_keys.hpp"
#include "host/window/screen_awake.hpp"
#include "host/window/wayland_monitor.hpp"
#include "host/window/window_drivers.hpp"
#include "host/window/window_icon.hpp"
#include "host/window/window_keys.hpp"
#include "host/window/window_painter.hpp"
#include "host/window/window_screenshot.hpp"
#include "host/window/window_video.hpp"
#include "system/preview_window.hpp"
#include "system/process.hpp"
#include "system/x11_guard.hpp"

namespace dotsphere::host {

namespace {

// How long a window manager may take to show a new window: it decorates and places it first,
// so more than a server's answer.
constexpr double MapSeconds = 10.0;

// Where the window starts: on the first screen's usable area (without panels), centred, as
// large as --scale asks or as fits.
PixelRect StartingPlacement(const MonitorOptions& options) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    const PixelRect size = InitialWindowSize(options.scale, options.aspect);
    return {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), size.width,
            size.height};
  }
  return FittedWindow(options.scale, options.aspect, {usable.x, usable.y, usable.w, usable.h});
}

// How far the pointer may stray, in pixels each way, before it ends a screensaver: a mouse
// on a desk that someone brushes against moves by a pixel or two.
constexpr int PointerSlack = 4;

class WindowMonitor final : public platform::Monitor {
 public:
  explicit WindowMonitor(const MonitorOptions& options) : options_(options) {
    // Another program's window is an X window by its id.
    const std::vector<std::string> drivers =
        options.foreignWindow ? std::vector<std::string>{"x11"}
                              : WindowDriversToTry(ProcessEnvironment(), BuiltInVideoDrivers(), /*automatic=*/false);
    std::string reason;
    if (!StartVideo(drivers, reason)) throw platform::HostError("cannot open a window: " + reason);
  }

  ~WindowMonitor() override {
    Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void Open(platform::RunSeed seed) override {
    // The screenshots name the run on show.
    seed_ = seed;
    // X11's own window surface sends just the rectangles asked for; the GPU texture SDL would
    // put in its place uploads and draws the whole window for each update (and under a virtual
    // X server runs OpenGL on the CPU).
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (options_.foreignWindow) {
      OpenForeign(*options_.foreignWindow);
      return;
    }
    if (options_.previewParent) {
      OpenPreview(*options_.previewParent);
      return;
    }
    if (options_.endsAtInput) SDL_ShowCursor(SDL_DISABLE);
    const PixelRect placement = StartingPlacement(options_);
    // Hidden until its surface is made, which may replace the window with one of its own (where
    // the surface is a texture on the GPU): only the window that shows the picture ever appears.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    platform::HeldErrorOutput held;
    window_ = SDL_CreateWindow(WindowTitle, placement.x, placement.y, placement.width, placement.height, flags);
    if (window_ != nullptr) SetWindowIcon(window_);
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
      const std::string reason = SDL_GetError();
      Destroy();
      throw platform::HostError("cannot open a window: " + WithTheirWords(reason, held.Release()));
    }
    // SDL waits for the X server to report the window mapped, which it never does for a window
    // destroyed from outside in the meantime, nor under a window manager that has stopped: it
    // is mapped first with a deadline, and SDL then finds it mapped.
    const bool mapped = platform::MapWithin(window_, MapSeconds);
    if (!platform::WindowStillThere(window_)) {
      const std::string lost = platform::TakeWindowError();
      Destroy();
      throw platform::HostError("lost the window: " + (lost.empty() ? std::string("destroyed from outside") : lost));
    }
    if (!mapped) {
      Destroy();
      throw platform::HostError("cannot open a window: the window manager did not show it within " +
                                std::to_string(static_cast<int>(MapSeconds)) + " s");
    }
    SDL_ShowWindow(window_);
    ShowBlack();
  }

  platform::ViewerInput Present(platform::FramePixels frame) override {
    if (const std::string lost = platform::TakeWindowError(); !lost.empty())
      throw platform::HostError("lost the window: " + lost);
    platform::ViewerInput input;
    if (window_ == nullptr || !HandleEvents(input.pacing) || PreviewGone()) {
      Destroy();
      input.left = true;
      return input;
    }
    if (preview_ != nullptr) painter_.ResendAll();
    Draw(frame);
    ++shownFrame_;
    ShowTitle();
    screenAwake_.Keep(window_, !foreign_ && !platform::CurrentPace().paused);
    return input;
  }

  platform::ViewerInput Idle(platform::FramePixels frame) override {
    if (const std::string lost = platform::TakeWindowError(); !lost.empty())
      throw platform::HostError("lost the window: " + lost);
    platform::ViewerInput input;
    input.left = window_ == nullptr;
    if (input.left) return input;
    // A frame held long shows nothing new to fail on: a window that is not ours is asked after.
    if (foreign_ && !platform::WindowStillThere(window_)) {
      const std::string lost = platform::TakeWindowError();
      throw platform::HostError("lost the window: " + (lost.empty() ? std::string("destroyed from outside") : lost));
    }
    if (!HandleEvents(input.pacing) || PreviewGone()) {
      Destroy();
      input.left = true;
      return input;
    }
    // A resize or an expose while the frame is held is answered now, not with the next frame.
    if (preview_ != nullptr) painter_.ResendAll();
    if (painter_.Pending()) Draw(frame);
    ShowTitle();
    screenAwake_.Keep(window_, !foreign_ && !platform::CurrentPace().paused);
    return input;
  }

  void Restart(platform::RunSeed seed) override {
    seed_ = seed;
    shownFrame_ = -1;
    if (window_ == nullptr) return;
    static constexpr std::array<std::uint8_t, platform::ScreenBytes> Black{};
    Draw(platform::FramePixels(Black.data(), platform::ScreenBytes));
  }

  void Close() override { Destroy(); }

  void Abandon() noexcept override { Destroy(); }

 private:
  // Draws into another program's X window (a screensaver daemon's), as it is: its title, size,
  // icon and mapping stay as its owner sets them, and the picture follows its size.
  void OpenForeign(std::uint32_t id) {
    std::string reason;
    const std::uint32_t asked = id;
    if (!platform::FindX11Window(id, reason))
      throw platform::HostError("cannot draw into " + WindowName(asked) + ": " + reason);
    // SDL would mark the window as taking dropped files, a property that is its owner's to set.
    SDL_EventState(SDL_DROPFILE, SDL_IGNORE);
    SDL_EventState(SDL_DROPTEXT, SDL_IGNORE);
    platform::HeldErrorOutput held;
    // SDL takes an X window's id in place of a pointer.
    window_ = SDL_CreateWindowFrom(std::bit_cast<const void*>(static_cast<std::uintptr_t>(id)));
    foreign_ = window_ != nullptr;
    if (window_ != nullptr) platform::FollowForeignWindow(window_);
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
      const std::string failure = SDL_GetError();
      Destroy();
      throw platform::HostError("cannot draw into " + WindowName(id) + ": " + WithTheirWords(failure, held.Release()));
    }
    // Gone between the question and SDL's taking it.
    if (!platform::WindowStillThere(window_)) {
      const std::string lost = platform::TakeWindowError();
      Destroy();
      throw platform::HostError("lost the window: " + (lost.empty() ? std::string("destroyed from outside") : lost));
    }
    ShowBlack();
  }

  // Draws into the window that Windows hands a screensaver for its preview, until it goes. The
  // window is its owner's, who may paint it over at any time: each picture is sent whole.
  void OpenPreview(std::uint64_t handle) {
    std::string reason;
    const std::string name = "the preview window " + std::to_string(handle);
    preview_ = platform::FindPreviewWindow(handle, reason);
    if (preview_ == nullptr) throw platform::HostError("cannot draw into " + name + ": " + reason);
    platform::HeldErrorOutput held;
    window_ = SDL_CreateWindowFrom(preview_);
    foreign_ = window_ != nullptr;
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
      const std::string failure = SDL_GetError();
      Destroy();
      throw platform::HostError("cannot draw into " + name + ": " + WithTheirWords(failure, held.Release()));
    }
    ShowBlack();
  }

  // Whether the preview's window has gone, which ends the preview as closing the window does.
  bool PreviewGone() const { return preview_ != nullptr && !platform::PreviewShown(preview_); }

  // Whether the viewer has come back to a screensaver: a key, a click, or the pointer moved
  // further than a brush against the mouse would.
  bool EndsScreensaver(const SDL_Event& event) {
    if (!options_.endsAtInput) return false;
    if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN) return true;
    if (event.type != SDL_MOUSEMOTION) return false;
    if (!pointerStart_) pointerStart_ = SDL_Point{event.motion.x, event.motion.y};
    return std::abs(event.motion.x - pointerStart_->x) > PointerSlack ||
           std::abs(event.motion.y - pointerStart_->y) > PointerSlack;
  }

  static std::string WindowName(std::uint32_t id) {
    if (id == 0) return "the screen's root window";
    char name[32];
    std::snprintf(name, sizeof name, "the X window 0x%x", static_cast<unsigned>(id));
    return name;
  }

  // Black from the first moment, before the first frame is ready.
  void ShowBlack() {
    shownFrame_ = -1;
    static constexpr std::array<std::uint8_t, platform::ScreenBytes> Black{};
    painter_.RepaintAll();
    Draw(platform::FramePixels(Black.data(), platform::ScreenBytes));
  }

  // False once the viewer has closed the window; the pacing keys pressed meanwhile go to `pacing`.
  bool HandleEvents(std::vector<platform::PaceControl>& pacing) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT || EndsScreensaver(event)) return false;
      if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            return false;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            painter_.RepaintAll();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            painter_.ResendAll();
            break;
          default:
            break;
        }
      }
      // The modifiers as the key that types a character went down: by the time its text is
      // read, SDL's present state may already have them released.
      if (event.type == SDL_KEYDOWN) typingModifiers_ = event.key.keysym.mod;
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        if (const auto key = KeyOfPress(event.key.keysym); key && !Answer(*key, pacing)) return false;
      }
      if (event.type == SDL_TEXTINPUT && !ShortcutModifiersHeldForText(typingModifiers_)) {
        if (const auto key = KeyTypedAs(event.text.text); key && !Answer(*key, pacing)) return false;
      }
    }
    return true;
  }

  // Does what `key` does in the window; false for a key that ends the run.
  // False for the quit key; a pacing key goes to `pacing`.
  bool Answer(Key key, std::vector<platform::PaceControl>& pacing) {
    const auto action = ActionOf(key, KeyPlace::Window);
    if (!action) return true;
    if (*action == ViewerAction::Quit) return false;
    if (*action == ViewerAction::Fullscreen) ToggleFullscreen();
    if (*action == ViewerAction::SaveFrame) SaveScreenshot(false);
    if (*action == ViewerAction::SaveWindow) SaveScreenshot(true);
    if (const auto control = PaceControlOf(*action)) pacing.push_back(*control);
    return true;
  }

  // A screenshot's note for a few seconds, otherwise the pacing where it is not the starting one.
  void ShowTitle() {
    if (foreign_) return;
    if (titleNoteUntil_ && std::chrono::steady_clock::now() >= *titleNoteUntil_) titleNoteUntil_.reset();
    if (titleNoteUntil_) return;
    const std::string note = PaceNote(platform::CurrentPace());
    std::string title = note.empty() ? WindowTitle : std::string(WindowTitle) + " - " + note;
    if (title == title_) return;
    SDL_SetWindowTitle(window_, title.c_str());
    title_ = std::move(title);
  }

  void ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    painter_.RepaintAll();
  }

  // Saves the frame on screen as --frames would write it; the title says where it went.
  void SaveScreenshot(bool asShown) {
    if (shownFrame_ < 0) return;
    const std::string note =
        host::SaveScreenshot(options_, seed_, shownFrame_, asShown, [&](const std::filesystem::path& path) {
          if (asShown)
            WriteWindowPng(window_, path);
          else
            WriteFramePng(path, painter_.Shown());
        });
    SDL_SetWindowTitle(window_, note.c_str());
    title_ = note;
    titleNoteUntil_ = std::chrono::steady_clock::now() + TitleNoteTime;
  }

  void Draw(platform::FramePixels frame) { painter_.Draw(window_, frame, options_.aspect); }

  void Destroy() noexcept {
    if (window_ != nullptr) {
      platform::PrepareToDestroy(window_);
      SDL_DestroyWindow(window_);
    }
    preview_ = nullptr;
    window_ = nullptr;
    painter_.ForgetSurface();
    foreign_ = false;
  }

  MonitorOptions options_;
  platform::RunSeed seed_;
  SDL_Window* window_ = nullptr;
  bool foreign_ = false;                   // window_ is another program's: SDL neither destroys nor unmaps it
  void* preview_ = nullptr;                // the window of a screensaver's preview, or null
  std::optional<SDL_Point> pointerStart_;  // where a screensaver first saw the pointer
  ScreenAwake screenAwake_;
  WindowPainter painter_;
  Uint16 typingModifiers_ = 0;
  int shownFrame_ = -1;  // the number of the frame on screen, -1 before the first
  std::optional<std::chrono::steady_clock::time_point> titleNoteUntil_;
  std::string title_ = WindowTitle;  // as last set
};

}  // namespace

std::unique_ptr<platform::Monitor> MakeWindowMonitor(const MonitorOptions& options) {
  // Where no compositor is named and none is there, X11's words say more: no display is set.
  if (!options.foreignWindow && WaylandFirst(ProcessEnvironment(), BuiltInVideoDrivers()) &&
      (DisplayNamed("wayland") || WaylandWindowOpens()))
    return MakeWaylandMonitor(options);
  return std::make_unique<WindowMonitor>(options);
}

}  // namespace dotsphere::host
