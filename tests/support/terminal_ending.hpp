#pragma once
// The bytes the terminal monitor ends with, exactly. A test that only looks for each sequence
// somewhere, or compares where two of them last appear, passes when one is missing (rfind then
// gives npos, larger than any position); a test of the ending compares all of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace dotsphere::testing_support {

// The picture cleared away, the cursor shown again, and back on the shell's screen.
inline const std::string TerminalGivenBack = "\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

// A run cut short (a signal, a stop, a runtime error) may be in the middle of a frame's
// synchronized output, and where the picture is an image (sixel, kitty) in the middle of its
// string: what was open is ended first, so that the terminal reads the rest as sequences again.
// A braille run opens no string, and ends none.
inline const std::string FrameCutOffEnded = "\x1b[?2026l";
inline const std::string ImageCutOffEnded = "\x1b\\" + FrameCutOffEnded;
inline const std::string TerminalGivenBackCutShort = FrameCutOffEnded + TerminalGivenBack;

// The kitty picture is deleted, with its data, before the screen is cleared.
inline const std::string KittyPictureDeleted = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

// Whether `out` ends with `ending`; otherwise shows how it ends.
inline testing::AssertionResult EndsWith(std::string_view out, std::string_view ending) {
  if (out.ends_with(ending)) return testing::AssertionSuccess();
  const std::size_t shown = std::min(out.size(), ending.size() + 40);
  return testing::AssertionFailure() << "ends with "
                                     << testing::PrintToString(std::string(out.substr(out.size() - shown)))
                                     << "\n not with " << testing::PrintToString(std::string(ending));
}

}  // namespace dotsphere::testing_support
