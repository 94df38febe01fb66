#include "host/terminal/kitty_encoder.hpp"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/output/png_chunks.hpp"
#include "host/picture/palette.hpp"
#include "platform/host_seam.hpp"
#include "system/tty/tty_escapes.hpp"

namespace dotsphere::host {

namespace escapes = platform::terminal::escapes;

namespace {

constexpr std::uint8_t FilterNone = 0;
constexpr std::uint8_t FilterUp = 2;  // each byte less the one above it

// The colours the picture uses, in index order, and each index's place among them.
struct UsedColours {
  std::array<std::uint8_t, 256> place{};
  std::vector<std::uint8_t> indices;
};

// Which rows repeat the one above, as most do where the picture is enlarged.
void FindRepeatedRows(std::span<const std::uint8_t> pixels, std::size_t width, int height,
                      std::vector<bool>& repeated) {
  repeated.assign(static_cast<std::size_t>(height), false);
  for (int y = 1; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * width;
    repeated[y] = std::memcmp(row, row - width, width) == 0;
  }
}

// Repeated rows add no colour.
UsedColours FindUsedColours(std::span<const std::uint8_t> pixels, std::size_t width,
                            const std::vector<bool>& repeated) {
  std::array<bool, 256> used{};
  for (std::size_t y = 0; y < repeated.size(); ++y) {
    if (repeated[y]) continue;
    const std::uint8_t* row = pixels.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) used[row[x]] = true;
  }
  UsedColours colours;
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    colours.place[index] = static_cast<std::uint8_t>(colours.indices.size());
    colours.indices.push_back(static_cast<std::uint8_t>(index));
  }
  return colours;
}

int BitDepthFor(std::size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// The rows as PNG filters them, each behind its filter byte: a repeated row is filtered "up"
// to zeros, which compress to almost nothing; the others, mostly black, stay as they are.
void FilterRows(std::span<const std::uint8_t> pixels, std::size_t width, const std::vector<bool>& repeated,
                const UsedColours& colours, int depth, std::vector<std::uint8_t>& filtered) {
  const std::size_t rowBytes = (width * depth + 7) / 8;
  const int perByte = 8 / depth;
  filtered.resize(repeated.size() * (1 + rowBytes));
  for (std::size_t y = 0; y < repeated.size(); ++y) {
    std::uint8_t* line = filtered.data() + y * (1 + rowBytes);
    if (repeated[y]) {
      line[0] = FilterUp;
      std::memset(line + 1, 0, rowBytes);
      continue;
    }
    line[0] = FilterNone;
    const std::uint8_t* row = pixels.data() + y * width;
    std::size_t x = 0;
    for (std::size_t byte = 1; byte <= rowBytes; ++byte) {
      unsigned packed = 0;
      for (int i = 0; i < perByte; ++i, ++x) packed = (packed << depth) | (x < width ? colours.place[row[x]] : 0U);
      line[byte] = static_cast<std::uint8_t>(packed);
    }
  }
}

void ThrowCannotCompress() { throw platform::HostError("cannot compress the picture for the terminal"); }

}  // namespace

struct KittyEncoder::Work {
  Work() {
    // Run lengths alone: the rows are long runs of black and of zeros, which this finds as well
    // as a search for earlier strings does, in a fraction of its time.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) ThrowCannotCompress();
  }
  ~Work() { deflateEnd(&stream); }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  std::span<const std::uint8_t> Compress() {
    deflateReset(&stream);
    compressed.resize(deflateBound(&stream, static_cast<uLong>(filtered.size())));
    stream.next_in = filtered.data();
    stream.avail_in = static_cast<uInt>(filtered.size());
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) ThrowCannotCompress();
    return {compressed.data(), stream.total_out};
  }

  // The picture as a PNG with a palette of just the colours it uses, at the fewest bits a
  // pixel that hold them: four for the animation's black and fifteen greys.
  std::span<const std::uint8_t> Png(std::span<const std::uint8_t> pixels, int width, int height) {
    const auto rowWidth = static_cast<std::size_t>(width);
    FindRepeatedRows(pixels, rowWidth, height, repeated);
    const UsedColours colours = FindUsedColours(pixels, rowWidth, repeated);
    const int depth = BitDepthFor(colours.indices.size());
    FilterRows(pixels, rowWidth, repeated, colours, depth, filtered);
    png.assign(PngSignature.begin(), PngSignature.end());
    std::vector<std::uint8_t> header;
    AppendBigEndian(header, static_cast<std::uint32_t>(width));
    AppendBigEndian(header, static_cast<std::uint32_t>(height));
    // Bit depth, palette, deflate, the standard filters, no interlace.
    header.insert(header.end(), {static_cast<std::uint8_t>(depth), 3, 0, 0, 0});
    AppendPngChunk(png, "IHDR", header);
    std::vector<std::uint8_t> palette;
    for (const std::uint8_t index : colours.indices) {
      const Rgb8 colour = DefaultColour(index);
      palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
    }
    AppendPngChunk(png, "PLTE", palette);
    AppendPngChunk(png, "IDAT", Compress());
    AppendPngChunk(png, "IEND", {});
    return png;
  }

  z_stream stream{};
  std::vector<bool> repeated;
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> png;
};

// Every three bytes make four characters of six bits each; one or two left over are filled up with
// zero bits and padded with '='. The single byte 0x4D gives the values 19 and 16, so "TQ==".
std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned triple = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += Alphabet[(triple >> shift) & 0x3F];
  }
  if (i < bytes.size()) {
    const unsigned triple = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    text += Alphabet[(triple >> 18) & 0x3F];
    text += Alphabet[(triple >> 12) & 0x3F];
    text += i + 1 < bytes.size() ? Alphabet[(triple >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

KittyEncoder::KittyEncoder() : work_(std::make_unique<Work>()) {}

KittyEncoder::~KittyEncoder() = default;

void KittyEncoder::AppendImage(std::span<const std::uint8_t> pixels, int width, int height, int offsetX, int offsetY,
                               std::string& out) {
  const std::string payload = Base64(work_->Png(pixels, width, height));
  // q=2: no answers, which would arrive as typed input. C=1: the cursor stays, so an image at
  // the bottom never scrolls the screen. A PNG names its own size.
  const std::string keys = "a=T,f=100,q=2,C=1,i=" + std::to_string(KittyImageId) + ",p=1,X=" + std::to_string(offsetX) +
                           ",Y=" + std::to_string(offsetY);
  for (std::size_t at = 0; at == 0 || at < payload.size(); at += KittyChunkSize) {
    const bool last = at + KittyChunkSize >= payload.size();
    out += escapes::BeginKittyCommand;
    out += at == 0 ? keys + "," : std::string("q=2,");
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, KittyChunkSize);
    out += escapes::EndKittyCommand;
  }
}

}  // namespace dotsphere::host
