// --record in the formats beyond the GIF: each file read back by FFmpeg's own tools (and the
// APNG also chunk by chunk), frame by frame against the frames the run wrote with --frames.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "host/picture/palette.hpp"
#include "host/recorders/rational.hpp"
#include "host/recorders/video/video_interface.hpp"
#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "scene/scene_data.hpp"
#include "support/lossy_picture.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/repeated_picture.hpp"
#include "support/scratch_folder.hpp"
#include "system/module_loader.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

using testing_support::Program;
const std::string Ffprobe = DOTSPHERE_FFPROBE;
const std::string Ffmpeg = DOTSPHERE_FFMPEG;
// The checks below take this as 400: one of them reads "of 400 frames left" as fixed text, and 400
// frames at 35043/500 a second give the 5.707 s of the next constant.
constexpr int Frames = AnimationFrames;
// The rate is a fraction num/den in frames a second, so the length is frames * den / num: 400 *
// 500 / 35043. Only den and num are turned into doubles; the fraction itself stays exact.
constexpr double Duration = Frames * static_cast<double>(host::OriginalRecordingRate.den) /
                            static_cast<double>(host::OriginalRecordingRate.num);  // 5.707 s

using Picture = std::vector<std::uint8_t>;  // 320x200 palette indices

// What ffprobe says about the first video stream and the container, as key=value lines.
std::map<std::string, std::string> Probe(const fs::path& file, bool countFrames) {
  // With -count_frames ffprobe decodes the stream and fills nb_read_frames; with -count_packets it
  // merely reads the packets, which is quicker, and fills nb_read_packets. A caller must look up
  // the count it asked for. The exit status is not looked at here: a key that ffprobe did not
  // print reads as an empty string through operator[], and the comparison with it fails.
  const ProcessResult result = testing_support::RunProcess(
      {Ffprobe, "-v", "error", countFrames ? "-count_frames" : "-count_packets", "-select_streams", "v:0",
       "-show_entries",
       "stream=codec_name,pix_fmt,width,height,sample_aspect_ratio,r_frame_rate,avg_frame_rate,nb_read_frames,"
       "nb_read_packets,duration:format=duration:format_tags",
       "-of", "default", file.string()});
  std::map<std::string, std::string> values;
  std::istringstream lines(result.out);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    // Containers differ in the case of their tag names (COMMENT or comment), so the whole line is
    // lowered. That lowers the values too: text searched for in them must be in lower case.
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    // "[stream]" becomes the prefix "stream.", which tells the stream's duration from the
    // container's: "stream.duration" and "format.duration". A closing "[/stream]" leaves the
    // prefix as it is until the next section opens.
    if (line.starts_with("[") && !line.starts_with("[/")) section = line.substr(1, line.size() - 2) + ".";
    // The line is split at its first '=', so a value that has one itself, as a comment tag may,
    // stays whole.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    values[section + line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// "35043/500" as a number.
double RateOf(const std::string& fraction) {
  // "35043/500" gives 70.086. Without a slash the result is NAN, which is near no number, so that
  // an EXPECT_NEAR on a missing rate fails.
  const std::size_t slash = fraction.find('/');
  if (slash == std::string::npos) return NAN;
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// Every frame decoded by ffmpeg to packed RGB at its own size.
std::vector<std::vector<std::uint8_t>> DecodeRgb(const fs::path& file, int width, int height) {
  // With passthrough FFmpeg neither repeats nor drops frames to even out their times, so the
  // number of frames returned is the number the file holds.
  testing_support::OutputStream decoder({Ffmpeg, "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt",
                                         "rgb24", "-vsync", "passthrough", "-"});
  std::vector<std::vector<std::uint8_t>> frames;
  // Three bytes a pixel, rows without padding: 320x200 gives 192000 bytes. The output has no marks
  // between frames, so a wrong width or height would cut it in the wrong places.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3);
  while (decoder.Read(frame.data(), frame.size())) frames.push_back(frame);
  // Output left over after the last whole frame would mean that the size given is not the file's
  // own; a decoder that failed midway shows in its exit status.
  EXPECT_TRUE(decoder.AtEnd());
  EXPECT_EQ(decoder.Finish(), 0);
  return frames;
}

// Goes through the same default palette that the recordings are expected to carry, so the result
// can be compared byte for byte with a frame from DecodeRgb.
std::vector<std::uint8_t> ToRgb(const Picture& picture) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.size() * 3);
  for (std::uint8_t index : picture) {
    const host::Rgb8 colour = host::DefaultColour(index);
    rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
  }
  return rgb;
}

// The module is looked for where the build puts it, next to the program under test. The tests copy
// it, cut it short or load it from there.
fs::path ModuleBesideProgram() { return fs::path(Program).parent_path() / "dotsphere-video.so"; }

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every occurrence of `from` in `bytes` replaced by `to`, of the same length.
std::string Replaced(std::string bytes, std::string_view from, std::string_view to) {
  // The bytes are those of a library, where a change of length would move everything behind it
  // away from the offsets its headers state.
  EXPECT_EQ(from.size(), to.size());
  std::size_t found = 0;
  // The search goes on behind the text just put in, so a replacement that resembled the original
  // would not be replaced again.
  for (std::size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += from.size(), ++found)
    bytes.replace(at, from.size(), to);
  // Without a match the copy would still be the real module, and a test that expects it to be
  // refused would be testing the wrong thing.
  EXPECT_GT(found, 0u) << from;
  return bytes;
}

// This build's interface with its revision changed.
std::string OtherInterface() {
  std::string other(host::VideoInterface);
  // Changes the last character alone: a 1 becomes 2, a 9 becomes 8. The result differs from this
  // build's interface and has the same length, as Replaced needs.
  other.back() = other.back() == '9' ? '8' : static_cast<char>(other.back() + 1);
  return other;
}

// Each test has a scratch folder of its own, so Entries can be compared with the exact list of
// files a run should leave, and a stray temporary file fails the test.
class VideoTest : public testing::Test {
 protected:
  // A run unpaced with the given seed, its frames in "frames" and the recording in `name`.
  ProcessResult Record(const std::string& name, std::vector<std::string> more = {}) {
    // The seed is fixed, and the tests that look into a recording's comment search for this very
    // "--seed 31337". Since the rate is set here already, tests that need another rate build their
    // own command line.
    std::vector<std::string> arguments{Program,
                                       "--display",
                                       "none",
                                       "--rate",
                                       "0",
                                       "--seed",
                                       "31337",
                                       "--frames",
                                       Folder(),
                                       "--record",
                                       (scratch / name).string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return testing_support::RunProcess(arguments);
  }
  std::string Folder() const { return (scratch / "frames").string(); }
  // Reads back what the run wrote with --frames: the reference the recordings are compared with. A
  // frame that cannot be read is reported and stands as an empty picture, so the later ones keep
  // their numbers.
  std::vector<Picture> Pictures() const {
    std::vector<Picture> pictures;
    for (int i = 0; i < Frames; ++i) {
      const auto png = testing_support::ReadPng((scratch / "frames" / testing_support::FrameFileName(i)).string());
      EXPECT_TRUE(png) << i;
      pictures.push_back(png ? png->pixels : Picture{});
    }
    return pictures;
  }
  // Lists the whole scratch folder, the "frames" folder included when the run wrote one.
  std::vector<std::string> Entries() const { return testing_support::EntryNames(scratch); }

  // Must be declared before `scratch`, which is bound to this member's path as the fixture is
  // built.
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
};

// --- The animated PNG, read chunk by chunk ---------------------------------------------------

std::uint32_t Be32(const std::uint8_t* p) {
  // PNG stores numbers with the highest byte first: 00 00 01 40 is 320. The bytes are widened
  // before the shift, since by themselves they would be promoted to a signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// What one fcTL chunk says, and the image data that follows it. ParseApng fills it by position, so
// the order of the fields matters.
struct ApngFrame {
  std::uint32_t width, height, left, top;
  std::uint16_t delayNum, delayDen;
  int dispose, blend;
  std::vector<std::uint8_t> data;  // compressed, IDAT or fdAT pieces joined
};

// ParseApng's findings. The two flags start true and are cleared by the first chunk that breaks
// the rule, so the tests can check them once for the whole file.
struct Apng {
  bool crcsGood = true;
  bool sequenceGood = true;
  std::vector<std::string> chunkOrder;
  std::vector<std::uint8_t> header, palette, phys, actl;
  std::string text;
  std::vector<ApngFrame> frames;
};

// Walks through the chunks once and sorts their contents by type, judging little itself: the tests
// check the values. Frames are built up in file order, an fcTL opening one and the image data
// after it going to the one opened last.
Apng ParseApng(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Apng apng;
  // The fcTL and fdAT chunks share one count: the first fcTL is 0, its IDAT has no number, the
  // next fcTL is 1 and its fdAT 2.
  std::uint32_t nextSequence = 0;
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  // A chunk is its length, its type, the data and a checksum: 12 bytes beside the data, which is
  // the least that must be left to read one.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = Be32(&bytes[at]);
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const std::uint8_t* data = &bytes[at + 8];
    // A length that runs beyond the file ends the walk before the data is touched. IEND is then
    // not the last chunk in the list, which the test of the chunk order notices.
    if (at + 12 + length > bytes.size()) break;
    // The checksum covers the type and the data but not the length field, hence the start at the
    // type and the 4 bytes more. The stored value follows the data.
    if (crc32(0, &bytes[at + 4], length + 4) != Be32(data + length)) apng.crcsGood = false;
    // A run of chunks of one type counts once, so image data split over several IDATs is one entry
    // in the order.
    if (apng.chunkOrder.empty() || apng.chunkOrder.back() != type) apng.chunkOrder.push_back(type);
    const std::vector<std::uint8_t> body(data, data + length);
    // The expected number goes up by one per call whether or not it matched.
    const auto sequenced = [&](const std::uint8_t* p) {
      if (Be32(p) != nextSequence++) apng.sequenceGood = false;
    };
    if (type == "IHDR") apng.header = body;
    if (type == "PLTE") apng.palette = body;
    if (type == "pHYs") apng.phys = body;
    if (type == "acTL") apng.actl = body;
    // The keyword, a zero byte and the text are kept together. A std::string holds the zero, so a
    // search still reaches the text behind it.
    if (type == "tEXt") apng.text.assign(body.begin(), body.end());
    if (type == "fcTL") {
      sequenced(data);
      // The offsets count from the sequence number at 0: width 4, height 8, left 12, top 16, the
      // delay's two halves 20 and 22, dispose 24 and blend 25.
      apng.frames.push_back({Be32(data + 4),
                             Be32(data + 8),
                             Be32(data + 12),
                             Be32(data + 16),
                             Be16(data + 20),
                             Be16(data + 22),
                             data[24],
                             data[25],
                             {}});
    }
    // Image data belongs to the animation only if an fcTL came before it. Otherwise it is a still
    // picture for viewers that know no APNG, and the first frame is left for later.
    if (type == "IDAT" && !apng.frames.empty())
      apng.frames.back().data.insert(apng.frames.back().data.end(), data, data + length);
    if (type == "fdAT") {
      sequenced(data);
      // The first 4 bytes are the sequence number and no part of the compressed stream, so they
      // are left out when the pieces are joined. An fcTL must have come first to open the frame.
      apng.frames.back().data.insert(apng.frames.back().data.end(), data + 4, data + length);
    }
    at += 12 + length;
  }
  return apng;
}

// Each frame's rectangle unpacked and drawn over the one before, as the frames say.
std::vector<Picture> ComposeApng(const Apng& apng) {
  // The canvas is kept from frame to frame and each rectangle overwrites its part. That is right
  // for dispose 0 and blend 0, which the exactness test checks for itself. On a bad header or
  // rectangle the list comes back short, and the callers' comparison of sizes fails.
  std::vector<Picture> pictures;
  if (apng.header.size() != 13) return pictures;
  const std::uint32_t width = Be32(&apng.header[0]), height = Be32(&apng.header[4]);
  Picture canvas(static_cast<std::size_t>(width) * height, 0);
  for (const ApngFrame& frame : apng.frames) {
    // Checked before the copy below, which would otherwise write outside the canvas.
    if (frame.left + frame.width > width || frame.top + frame.height > height) {
      ADD_FAILURE() << "a frame beyond the image";
      return pictures;
    }
    // Each row has a filter byte in front: a full 320x200 frame unpacks to 321 * 200 = 64200
    // bytes.
    std::vector<std::uint8_t> rows((frame.width + 1) * frame.height);
    // Goes in as the room there is and comes back as the bytes unpacked; both must agree, or the
    // rectangle and its data do not belong together.
    uLongf size = rows.size();
    EXPECT_EQ(uncompress(rows.data(), &size, frame.data.data(), frame.data.size()), Z_OK);
    EXPECT_EQ(size, rows.size());
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      // Filter 0 means that the row's bytes are the palette indices as they stand. Other filters
      // are not undone here, so one would be reported, not decoded.
      EXPECT_EQ(rows[y * (frame.width + 1)], 0) << "filter";
      // A rectangle at left 10, top 2 in a 320 wide image starts at 2 * 320 + 10 = 650. The source
      // skips the filter byte of its row.
      std::memcpy(&canvas[(frame.top + y) * width + frame.left], &rows[y * (frame.width + 1) + 1], frame.width);
    }
    // Stores a copy, as the canvas goes on changing with the next rectangle.
    pictures.push_back(canvas);
  }
  return pictures;
}

// The rate options given to the program and the delay they must lead to, as a fraction of a
// second.
struct ApngCase {
  std::vector<std::string> rate;
  std::uint16_t delayNum, delayDen;
};

class ApngRecording : public VideoTest, public testing::WithParamInterface<ApngCase> {};

// Follows one recording from its chunks to its pixels. The structure is checked before the
// pictures, since a wrong size or a missing chunk explains a wrong picture better than the picture
// does.
TEST_P(ApngRecording, HoldsEveryFrameExactlyWithItsExactDelay) {
  const ApngCase& c = GetParam();
  std::vector<std::string> arguments{Program,  "--display", "none",
                                     "--seed", "31337",     "--frames",
                                     Folder(), "--record",  (scratch / "run.png").string()};
  arguments.insert(arguments.end(), c.rate.begin(), c.rate.end());
  const ProcessResult result = testing_support::RunProcess(arguments);
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  // Beside the frames nothing but the finished file may be left.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"frames", "run.png"}));

  const Apng apng = ParseApng(scratch / "run.png");
  EXPECT_TRUE(apng.crcsGood);
  EXPECT_TRUE(apng.sequenceGood);
  // The animation control and the first frame's control come before the image data.
  ASSERT_GE(apng.chunkOrder.size(), 3u);
  EXPECT_EQ(apng.chunkOrder.front(), "IHDR");
  EXPECT_EQ(apng.chunkOrder.back(), "IEND");
  // The place of a type's first appearance in the list, where repeats in a row count once.
  const auto position = [&](const std::string& type) {
    return std::find(apng.chunkOrder.begin(), apng.chunkOrder.end(), type) - apng.chunkOrder.begin();
  };
  // A chunk that is missing is at the end of the list.
  ASSERT_LT(position("IDAT"), std::ssize(apng.chunkOrder));
  EXPECT_LT(position("acTL"), position("IDAT"));
  EXPECT_LT(position("PLTE"), position("IDAT"));
  ASSERT_EQ(apng.header.size(), 13u);
  EXPECT_EQ(Be32(&apng.header[0]), 320u);
  EXPECT_EQ(Be32(&apng.header[4]), 200u);
  EXPECT_EQ(apng.header[8], 8);  // bit depth
  EXPECT_EQ(apng.header[9], 3);  // palette
  // 256 colours of 3 bytes each. The full palette is written and must equal the default one entry
  // for entry.
  ASSERT_EQ(apng.palette.size(), 768u);
  for (int i = 0; i < 256; ++i) {
    const host::Rgb8 colour = host::DefaultColour(static_cast<std::uint8_t>(i));
    EXPECT_EQ((host::Rgb8{apng.palette[3 * i], apng.palette[3 * i + 1], apng.palette[3 * i + 2]}), colour) << i;
  }
  // Two numbers of 4 bytes, across and down, and one byte for the unit.
  ASSERT_EQ(apng.phys.size(), 9u);
  // At this shape 320x200 pixels stand as 320 * 5 to 200 * 6, that is 1600 to 1200, or 4:3.
  EXPECT_EQ(Be32(&apng.phys[0]), 6u);  // 6 pixels across to 5 down: each 5 wide to 6 tall
  EXPECT_EQ(Be32(&apng.phys[4]), 5u);
  EXPECT_NE(apng.text.find("--seed 31337"), std::string::npos) << apng.text;
  ASSERT_EQ(apng.actl.size(), 8u);
  EXPECT_EQ(Be32(&apng.actl[0]), static_cast<std::uint32_t>(Frames));
  // In an APNG zero plays stands for repeating without end.
  EXPECT_EQ(Be32(&apng.actl[4]), 0u) << "loops like the GIF";

  ASSERT_EQ(apng.frames.size(), static_cast<std::size_t>(Frames));
  // There is nothing to draw over yet, so the first frame has to cover the whole image; later ones
  // may be smaller.
  EXPECT_EQ(apng.frames[0].width, 320u);
  EXPECT_EQ(apng.frames[0].height, 200u);
  for (const ApngFrame& frame : apng.frames) {
    EXPECT_EQ(frame.delayNum, c.delayNum);
    EXPECT_EQ(frame.delayDen, c.delayDen);
    // Dispose 0 leaves the canvas as it is and blend 0 overwrites it, transparency and all.
    // ComposeApng relies on both.
    EXPECT_EQ(frame.dispose, 0);
    EXPECT_EQ(frame.blend, 0);
    EXPECT_LE(frame.left + frame.width, 320u);
    EXPECT_LE(frame.top + frame.height, 200u);
  }
  const std::vector<Picture> expected = Pictures();
  const std::vector<Picture> composed = ComposeApng(apng);
  ASSERT_EQ(composed.size(), expected.size());
  // An assertion, so that the first wrong frame ends the test instead of filling the log with
  // hundreds of pictures.
  for (int i = 0; i < Frames; ++i) ASSERT_EQ(composed[i], expected[i]) << "frame " << i;
}

// Unpaced, the recording keeps the original rate, so a frame lasts 500/35043 s. A rate with a
// fraction must be exact too: 800.5 is 1601/2, so a frame lasts 2/1601 s.
INSTANTIATE_TEST_SUITE_P(Rates, ApngRecording,
                         testing::Values(ApngCase{{"--rate", "0"}, 500, 35043}, ApngCase{{"--rate", "400"}, 1, 400},
                                         ApngCase{{"--rate", "800.5"}, 2, 1601}));

// The enlargement repeats palette indices, so the file must stay a palette image and can still be
// compared exactly.
TEST_F(VideoTest, AnEnlargedApngRepeatsEachFramePixelWithBlackBarsAndSquarePixels) {
  const ProcessResult result = Record("run.png", {"--record-size", "800x480"});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  const Apng apng = ParseApng(scratch / "run.png");
  EXPECT_TRUE(apng.crcsGood);
  ASSERT_EQ(apng.header.size(), 13u);
  EXPECT_EQ(Be32(&apng.header[0]), 800u);
  EXPECT_EQ(Be32(&apng.header[4]), 480u);
  EXPECT_EQ(apng.header[9], 3) << "palette";
  EXPECT_EQ(apng.palette.size(), 768u);
  ASSERT_EQ(apng.phys.size(), 9u);
  // Equal numbers across and down mean square pixels.
  EXPECT_EQ(Be32(&apng.phys[0]), Be32(&apng.phys[4])) << "the 4:3 shape is in the repeats";
  const std::vector<Picture> expected = Pictures();
  const std::vector<Picture> composed = ComposeApng(apng);
  ASSERT_EQ(composed.size(), expected.size());
  // At 480 rows a 4:3 picture is 640 wide, which leaves (800 - 640) / 2 = 80 columns of black on
  // either side. Across, 640 / 320 repeats a pixel twice; down, 480 / 200 is 2.4 rows on average.
  for (int i = 0; i < Frames; ++i)
    ASSERT_EQ(composed[i], testing_support::RepeatedPicture(expected[i], 800, 480, {80, 0, 640, 480})) << "frame " << i;
}

// The tests above read the file with this file's own parser. Here an independent decoder has to
// find the same frames, so an error shared by recorder and parser would show.
TEST_F(VideoTest, ApngPlaysInFfmpegAsTheFramesDrawn) {
  const ProcessResult result = Record("run.png");
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  auto probe = Probe(scratch / "run.png", true);
  EXPECT_EQ(probe["stream.codec_name"], "apng");
  EXPECT_EQ(probe["stream.nb_read_frames"], std::to_string(Frames));
  EXPECT_EQ(probe["stream.width"], "320");
  EXPECT_EQ(probe["stream.height"], "200");
  // FFmpeg counts APNG time in 1/100000 s, so it can state the rate only to that.
  EXPECT_NEAR(1.0 / RateOf(probe["stream.r_frame_rate"]), 500.0 / 35043.0, 1e-5);
  const std::vector<Picture> expected = Pictures();
  const auto decoded = DecodeRgb(scratch / "run.png", 320, 200);
  ASSERT_EQ(decoded.size(), expected.size());
  // Compared in RGB, as the decoder is asked for colours and not for palette indices.
  for (int i = 0; i < Frames; ++i) ASSERT_EQ(decoded[i], ToRgb(expected[i])) << "frame " << i;
}

// --- FFV1 in Matroska ------------------------------------------------------------------------

TEST_F(VideoTest, Ffv1HoldsEveryFrameExactlyAtTheOriginalShape) {
  // FFV1 loses nothing, so the decoded colours are compared for equality and not for likeness as
  // in the lossy videos.
  const ProcessResult result = Record("run.mkv");
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  auto probe = Probe(scratch / "run.mkv", true);
  EXPECT_EQ(probe["stream.codec_name"], "ffv1");
  EXPECT_EQ(probe["stream.nb_read_frames"], std::to_string(Frames));
  EXPECT_EQ(probe["stream.width"], "320");
  EXPECT_EQ(probe["stream.height"], "200");
  // A pixel is 5 wide to 6 tall, as in the APNG, and 320x200 shows as 4:3 without being scaled.
  EXPECT_EQ(probe["stream.sample_aspect_ratio"], "5:6");
  EXPECT_NEAR(std::stod(probe["format.duration"]), Duration, 0.001);
  // Matroska keeps time in milliseconds: its stated rate is the nearest it can say.
  EXPECT_NEAR(RateOf(probe["stream.avg_frame_rate"]), 70.086, 1e-4);
  // Probe has lowered the comment, which this text survives since it has no capitals.
  EXPECT_NE(probe["format.tag:comment"].find("--seed 31337"), std::string::npos) << probe["format.tag:comment"];
  const std::vector<Picture> expected = Pictures();
  const auto decoded = DecodeRgb(scratch / "run.mkv", 320, 200);
  ASSERT_EQ(decoded.size(), expected.size());
  for (int i = 0; i < Frames; ++i) ASSERT_EQ(decoded[i], ToRgb(expected[i])) << "frame " << i;
}

// --- The lossy videos ------------------------------------------------------------------------

// Every decoded frame against the sharp upscale of the frame drawn. 40 dB over the whole
// picture is far above visible loss (the lossy encoders reach about 50 dB here).
constexpr double LeastPsnr = 40.0;

// The name's ending picks the format; the codec is the one ffprobe must report, and it names the
// test as well.
struct LossyCase {
  std::string name;
  std::string codec;
  int width, height;
};

class LossyRecording : public VideoTest, public testing::WithParamInterface<LossyCase> {};

// Loss rules out an exact comparison, so each decoded frame is measured against a scaled copy of
// the frame drawn. Comparing by index also checks the order: a dropped or repeated frame would set
// the rest against the wrong pictures.
TEST_P(LossyRecording, ShowsEveryFrameSharplyScaledAtItsTime) {
  const LossyCase& c = GetParam();
  const ProcessResult result =
      Record(c.name, {"--record-size", std::to_string(c.width) + "x" + std::to_string(c.height)});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  auto probe = Probe(scratch / c.name, true);
  EXPECT_EQ(probe["stream.codec_name"], c.codec);
  EXPECT_EQ(probe["stream.pix_fmt"], "yuv420p");
  EXPECT_EQ(probe["stream.nb_read_frames"], std::to_string(Frames));
  EXPECT_EQ(probe["stream.width"], std::to_string(c.width));
  EXPECT_EQ(probe["stream.height"], std::to_string(c.height));
  // The 4:3 shape is put into the pixels by scaling, unlike in the Matroska file, so the pixels
  // themselves are square.
  EXPECT_EQ(probe["stream.sample_aspect_ratio"], "1:1");
  EXPECT_NEAR(std::stod(probe["format.duration"]), Duration, 0.001);
  EXPECT_NE(probe["format.tag:comment"].find("--seed 31337"), std::string::npos) << probe["format.tag:comment"];

  const std::vector<Picture> expected = Pictures();
  const auto decoded = DecodeRgb(scratch / c.name, c.width, c.height);
  ASSERT_EQ(decoded.size(), expected.size());
  // The worst frame decides, so that a single bad one cannot hide in an average over 400.
  double least = INFINITY;
  for (int i = 0; i < Frames; ++i) {
    const std::vector<std::uint8_t> upscaled = testing_support::SharpUpscale(expected[i], c.width, c.height);
    // The error is spread over the bytes of the frame, three to a pixel, not over its pixels.
    least =
        std::min(least, testing_support::Psnr(testing_support::SquaredError(decoded[i], upscaled), decoded[i].size()));
  }
  EXPECT_GE(least, LeastPsnr);
}

// A 4:3 size scaled by a whole factor and the rest linearly, and a 16:9 one with black bars.
INSTANTIATE_TEST_SUITE_P(Formats, LossyRecording,
                         testing::Values(LossyCase{"run.mp4", "h264", 640, 480},
                                         LossyCase{"run.webm", "vp9", 640, 360}),
                         [](const auto& info) { return info.param.codec; });

// Checks the container more than the picture: 1600x1200 is the frame enlarged by the whole factors
// 5 and 6, which comes to 4:3 exactly.
TEST_F(VideoTest, Mp4AtTheDefaultSizeIsTimedExactlyAndPlaysWhileItLoads) {
  const ProcessResult result = Record("run.mp4");
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  // Counts packets instead of decoding 400 pictures of this size.
  auto probe = Probe(scratch / "run.mp4", false);
  EXPECT_EQ(probe["stream.codec_name"], "h264");
  EXPECT_EQ(probe["stream.pix_fmt"], "yuv420p");
  EXPECT_EQ(probe["stream.width"], "1600");
  EXPECT_EQ(probe["stream.height"], "1200");
  EXPECT_EQ(probe["stream.sample_aspect_ratio"], "1:1");
  EXPECT_EQ(probe["stream.nb_read_packets"], std::to_string(Frames));
  // Compared as text, since the fraction has to be kept exactly and not as a rounded value near
  // it.
  EXPECT_EQ(probe["stream.r_frame_rate"], "35043/500");
  EXPECT_EQ(probe["stream.avg_frame_rate"], "35043/500");
  EXPECT_NEAR(std::stod(probe["stream.duration"]), Duration, 1e-6);
  // The index (moov) comes before the pictures (mdat), so that playback starts at once.
  std::ifstream in(scratch / "run.mp4", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A missing mdat would be npos, the largest value, and let the comparison below pass, so it is
  // ruled out first. A missing moov makes the comparison fail by the same value.
  const std::size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
}

// Byte for byte the same, so neither the time of day nor the speed of the run may find its way
// into the file. The paced run uses the rate that an unpaced recording is given: 70.086 is
// 35043/500.
TEST_F(VideoTest, APacedRunRecordsTheSameFileAsAnUnpacedOne) {
  for (const char* rate : {"0", "70.086"}) {
    const std::string name = std::string("run-") + rate + ".webm";
    const ProcessResult result =
        testing_support::RunProcess({Program, "--display", "none", "--rate", rate, "--seed", "7", "--record",
                                     (scratch / name).string(), "--record-size", "64x48"});
    ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  }
  std::ifstream unpaced(scratch / "run-0.webm", std::ios::binary), paced(scratch / "run-70.086.webm", std::ios::binary);
  const std::string a{std::istreambuf_iterator<char>(unpaced), std::istreambuf_iterator<char>()};
  const std::string b{std::istreambuf_iterator<char>(paced), std::istreambuf_iterator<char>()};
  // Two files that could not be read would be equal as well.
  EXPECT_FALSE(a.empty());
  // Compared by hand, so that a difference does not print two binary files.
  EXPECT_TRUE(a == b) << "the two recordings differ";
}

// --- Errors ----------------------------------------------------------------------------------

TEST_F(VideoTest, AFormatOrSizeThatCannotBeMadeIsAUsageErrorBeforeAnythingIsWritten) {
  // In order: an ending that is no format, no ending, a size for the formats that take none, a
  // size with nothing to record, an odd width and a size without a height.
  const std::vector<std::vector<std::string>> cases{
      {"--record", (scratch / "run.avi").string()},
      {"--record", (scratch / "run").string()},
      {"--record", (scratch / "run.mkv").string(), "--record-size", "640x480"},
      {"--record", (scratch / "run.gif").string(), "--record-size", "320x200"},
      {"--record-size", "640x480"},
      {"--record", (scratch / "run.mp4").string(), "--record-size", "641x480"},
      {"--record", (scratch / "run.mp4").string(), "--record-size", "640"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> arguments{Program, "--display", "none"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProcessResult result = testing_support::RunProcess(arguments);
    EXPECT_EQ(result.exitStatus, platform::ExitUsage) << options[1];
    EXPECT_TRUE(result.err.starts_with("dotsphere: ")) << result.err;
    EXPECT_TRUE(result.err.ends_with("\nTry 'dotsphere --help' for more information.\n")) << result.err;
    // Two lines in all: the reason and the hint.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
  }
  const ProcessResult unknown = testing_support::RunProcess({Program, "--record", "run.avi"});
  EXPECT_NE(unknown.err.find(".gif, .mp4, .webm, .png, .mkv"), std::string::npos) << unknown.err;
  // Nothing was created, not even an empty file under the names that have a valid ending.
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(VideoTest, FailuresLeaveNoFile) {
  // An ordinary file standing where a folder is needed: a path through it cannot be opened, and
  // neither can one through a folder that does not exist.
  std::ofstream(scratch / "file") << "x";
  for (const std::string name : {"run.mp4", "run.webm", "run.mkv", "run.png"}) {
    for (const fs::path& target : {scratch / "file" / name, scratch / "missing" / name}) {
      const ProcessResult result =
          testing_support::RunProcess({Program, "--display", "none", "--record", target.string()});
      EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << target;
      EXPECT_TRUE(result.err.starts_with("dotsphere: cannot record to ")) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // A file-size limit of 512 bytes fails the recording once its first frames are out.
    std::vector<std::string> arguments{
        "/bin/sh", "-c",       "ulimit -f 1; exec \"$0\" \"$@\"", Program, "--display", "none", "--rate",
        "0",       "--record", (scratch / name).string()};
    // The video encoders get a small picture to be quick. The .mkv must go without, as a size for
    // it is a usage error and would end the run before it reached the limit.
    if (name == "run.mp4" || name == "run.webm") arguments.insert(arguments.end(), {"--record-size", "64x48"});
    // The shell takes the first argument after its script as $0, here the program. With exec the
    // program replaces the shell and keeps the limit, so the status is the program's own.
    const ProcessResult result = testing_support::RunProcess(arguments);
    EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << name;
    EXPECT_TRUE(result.err.starts_with("dotsphere: cannot record to ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // The recording had begun when it failed, so the part already written has to be gone again.
    EXPECT_EQ(Entries(), std::vector<std::string>{"file"}) << name;
  }
}

// Out of memory (an address-space limit), the encoder's own words go into the program's one line
// and nothing a library prints by itself reaches stderr.
TEST_F(VideoTest, AnEncoderOutOfMemoryFailsWithOneLineAndNoFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  // The inner #if stands apart because a compiler without __has_feature could not parse the call
  // if both conditions were on one line.
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit allows";
#endif
#endif
  // The limit is 400000 KiB, about 410 MB. One 4096x2304 picture in yuv420p takes 4096 * 2304 *
  // 1.5 bytes, about 14 MB, so some 29 of them would fill it, leaving nothing for the program
  // itself.
  for (const std::string name : {"run.mp4", "run.webm"}) {
    const ProcessResult result = testing_support::RunProcess({"/bin/sh", "-c", "ulimit -v 400000; exec \"$0\" \"$@\"",
                                                              Program, "--display", "none", "--rate", "0", "--record",
                                                              (scratch / name).string(), "--record-size", "4096x2304"});
    EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << name << ": " << result.err;
    const std::string context = "dotsphere: cannot record to " + (scratch / name).string() + ": ";
    EXPECT_TRUE(result.err.starts_with(context)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.find(" [error]"), std::string::npos) << "a library's own line: " << result.err;
    // Memory the encoder lacked, in its words or FFmpeg's, not FFmpeg's generic code alone.
    EXPECT_EQ(result.err.find("Generic error"), std::string::npos) << result.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{}) << name;
  }
}

// FFmpeg is loaded from the program's own module only to record a video, found beside the
// program or in the installed library folder and nowhere else. A copy of the program without
// it refuses a video before writing anything, even with the real module in the folder it
// starts in and on LD_LIBRARY_PATH, and records every other format as before.
TEST_F(VideoTest, AProgramWithoutItsVideoModuleRefusesVideosAndRecordsTheRest) {
  const fs::path bin = scratch / "bin";
  const fs::path planted = scratch / "planted";
  const fs::path out = scratch / "out";
  for (const fs::path& folder : {bin, planted, out}) fs::create_directory(folder);
  fs::copy_file(Program, bin / "dotsphere");
  fs::copy_file(ModuleBesideProgram(), planted / "dotsphere-video.so");
  // The program reports the module under its resolved path, so the expected text needs the scratch
  // folder with links resolved. The recording's path is reported as it was given and stays as it
  // is.
  const std::string real = fs::canonical(scratch).string();
  // The shell takes the planted folder as $0, changes to it and then becomes the program, so the
  // real module lies in the folder it starts in.
  const auto run = [&](const std::string& name) {
    return testing_support::RunProcess(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", planted.string(), (bin / "dotsphere").string(), "--display",
         "none", "--rate", "0", "--record", (out / name).string()},
        {}, {"LD_LIBRARY_PATH=" + planted.string()});
  };
  const std::string context = "dotsphere: cannot record to " + (out / "run.mp4").string() + ": the video recorder ";

  // No module lies beside the program yet, so the line must name the installed folder, which is
  // found from the program's own place: bin/../lib. What stands between lib and dotsphere depends
  // on the system and is left open by checking the start and the end.
  const ProcessResult missing = run("run.mp4");
  EXPECT_EQ(missing.exitStatus, platform::ExitHostFailure);
  EXPECT_TRUE(missing.err.starts_with(context + real + "/lib/")) << missing.err;
  EXPECT_TRUE(missing.err.ends_with("/dotsphere/dotsphere-video.so did not load: No such file or directory\n"))
      << missing.err;
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
  EXPECT_EQ(missing.out, "");

  // Beside the program it is the one looked for, and whatever is there instead of a whole
  // module of this very build is refused with the reason, without hanging or crashing, before
  // any output exists.
  const fs::path module = bin / "dotsphere-video.so";
  const std::string whole = ReadBytes(ModuleBesideProgram());
  const std::string ours(host::VideoInterface);
  const auto write = [&](const std::string& bytes) { std::ofstream(module, std::ios::binary) << bytes; };
  // Each case plants one thing under the module's name and gives the start of the reason expected.
  // Sizes that depend on the build are left out. The ELF header takes 64 bytes, so 40 ends inside
  // it and 100 behind it. Opening a FIFO could wait for a writer and reading /dev/zero would not
  // end, so these two must be recognised by their kind.
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string reason;
  } cases[] = {
      {"not a library", [&] { write("not a library"); }, "it is not a library (no ELF header)"},
      {"cut inside the ELF header", [&] { write(whole.substr(0, 40)); },
       "it is cut short: 40 bytes, where its headers need 64"},
      {"cut inside the program headers", [&] { write(whole.substr(0, 100)); },
       "it is cut short: 100 bytes, where its headers need "},
      {"cut inside its code", [&] { write(whole.substr(0, 5000)); },
       "it is cut short: 5000 bytes, where its headers need "},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(module.c_str(), 0644), 0); }, "it is a FIFO, not a regular file"},
      {"a folder", [&] { fs::create_directory(module); }, "it is a directory"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", module); }, "it is a device, not a regular file"},
      {"of another interface", [&] { write(Replaced(whole, ours, OtherInterface())); },
       "it was built as " + OtherInterface() + ", this program as " + ours + "\n"},
      {"stating no interface", [&] { write(ReadBytes(DOTSPHERE_MODULE_WITHOUT_INTERFACE)); },
       "it is from an earlier build, which states no interface (this program: " + ours + ")\n"},
  };
  for (const auto& c : cases) {
    // Clears what the case before planted, be it a file, a FIFO or a folder. Of a link it removes
    // the link itself; left in place, the next write would go through it to the device.
    fs::remove_all(module);
    c.plant();
    const ProcessResult refused = run("run.mp4");
    EXPECT_EQ(refused.exitStatus, platform::ExitHostFailure) << c.what << ": " << refused.err;
    // The reasons that end in a line break pin the whole line; the others leave its end open.
    const std::string expected = context + real + "/bin/dotsphere-video.so did not load: " + c.reason;
    EXPECT_TRUE(refused.err.starts_with(expected)) << c.what << ": " << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << c.what << ": " << refused.err;
    // Refused before the output was opened, so there was nothing to clean up.
    EXPECT_EQ(testing_support::EntryNames(out), std::vector<std::string>{}) << c.what;
  }

  // The last case's module still lies beside the program, so the GIF is recorded although a module
  // that would be refused is there.
  const ProcessResult gif = run("run.gif");
  EXPECT_EQ(gif.exitStatus, platform::ExitFinished) << gif.err;
  EXPECT_EQ(testing_support::EntryNames(out), std::vector<std::string>{"run.gif"});
}

// The other side of the agreement: a program built otherwise that calls the module anyway
// (one that does not check) is refused by the module, before it reads the settings handed to it.
TEST_F(VideoTest, TheVideoModuleRefusesAProgramOfAnotherInterface) {
  const platform::Module module = platform::LoadModule(ModuleBesideProgram());
  // A symbol found by name carries no type, so the cast must match the entry point's real
  // signature.
  auto* open = reinterpret_cast<host::OpenVideoRecorder*>(platform::FindInModule(module, host::VideoRecorderEntry));
  ASSERT_NE(open, nullptr);
  host::RecordingSettings settings;
  settings.path = scratch / "run.mp4";
  settings.frames = Frames;
  // Another interface, an empty one and none at all. The cast on the null pointer gives the three
  // the same type, without which the list's type could not be deduced.
  for (const char* stated : {"dotsphere 0.0.1, video interface 1", "", static_cast<const char*>(nullptr)}) {
    try {
      // The call should throw, and then there is nothing to delete. Should it return a recorder
      // after all, that is freed and the test fails on the next line.
      delete open(stated, host::VideoFormat::Mp4, settings);
      ADD_FAILURE() << "accepted " << (stated != nullptr ? stated : "null");
    } catch (const platform::HostError& error) {
      // The null pointer is ruled out before the first character is read. A program that states
      // nothing is called "another" in the message.
      const bool named = stated != nullptr && *stated != '\0';
      EXPECT_EQ(error.what(), "the video recorder was built as " + std::string(host::VideoInterface) +
                                  ", the program as " + (named ? stated : "another"));
    }
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(VideoTest, AVideoThatOutlastsTheRunSaysHowManyFramesAreLeft) {
  // Unpaced, the run is over in a fraction of a second; encoding the WebM takes seconds more.
  // The terminal monitor's picture is gone by then, so the line no longer tears it.
  for (const std::vector<std::string>& monitor : std::vector<std::vector<std::string>>{
           {"--display", "none"}, {"--display", "terminal", "--terminal-graphics", "braille"}}) {
    std::vector<std::string> command{Program, "--rate", "0", "--record", (scratch / "run.webm").string()};
    command.insert(command.end(), monitor.begin(), monitor.end());
    const testing_support::TerminalResult run = testing_support::RunInTerminal(command);
    ASSERT_EQ(run.process.exitStatus, platform::ExitFinished) << monitor[1] << ": " << run.process.out;
    const std::string& shown = run.process.out;
    // The line is rewritten in place many times; the last of them is taken, and the count must
    // follow from there on.
    const std::size_t left = shown.rfind("dotsphere: finishing run.webm: ");
    ASSERT_NE(left, std::string::npos) << monitor[1] << ": " << shown;
    EXPECT_NE(shown.find(" of " + std::to_string(Frames) + " frames left", left), std::string::npos) << shown;
    if (monitor[1] == "terminal") {
      // While the terminal shows the animation, a progress line would be written into the picture.
      EXPECT_EQ(shown.find("dotsphere: recording run.webm"), std::string::npos) << "over the picture: " << shown;
      // This sequence leaves the terminal's alternate screen. Its last use must come before the
      // first finishing line, or that line would vanish with the picture.
      const std::size_t screenLeft = shown.rfind("\x1b[?1049l");
      ASSERT_NE(screenLeft, std::string::npos) << "the picture's screen is never left: " << shown;
      EXPECT_LT(screenLeft, shown.find("dotsphere: finishing run.webm: ")) << shown;
    }
    // Back to the start of the line and erase to its end: nothing may be printed after that.
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << monitor[1] << ": the line is erased at the end";
    EXPECT_EQ(Entries(), std::vector<std::string>{"run.webm"});
    // The next monitor records under the same name and must be seen to make the file itself.
    fs::remove(scratch / "run.webm");
  }
}

// The niceness of each of a process's threads, by thread id.
std::map<int, int> ThreadNiceness(int pid) {
  std::map<int, int> niceness;
  std::error_code error;
  // With the error code a process that has already ended gives an empty range instead of an
  // exception.
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in brackets and may hold spaces and brackets of its own, so the last
    // ')' is the one that closes it.
    const std::size_t name = text.rfind(')');
    if (name == std::string::npos) continue;  // gone meanwhile
    // The fields after the command name: state is the third, niceness the nineteenth.
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    // The text now starts at field 3, so counting from there makes the numbers those of the whole
    // line.
    for (int i = 3; i <= 19 && fields >> field; ++i)
      if (i == 19) niceness[std::stoi(task.path().filename().string())] = std::stoi(field);
  }
  return niceness;
}

// x264 starts threads of its own as it opens, which a show on a small machine has to compete
// with unless they give way to it as the encoder's worker does.
TEST_F(VideoTest, TheEncodersOwnThreadsGiveWayToTheShowAsItsWorkerDoes) {
  // The processors this process may run on are what counts, not those the machine has.
  cpu_set_t processors;
  ASSERT_EQ(sched_getaffinity(0, sizeof processors, &processors), 0);
  if (CPU_COUNT(&processors) < 2) GTEST_SKIP() << "on one processor x264 starts no threads";
  std::map<int, int> seen;
  int program = 0;
  // At 200 frames a second the 400 frames take two seconds, which keeps the threads alive long
  // enough to be seen.
  const ProcessResult result =
      testing_support::RunProcess({Program, "--display", "none", "--rate", "200", "--record",
                                   (scratch / "run.mp4").string(), "--record-size", "640x480"},
                                  [&](int pid) {
                                    program = pid;  // the program's thread has the process's id
                                    // The program's thread, the worker and at least two of x264's.
                                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                    // The threads appear while the encoder opens, so the list is
                                    // read anew until four are there at once. The deadline turns
                                    // threads that do not come into a failed count below, not a
                                    // test that hangs.
                                    while (seen.size() < 4 && std::chrono::steady_clock::now() < deadline) {
                                      seen = ThreadNiceness(pid);
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                    }
                                    EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, 60));
                                  });
  EXPECT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  ASSERT_GE(seen.size(), 4u) << "threads seen while recording";
  // Checked first, since operator[] would add a missing thread with niceness 0.
  ASSERT_TRUE(seen.contains(program));
  const int shows = seen[program];
  for (const auto& [thread, niceness] : seen) {
    // Threads other than the program's run 10 steps nicer than it, up to 19, the highest Linux
    // has: a show at 0 gives 10, one at 12 gives 19 and not 22.
    EXPECT_EQ(niceness, thread == program ? shows : std::min(shows + 10, 19)) << "thread " << thread;
  }
}

// The module built with an encoder that spends longer on each frame than a paced run gives it,
// as a big recording on a small machine does: the run keeps its pace all the same, and says how
// many frames are left once it is over, until the file is whole.
TEST_F(VideoTest, AnEncoderSlowerThanTheShowWorksBehindItWithoutMakingAFrameLate) {
  // The run takes place in this process and not in a child, so the test can put the slow module in
  // and ask for the late frames afterwards.
  const platform::Module module = platform::LoadModule(DOTSPHERE_SLOW_VIDEO_MODULE);
  auto* open = reinterpret_cast<host::OpenVideoRecorder*>(platform::FindInModule(module, host::VideoRecorderEntry));
  ASSERT_NE(open, nullptr);
  host::RecordingSettings recording;
  recording.path = scratch / "run.mkv";
  recording.frames = Frames;
  recording.comment = "behind the show";
  recording.showProgress = true;
  const fs::path said = scratch / "stderr";
  // Text still buffered belongs to the real stderr and must leave before the descriptor is
  // changed.
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  // The global open is named in full because the module's entry point is called `open` here.
  const int into = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(into, 0);
  dup2(into, STDERR_FILENO);
  // Descriptor 2 keeps the file open by itself.
  close(into);
  int late = -1;
  int status = -1;
  {
    // Owns the recorder for the block, while the run's settings hold a plain pointer to it. It
    // therefore outlives the run, and it is gone before stderr is put back, so what it writes up
    // to its end reaches the file.
    const std::unique_ptr<platform::FrameObserver> recorder(
        open(host::VideoInterface.data(), host::VideoFormat::Ffv1, recording));
    // The animation's state is global, so it is set to its start here in case an earlier run in
    // this process has moved it.
    Distance = InitialDistance;
    DistanceStep = InitialDistanceStep;
    platform::HostSettings run;
    // A frame is due every 14.3 ms, while 8 s over 400 frames is 20 ms for each, so the encoder
    // falls further behind as the run goes on.
    run.rate = platform::OriginalRefreshRate;  // 5.7 s, where the encoder needs 8 s or more
    run.seed = 7;
    run.observers.push_back(recorder.get());
    platform::BeginRun(std::move(run));
    status = RunAnimation();  // the recording is finished when the text mode is set
    platform::EndRun();
    late = platform::LateFrames();
  }
  // Flushed again before the change back, so that the last words go to the file and not to the
  // real stderr.
  std::fflush(stderr);
  dup2(kept, STDERR_FILENO);
  close(kept);

  EXPECT_EQ(status, platform::ExitFinished);
  // A busy machine can make a frame or two late on its own; a show that waits for the encoder
  // makes nearly every frame late.
  EXPECT_LT(late, Frames / 4) << "frames that came after their time";
  std::ifstream file(said, std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int> left;
  const std::regex finishing("dotsphere: finishing run\\.mkv: ([0-9]+) of 400 frames left");
  for (auto match = std::sregex_iterator(shown.begin(), shown.end(), finishing); match != std::sregex_iterator();
       ++match)
    left.push_back(std::stoi((*match)[1]));
  // Two counts at least are needed to see the number fall.
  ASSERT_GE(left.size(), 2u) << shown;
  // Sorted when read backwards means that the count does not rise; the second condition asks that
  // it fell at all. 120, 90, 90, 40 passes, but 90, 90 does not.
  EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend()) && left.front() > left.back()) << shown;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "the line is erased at the end";
  // However late the encoder was, no frame was dropped to catch up.
  EXPECT_EQ(Probe(recording.path, true)["stream.nb_read_frames"], std::to_string(Frames));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"run.mkv", "stderr"}));
}

TEST_F(VideoTest, ProgressIsShownOnATerminalAndTakenAwayAtTheEnd) {
  // A name that would set the terminal's title and clear its screen is shown escaped.
  const std::string name = "run\x1b]0;title\x07\x1b[2J.png";
  // Paced at 200 Hz the recording takes two seconds: long enough for the line to appear.
  const testing_support::TerminalResult run = testing_support::RunInTerminal(
      {Program, "--display", "none", "--rate", "200", "--record", (scratch / name).string()});
  ASSERT_EQ(run.process.exitStatus, platform::ExitFinished) << run.process.out;
  const std::string& shown = run.process.out;
  // The escape and bell characters have become plain text, a backslash and a code, which is why
  // the backslashes are doubled here.
  EXPECT_NE(shown.find("dotsphere: recording run\\x1b]0;title\\x07\\x1b[2J.png: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("/" + std::to_string(Frames) + " frames ("), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "the line is erased at the end";
  // Works on a copy with the line's own erase sequences, three characters each, taken out. An
  // escape or bell character still left must have come from the file's name.
  std::string controls = shown;
  for (std::size_t at; (at = controls.find("\x1b[K")) != std::string::npos;) controls.erase(at, 3);
  EXPECT_EQ(controls.find_first_of("\x1b\x07"), std::string::npos) << "only the line's own erasing";
  // The escaping is for display alone: on disk the file has the name it was given, control
  // characters included.
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace dotsphere
