// The frames written into a folder (--frames): the names, and nothing left of a failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/recorders/frame_writer.hpp"
#include "scene/animation.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere::host {
namespace {

namespace fs = std::filesystem;

class FrameWriterFolder : public testing::Test {
 protected:
  testing_support::ScratchFolder scratchFolder;
  // Needs scratchFolder to be initialised already, so it has to stay below it.
  const fs::path& folder = scratchFolder.path();
};

TEST_F(FrameWriterFolder, CreatesMissingFoldersAndNamesFramesByNumber) {
  // Neither a nor b exists yet, so the parent has to be created as well as the folder itself.
  const fs::path nested = folder / "a" / "b";
  FrameWriter writer(nested, AnimationFrames);
  std::vector<std::uint8_t> pixels(platform::ScreenBytes, 0);
  writer.Observe(0, platform::FramePixels(pixels.data(), platform::ScreenBytes));
  writer.Observe(399, platform::FramePixels(pixels.data(), platform::ScreenBytes));
  EXPECT_TRUE(fs::exists(nested / "frame-000.png"));
  EXPECT_TRUE(fs::exists(nested / "frame-399.png"));
  // Exactly two entries also means that no temporary file stays beside the frames.
  EXPECT_EQ(std::distance(fs::directory_iterator(nested), fs::directory_iterator()), 2);
}

TEST_F(FrameWriterFolder, RefusesAFolderItCannotWriteBeforeAnythingRuns) {
  // The unnamed stream is destroyed at the end of the statement, so the file is closed and on disk
  // before the writers below meet it.
  std::ofstream(folder / "plain-file") << "x";
  EXPECT_THROW(FrameWriter(folder / "plain-file", AnimationFrames), platform::HostError);
  // A path below a plain file cannot be created as a folder, which is a different failure from the
  // path being a file itself.
  EXPECT_THROW(FrameWriter(folder / "plain-file" / "below", AnimationFrames), platform::HostError);
  fs::create_directory(folder / "read-only");
  // Without the write bit the folder can be listed and entered, but no file can be created in it.
  // The probe tries this, and the expectation is left out where the probe opens.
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
    // Reached only when Observe does not throw.
    FAIL() << "expected a platform::HostError";
  } catch (const platform::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("frame-007.png"), std::string::npos) << error.what();
  }
  // The one entry is the blocking folder made above; a leftover temporary file would appear as a
  // second name.
  EXPECT_EQ(testing_support::EntryNames(folder), std::vector<std::string>{"frame-007.png"});
}

}  // namespace
}  // namespace dotsphere::host
