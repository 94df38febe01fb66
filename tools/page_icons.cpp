// Makes the web page's icons at build time, from the frame the program's icons are drawn from,
// with zlib alone (the web build has no libpng).
//   dotsphere_page_icons FOLDER
// writes FOLDER/icon-N.png for each size the page's manifest names.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "icon_drawing.hpp"

namespace {

// Browsers install a page as an app from an icon of 144 pixels or more; these two are the
// sizes they ask for.
constexpr std::array PageIconSizes{192, 512};

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, static_cast<std::uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

// RGBA rows as a PNG file: 8 bits a channel, no filtering. Empty if zlib fails.
std::vector<std::uint8_t> RgbaPng(const std::vector<std::uint8_t>& rgba, int size) {
  const std::size_t row = static_cast<std::size_t>(size) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(size));
  for (std::size_t y = 0; y < static_cast<std::size_t>(size); ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  packed.resize(packedSize);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(size));
  PutBigEndian(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: dotsphere_page_icons FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::vector<dotsphere::icon::Dot> dots = dotsphere::icon::IconDots();
  for (int size : PageIconSizes) {
    const std::vector<std::uint8_t> png = RgbaPng(dotsphere::icon::RenderIcon(dots, size), size);
    const std::filesystem::path path = folder / ("icon-" + std::to_string(size) + ".png");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (png.empty() || !out) {
      std::fprintf(stderr, "dotsphere_page_icons: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}
