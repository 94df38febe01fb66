#include "host/window/wayland_monitor.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/environment.hpp"
#include "host/output/escape_controls.hpp"
#include "host/output/png_image.hpp"
#include "host/pace_note.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "host/viewer_keys.hpp"
#include "host/window/dirty_tiles.hpp"
#include "host/window/window_screenshot.hpp"
#include "system/wayland_window.hpp"

namespace dotsphere::host {

namespace {

namespace keys = platform::wayland_keys;

// As long as an X server may take to answer: far more than any working compositor needs,
// little enough not to keep anyone waiting.
constexpr double AnswerSeconds = 3.0;

// The key pressed, as the table knows it. Those whose place differs between layouts ('[' and
// ']' need AltGr on some) count by the characters typed; the others by the key. The pacing keys
// count with none of Ctrl, Alt or Super held (AltGr is none of them); the keys that end the run
// whatever is held, as closing the window does.
std::optional<Key> KeyOf(const platform::WaylandKey& key) {
  if (key.plainSymbol == keys::LowerQ) return Key::Q;
  if (key.plainSymbol == keys::Escape) return Key::Escape;
  if (key.plainSymbol == keys::F11) return Key::F11;
  if ((key.plainSymbol == keys::Return || key.plainSymbol == keys::KeypadEnter) && key.alt) return Key::AltEnter;
  if (key.plainSymbol == keys::F12) return key.shift ? Key::ShiftF12 : Key::F12;
  if (key.plainSymbol == keys::F5 && key.control) return Key::CtrlF5;
  if (key.control || key.alt || key.logo) return std::nullopt;
  if (const auto typed = KeyTypedAs(key.text)) return typed;
  if (key.plainSymbol == keys::Space) return Key::Space;
  if (key.plainSymbol == keys::BackSpace) return Key::Backspace;
  return std::nullopt;
}

// The compositor, as the messages name it.
std::string Compositor() {
  const char* named = ProcessEnvironment()("WAYLAND_DISPLAY");
  return "the Wayland compositor at " + EscapeControls(named != nullptr && *named != '\0' ? named : "wayland-0");
}

class WaylandMonitor final : public platform::Monitor {
 public:
  explicit WaylandMonitor(const MonitorOptions& options) : options_(options) {}

  void Open(platform::RunSeed seed) override {
    // The screenshots name the run on show.
    seed_ = seed;
    // As large as --scale asks or as fits the output; where the window goes is the compositor's.
    const auto chooseSize = [&](int areaWidth, int areaHeight) {
      const PixelRect size = areaWidth > 0 && areaHeight > 0
                                 ? FittedWindow(options_.scale, options_.aspect, {0, 0, areaWidth, areaHeight})
                                 : InitialWindowSize(options_.scale, options_.aspect);
      return std::array<int, 2>{size.width, size.height};
    };
    try {
      window_.emplace(WindowTitle, chooseSize, options_.fullscreen, AnswerSeconds);
    } catch (const platform::HostError& error) {
      throw platform::HostError("cannot open a window: " + Compositor() + " " + EscapeControls(error.what()));
    }
    Draw(Black());
  }

  platform::ViewerInput Present(platform::FramePixels frame) override {
    platform::ViewerInput input;
    if (!window_ || !HandleEvents(input.pacing)) {
      window_.reset();
      input.left = true;
      return input;
    }
    Draw(frame);
    ++shownFrame_;
    ShowTitle();
    KeepScreenAwake();
    return input;
  }

  platform::ViewerInput Idle(platform::FramePixels frame) override {
    platform::ViewerInput input;
    if (!window_ || !HandleEvents(input.pacing)) {
      window_.reset();
      input.left = true;
      return input;
    }
    // A new size while the frame is held is answered now, not with the next frame.
    if (repaint_) Draw(frame);
    ShowTitle();
    KeepScreenAwake();
    return input;
  }

  void Restart(platform::RunSeed seed) override {
    seed_ = seed;
    shownFrame_ = -1;
    if (window_) Draw(Black());
  }

  void Close() override { window_.reset(); }

  void Abandon() noexcept override { window_.reset(); }

 private:
  static platform::FramePixels Black() {
    static constexpr std::array<std::uint8_t, platform::ScreenBytes> Pixels{};
    return platform::FramePixels(Pixels.data(), platform::ScreenBytes);
  }

  // False once the viewer has closed the window; the pacing keys pressed meanwhile go to `pacing`.
  // A compositor gone ends the run.
  bool HandleEvents(std::vector<platform::PaceControl>& pacing) {
    std::string protocolError;
    if (!window_->Dispatch(protocolError)) {
      window_.reset();
      throw platform::HostError(protocolError.empty()
                                    ? "lost the connection to " + Compositor()
                                    : "lost the window: " + Compositor() + " " + EscapeControls(protocolError));
    }
    if (window_->TakeResized()) repaint_ = true;
    if (window_->CloseAsked()) return false;
    for (const platform::WaylandKey& pressed : window_->TakeKeys()) {
      const auto key = KeyOf(pressed);
      const auto action = key ? ActionOf(*key, KeyPlace::Window) : std::nullopt;
      if (!action) continue;
      if (*action == ViewerAction::Quit) return false;
      if (*action == ViewerAction::Fullscreen) window_->SetFullscreen(!window_->Fullscreen());
      if (*action == ViewerAction::SaveFrame) SaveScreenshot(false);
      if (*action == ViewerAction::SaveWindow) SaveScreenshot(true);
      if (const auto control = PaceControlOf(*action)) pacing.push_back(*control);
    }
    return true;
  }

  // As a video player does: the screen may blank while the picture stands still, never while it
  // moves. The window goes at the end, and its hold with it.
  void KeepScreenAwake() { window_->KeepScreenAwake(!platform::CurrentPace().paused); }

  // A screenshot's note for a few seconds, otherwise the pacing where it is not the starting one.
  void ShowTitle() {
    if (titleNoteUntil_ && std::chrono::steady_clock::now() >= *titleNoteUntil_) titleNoteUntil_.reset();
    if (titleNoteUntil_) return;
    const std::string note = PaceNote(platform::CurrentPace());
    SetTitle(note.empty() ? WindowTitle : std::string(WindowTitle) + " - " + note);
  }

  void SetTitle(const std::string& title) {
    if (title == title_) return;
    window_->SetTitle(title);
    title_ = title;
  }

  void SaveScreenshot(bool asShown) {
    if (shownFrame_ < 0) return;
    SetTitle(host::SaveScreenshot(options_, seed_, shownFrame_, asShown, [&](const std::filesystem::path& path) {
      if (asShown) {
        const platform::WaylandCanvas canvas = window_->Canvas();
        WriteRgbPng(path, canvas.width, canvas.height, canvas.pixels, canvas.stride);
      } else {
        WriteFramePng(path, changes_.Shown());
      }
    }));
    titleNoteUntil_ = std::chrono::steady_clock::now() + TitleNoteTime;
  }

  // Scales what changed since the frame on screen into the window, all of it after a resize.
  void Draw(platform::FramePixels frame) {
    const platform::WaylandCanvas canvas = window_->Canvas();
    if (canvas.width <= 0 || canvas.height <= 0) return;
    const WindowLayout layout = LayoutPicture(canvas.width, canvas.height, options_.aspect);
    if (repaint_ || layout != layout_) {
      layout_ = layout;
      scaler_.Configure(layout);
      // A new canvas is black: only the picture is drawn.
      Paint(canvas, frame, {0, 0, layout.picture.width, layout.picture.height});
      changes_.Reset(frame);
    } else {
      for (const PixelRect& changed : changes_.Advance(frame)) {
        const PixelRect area = scaler_.Reach(changed);
        if (area.width > 0 && area.height > 0) Paint(canvas, frame, area);
      }
    }
    repaint_ = false;
    window_->Show();
  }

  void Paint(const platform::WaylandCanvas& canvas, platform::FramePixels frame, const PixelRect& area) {
    std::uint32_t* target = canvas.pixels + static_cast<std::ptrdiff_t>(layout_.picture.y + area.y) * canvas.stride +
                            layout_.picture.x + area.x;
    scaler_.RenderArea(frame, area, target, canvas.stride);
  }

  MonitorOptions options_;
  platform::RunSeed seed_;
  std::optional<platform::WaylandWindow> window_;
  WindowLayout layout_;
  SharpScaler scaler_;
  bool repaint_ = true;  // scale the whole picture
  DirtyTiles changes_;   // holds the frame on screen
  int shownFrame_ = -1;  // its number, -1 before the first
  std::optional<std::chrono::steady_clock::time_point> titleNoteUntil_;
  std::string title_ = WindowTitle;  // as last set
};

}  // namespace

bool WaylandWindowOpens() {
  std::string reason;
  return platform::WaylandCompositorAnswers(AnswerSeconds, reason);
}

std::unique_ptr<platform::Monitor> MakeWaylandMonitor(const MonitorOptions& options) {
  // Asked first, so that a compositor that is not there is found before the run starts.
  std::string reason;
  if (!platform::WaylandCompositorAnswers(AnswerSeconds, reason))
    throw platform::HostError("cannot open a window: " + Compositor() + " " + EscapeControls(reason));
  return std::make_unique<WaylandMonitor>(options);
}

}  // namespace dotsphere::host
