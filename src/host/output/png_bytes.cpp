#include "host/output/png_bytes.hpp"

#include <zlib.h>

#include <array>
#include <string_view>

#include "host/output/png_chunks.hpp"
#include "host/picture/palette.hpp"

namespace dotsphere::host {

namespace {

// The pixel shape as pHYs gives it: 6 pixels a unit across and 5 down, each 5 wide to 6 tall.
constexpr std::uint32_t PixelsPerUnitAcross = 6;
constexpr std::uint32_t PixelsPerUnitDown = 5;

// Each row behind a filter byte 0 (none), compressed as libpng does for a palette image:
// zlib's default level, a 32 KiB window and the default strategy.
std::vector<std::uint8_t> CompressedRows(platform::FramePixels frame) {
  std::vector<std::uint8_t> rows;
  rows.reserve(static_cast<std::size_t>(platform::ScreenHeight) * (platform::ScreenWidth + 1));
  for (int row = 0; row < platform::ScreenHeight; ++row) {
    rows.push_back(0);
    const auto start = frame.begin() + static_cast<std::ptrdiff_t>(platform::RowOffset(row));
    rows.insert(rows.end(), start, start + platform::ScreenWidth);
  }
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> compressed(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = rows.data();
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = compressed.data();
  stream.avail_out = static_cast<uInt>(compressed.size());
  deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  return compressed;
}

}  // namespace

std::vector<std::uint8_t> FramePngBytes(platform::FramePixels frame) {
  std::vector<std::uint8_t> out(PngSignature.begin(), PngSignature.end());
  std::vector<std::uint8_t> header;
  AppendBigEndian(header, platform::ScreenWidth);
  AppendBigEndian(header, platform::ScreenHeight);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  AppendPngChunk(out, "IHDR", header);
  std::vector<std::uint8_t> palette;
  for (const Rgb8& colour : DefaultColours()) palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
  AppendPngChunk(out, "PLTE", palette);
  std::vector<std::uint8_t> shape;
  AppendBigEndian(shape, PixelsPerUnitAcross);
  AppendBigEndian(shape, PixelsPerUnitDown);
  shape.push_back(0);  // the unit is unknown: only the ratio counts
  AppendPngChunk(out, "pHYs", shape);
  // A frame's few hundred dots compress to far less than libpng's 8 KiB IDAT, so one chunk holds them.
  AppendPngChunk(out, "IDAT", CompressedRows(frame));
  AppendPngChunk(out, "IEND", {});
  return out;
}

}  // namespace dotsphere::host
