#include "host/terminal/kitty_encoder.hpp"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/output/png_chunks.hpp"
#include "host/picture/palette.hpp"
#include "host/terminal/terminal_escapes.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

namespace {

constexpr std::uint8_t FilterNone = 0;
constexpr std::uint8_t FilterUp = 2;  // each byte less the one above it

// The colours the picture uses, in index order, and each index's place among them.
struct UsedColours {
  std::array<std::uint8_t, 256> place{};
  std::vector<std::uint8_t> indices;
};

bool RepeatsRowAbove(const std::uint8_t* row, std::size_t width, int y) {
  return y > 0 && std::memcmp(row, row - width, width) == 0;
}

// Rows repeated from the one above are left out: they add no colour.
UsedColours FindUsedColours(std::span<const std::uint8_t> pixels, int width, int height) {
  std::array<bool, 256> used{};
  const auto rowWidth = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * rowWidth;
    if (RepeatsRowAbove(row, rowWidth, y)) continue;
    for (std::size_t x = 0; x < rowWidth; ++x) used[row[x]] = true;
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

// The rows as PNG filters them, each behind its filter byte: a row that repeats the one above
// (as most do, the picture being enlarged by repeating rows) is filtered "up" to zeros, which
// compress to almost nothing; the others, mostly black, stay as they are.
std::vector<std::uint8_t> FilteredRows(std::span<const std::uint8_t> pixels, int width, int height,
                                       const UsedColours& colours, int depth) {
  const auto rowWidth = static_cast<std::size_t>(width);
  const std::size_t rowBytes = (rowWidth * depth + 7) / 8;
  const int perByte = 8 / depth;
  std::vector<std::uint8_t> filtered(static_cast<std::size_t>(height) * (1 + rowBytes));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * rowWidth;
    std::uint8_t* line = filtered.data() + y * (1 + rowBytes);
    if (RepeatsRowAbove(row, rowWidth, y)) {
      line[0] = FilterUp;
      continue;
    }
    line[0] = FilterNone;
    std::uint8_t* packed = line + 1;
    for (std::size_t x = 0; x < rowWidth; ++x) {
      const int shift = 8 - depth * static_cast<int>(x % perByte + 1);
      packed[x / perByte] |= static_cast<std::uint8_t>(colours.place[row[x]] << shift);
    }
  }
  return filtered;
}

std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& rows) {
  z_stream stream{};
  // Run lengths alone: the rows are long runs of black and of zeros, which this finds as well
  // as a search for earlier strings does, in a fraction of its time.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
    throw platform::HostError("cannot compress the picture for the terminal");
  std::vector<std::uint8_t> compressed(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = const_cast<Bytef*>(rows.data());
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = compressed.data();
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw platform::HostError("cannot compress the picture for the terminal");
  return compressed;
}

// The picture as a PNG with a palette of just the colours it uses, at the fewest bits a pixel
// that hold them: four for the animation's black and fifteen greys.
std::vector<std::uint8_t> PalettePng(std::span<const std::uint8_t> pixels, int width, int height) {
  const UsedColours colours = FindUsedColours(pixels, width, height);
  const int depth = BitDepthFor(colours.indices.size());
  std::vector<std::uint8_t> png(PngSignature.begin(), PngSignature.end());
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
  AppendPngChunk(png, "IDAT", Compressed(FilteredRows(pixels, width, height, colours, depth)));
  AppendPngChunk(png, "IEND", {});
  return png;
}

}  // namespace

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

void AppendKittyImage(std::span<const std::uint8_t> pixels, int width, int height, int offsetX, int offsetY,
                      std::string& out) {
  const std::string payload = Base64(PalettePng(pixels, width, height));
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
