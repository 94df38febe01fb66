#pragma once
// The machine as the system sees it: the video mode switches, the frame buffer, the time of
// day and the Ctrl-Break flag. The host behind these operations is set up in host_seam.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dotsphere::platform {

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr int ScreenBytes = ScreenWidth * ScreenHeight;

// One refresh of the original graphics mode: a 25.175 MHz dot clock over 800 x 449 dots.
inline constexpr double OriginalRefreshRate = 25'175'000.0 / (800.0 * 449.0);

// The paced rates a run may take besides 0 (unpaced): from a frame every ten seconds to far
// beyond any screen's refresh, so that neither a run nor a GIF's delays can take absurd lengths.
inline constexpr double SlowestRate = 0.1;
inline constexpr double FastestRate = 10000.0;

// Where a row of the picture starts in VideoMemory or in a frame.
constexpr std::size_t RowOffset(int row) { return static_cast<std::size_t>(row) * ScreenWidth; }

// The 64 KiB window at segment A000h. The first 64000 bytes are the picture; any 16-bit
// offset is a valid address, as on the hardware.
extern std::array<std::uint8_t, 65536> VideoMemory;

// 320x200 with 256 colours: clears VideoMemory to 0 and loads the default palette.
void SetGraphicsMode();
// 80x25 text: the picture goes away.
void SetTextMode();
// Called once per frame right after its redraw; the host shows the frame and paces itself.
void PresentFrame();

struct TimeOfDay {
  std::uint8_t hours;
  std::uint8_t minutes;
  std::uint8_t seconds;
  std::uint8_t hundredths;
};
TimeOfDay GetTimeOfDay();

// A seed the host was told to use instead of the time of day.
std::optional<std::uint32_t> FixedRandomSeed();

bool CtrlBreakPressed();
void EmptyKeyboardBuffer();
void WriteTextLine(const char* text);

}  // namespace dotsphere::platform
