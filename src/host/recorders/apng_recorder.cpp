/*
 * Writes an animated PNG chunk by chunk, straight to a descriptor taken from the output file. The
 * constructor writes everything that precedes the pictures, Observe adds one compressed rectangle
 * for each frame, and Finish ends the file and commits it. Chunks gather in out_ until Flush
 * writes them, and previous_ keeps the last frame unenlarged so that the next one stores only what
 * changed. The header states the number of frames in advance, so Finish refuses a run that
 * delivered fewer. Failures go through Abandon before they are reported, which leaves the recorder
 * closed.
 */
#include "host/recorders/apng_recorder.hpp"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/picture/palette.hpp"
#include "host/recorders/changed_area.hpp"
#include "system/files.hpp"

namespace dotsphere::host {

namespace {

constexpr std::array<std::uint8_t, 8> Signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t PaletteColourType = 3;
// pHYs gives pixels per unit: 6 across to 5 down makes each pixel 5 wide to 6 tall. An enlarged
// picture has the 4:3 shape in its repeats, and square pixels.
constexpr std::uint32_t PixelsPerUnitAcross = 6;
constexpr std::uint32_t PixelsPerUnitDown = 5;
constexpr std::uint8_t DisposeNone = 0;  // the next frame is drawn over this one
constexpr std::uint8_t BlendSource = 0;  // a frame's rectangle replaces what was there
constexpr std::uint32_t PlayForever = 0;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

// The delay is the rate turned upside down, so 70/1 frames a second asks for 1/70 s. Both parts
// must fit the 16-bit fields of fcTL, hence the bound of 0xFFFF.
ApngDelay FrameDelay(Rational rate) {
  Rational delay = BoundedFraction({rate.den, rate.num}, 0xFFFF);
  if (delay.num == 0) delay = {1, 0xFFFF};  // players take a delay of 0 as "as fast as you can"
  return {static_cast<std::uint16_t>(delay.num), static_cast<std::uint16_t>(delay.den)};
}

ApngRecorder::ApngRecorder(const RecordingSettings& settings)
    : output_(settings.path, "cannot record to " + settings.path.string(), NamedBy::User),
      descriptor_(output_.TakeDescriptor()),
      progress_(settings.showProgress, settings.path.filename().string(), settings.frames),
      delay_(FrameDelay(settings.rate)),
      repeater_(settings.size ? PixelRepeater(settings.size->width, settings.size->height) : PixelRepeater()),
      frames_(settings.frames) {
  const bool enlarged = settings.size.has_value();
  // The order of what follows is PNG's: signature, then IHDR, with PLTE and acTL ahead of the
  // first IDAT.
  out_.assign(Signature.begin(), Signature.end());
  std::vector<std::uint8_t> data;
  Put32(data, static_cast<std::uint32_t>(repeater_.Width()));
  Put32(data, static_cast<std::uint32_t>(repeater_.Height()));
  data.insert(data.end(), {8, PaletteColourType, 0, 0, 0});  // deflate, adaptive filters, no interlace
  Chunk("IHDR", data);
  data.clear();
  Put32(data, enlarged ? 1 : PixelsPerUnitAcross);
  Put32(data, enlarged ? 1 : PixelsPerUnitDown);
  data.push_back(0);  // the unit is unknown: only the pixels' shape is stated
  Chunk("pHYs", data);
  data.clear();
  for (const Rgb8& colour : DefaultColours()) data.insert(data.end(), {colour.red, colour.green, colour.blue});
  Chunk("PLTE", data);
  // A tEXt chunk is a keyword, a zero byte and then the text, which has no terminator of its own.
  data.assign({'C', 'o', 'm', 'm', 'e', 'n', 't', 0});
  data.insert(data.end(), settings.comment.begin(), settings.comment.end());
  Chunk("tEXt", data);
  data.clear();
  Put32(data, static_cast<std::uint32_t>(frames_));
  Put32(data, PlayForever);  // as the GIF does
  Chunk("acTL", data);
  // If this fails, the constructor throws and the destructor does not run, so the clean-up rests
  // on the Abandon inside Flush.
  Flush();
}

void ApngRecorder::Flush() {
  if (!platform::WriteAll(descriptor_, out_.data(), out_.size())) {
    // Read before Abandon, whose own calls may change errno.
    const std::string reason = errno != 0 ? std::strerror(errno) : "nothing written";
    Abandon();
    output_.Fail(reason);
  }
  out_.clear();
}

void ApngRecorder::CloseDescriptor() noexcept {
  if (descriptor_ >= 0) platform::CloseFile(descriptor_);
  // With -1 stored, a second call closes nothing.
  descriptor_ = -1;
}

void ApngRecorder::Chunk(const char type[4], const std::vector<std::uint8_t>& data) {
  Put32(out_, static_cast<std::uint32_t>(data.size()));
  // Taken after the length, because the CRC covers type and data but not the length. An empty IEND
  // thus has length 0 and a CRC over its four type bytes.
  const std::size_t start = out_.size();
  out_.insert(out_.end(), type, type + 4);
  out_.insert(out_.end(), data.begin(), data.end());
  Put32(out_, static_cast<std::uint32_t>(crc32(0, out_.data() + start, static_cast<uInt>(out_.size() - start))));
}

void ApngRecorder::Observe(int, platform::FramePixels frame) {
  // The frame index is not used: calls count as consecutive frames, and those beyond the announced
  // number are ignored.
  if (!open_ || written_ >= frames_) return;
  // The first frame is the whole image, the black around the picture included.
  const PixelRect changed = previous_.empty() ? PixelRect{0, 0, repeater_.Width(), repeater_.Height()}
                                              : repeater_.Reach(ChangedArea(previous_, frame));
  std::vector<std::uint8_t> control;
  // fcTL and fdAT share one unbroken sequence, while IDAT carries no number. Frame 0 uses 0, frame
  // 1 uses 1 and 2, and frame 2 uses 3 and 4.
  Put32(control, sequence_++);
  Put32(control, static_cast<std::uint32_t>(changed.width));
  Put32(control, static_cast<std::uint32_t>(changed.height));
  Put32(control, static_cast<std::uint32_t>(changed.x));
  Put32(control, static_cast<std::uint32_t>(changed.y));
  Put16(control, delay_.num);
  Put16(control, delay_.den);
  control.push_back(DisposeNone);
  control.push_back(BlendSource);
  Chunk("fcTL", control);

  // Each row of the rectangle after its filter byte (none: the dots do not follow gradients).
  std::vector<std::uint8_t> rows;
  // One byte more than the pixels: a 320-wide rectangle takes 321 bytes a row. Pixels go in from
  // the second byte, so the zero filled in by assign stays as the filter type.
  const auto stride = static_cast<std::size_t>(changed.width) + 1;
  rows.assign(stride * static_cast<std::size_t>(changed.height), 0);
  for (int y = 0; y < changed.height; ++y)
    repeater_.Row(frame, changed.y + y, changed.x, changed.width,
                  rows.data() + static_cast<std::size_t>(y) * stride + 1);
  std::vector<std::uint8_t> data;
  if (written_ > 0) Put32(data, sequence_++);
  const std::size_t head = data.size();
  // packed goes in as the room available and comes out as the size used; the resize after
  // compression cuts the spare bytes off.
  uLongf packed = compressBound(static_cast<uLong>(rows.size()));
  data.resize(head + packed);
  if (compress2(data.data() + head, &packed, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) !=
      Z_OK) {
    Abandon();
    output_.Fail("out of memory");
  }
  data.resize(head + packed);
  Chunk(written_ > 0 ? "fdAT" : "IDAT", data);
  Flush();
  previous_.assign(frame.begin(), frame.end());
  progress_.Update(++written_);
}

void ApngRecorder::Finish() {
  if (!open_) return;
  open_ = false;
  progress_.Clear();
  if (written_ != frames_) {
    Abandon();
    output_.Fail("the run ended after " + std::to_string(written_) + " frames");
  }
  Chunk("IEND", {});
  Flush();
  const int descriptor = descriptor_;
  // Given up before closing, so that Abandon on a failed close does not close the same descriptor
  // again.
  descriptor_ = -1;
  if (!platform::CloseFile(descriptor)) {
    const std::string reason = std::strerror(errno);
    Abandon();
    output_.Fail(reason);
  }
  output_.Commit();
}

// The destructor calls this too, even after Finish or an earlier failure, so each step has to bear
// repetition.
void ApngRecorder::Abandon() noexcept {
  open_ = false;
  progress_.Clear();
  CloseDescriptor();
  output_.Abandon();
}

}  // namespace dotsphere::host
