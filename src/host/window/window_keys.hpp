#pragma once
// The keys of the window as SDL reports them, as the keys of the viewer's key table.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/viewer_keys.hpp"

struct SDL_Keysym;

namespace dotsphere::host {

// The keys known by the key pressed. Those whose place differs between layouts ('[' and ']'
// need AltGr on some) come as the characters typed instead (KeyTypedAs). The keys that end the
// run do so whatever modifiers are held, as closing the window does.
std::optional<Key> KeyOfPress(const SDL_Keysym& key);

// Whether the modifiers `mod` held as a character was typed make it another program's shortcut,
// AltGr excepted, which may be what typed it: SDL reports it as the right Alt, and on Windows
// as the right Alt with Ctrl.
bool ShortcutModifiersHeldForText(std::uint16_t mod);

}  // namespace dotsphere::host
