/*
 * Decodes a whole PNG into memory, keeping its header fields, palette, physical pixel size and
 * stored rows apart, so that each can be compared by itself. A file that cannot be opened and one
 * that libpng rejects both give an empty optional.
 */
#pragma once
// Reads back what the frame writer wrote, with libpng's own decoder.

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dotsphere::testing_support {

struct DecodedPng {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  std::vector<png_color> palette;
  bool hasPhys = false;
  png_uint_32 physX = 0;
  png_uint_32 physY = 0;
  int physUnit = 0;
  std::vector<std::uint8_t> pixels;  // one byte a pixel, rows top to bottom
};

inline std::optional<DecodedPng> ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports a failure by jumping back to here, where the
  // reader and the file are released.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return std::nullopt;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  DecodedPng decoded;
  decoded.width = png_get_image_width(png, info);
  decoded.height = png_get_image_height(png, info);
  decoded.bitDepth = png_get_bit_depth(png, info);
  decoded.colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) != 0) decoded.palette.assign(palette, palette + entries);
  decoded.hasPhys = png_get_pHYs(png, info, &decoded.physX, &decoded.physY, &decoded.physUnit) != 0;
  png_bytepp rows = png_get_rows(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  // The rows belong to the reader, so they are copied before it is destroyed. No transform unpacks
  // them: 320 pixels fill 320 bytes at 8 bits each, but 160 at 4.
  for (png_uint_32 row = 0; row < decoded.height; ++row)
    decoded.pixels.insert(decoded.pixels.end(), rows[row], rows[row] + rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return decoded;
}

}  // namespace dotsphere::testing_support
