#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/output/png_image.hpp"
#include "host/picture/palette.hpp"
#include "host/recorders/frame_writer.hpp"
#include "scene/animation.hpp"
#include "support/fixtures.hpp"
#include "support/png_reader.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere::host {
namespace {

namespace fs = std::filesystem;

TEST(DefaultPalette, EveryEntryIsTheBiosDefault) {
  const std::vector<testing_support::PaletteLevels> expected = testing_support::ReadDefaultPalette();
  ASSERT_EQ(expected.size(), DefaultPalette.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DacLevels& levels = DefaultPalette[i];
    EXPECT_EQ((testing_support::PaletteLevels{levels.red, levels.green, levels.blue}), expected[i]) << "entry " << i;
  }
}

TEST(DefaultPalette, ExpandsSixBitLevelsToEightBitRoundedToNearest) {
  const std::vector<std::pair<int, int>> levels{{0, 0},    {1, 4},    {5, 20},   {21, 85}, {31, 125},
                                                {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  for (const auto& [six, eight] : levels) EXPECT_EQ(ExpandDacLevel(six), eight) << six;
}

TEST(DefaultPalette, HasBlackTheGreyRampAndBlackTail) {
  EXPECT_EQ(DefaultColour(0), (Rgb8{0, 0, 0}));
  EXPECT_EQ(DefaultColour(17), (Rgb8{20, 20, 20}));
  EXPECT_EQ(DefaultColour(24), (Rgb8{113, 113, 113}));
  EXPECT_EQ(DefaultColour(31), (Rgb8{255, 255, 255}));
  EXPECT_EQ(DefaultColour(9), (Rgb8{85, 85, 255}));
  for (int i = 17; i < 31; ++i) {
    const Rgb8 grey = DefaultColour(static_cast<std::uint8_t>(i));
    const Rgb8 next = DefaultColour(static_cast<std::uint8_t>(i + 1));
    EXPECT_TRUE(grey.red == grey.green && grey.green == grey.blue) << i;
    EXPECT_LT(grey.red, next.red) << i;
  }
  for (int i = 248; i < 256; ++i) EXPECT_EQ(DefaultColour(static_cast<std::uint8_t>(i)), (Rgb8{0, 0, 0}));
}

class TemporaryFolder : public testing::Test {
 protected:
  std::vector<std::string> Entries() const { return testing_support::EntryNames(folder); }
  testing_support::ScratchFolder scratchFolder;
  const fs::path& folder = scratchFolder.path();
};

using FramePng = TemporaryFolder;

TEST_F(FramePng, HoldsThePaletteIndicesThePaletteAndThePixelShape) {
  std::vector<std::uint8_t> pixels(platform::ScreenBytes);
  for (int i = 0; i < platform::ScreenBytes; ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 320) & 0xFF);
  WriteFramePng(folder / "frame.png", platform::FramePixels(pixels.data(), platform::ScreenBytes));
  EXPECT_EQ(Entries(), std::vector<std::string>{"frame.png"}) << "no temporary file left behind";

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
  EXPECT_EQ(decoded->physX * 5, decoded->physY * 6) << "pixels 5 wide to 6 tall";
  EXPECT_EQ(decoded->physUnit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_EQ(decoded->pixels, pixels);
}

using FrameWriterFolder = TemporaryFolder;

TEST_F(FrameWriterFolder, CreatesMissingFoldersAndNamesFramesByNumber) {
  const fs::path nested = folder / "a" / "b";
  FrameWriter writer(nested, AnimationFrames);
  std::vector<std::uint8_t> pixels(platform::ScreenBytes, 0);
  writer.Observe(0, platform::FramePixels(pixels.data(), platform::ScreenBytes));
  writer.Observe(399, platform::FramePixels(pixels.data(), platform::ScreenBytes));
  EXPECT_TRUE(fs::exists(nested / "frame-000.png"));
  EXPECT_TRUE(fs::exists(nested / "frame-399.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(nested), fs::directory_iterator()), 2);
}

TEST_F(FrameWriterFolder, RefusesAFolderItCannotWriteBeforeAnythingRuns) {
  std::ofstream(folder / "plain-file") << "x";
  EXPECT_THROW(FrameWriter(folder / "plain-file", AnimationFrames), platform::HostError);
  EXPECT_THROW(FrameWriter(folder / "plain-file" / "below", AnimationFrames), platform::HostError);
  fs::create_directory(folder / "read-only");
  fs::permissions(folder / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes through permission bits, and Windows lets anyone write into a read-only folder.
  if (!std::ofstream(folder / "read-only" / "probe")) {
    EXPECT_THROW(FrameWriter(folder / "read-only", AnimationFrames), platform::HostError);
  }
}

TEST_F(FrameWriterFolder, FailedWriteNamesTheFileAndLeavesNothing) {
  FrameWriter writer(folder, AnimationFrames);
  fs::create_directory(folder / "frame-007.png");  // a rename onto a folder fails
  std::vector<std::uint8_t> pixels(platform::ScreenBytes, 0);
  try {
    writer.Observe(7, platform::FramePixels(pixels.data(), platform::ScreenBytes));
    FAIL() << "expected a platform::HostError";
  } catch (const platform::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("frame-007.png"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"frame-007.png"});
}

}  // namespace
}  // namespace dotsphere::host
