#pragma once
// The keys a watched run answers, in one table that the terminal and the window monitors, the web
// page, --help and the manual page all read. A monitor tells which of these keys its input is;
// the table says what the key does where it is pressed.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_seam.hpp"

namespace dotsphere::host {

enum class ViewerAction {
  Quit,
  Pause,  // and go on
  Step,
  Slower,
  Faster,
  StartingRate,
  Fullscreen,
  SaveFrame,
  SaveWindow,
  SwitchAspect,
  PlayAgain,
  SameSeedAgain,
};

// A key, or a key with the modifier that makes it another key here.
enum class Key {
  Q,
  Escape,
  Space,
  FullStop,
  LeftBracket,
  RightBracket,
  Backspace,
  F11,
  AltEnter,
  F12,
  CtrlF5,
  ShiftF12,
  S,
  A,
  N,
  R,
};

// Where a key is answered.
enum class KeyPlace : unsigned { Terminal = 1, Window = 2, Page = 4 };
constexpr KeyPlace operator|(KeyPlace a, KeyPlace b) {
  return static_cast<KeyPlace>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Within(KeyPlace places, KeyPlace place) {
  return (static_cast<unsigned>(places) & static_cast<unsigned>(place)) != 0;
}

struct KeyPress {
  Key key;
  ViewerAction action;
};

// One line of --help and one entry of the manual page: keys that do one thing, or two halves of
// one thing ([ and ]).
struct KeyBinding {
  std::vector<KeyPress> presses;
  KeyPlace places;
  std::string meaning;      // as --help and the manual page say it, where a program answers the row
  std::string pageMeaning;  // as the page says it, where the page answers the row
};

std::span<const KeyBinding> KeyTable();

// "q", "Esc", "Shift+F12": as --help, the manual page and the page write the key.
std::string_view KeyName(Key key);

// The key as the browser names it (KeyboardEvent.key, lower case for a letter), or empty for a
// key the page does not answer.
std::string_view BrowserKeyName(Key key);

// The keys that do `action` in `place`, as KeyName writes them, joined by ", ": "q, Esc".
std::string KeyNamesOf(ViewerAction action, KeyPlace place);

// The keys whose place differs between layouts ('[' and ']' need AltGr on some) are known by
// the character typed, whatever modifiers typing it took: the key `text` types, if one of them.
std::optional<Key> KeyTypedAs(std::string_view text);
bool KnownByCharacter(Key key);

// The action's name for the page's script, which binds it, and the label of its button there:
// "pause" and "Pause".
std::string_view ActionName(ViewerAction action);
std::string_view ActionLabel(ViewerAction action);

// What `key` does in `place`, if anything.
std::optional<ViewerAction> ActionOf(Key key, KeyPlace place);

// The pacing an action asks the machine for; none for the monitor's own actions.
std::optional<platform::PaceControl> PaceControlOf(ViewerAction action);

}  // namespace dotsphere::host
