// The default palette: the BIOS's levels, and their expansion to eight bits.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/picture/palette.hpp"
#include "support/fixtures.hpp"

namespace dotsphere::host {
namespace {

TEST(DefaultPalette, EveryEntryIsTheBiosDefault) {
  const std::vector<testing_support::PaletteLevels> expected = testing_support::ReadDefaultPalette();
  // Fatal on a mismatch, because the loop uses one index for both tables.
  ASSERT_EQ(expected.size(), DefaultPalette.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DacLevels& levels = DefaultPalette[i];
    EXPECT_EQ((testing_support::PaletteLevels{levels.red, levels.green, levels.blue}), expected[i]) << "entry " << i;
  }
}

TEST(DefaultPalette, ExpandsSixBitLevelsToEightBitRoundedToNearest) {
  // The exact value is level * 255 / 63. Level 31 gives 125.48 and goes down to 125, while 32
  // gives 129.52 and goes up to 130; cutting off the fraction would give 129 there and 250 for
  // level 62.
  const std::vector<std::pair<int, int>> levels{{0, 0},    {1, 4},    {5, 20},   {21, 85}, {31, 125},
                                                {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  for (const auto& [six, eight] : levels) EXPECT_EQ(ExpandDacLevel(six), eight) << six;
}

TEST(DefaultPalette, HasBlackTheGreyRampAndBlackTail) {
  EXPECT_EQ(DefaultColour(0), (Rgb8{0, 0, 0}));
  EXPECT_EQ(DefaultColour(17), (Rgb8{20, 20, 20}));
  // This grey comes from level 28: 28 * 255 / 63 = 113.33.
  EXPECT_EQ(DefaultColour(24), (Rgb8{113, 113, 113}));
  EXPECT_EQ(DefaultColour(31), (Rgb8{255, 255, 255}));
  EXPECT_EQ(DefaultColour(9), (Rgb8{85, 85, 255}));
  // Each entry is compared with the one after it, so the loop ends at 30 and the last pair is 30
  // and 31. The strict rise means that within the ramp a higher index is a brighter grey.
  for (int i = 17; i < 31; ++i) {
    const Rgb8 grey = DefaultColour(static_cast<std::uint8_t>(i));
    const Rgb8 next = DefaultColour(static_cast<std::uint8_t>(i + 1));
    EXPECT_TRUE(grey.red == grey.green && grey.green == grey.blue) << i;
    EXPECT_LT(grey.red, next.red) << i;
  }
  for (int i = 248; i < 256; ++i) EXPECT_EQ(DefaultColour(static_cast<std::uint8_t>(i)), (Rgb8{0, 0, 0}));
}

}  // namespace
}  // namespace dotsphere::host
