#include "host/recorders/gif_recorder.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/output/output_file.hpp"
#include "host/picture/palette.hpp"
#include "host/recorders/changed_area.hpp"
#include "platform/files.hpp"

namespace dotsphere::host {

namespace {

constexpr long ShortestDelay = 2;
constexpr long LongestDelay = 65535;  // the field has 16 bits

// giflib says "disk full?" for any failed write: the system's reason is more exact.
std::string GifReason(int error) {
  const bool writing =
      error == E_GIF_ERR_WRITE_FAILED || error == E_GIF_ERR_DISK_IS_FULL || error == E_GIF_ERR_CLOSE_FAILED;
  if (writing && errno != 0) return std::strerror(errno);
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "GIF library error";
}

}  // namespace

GifTiming TimeGif(double rate, int frames) {
  GifTiming timing;
  // Kept within 1 to `frames` before it becomes an int, so that no rate overflows it.
  const double every = std::ceil(rate / FastestGifRate - 1e-9);
  timing.keepEvery = static_cast<int>(std::clamp(every, 1.0, static_cast<double>(std::max(frames, 1))));
  const int kept = (frames + timing.keepEvery - 1) / timing.keepEvery;
  const auto startOf = [&](int keptIndex) {  // in 1/100 s, the exact time rounded
    const int frame = std::min(keptIndex * timing.keepEvery, frames);
    return static_cast<long>(std::lround(100.0 * frame / rate));
  };
  long shownUntil = 0;
  for (int j = 0; j < kept; ++j) {
    const long delay = std::clamp(startOf(j + 1) - shownUntil, ShortestDelay, LongestDelay);
    timing.delays.push_back(static_cast<int>(delay));
    shownUntil += delay;
  }
  return timing;
}

GifRecorder::GifRecorder(const RecordingSettings& settings)
    : output_(settings.path, "cannot record to " + settings.path.string(), NamedBy::User),
      timing_(TimeGif(ToDouble(settings.rate), settings.frames)),
      comment_(settings.comment),
      progress_(settings.showProgress, settings.path.filename().string(), static_cast<int>(timing_.delays.size())),
      repeater_(settings.size ? PixelRepeater(settings.size->width, settings.size->height) : PixelRepeater()),
      line_(static_cast<std::size_t>(repeater_.Width())) {
  const int descriptor = output_.TakeDescriptor();
  int gifError = 0;
  gif_ = EGifOpenFileHandle(descriptor, &gifError);
  if (gif_ == nullptr) {
    platform::CloseFile(descriptor);
    Fail(GifReason(gifError));
  }
  EGifSetGifVersion(gif_, true);

  const std::array<GifColorType, 256> colours = DefaultPaletteAs([](Rgb8 colour) {
    return GifColorType{colour.red, colour.green, colour.blue};
  });
  ColorMapObject* palette = GifMakeMapObject(256, colours.data());
  const bool described =
      palette != nullptr && EGifPutScreenDesc(gif_, repeater_.Width(), repeater_.Height(), 8, 0, palette) == GIF_OK;
  GifFreeMapObject(palette);
  // Loop for ever: the application extension that every browser honours.
  static constexpr std::array<GifByteType, 3> LoopForever{1, 0, 0};
  const bool looping = described && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                       EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
                       EGifPutExtensionBlock(gif_, LoopForever.size(), LoopForever.data()) == GIF_OK &&
                       EGifPutExtensionTrailer(gif_) == GIF_OK;
  if (!looping || EGifPutComment(gif_, comment_.c_str()) != GIF_OK) Fail(GifReason(gif_->Error));
}

GifRecorder::~GifRecorder() { Abandon(); }

void GifRecorder::Observe(int frameIndex, platform::FramePixels frame) {
  if (gif_ == nullptr || frameIndex % timing_.keepEvery != 0 || kept_ >= static_cast<int>(timing_.delays.size()))
    return;
  // The first frame covers the whole screen, the black around the picture included.
  const PixelRect changed = previous_.empty() ? PixelRect{0, 0, repeater_.Width(), repeater_.Height()}
                                              : repeater_.Reach(ChangedArea(previous_, frame));

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // each frame is drawn over the one before
  control.UserInputFlag = false;
  control.DelayTime = timing_.delays[kept_];
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  std::array<GifByteType, 4> extension{};
  const size_t length = EGifGCBToExtension(&control, extension.data());
  errno = 0;
  bool written = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension.data()) == GIF_OK &&
                 EGifPutImageDesc(gif_, changed.x, changed.y, changed.width, changed.height, false, nullptr) == GIF_OK;
  for (int y = changed.y; written && y < changed.y + changed.height; ++y) {
    repeater_.Row(frame, y, changed.x, changed.width, line_.data());
    written = EGifPutLine(gif_, line_.data(), changed.width) == GIF_OK;
  }
  if (!written) Fail(GifReason(gif_->Error));
  previous_.assign(frame.begin(), frame.end());
  progress_.Update(++kept_);
}

void GifRecorder::Finish() {
  if (gif_ == nullptr) return;
  progress_.Clear();
  int error = 0;
  errno = 0;
  const int closed = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (closed != GIF_OK) Fail(GifReason(error));
  output_.Commit();
}

void GifRecorder::Abandon() noexcept {
  progress_.Clear();
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
  }
  output_.Abandon();
}

void GifRecorder::Fail(const std::string& reason) {
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
    gif_ = nullptr;
  }
  output_.Fail(reason);
}

}  // namespace dotsphere::host
