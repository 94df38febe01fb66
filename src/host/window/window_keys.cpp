/*
 * Turns SDL key presses into the viewer's keys and judges the modifiers held with typed text. Full
 * stop and the brackets fall through to no key in KeyOfPress, since they are recognised by their
 * text.
 */
#include "host/window/window_keys.hpp"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/viewer_keys.hpp"

namespace dotsphere::host {

namespace {

// Ctrl, Alt or Super held make a pacing key another program's shortcut, never a pacing key.
bool ShortcutModifiersHeld(std::uint16_t mod) { return (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0; }

}  // namespace

bool ShortcutModifiersHeldForText(std::uint16_t mod) {
  // Right Alt takes either Ctrl out of account with it: right Alt plus Ctrl leaves nothing held,
  // while left Alt or Super beside it still counts.
  if ((mod & KMOD_RALT) != 0) mod &= static_cast<std::uint16_t>(~(KMOD_RALT | KMOD_CTRL));
  return ShortcutModifiersHeld(mod);
}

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
      // Shift isn't among the shortcut modifiers, so Shift+Space still pauses while Ctrl+Space
      // does nothing.
      if (!ShortcutModifiersHeld(key.mod)) return Key::Space;
      return std::nullopt;
    case SDLK_BACKSPACE:
      if (!ShortcutModifiersHeld(key.mod)) return Key::Backspace;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace dotsphere::host
