#pragma once
// A window of the program's own on the Wayland compositor that WAYLAND_DISPLAY names, drawn in
// shared memory. SDL's Wayland driver is not used: the one Debian 12 ships crashes on a
// compositor without a seat (no keyboard or pointer), and scales a window through XWayland's
// eyes. Built with the window; a platform without Wayland never has a compositor to open one on.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dotsphere::platform {

// The keys the window listens for, as the keyboard's symbols (XKB's, which are X11's).
namespace wayland_keys {
inline constexpr std::uint32_t BackSpace = 0xff08;
inline constexpr std::uint32_t Return = 0xff0d;
inline constexpr std::uint32_t Escape = 0xff1b;
inline constexpr std::uint32_t KeypadEnter = 0xff8d;
inline constexpr std::uint32_t F5 = 0xffc2;
inline constexpr std::uint32_t F11 = 0xffc8;
inline constexpr std::uint32_t F12 = 0xffc9;
inline constexpr std::uint32_t Space = 0x20;
inline constexpr std::uint32_t LowerQ = 0x71;
}  // namespace wayland_keys

struct WaylandKey {
  std::uint32_t symbol = 0;       // with the layout's shift level applied (Shift+q is Q)
  std::uint32_t plainSymbol = 0;  // the key's own, at the first level
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool logo = false;
  std::string text;  // what it types, UTF-8
};

// A scale of 1, as compositors tell fractional scales: in 120ths of it.
inline constexpr int WaylandScaleUnit = 120;

// How many of the screen's pixels `logical` pixels take at `scale` (in 120ths): the nearest
// whole number, halves away from zero, as the compositor itself rounds.
constexpr int WaylandBufferLength(int logical, int scale) {
  return (logical * scale + WaylandScaleUnit / 2) / WaylandScaleUnit;
}

// The window's pixels as 0x00RRGGBB words, in the screen's pixels (the window's size at its
// scale). They keep what was drawn into them until the size changes.
struct WaylandCanvas {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // words a row
};

// The reasons below say what the compositor that WAYLAND_DISPLAY names (wayland-0 where it is
// unset) did, for a message that names it: "does not answer", "broke off the connection".

// Whether the compositor takes a connection and offers what a window needs, within `seconds`.
// Why not, in `reason`.
bool WaylandCompositorAnswers(double seconds, std::string& reason);

class WaylandWindow {
 public:
  // The window's width and height for the area of the largest output (0 by 0 when the
  // compositor tells none), all in the compositor's logical pixels.
  using SizeChooser = std::function<std::array<int, 2>(int areaWidth, int areaHeight)>;

  // Opens a window of the size chosen (the compositor may choose another) and waits at most
  // `seconds` for the compositor to say how it is shown. Throws HostError with the reason.
  WaylandWindow(const std::string& title, const SizeChooser& chooseSize, bool fullscreen, double seconds);
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  // Reads what the compositor sent, without waiting. False once the connection has ended; then
  // `protocolError` says which error the compositor ended it over, or is empty where it went.
  bool Dispatch(std::string& protocolError);

  // What happened since the last question.
  bool CloseAsked() const;
  std::vector<WaylandKey> TakeKeys();
  bool TakeResized();  // a new size or scale: the canvas is new and blank

  WaylandCanvas Canvas();
  // Hands the canvas to the compositor. One that still holds both buffers is given the picture
  // as soon as it gives one back.
  void Show();

  void SetTitle(const std::string& title);
  void SetFullscreen(bool fullscreen);
  bool Fullscreen() const;
  // Holds the compositor's screensaver and blanking off while the window is shown, where the
  // compositor lets a window do so (idle inhibition); otherwise does nothing.
  void KeepScreenAwake(bool awake);

 private:
  struct State;  // the platform's own
  std::unique_ptr<State> state_;
};

}  // namespace dotsphere::platform
