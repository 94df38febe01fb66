// A frame as an indexed PNG file.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/output/png_image.hpp"
#include "host/picture/palette.hpp"
#include "support/png_reader.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere::host {
namespace {

namespace fs = std::filesystem;

class FramePng : public testing::Test {
 protected:
  testing_support::ScratchFolder scratchFolder;
  // Declared after scratchFolder because members are initialised in declaration order and this one
  // calls path() on it.
  const fs::path& folder = scratchFolder.path();
};

TEST_F(FramePng, HoldsThePaletteIndicesThePaletteAndThePixelShape) {
  std::vector<std::uint8_t> pixels(platform::ScreenBytes);
  // 7 is odd, so any 256 neighbouring pixels of a row take all 256 indices. The row term keeps
  // rows distinct: each starts 320 * 7 + 1 = 2241, or 193 modulo 256, further on. Without it the
  // shift would be 192 and the rows would repeat after four, hiding a mix-up of rows.
  for (int i = 0; i < platform::ScreenBytes; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 320) & 0xFF);
  WriteFramePng(folder / "frame.png", platform::FramePixels(pixels.data(), platform::ScreenBytes));
  EXPECT_EQ(testing_support::EntryNames(folder), std::vector<std::string>{"frame.png"})
      << "no temporary file left behind";

  const auto decoded = testing_support::ReadPng((folder / "frame.png").string());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 320u);
  EXPECT_EQ(decoded->height, 200u);
  EXPECT_EQ(decoded->bitDepth, 8);
  EXPECT_EQ(decoded->colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(decoded->palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    const Rgb8 expected = DefaultColour(static_cast<std::uint8_t>(i));
    const png_color& actual = decoded->palette[i];
    EXPECT_EQ((Rgb8{actual.red, actual.green, actual.blue}), expected) << i;
  }
  ASSERT_TRUE(decoded->hasPhys);
  // These are pixels per unit, so the wider side has the smaller count: 5 across for every 6 down
  // gives 6 * 5 = 5 * 6.
  EXPECT_EQ(decoded->physX * 5, decoded->physY * 6) << "pixels 5 wide to 6 tall";
  EXPECT_EQ(decoded->physUnit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_EQ(decoded->pixels, pixels);
}

}  // namespace
}  // namespace dotsphere::host
