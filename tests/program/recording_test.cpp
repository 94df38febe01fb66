// --record: the GIF read back with giflib's own decoder and compared with the frames.

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/exit_status.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "support/fixtures.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/repeated_picture.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

using testing_support::Program;

// Runs the program with --record as a child process, decodes the resulting GIF and holds it
// against the PNG frames that the same run wrote with --frames. ReadGif flattens giflib's
// structures into a DecodedGif, which the two parameterised tests then compare with the run: one
// for pace, palette and frame choice, the other for enlarged sizes. The remaining two tests make
// the recording fail, before and during the run, and check the message, the status and what is
// left on disk. The fixture gives each test its own scratch folder, so a folder listing shows
// exactly what a run left behind.
struct DecodedGif {
  int width = 0;
  int height = 0;
  std::vector<GifColorType> palette;
  bool loops = false;
  std::string comment;
  std::vector<std::vector<std::uint8_t>> frames;  // each composed over the one before
  // In hundredths of a second, the unit of the GIF format; the entry at an index belongs to the
  // frame at the same index.
  std::vector<int> delays;
};

// Gives nullopt when the file cannot be opened or decoded. The palette is the global one and stays
// empty if the file has none.
std::optional<DecodedGif> ReadGif(const fs::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  // Slurping loads all images and their extension blocks into memory. The handle is open even when
  // this fails, so it has to be closed on that path too.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  DecodedGif decoded;
  decoded.width = gif->SWidth;
  decoded.height = gif->SHeight;
  if (gif->SColorMap != nullptr)
    decoded.palette.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
  // One canvas serves all images: an image that covers part of the screen leaves the other pixels
  // as the earlier images set them.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == COMMENT_EXT_FUNC_CODE)
        decoded.comment.append(reinterpret_cast<char*>(block.Bytes), block.ByteCount);
      // The length is tested first, so the view of 11 bytes cannot reach past a shorter block.
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string_view(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0")
        decoded.loops = true;
    }
    // An image without a graphics control block gets a delay of 0, which the test's lower bound of
    // 2 then catches.
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    decoded.delays.push_back(control.DelayTime);
    const GifImageDesc& where = image.ImageDesc;
    // Copies the image's own rectangle to its place on the canvas, palette indices as they stand.
    // On a canvas 320 wide, an image at Left 10 and Top 2 starts at index 2 * 320 + 10 = 650.
    for (int y = 0; y < where.Height; ++y)
      for (int x = 0; x < where.Width; ++x)
        canvas[(where.Top + y) * gif->SWidth + where.Left + x] = image.RasterBits[y * where.Width + x];
    // Stores a copy, since the next image draws on the same canvas.
    decoded.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

class RecordingTest : public testing::Test {
 protected:
  std::vector<std::string> Entries() const { return testing_support::EntryNames(scratch); }
  testing_support::ScratchFolder scratchFolder;
  // Must stay declared after scratchFolder: members are initialised in that order, and this one
  // calls into it.
  const fs::path& scratch = scratchFolder.path();
};

struct RecordCase {
  std::vector<std::string> rate;  // the --rate option, if any
  double nominalRate;
  // The GIF holds frames 0, keepEvery, 2 * keepEvery and so on. At 200 Hz, keeping one in 4 makes
  // each last 4 / 200 s, exactly the 2 hundredths that the test accepts as the shortest delay.
  int keepEvery;
  bool overAnOlderFile = false;  // run.gif exists before the run, and is replaced
};

class RecordedFrames : public RecordingTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordedFrames, DecodeToTheExactFramesAtTheRunsPace) {
  const RecordCase& c = GetParam();
  std::vector<std::string> arguments{Program,
                                     "--display",
                                     "none",
                                     "--seed",
                                     "31337",
                                     "--frames",
                                     (scratch / "frames").string(),
                                     "--record",
                                     (scratch / "run.gif").string()};
  arguments.insert(arguments.end(), c.rate.begin(), c.rate.end());
  // Paced runs would take seconds; the recording's timing does not depend on the pace.
  if (c.rate.empty()) arguments.insert(arguments.end(), {"--rate", "0"});
  // The temporary stream is closed at the end of this statement, so the old contents are on disk
  // before the program starts.
  if (c.overAnOlderFile) std::ofstream(scratch / "run.gif") << "an older file, longer than nothing";
  const ProcessResult result = testing_support::RunProcess(arguments);
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");

  const auto gif = ReadGif(scratch / "run.gif");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, 320);
  EXPECT_EQ(gif->height, 200);
  EXPECT_TRUE(gif->loops);
  EXPECT_NE(gif->comment.find("--seed 31337"), std::string::npos) << gif->comment;
  const std::vector<testing_support::PaletteLevels> palette = testing_support::ReadDefaultColours();
  ASSERT_EQ(gif->palette.size(), palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const GifColorType written = gif->palette[i];
    EXPECT_EQ((testing_support::PaletteLevels{written.Red, written.Green, written.Blue}), palette[i]) << i;
  }

  // Rounds up, because frame 0 is kept and a last incomplete group still contributes its first
  // frame: 10 frames at one in 4 would keep 0, 4 and 8, so (10 + 3) / 4 = 3.
  const int kept = (AnimationFrames + c.keepEvery - 1) / c.keepEvery;
  ASSERT_EQ(static_cast<int>(gif->frames.size()), kept);
  for (int j = 0; j < kept; ++j) {
    // Kept frame j is frame j * keepEvery of the run: with one in 4, kept frame 3 is compared with
    // the PNG of frame 12.
    const std::string name = testing_support::FrameFileName(j * c.keepEvery);
    const auto png = testing_support::ReadPng((scratch / "frames" / name).string());
    ASSERT_TRUE(png) << name;
    ASSERT_EQ(gif->frames[j], png->pixels) << "kept frame " << j << " differs from " << name;
  }
  // Many players slow down delays of 0 or 1 hundredth, which would spoil the pace.
  for (int delay : gif->delays) EXPECT_GE(delay, 2);
  // Single delays are whole hundredths and may be off by a fraction. Checking the sum to within
  // one hundredth catches rounding errors that add up over the run.
  const int total = std::accumulate(gif->delays.begin(), gif->delays.end(), 0);
  EXPECT_NEAR(total / 100.0, AnimationFrames / c.nominalRate, 0.01) << "playback lasts as long as the run";
  EXPECT_EQ(Entries(), (std::vector<std::string>{"frames", "run.gif"})) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordedFrames,
                         testing::Values(RecordCase{{}, platform::OriginalRefreshRate, 2},
                                         RecordCase{{"--rate", "200"}, 200.0, 4},
                                         RecordCase{{}, platform::OriginalRefreshRate, 2, true}));

struct SizeCase {
  std::string size;
  int width, height;
  // A picture 640 wide is 480 tall at 4:3, so in 640x600 it leaves 120 rows, 60 above and 60
  // below.
  testing_support::PicturePlace place;  // the 4:3 picture within
};

class EnlargedGif : public RecordingTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(EnlargedGif, RepeatsEachFramePixelAtTheOriginalShapeKeepingThePalette) {
  const SizeCase& c = GetParam();
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "none", "--rate", "0", "--seed", "31337", "--frames", (scratch / "frames").string(),
       "--record", (scratch / "run.gif").string(), "--record-size", c.size});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  const auto gif = ReadGif(scratch / "run.gif");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, c.width);
  EXPECT_EQ(gif->height, c.height);
  // An assertion rather than an expectation, because entry 31 is read next.
  ASSERT_EQ(gif->palette.size(), 256u);
  EXPECT_EQ(gif->palette[31].Red, 255);
  // One frame in 2 is kept here. Unlike the rounded-up count in the test above, this quotient
  // rounds down, so the two agree only while AnimationFrames is even.
  ASSERT_EQ(gif->frames.size(), static_cast<std::size_t>(AnimationFrames / 2));
  for (std::size_t j = 0; j < gif->frames.size(); ++j) {
    const std::string name = testing_support::FrameFileName(static_cast<int>(j) * 2);
    const auto png = testing_support::ReadPng((scratch / "frames" / name).string());
    ASSERT_TRUE(png) << name;
    ASSERT_EQ(gif->frames[j], testing_support::RepeatedPicture(png->pixels, c.width, c.height, c.place))
        << "kept frame " << j << " is not " << name << " repeated";
  }
}

// Each frame pixel 2 wide and 2 or 3 tall; and with black bars above and below.
INSTANTIATE_TEST_SUITE_P(Sizes, EnlargedGif,
                         testing::Values(SizeCase{"640x480", 640, 480, {0, 0, 640, 480}},
                                         SizeCase{"640x600", 640, 600, {0, 60, 640, 480}}));

TEST_F(RecordingTest, UnwritableFileIsFoundBeforeTheRun) {
  std::ofstream(scratch / "file") << "x";
  fs::create_directory(scratch / "folder.gif");
  // Three ways to be unwritable: a regular file used as a folder, a folder that does not exist,
  // and a target that is itself a folder.
  for (const fs::path& target :
       {scratch / "file" / "run.gif", scratch / "missing" / "run.gif", scratch / "folder.gif"}) {
    const ProcessResult result =
        testing_support::RunProcess({Program, "--display", "none", "--record", target.string()});
    EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << target;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("dotsphere: cannot record to ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // The listing also shows that the missing folder was not created.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "folder.gif"}));
}

// The shell sets the limit and then replaces itself with the program, which inherits it; the
// status and messages read here are therefore the program's own.
TEST_F(RecordingTest, FailureDuringTheRecordingLeavesNoFile) {
  // A file-size limit of 512 bytes fails the recording after its first frames.
  const ProcessResult result =
      testing_support::RunProcess({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"", Program, "--display", "none",
                                   "--record", (scratch / "run.gif").string()});
  // Going over the limit raises SIGXFSZ, which by default kills the process. This exit status
  // requires that the program outlives the signal and sees the write fail.
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
  EXPECT_TRUE(result.err.starts_with("dotsphere: cannot record to ")) << result.err;
  EXPECT_NE(result.err.find("File too large"), std::string::npos) << "the system's reason: " << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dotsphere
