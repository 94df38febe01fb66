/*
 * Maps file extensions to recorders through one table, Choices. FindRecorder returns the row for a
 * path, and that row's make function builds the recorder; a null make marks a format that this
 * build recognises but cannot record. RecorderExtensions lists either group.
 */
#include "host/recorders/recorders.hpp"

#include <array>
#include <cctype>

#include "host/recorders/apng_recorder.hpp"
#include "host/recorders/gif_recorder.hpp"
#ifdef DOTSPHERE_HAVE_FFMPEG
#include "host/recorders/video/video_module.hpp"
#endif

namespace dotsphere::host {

namespace {

std::unique_ptr<platform::FrameObserver> MakeGif(const RecordingSettings& settings) {
  return std::make_unique<GifRecorder>(settings);
}

std::unique_ptr<platform::FrameObserver> MakeApng(const RecordingSettings& settings) {
  return std::make_unique<ApngRecorder>(settings);
}

#ifdef DOTSPHERE_HAVE_FFMPEG
// The format is a template argument so that each instance is a plain function whose address the
// table can hold.
template <VideoFormat format>
std::unique_ptr<platform::FrameObserver> MakeVideo(const RecordingSettings& settings) {
  return LoadVideoRecorder(format, settings);
}
constexpr MakeRecorder* MakeMp4 = MakeVideo<VideoFormat::Mp4>;
constexpr MakeRecorder* MakeWebM = MakeVideo<VideoFormat::WebM>;
constexpr MakeRecorder* MakeFfv1 = MakeVideo<VideoFormat::Ffv1>;
#else
// Null instead of a missing row, so that FindRecorder still knows the extension; callers must test
// make before calling it.
constexpr MakeRecorder* MakeMp4 = nullptr;
constexpr MakeRecorder* MakeWebM = nullptr;
constexpr MakeRecorder* MakeFfv1 = nullptr;
#endif

// Lives as long as the program, so spans and pointers into it stay valid. RecorderExtensions names
// the formats in this order.
const std::array Choices{
    RecorderChoice{".gif", "looping GIF at most 50 frames a second (every second frame at 70.086 Hz), exact frames",
                   RecordScaling::RepeatPixels, MakeGif},
    RecorderChoice{".mp4", "H.264 video, every frame, scaled sharply to the 4:3 shape; plays in browsers and phones",
                   RecordScaling::SharpAndLinear, MakeMp4},
    RecorderChoice{".webm", "VP9 video, every frame, scaled sharply to the 4:3 shape", RecordScaling::SharpAndLinear,
                   MakeWebM},
    RecorderChoice{".png", "animated PNG, every frame losslessly: the palette indices and each frame's exact time",
                   RecordScaling::RepeatPixels, MakeApng},
    RecorderChoice{".mkv",
                   "FFV1 in Matroska, every frame losslessly at 320x200, each pixel stated as 5 wide and 6 tall",
                   RecordScaling::None, MakeFfv1},
};

bool SameExtension(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for most negative values, which a plain char may hold, hence the casts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::span<const RecorderChoice> RecorderChoices() { return Choices; }

const RecorderChoice* FindRecorder(const std::filesystem::path& path) {
  // The dot is kept, as in the table, and only the last extension counts: a.b.GIF gives .GIF and
  // finds .gif. A name without an extension gives an empty string and finds nothing.
  const std::string extension = path.extension().string();
  for (const RecorderChoice& choice : Choices)
    if (SameExtension(choice.extension, extension)) return &choice;
  return nullptr;
}

std::string RecorderExtensions(bool built) {
  std::string names;
  for (const RecorderChoice& choice : Choices) {
    // Without FFmpeg, true yields ".gif, .png" and false yields ".mp4, .webm, .mkv"; with it,
    // false yields an empty string.
    if ((choice.make != nullptr) != built) continue;
    if (!names.empty()) names += ", ";
    names += choice.extension;
  }
  return names;
}

}  // namespace dotsphere::host
