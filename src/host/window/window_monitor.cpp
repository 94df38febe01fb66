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
#include "host/output/escape_controls.hpp"
#include "host/output/png_image.hpp"
#include "host/pace_note.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "host/viewer_keys.hpp"
#include "host/window/dirty_tiles.hpp"
#include "host/window/wayland_monitor.hpp"
#include "host/window/window_drivers.hpp"
#include "host/window/window_icon.hpp"
#include "host/window/window_screenshot.hpp"
#include "system/preview_window.hpp"
#include "system/process.hpp"
#include "system/x11_guard.hpp"

namespace dotsphere::host {

namespace {

// How long an X server or a Wayland compositor may take to answer before it counts as not
// there: far more than any working one needs, little enough not to keep anyone waiting.
constexpr double AnswerSeconds = 3.0;
// How long a window manager may take to show a new window: it decorates and places it first,
// so more than a server's answer.
constexpr double MapSeconds = 10.0;

// What a library printed by itself, as words for the program's one line: its lines joined,
// blank ones dropped, control characters escaped.
std::string TheirWords(std::string_view printed) {
  std::string words;
  while (!printed.empty()) {
    const std::size_t end = std::min(printed.find('\n'), printed.size());
    std::string_view line = printed.substr(0, end);
    printed.remove_prefix(std::min(end + 1, printed.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!words.empty()) words += "; ";
    words += line;
  }
  return EscapeControls(words);
}

std::string WithTheirWords(const std::string& reason, std::string_view printed) {
  const std::string words = TheirWords(printed);
  return words.empty() ? reason : reason + " (" + words + ")";
}

// Whether the environment names a desktop for this driver to connect to; a failure there says
// more than that of a driver that had none (or, as the console's, needs none).
bool DisplayNamed(std::string_view driver) {
  const char* variable = driver == "x11" ? "DISPLAY" : driver == "wayland" ? "WAYLAND_DISPLAY" : nullptr;
  if (variable == nullptr) return false;
  const char* value = ProcessEnvironment()(variable);
  return value != nullptr && *value != '\0';
}

// Whether the server refused DISPLAY's screen rather than the connection; what Xlib prints
// meanwhile is dropped.
bool LacksTheScreen() {
  const platform::HeldErrorOutput held;
  return platform::X11ServerLacksTheScreen(AnswerSeconds);
}

// Whether the X server that DISPLAY names takes a connection; why not in `reason`.
bool X11ServerTakesUs(std::string& reason) {
  const char* display = ProcessEnvironment()("DISPLAY");
  if (display == nullptr || *display == '\0') {
    reason = "no display set";
    return false;
  }
  const std::string server = "the X server at " + EscapeControls(display);
  platform::HeldErrorOutput held;
  const platform::X11Answer answer = platform::AskX11Server(AnswerSeconds);
  const std::string words = TheirWords(held.Release());
  if (answer == platform::X11Answer::Accepted) return true;
  if (answer == platform::X11Answer::Silent)
    reason = server + " does not answer";
  else if (!words.empty())
    reason = server + " refused the connection: " + words;
  else if (LacksTheScreen())
    reason = server + " has no such screen";
  else
    reason = "no X server listens at " + EscapeControls(display);
  return false;
}

// Whether the Wayland compositor answers SDL's video start at all: asked apart, as SDL would
// wait for ever on one that takes the connection and says nothing, and crash on one that
// drops it meanwhile. Why not, in `reason`; one that answers no is for SDL to tell.
bool WaylandCompositorAnswers(std::string& reason) {
  const char* named = ProcessEnvironment()("WAYLAND_DISPLAY");
  const std::string compositor =
      "the Wayland compositor at " + EscapeControls(named != nullptr && *named != '\0' ? named : "wayland-0");
  // The child's words are dropped: SDL is asked again here, and says them again.
  const platform::Answer answer = [] {
    const platform::HeldErrorOutput held;
    return platform::AskApart([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }, AnswerSeconds);
  }();
  if (answer == platform::Answer::Silent) reason = compositor + " does not answer";
  // What the libraries said before a crash is about anything but the crash.
  if (answer == platform::Answer::Broke) reason = compositor + " broke off the connection";
  return answer == platform::Answer::Yes || answer == platform::Answer::No;
}

// SDL's log is for SDL's developers: whatever matters to the user comes back from SDL_GetError.
void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

// Starts SDL's video with the driver now chosen. On X11 its connection is watched from before
// SDL connects: SDL passes on the errors it does not expect to the handlers it found, and puts
// those back when it closes the connection.
bool StartDriver(std::string_view driver, std::string& reason) {
  if (driver == "x11") {
    if (!X11ServerTakesUs(reason)) return false;
    platform::GuardX11Connection();
  }
  if (driver == "wayland" && !WaylandCompositorAnswers(reason)) return false;
  platform::HeldErrorOutput held;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string failure = SDL_GetError();
    reason = WithTheirWords(failure, held.Release());
    return false;
  }
  return true;
}

// Starts SDL's video on the first of `drivers` that works; on failure `reason` says why: in
// the words of the first driver whose display the environment names, or else of the first
// driver tried.
bool StartVideo(std::span<const std::string> drivers, std::string& reason) {
  // Ctrl-C belongs to the animation (it is its Ctrl-Break), not to SDL's quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL would hold the screensaver off from its start to its end, and tell the X server every
  // half minute that the user is there: the monitor keeps the screen awake itself, and only
  // while the animation plays in a window of its own.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_LogSetOutputFunction(DropSdlLog, nullptr);
  platform::UseOnlyARunningSessionBus();
  std::optional<std::string> named;
  std::optional<std::string> unnamed;
  for (const std::string& driver : drivers) {
    // A set SDL_VIDEODRIVER outranks the hint, and is then the only driver in the list.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    std::string failure;
    if (StartDriver(driver, failure)) return true;
    std::optional<std::string>& kept = DisplayNamed(driver) ? named : unnamed;
    if (!kept) kept = failure;
  }
  reason = named ? *named : unnamed ? *unnamed : "no window system is available";
  return false;
}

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

// Ctrl, Alt or Super held make a pacing key another program's shortcut, never a pacing key.
bool ShortcutModifiersHeld(Uint16 mod) { return (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0; }

// The same for a typed character, where AltGr may be what typed it: SDL reports it as the right
// Alt, and on Windows as the right Alt with Ctrl.
bool ShortcutModifiersHeldForText(Uint16 mod) {
  if ((mod & KMOD_RALT) != 0) mod &= static_cast<Uint16>(~(KMOD_RALT | KMOD_CTRL));
  return ShortcutModifiersHeld(mod);
}

// The keys known by the key pressed. Those whose place differs between layouts ('[' and ']'
// need AltGr on some) come as the characters typed instead (KeyOfText). The keys that end the
// run do so whatever modifiers are held, as closing the window does.
std::optional<Key> KeyOfPress(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  switch (key.sym) {
    case SDLK_q:
      return Key::Q;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_F11:
      return Key::F11;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if ((key.mod & KMOD_ALT) != 0) return Key::AltEnter;
      return std::nullopt;
    case SDLK_F12:
      return shift ? Key::ShiftF12 : Key::F12;
    case SDLK_F5:
      if ((key.mod & KMOD_CTRL) != 0) return Key::CtrlF5;
      return std::nullopt;
    case SDLK_SPACE:
      if (!ShortcutModifiersHeld(key.mod)) return Key::Space;
      return std::nullopt;
    case SDLK_BACKSPACE:
      if (!ShortcutModifiersHeld(key.mod)) return Key::Backspace;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<Key> KeyOfText(std::string_view text) {
  if (text == ".") return Key::FullStop;
  if (text == "[") return Key::LeftBracket;
  if (text == "]") return Key::RightBracket;
  return std::nullopt;
}

// Surfaces that hold 0x??RRGGBB words take the scaler's pixels as they are.
bool TakesArgbWords(const SDL_Surface& surface) {
  return surface.format->format == SDL_PIXELFORMAT_ARGB8888 || surface.format->format == SDL_PIXELFORMAT_RGB888;
}

// Within the shortest time an X server waits for input before its screensaver starts, a second.
constexpr auto ActivityNoteEvery = std::chrono::milliseconds(500);

// How far the pointer may stray, in pixels each way, before it ends a screensaver: a mouse
// on a desk that someone brushes against moves by a pixel or two.
constexpr int PointerSlack = 4;

constexpr int SendBandRows = 4;
constexpr int SendBands = platform::ScreenHeight / SendBandRows;

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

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

  void Open() override {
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

  Viewer Present(platform::FramePixels frame) override {
    if (const std::string lost = platform::TakeWindowError(); !lost.empty())
      throw platform::HostError("lost the window: " + lost);
    if (window_ == nullptr) return Viewer::Gone;
    if (!HandleEvents() || PreviewGone()) {
      Destroy();
      return Viewer::Gone;
    }
    resend_ = resend_ || preview_ != nullptr;
    Draw(frame);
    ++shownFrame_;
    ShowTitle();
    KeepScreenAwake(!foreign_ && !platform::CurrentPace().paused);
    return Viewer::Watching;
  }

  Viewer Idle(platform::FramePixels frame) override {
    if (const std::string lost = platform::TakeWindowError(); !lost.empty())
      throw platform::HostError("lost the window: " + lost);
    if (window_ == nullptr) return Viewer::Gone;
    // A frame held long shows nothing new to fail on: a window that is not ours is asked after.
    if (foreign_ && !platform::WindowStillThere(window_)) {
      const std::string lost = platform::TakeWindowError();
      throw platform::HostError("lost the window: " + (lost.empty() ? std::string("destroyed from outside") : lost));
    }
    if (!HandleEvents() || PreviewGone()) {
      Destroy();
      return Viewer::Gone;
    }
    // A resize or an expose while the frame is held is answered now, not with the next frame.
    resend_ = resend_ || preview_ != nullptr;
    if (repaint_ || resend_) Draw(frame);
    ShowTitle();
    KeepScreenAwake(!foreign_ && !platform::CurrentPace().paused);
    return Viewer::Watching;
  }

  void Restart(std::uint32_t seed) override {
    // The screenshots name the run on show.
    options_.seed = seed;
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
    repaint_ = true;
    Draw(platform::FramePixels(Black.data(), platform::ScreenBytes));
  }

  // False once the viewer has closed the window.
  bool HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT || EndsScreensaver(event)) return false;
      if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            return false;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            repaint_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            resend_ = true;
            break;
          default:
            break;
        }
      }
      // The modifiers as the key that types a character went down: by the time its text is
      // read, SDL's present state may already have them released.
      if (event.type == SDL_KEYDOWN) typingModifiers_ = event.key.keysym.mod;
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        if (const auto key = KeyOfPress(event.key.keysym); key && !Answer(*key)) return false;
      }
      if (event.type == SDL_TEXTINPUT && !ShortcutModifiersHeldForText(typingModifiers_)) {
        if (const auto key = KeyOfText(event.text.text); key && !Answer(*key)) return false;
      }
    }
    return true;
  }

  // Does what `key` does in the window; false for a key that ends the run.
  bool Answer(Key key) {
    const auto action = ActionOf(key, KeyPlace::Window);
    if (!action) return true;
    if (*action == ViewerAction::Quit) return false;
    if (*action == ViewerAction::Fullscreen) ToggleFullscreen();
    if (*action == ViewerAction::SaveFrame) SaveScreenshot(false);
    if (*action == ViewerAction::SaveWindow) SaveScreenshot(true);
    if (const auto control = PaceControlOf(*action)) platform::ControlPace(*control);
    return true;
  }

  // As a video player does: a screensaver may start while the picture stands still, never while
  // it moves. Another program's window is drawn into for that screensaver, which must see the
  // user's absence as it is.
  void KeepScreenAwake(bool awake) {
    // SDL's switch back on leaves the X server's screensaver held off for good wherever no
    // session bus takes SDL's request: on X11 the server hears, every so often, that someone is
    // there instead.
    if (awake && std::chrono::steady_clock::now() >= nextActivityNote_ && platform::NoteX11Activity(window_)) {
      nextActivityNote_ = std::chrono::steady_clock::now() + ActivityNoteEvery;
      return;
    }
    if (awake == keepingAwake_ || nextActivityNote_ != std::chrono::steady_clock::time_point{}) return;
    if (awake)
      SDL_DisableScreenSaver();
    else
      SDL_EnableScreenSaver();
    keepingAwake_ = awake;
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
    repaint_ = true;
  }

  // Saves the frame on screen as --frames would write it; the title says where it went.
  void SaveScreenshot(bool asShown) {
    if (shownFrame_ < 0) return;
    const std::string note =
        host::SaveScreenshot(options_, shownFrame_, asShown, [&](const std::filesystem::path& path) {
          if (asShown)
            WriteWindowPng(path);
          else
            WriteFramePng(path, changes_.Shown());
        });
    SDL_SetWindowTitle(window_, note.c_str());
    title_ = note;
    titleNoteUntil_ = std::chrono::steady_clock::now() + TitleNoteTime;
  }

  // What the window's surface holds, which is what it shows, as an RGB PNG.
  void WriteWindowPng(const std::filesystem::path& path) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) throw platform::HostError(std::string("cannot read the window: ") + SDL_GetError());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(surface->w) * surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
      throw platform::HostError(std::string("cannot read the window: ") + SDL_GetError());
    const int converted = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                                            surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.data(), surface->w * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (converted != 0) throw platform::HostError(std::string("cannot read the window: ") + SDL_GetError());
    WriteRgbPng(path, surface->w, surface->h, pixels.data(), surface->w);
  }

  // Scales and sends what changed since the frame on screen; everything after a resize or a
  // fullscreen switch, and the whole window again after an expose.
  void Draw(platform::FramePixels frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;  // no surface for now (such as a window of no size): try again next frame
    const WindowLayout layout = LayoutPicture(surface->w, surface->h, options_.aspect);
    if (surface != surface_ || layout != layout_) {
      surface_ = surface;
      layout_ = layout;
      scaler_.Configure(layout);
      repaint_ = true;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    sent_.clear();
    if (repaint_) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      Paint(*surface, frame, {0, 0, layout.picture.width, layout.picture.height});
      changes_.Reset(frame);
    } else {
      // Scaled piece by piece, but sent a band of rows at a time: each rectangle sent costs the
      // X server far more than the few pixels more that a band holds.
      std::array<PixelRect, SendBands> bands{};
      for (const PixelRect& changed : changes_.Advance(frame)) {
        const PixelRect area = scaler_.Reach(changed);
        if (area.width <= 0 || area.height <= 0) continue;
        Paint(*surface, frame, area);
        PixelRect& band = bands[changed.y / SendBandRows];
        band = band.width == 0 ? area : Union(band, area);
      }
      for (const PixelRect& band : bands)
        if (band.width > 0)
          sent_.push_back({layout.picture.x + band.x, layout.picture.y + band.y, band.width, band.height});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (repaint_ || resend_) {
      SDL_UpdateWindowSurface(window_);
    } else if (!sent_.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
    }
    repaint_ = false;
    resend_ = false;
  }

  // Writes `area` of the picture (picture coordinates) into the window's surface.
  void Paint(SDL_Surface& surface, platform::FramePixels frame, const PixelRect& area) {
    const int left = layout_.picture.x + area.x;
    const int top = layout_.picture.y + area.y;
    auto* target = static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::ptrdiff_t>(top) * surface.pitch +
                   static_cast<std::ptrdiff_t>(left) * surface.format->BytesPerPixel;
    if (TakesArgbWords(surface)) {
      scaler_.RenderArea(frame, area, reinterpret_cast<std::uint32_t*>(target), surface.pitch / 4);
      return;
    }
    scratch_.resize(static_cast<std::size_t>(area.width) * area.height);
    scaler_.RenderArea(frame, area, scratch_.data(), area.width);
    SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ARGB8888, scratch_.data(), area.width * 4,
                      surface.format->format, target, surface.pitch);
  }

  void Destroy() noexcept {
    if (window_ != nullptr) {
      platform::PrepareToDestroy(window_);
      SDL_DestroyWindow(window_);
    }
    preview_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    foreign_ = false;
  }

  MonitorOptions options_;
  SDL_Window* window_ = nullptr;
  bool foreign_ = false;                   // window_ is another program's: SDL neither destroys nor unmaps it
  void* preview_ = nullptr;                // the window of a screensaver's preview, or null
  std::optional<SDL_Point> pointerStart_;  // where a screensaver first saw the pointer
  bool keepingAwake_ = false;              // the screensaver held off through SDL
  std::chrono::steady_clock::time_point nextActivityNote_;  // to the X server; never yet: none
  SDL_Surface* surface_ = nullptr;                          // the window's, owned by SDL; a new one after each resize
  WindowLayout layout_;
  SharpScaler scaler_;
  bool repaint_ = false;  // scale and send the whole picture
  bool resend_ = false;   // send the whole window again as it is
  Uint16 typingModifiers_ = 0;
  DirtyTiles changes_;   // holds the frame on screen
  int shownFrame_ = -1;  // its number, -1 before the first
  std::vector<SDL_Rect> sent_;
  std::vector<std::uint32_t> scratch_;  // for a window surface of another pixel format
  std::optional<std::chrono::steady_clock::time_point> titleNoteUntil_;
  std::string title_ = WindowTitle;  // as last set
};

}  // namespace

std::vector<std::string> BuiltInVideoDrivers() {
  const int count = SDL_GetNumVideoDrivers();
  std::vector<std::string> drivers;
  drivers.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
  return drivers;
}

bool WindowOpensWith(std::span<const std::string> drivers) {
  if (!drivers.empty() && drivers.front() == "wayland") return WaylandWindowOpens();
  std::string reason;
  if (!StartVideo(drivers, reason)) return false;
  // Windows' video always starts, even where no window can be shown (Wine without an X
  // display): there only a window made and put away again tells.
  bool opens = true;
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "windows") {
    SDL_Window* probe = SDL_CreateWindow(WindowTitle, 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    opens = probe != nullptr;
    if (probe != nullptr) SDL_DestroyWindow(probe);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return opens;
}

std::unique_ptr<platform::Monitor> MakeWindowMonitor(const MonitorOptions& options) {
  // Where no compositor is named and none is there, X11's words say more: no display is set.
  if (!options.foreignWindow && WaylandFirst(ProcessEnvironment(), BuiltInVideoDrivers()) &&
      (DisplayNamed("wayland") || WaylandWindowOpens()))
    return MakeWaylandMonitor(options);
  return std::make_unique<WindowMonitor>(options);
}

}  // namespace dotsphere::host
