#pragma once
// Every control sequence the program writes to a terminal or reads from one, by name.

#include <string>
#include <string_view>

namespace dotsphere::platform::terminal::escapes {

inline constexpr std::string_view EnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view LeaveAlternateScreen = "\x1b[?1049l";
inline constexpr std::string_view HideCursor = "\x1b[?25l";
inline constexpr std::string_view ShowCursor = "\x1b[?25h";
inline constexpr std::string_view ResetAttributes = "\x1b[0m";
inline constexpr std::string_view ClearScreen = "\x1b[2J";
// Between frames the cursor waits at the top: a terminal made smaller while the cursor stands
// low on the picture's screen scrolls the shell's screen too, and its lines above are lost
// (xterm does).
inline constexpr std::string_view CursorHome = "\x1b[H";
// Terminals that know synchronized output show a frame only once it is complete; the others
// ignore it.
inline constexpr std::string_view BeginSynchronizedOutput = "\x1b[?2026h";
inline constexpr std::string_view EndSynchronizedOutput = "\x1b[?2026l";
// String terminator: ends a device-control or application string (a sixel or kitty image) cut
// off halfway; an ESC also cancels a control sequence in progress, and alone it does nothing.
inline constexpr std::string_view StringTerminator = "\x1b\\";
// Erases from the cursor to the end of its line: after a carriage return, the whole line (a
// progress line's).
inline constexpr std::string_view EraseToLineEnd = "\x1b[K";
// A carriage return and EraseToLineEnd: the line the cursor stands on, blank and ready for the
// shell's prompt.
inline constexpr std::string_view ClearLine = "\r\x1b[K";

// Queries, each with how its answer starts and ends.
inline constexpr std::string_view PrimaryDeviceAttributesQuery = "\x1b[c";
inline constexpr std::string_view PrimaryDeviceAttributesAnswer = "\x1b[?";  // ... ; 4 ; ... c: sixel
inline constexpr std::string_view PrimaryDeviceAttributesAnswerEnd = "c";
inline constexpr std::string_view TextAreaPixelsQuery = "\x1b[14t";
inline constexpr std::string_view TextAreaPixelsAnswer = "\x1b[4;";  // height ; width t
inline constexpr std::string_view TextAreaPixelsAnswerEnd = "t";
// A one-pixel image that is checked but not kept; a terminal that knows the protocol answers
// "ESC _ G i=31 ; OK ESC \".
inline constexpr std::string_view KittyGraphicsQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view KittyGraphicsAnswer = "\x1b_G";

// Sixel: device control string with the image's own pixel shape (1:1, set by its raster
// attributes) and pixels that are not painted left as they are.
inline constexpr std::string_view BeginSixel = "\x1bP0;1;0q";
inline constexpr std::string_view EndSixel = "\x1b\\";

// Kitty graphics: an application string "ESC _ G keys ; payload ESC \".
inline constexpr std::string_view BeginKittyCommand = "\x1b_G";
inline constexpr std::string_view EndKittyCommand = "\x1b\\";
// Deletes image 1, the picture, and frees its data; no answer.
inline constexpr std::string_view KittyDeleteImage = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

// One-based screen row and column.
inline std::string MoveCursor(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

inline std::string Foreground24Bit(int red, int green, int blue) {
  return "\x1b[38;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" + std::to_string(blue) + "m";
}

inline std::string Foreground256(int index) { return "\x1b[38;5;" + std::to_string(index) + "m"; }

}  // namespace dotsphere::platform::terminal::escapes
