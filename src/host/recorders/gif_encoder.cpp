/*
 * Encodes frames as a looping GIF in memory: giflib hands its output to Append, which collects it
 * in bytes_. TimeGif settles which frames are kept and how long each is shown, and the constructor
 * writes the screen description, palette, loop extension and comment. Add then stores the
 * rectangle that differs from the last kept frame, so frames must come in rising order, and Finish
 * closes the stream. A null gif_ marks the encoder as closed, by Finish or by Fail, and later
 * calls to Add and Finish then do nothing.
 */
#include "host/recorders/gif_encoder.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "host/picture/palette.hpp"
#include "host/recorders/changed_area.hpp"

namespace dotsphere::host {

namespace {

// In hundredths of a second, the unit of a GIF delay, so 2 is 20 ms.
constexpr long ShortestDelay = 2;
constexpr long LongestDelay = 65535;  // the field has 16 bits

std::string GifReason(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "GIF library error";
}

}  // namespace

// The tiny amount taken off before rounding up keeps a quotient that lands a hair above a whole
// number from skipping one frame more than needed.
GifTiming TimeGif(double rate, int frames) {
  GifTiming timing;
  // Kept within 1 to `frames` before it becomes an int, so that no rate overflows it.
  const double every = std::ceil(rate / FastestGifRate - 1e-9);
  timing.keepEvery = static_cast<int>(std::clamp(every, 1.0, static_cast<double>(std::max(frames, 1))));
  // Rounded up, so a shorter last group still counts: 5 frames with every second kept gives 3,
  // namely 0, 2 and 4. The last is shown until frame 5, where startOf stops.
  const int kept = (frames + timing.keepEvery - 1) / timing.keepEvery;
  const auto startOf = [&](int keptIndex) {  // in 1/100 s, the exact time rounded
    const int frame = std::min(keptIndex * timing.keepEvery, frames);
    return static_cast<long>(std::lround(100.0 * frame / rate));
  };
  long shownUntil = 0;
  for (int j = 0; j < kept; ++j) {
    // Measured from the time already given out, so rounding does not add up. At rate 70 with every
    // second frame kept, the starts round to 0, 3, 6, 9 and 11, giving delays of 3, 3, 3 and 2.
    const long delay = std::clamp(startOf(j + 1) - shownUntil, ShortestDelay, LongestDelay);
    timing.delays.push_back(static_cast<int>(delay));
    shownUntil += delay;
  }
  return timing;
}

GifEncoder::GifEncoder(Rational rate, int frames, const std::string& comment, std::optional<VideoSize> size)
    : timing_(TimeGif(ToDouble(rate), frames)),
      comment_(comment),
      repeater_(size ? PixelRepeater(size->width, size->height) : PixelRepeater()),
      line_(static_cast<std::size_t>(repeater_.Width())) {
  int gifError = 0;
  gif_ = EGifOpen(this, &GifEncoder::Append, &gifError);
  if (gif_ == nullptr) throw platform::HostError(GifReason(gifError));
  // Selects GIF89a, the version that has extensions; it must be set before the screen description
  // writes the header.
  EGifSetGifVersion(gif_, true);

  const std::array<GifColorType, 256> colours = DefaultPaletteAs([](Rgb8 colour) {
    return GifColorType{colour.red, colour.green, colour.blue};
  });
  ColorMapObject* palette = GifMakeMapObject(256, colours.data());
  const bool described =
      palette != nullptr && EGifPutScreenDesc(gif_, repeater_.Width(), repeater_.Height(), 8, 0, palette) == GIF_OK;
  // giflib keeps its own copy of the colour map, and freeing null is allowed.
  GifFreeMapObject(palette);
  // Loop for ever: the application extension that every browser honours.
  static constexpr std::array<GifByteType, 3> LoopForever{1, 0, 0};
  const bool looping = described && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                       EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
                       EGifPutExtensionBlock(gif_, LoopForever.size(), LoopForever.data()) == GIF_OK &&
                       EGifPutExtensionTrailer(gif_) == GIF_OK;
  // A throwing constructor skips the destructor, so Fail has to close the GIF itself.
  if (!looping || EGifPutComment(gif_, comment_.c_str()) != GIF_OK) Fail();
}

GifEncoder::~GifEncoder() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

// Only ever into memory, which giflib cannot see fail: whoever takes the bytes writes them.
int GifEncoder::Append(GifFileType* gif, const std::uint8_t* bytes, int size) {
  // UserData is the `this` given to EGifOpen, so the encoder must stay at one address while the
  // GIF is open.
  auto& into = static_cast<GifEncoder*>(gif->UserData)->bytes_;
  into.insert(into.end(), bytes, bytes + size);
  return size;
}

bool GifEncoder::Add(int frameIndex, platform::FramePixels frame) {
  // Returns false for a frame that is not stored; with keepEvery 2, frames 0, 2 and 4 pass.
  if (gif_ == nullptr || frameIndex % timing_.keepEvery != 0 || kept_ >= KeptFrames()) return false;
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
  bool written = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension.data()) == GIF_OK &&
                 EGifPutImageDesc(gif_, changed.x, changed.y, changed.width, changed.height, false, nullptr) == GIF_OK;
  for (int y = changed.y; written && y < changed.y + changed.height; ++y) {
    repeater_.Row(frame, y, changed.x, changed.width, line_.data());
    written = EGifPutLine(gif_, line_.data(), changed.width) == GIF_OK;
  }
  // Fail throws, so previous_ and kept_ move on only after a complete frame.
  if (!written) Fail();
  previous_.assign(frame.begin(), frame.end());
  ++kept_;
  return true;
}

void GifEncoder::Finish() {
  if (gif_ == nullptr) return;
  int error = 0;
  const int closed = EGifCloseFile(gif_, &error);
  // Cleared before the result is checked, so the destructor does not close it again when this
  // throws.
  gif_ = nullptr;
  if (closed != GIF_OK) throw platform::HostError(GifReason(error));
}

void GifEncoder::Fail() {
  // Read first, since closing frees the struct that holds it.
  const int error = gif_->Error;
  EGifCloseFile(gif_, nullptr);
  gif_ = nullptr;
  throw platform::HostError(GifReason(error));
}

}  // namespace dotsphere::host
