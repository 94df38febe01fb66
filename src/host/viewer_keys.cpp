/*
 * Holds the viewer's key table and answers questions about it. An input is first turned into a
 * Key, by KeyTypedAs for characters or by a monitor's own mapping; ActionOf then finds what that
 * key does in one place, and PaceControlOf tells whether the result concerns pacing. Two further
 * tables give keys and actions their wording, which KeyNamesOf joins with the bindings for
 * display. The tables are constant once built, so the views and the span handed out stay valid
 * while the program runs.
 */
#include "host/viewer_keys.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/pacer.hpp"

namespace dotsphere::host {

namespace {

// The bits 1, 2 and 4 combine to 7, so Within matches such a row for a query about any one place.
constexpr KeyPlace Watched = KeyPlace::Terminal | KeyPlace::Window | KeyPlace::Page;

// Built on the first call and kept, because the rows own vectors and strings and one text includes
// the result of platform::RateRange(). A key may stand in several rows only if their places don't
// overlap, as F11 does for Page and for Window: ActionOf stops at the first match, so a second row
// for the same place would never be reached.
const std::vector<KeyBinding>& Keys() {
  static const std::vector<KeyBinding> keys{
      KeyBinding{{{Key::Q, ViewerAction::Quit}, {Key::Escape, ViewerAction::Quit}},
                 Watched,
                 "end the run as closing the window does: the remaining frames finish at once, unpaced, then ^C "
                 "and status 255",
                 "end the run"},
      KeyBinding{{{Key::Space, ViewerAction::Pause}}, Watched, "pause, and go on", "pause and go on"},
      KeyBinding{
          {{Key::FullStop, ViewerAction::Step}}, Watched, "while paused, one frame on", "one frame on, while paused"},
      KeyBinding{{{Key::LeftBracket, ViewerAction::Slower}, {Key::RightBracket, ViewerAction::Faster}},
                 Watched,
                 "half or twice the rate, within " + platform::RateRange() + " frames a second",
                 "halve and double the rate"},
      KeyBinding{{{Key::Backspace, ViewerAction::StartingRate}},
                 Watched,
                 "back to the rate the run started with",
                 "back to the starting rate"},
      KeyBinding{{{Key::F11, ViewerAction::Fullscreen}}, KeyPlace::Page, "", "fullscreen"},
      KeyBinding{{{Key::F11, ViewerAction::Fullscreen}, {Key::AltEnter, ViewerAction::Fullscreen}},
                 KeyPlace::Window,
                 "fullscreen on and off; back in the window it has its size from before",
                 ""},
      KeyBinding{{{Key::F12, ViewerAction::SaveFrame}, {Key::CtrlF5, ViewerAction::SaveFrame}},
                 KeyPlace::Window,
                 "save the frame on screen as dotsphere-SEED-frame-NNN.png in the current folder or "
                 "--screenshot-dir, exactly as --frames writes frame NNN; the title says where it went",
                 ""},
      KeyBinding{{{Key::ShiftF12, ViewerAction::SaveWindow}},
                 KeyPlace::Window,
                 "save the window as it is on screen, at its size and scaling, as an RGB PNG beside it: "
                 "dotsphere-SEED-frame-NNN-window.png",
                 ""},
      KeyBinding{{{Key::S, ViewerAction::SaveFrame}}, KeyPlace::Page, "", "save the frame as PNG"},
      KeyBinding{{{Key::A, ViewerAction::SwitchAspect}}, KeyPlace::Page, "", "4:3 picture or square pixels"},
      KeyBinding{{{Key::N, ViewerAction::PlayAgain}, {Key::R, ViewerAction::SameSeedAgain}},
                 KeyPlace::Page,
                 "",
                 "play again, same seed again"},
  };
  return keys;
}

}  // namespace

std::span<const KeyBinding> KeyTable() { return Keys(); }

namespace {

struct KeyWords {
  Key key;
  std::string_view name;
  std::string_view browserName;  // empty: the page does not answer it
};

// Needs one row for each Key, as WordsOf relies on finding it. A key bound in a Page row needs a
// browser name too; the four left empty here are bound for Window alone.
constexpr std::array KeysWords{
    KeyWords{Key::Q, "q", "q"},
    KeyWords{Key::Escape, "Esc", "Escape"},
    KeyWords{Key::Space, "Space", " "},
    KeyWords{Key::FullStop, ".", "."},
    KeyWords{Key::LeftBracket, "[", "["},
    KeyWords{Key::RightBracket, "]", "]"},
    KeyWords{Key::Backspace, "Backspace", "Backspace"},
    KeyWords{Key::F11, "F11", "F11"},
    KeyWords{Key::AltEnter, "Alt+Enter", ""},
    KeyWords{Key::F12, "F12", ""},
    KeyWords{Key::CtrlF5, "Ctrl+F5", ""},
    KeyWords{Key::ShiftF12, "Shift+F12", ""},
    KeyWords{Key::S, "s", "s"},
    KeyWords{Key::A, "a", "a"},
    KeyWords{Key::N, "n", "n"},
    KeyWords{Key::R, "r", "r"},
};

// Dereferences the search result without comparing it to the end, so a new Key must get its row in
// KeysWords along with its enumerator.
const KeyWords& WordsOf(Key key) {
  return *std::find_if(KeysWords.begin(), KeysWords.end(), [&](const KeyWords& words) { return words.key == key; });
}

}  // namespace

std::string_view KeyName(Key key) { return WordsOf(key).name; }

std::string_view BrowserKeyName(Key key) { return WordsOf(key).browserName; }

namespace {

struct TypedKey {
  Key key;
  std::string_view text;
};

// KeyTypedAs and KnownByCharacter both read this list, so a key added here is at once matched by
// its text and reported as known by character.
constexpr std::array TypedKeys{
    TypedKey{Key::FullStop, "."},
    TypedKey{Key::LeftBracket, "["},
    TypedKey{Key::RightBracket, "]"},
};

}  // namespace

// The whole text must match: "[" gives LeftBracket, while "[[" or an empty text gives nothing.
std::optional<Key> KeyTypedAs(std::string_view text) {
  for (const TypedKey& typed : TypedKeys)
    if (typed.text == text) return typed.key;
  return std::nullopt;
}

bool KnownByCharacter(Key key) {
  return std::any_of(TypedKeys.begin(), TypedKeys.end(), [&](const TypedKey& typed) { return typed.key == key; });
}

namespace {

struct ActionWords {
  ViewerAction action;
  std::string_view name;
  std::string_view label;
};

constexpr std::array Actions{
    ActionWords{ViewerAction::Quit, "quit", "Quit"},
    ActionWords{ViewerAction::Pause, "pause", "Pause"},
    ActionWords{ViewerAction::Step, "step", "Step"},
    ActionWords{ViewerAction::Slower, "slower", "Slower"},
    ActionWords{ViewerAction::Faster, "faster", "Faster"},
    ActionWords{ViewerAction::StartingRate, "startingRate", "Starting rate"},
    ActionWords{ViewerAction::Fullscreen, "fullscreen", "Fullscreen"},
    ActionWords{ViewerAction::SaveFrame, "save", "Save PNG"},
    ActionWords{ViewerAction::SaveWindow, "saveWindow", "Save window"},
    ActionWords{ViewerAction::SwitchAspect, "aspect", "Square pixels"},
    ActionWords{ViewerAction::PlayAgain, "again", "Play again"},
    ActionWords{ViewerAction::SameSeedAgain, "same", "Same seed again"},
};

// The same unchecked lookup as for keys: each ViewerAction must have its row in Actions.
const ActionWords& WordsOf(ViewerAction action) {
  return *std::find_if(Actions.begin(), Actions.end(),
                       [&](const ActionWords& words) { return words.action == action; });
}

}  // namespace

std::string_view ActionName(ViewerAction action) { return WordsOf(action).name; }

std::string_view ActionLabel(ViewerAction action) { return WordsOf(action).label; }

// Names follow table order, so SaveFrame gives "F12, Ctrl+F5" for Window and "s" for Page, and an
// action not bound there gives an empty string. Pass a single place: Window and Page combined
// would match both fullscreen rows and list F11 twice.
std::string KeyNamesOf(ViewerAction action, KeyPlace place) {
  std::string names;
  for (const KeyBinding& binding : Keys()) {
    if (!Within(binding.places, place)) continue;
    for (const KeyPress& press : binding.presses) {
      if (press.action != action) continue;
      if (!names.empty()) names += ", ";
      names += KeyName(press.key);
    }
  }
  return names;
}

// The place decides as much as the key: S saves the frame on the Page but gives nothing for
// Window, where its row is skipped.
std::optional<ViewerAction> ActionOf(Key key, KeyPlace place) {
  for (const KeyBinding& binding : Keys()) {
    if (!Within(binding.places, place)) continue;
    for (const KeyPress& press : binding.presses)
      if (press.key == key) return press.action;
  }
  return std::nullopt;
}

std::optional<platform::PaceControl> PaceControlOf(ViewerAction action) {
  switch (action) {
    case ViewerAction::Pause:
      return platform::PaceControl::TogglePause;
    case ViewerAction::Step:
      return platform::PaceControl::Step;
    case ViewerAction::Slower:
      return platform::PaceControl::Slower;
    case ViewerAction::Faster:
      return platform::PaceControl::Faster;
    case ViewerAction::StartingRate:
      return platform::PaceControl::StartingRate;
    // Quit, fullscreen, saving and the page's own actions end here. So would a newly added action,
    // without a compiler error, so a new pacing action needs its own case above.
    default:
      return std::nullopt;
  }
}

}  // namespace dotsphere::host
