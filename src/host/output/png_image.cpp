/*
 * Turns a palette-indexed frame or a block of 32-bit pixels into a PNG file through libpng. Both
 * public writers only build a table of row pointers and pass it to WritePng, which opens the
 * output, lets EncodePng drive libpng, and commits once encoding, flushing and closing have
 * succeeded. A libpng error goes through OnPngError, which stores the reason in a PngFailure and
 * jumps back into EncodePng; that returns false, and WritePng reports the stored reason.
 */
#include "host/output/png_image.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/output/output_file.hpp"
#include "host/picture/palette.hpp"
#include "system/files.hpp"

namespace dotsphere::host {

namespace {

// pHYs gives pixels per unit: 6 across to 5 down makes each pixel 5 wide to 6 tall.
constexpr png_uint_32 PixelsPerUnitAcross = 6;
constexpr png_uint_32 PixelsPerUnitDown = 5;

struct PngFailure {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  // WritePng clears errno before encoding, so a non-zero value here is taken as the system's
  // reason and preferred to libpng's more general text.
  failure->message = errno != 0 ? std::strerror(errno) : message;
  // An error handler must not return to libpng; this lands at the setjmp in EncodePng.
  png_longjmp(png, 1);
}

// Given so that libpng does not fall back on its default, which prints warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// What a PNG holds: its header's size and colour type, and its rows.
struct PngPicture {
  png_uint_32 width;
  png_uint_32 height;
  int colourType;
  png_bytep* rows;
};

// Kept free of C++ objects with destructors, since libpng leaves it by longjmp.
bool EncodePng(std::FILE* file, const PngPicture& picture, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    failure.message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 when first called; a later libpng error comes back here with a non-zero value,
  // so this one block frees both structs for either failure. A reason that OnPngError stored is
  // kept.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    if (failure.message.empty()) failure.message = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, 8, picture.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
    const std::array<png_color, 256> palette = DefaultPaletteAs([](Rgb8 colour) {
      return png_color{colour.red, colour.green, colour.blue};
    });
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_pHYs(png, info, PixelsPerUnitAcross, PixelsPerUnitDown, PNG_RESOLUTION_UNKNOWN);
  }
  png_set_rows(png, info, picture.rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void WritePng(const std::filesystem::path& path, const PngPicture& picture) {
  OutputFile output(path, "cannot write " + path.string(), NamedBy::Program);
  const int descriptor = output.TakeDescriptor();
  std::FILE* file = platform::OpenStream(descriptor, "wb");
  if (file == nullptr) {
    // Saved first, since closing the descriptor may change errno.
    const int reason = errno;
    platform::CloseFile(descriptor);
    output.Fail(std::strerror(reason));
  }
  errno = 0;
  PngFailure failure;
  bool written = EncodePng(file, picture, failure);
  std::string reason = failure.message;
  if (written && std::fflush(file) != 0) {
    written = false;
    reason = std::strerror(errno);
  }
  // fclose stands first in the condition so that the stream is closed even after a failure, while
  // the reason found earlier is kept. Buffered bytes may fail only at the flush or here, so both
  // count.
  if (std::fclose(file) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (!written) output.Fail(reason);
  output.Commit();
}

}  // namespace

void WriteFramePng(const std::filesystem::path& path, platform::FramePixels frame) {
  // libpng's row table is not const, hence the cast below; writing without transforms only reads
  // the rows.
  std::array<png_bytep, platform::ScreenHeight> rows{};
  for (int row = 0; row < platform::ScreenHeight; ++row)
    rows[row] = const_cast<png_bytep>(frame.data() + platform::RowOffset(row));
  WritePng(path, {platform::ScreenWidth, platform::ScreenHeight, PNG_COLOR_TYPE_PALETTE, rows.data()});
}

void WriteRgbPng(const std::filesystem::path& path, int width, int height, const std::uint32_t* pixels, int pitch) {
  // A negative size becomes 0 instead of wrapping to a huge size_t; libpng then refuses the empty
  // image.
  const auto across = static_cast<std::size_t>(std::max(width, 0));
  const auto down = static_cast<std::size_t>(std::max(height, 0));
  std::vector<png_byte> rgb(across * down * 3);
  std::vector<png_bytep> rows(down);
  for (std::size_t y = 0; y < down; ++y) {
    const std::uint32_t* line = pixels + y * static_cast<std::size_t>(pitch);
    png_bytep out = rgb.data() + y * across * 3;
    rows[y] = out;
    for (std::size_t x = 0; x < across; ++x) {
      // The casts keep the low byte: 0x00112233 gives 0x11, 0x22, 0x33, and the top byte is
      // dropped.
      out[3 * x] = static_cast<png_byte>(line[x] >> 16);
      out[3 * x + 1] = static_cast<png_byte>(line[x] >> 8);
      out[3 * x + 2] = static_cast<png_byte>(line[x]);
    }
  }
  WritePng(path, {static_cast<png_uint_32>(across), static_cast<png_uint_32>(down), PNG_COLOR_TYPE_RGB, rows.data()});
}

}  // namespace dotsphere::host
