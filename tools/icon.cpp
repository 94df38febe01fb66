// Makes the program's icons at build time from a real frame of the animation (icon_drawing.hpp).
//   dotsphere_icon FOLDER
// writes FOLDER/NxN/dotsphere.png for each size, FOLDER/dotsphere.svg, and
// FOLDER/window_icon.cpp, the pixels the window shows as its icon.

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "host/picture/palette.hpp"
#include "host/window/window_icon.hpp"
#include "icon_drawing.hpp"

namespace {

using dotsphere::host::Rgb8;
using dotsphere::icon::CornerRadius;
using dotsphere::icon::Dot;
using dotsphere::icon::DotRadius;
using dotsphere::icon::Margin;
using dotsphere::icon::RenderIcon;

// Writes one list of dots in three forms: PNG files at several sizes, an SVG, and a C++ source
// holding the window icon's raw pixels. main takes the dots from IconDots once and passes them to
// each form, so all show the same picture. The written flag runs through the steps: after a failed
// write the later ones are skipped and the program ends with status 1.
constexpr std::array PngSizes{16, 24, 32, 48, 64, 128, 256};

bool WritePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int size) {
  // Zeroed because libpng's simplified interface expects the fields not set here to be null or
  // zero.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means rows packed without gaps, as RenderIcon returns them.
  return png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::string Hex(Rgb8 colour) {
  // Seven characters and the terminator fill the array exactly: 255, 128, 0 gives #ff8000.
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text.data();
}

std::string Svg(const std::vector<Dot>& dots) {
  constexpr int Side = 256;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
  svg += "<rect width=\"256\" height=\"256\" rx=\"" + std::to_string(std::lround(CornerRadius * Side)) +
         "\" fill=\"#000000\"/>\n";
  std::array<char, 96> circle{};
  for (const Dot& dot : dots) {
    // The same mapping as in RenderIcon: x 0 lands at 0.12 * 256 = 30.72 and x 1 at 225.28. Later
    // circles cover earlier ones, so the order of dots matters.
    std::snprintf(circle.data(), circle.size(), "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\"/>\n",
                  Side * (Margin + dot.x * (1 - 2 * Margin)), Side * (Margin + dot.y * (1 - 2 * Margin)),
                  Side * DotRadius(Side), Hex(dot.colour).c_str());
    svg += circle.data();
  }
  return svg + "</svg>\n";
}

std::string WindowIconSource(const std::vector<std::uint8_t>& rgba) {
  std::string source =
      "// Made by dotsphere_icon from a frame of the animation.\n"
      "#include \"host/window/window_icon.hpp\"\n"
      "\n"
      "namespace dotsphere::host {\n"
      "\n"
      "const std::array<std::uint8_t, WindowIconBytes> WindowIconPixels{\n";
  // Breaks the line after every sixteenth byte, which is four pixels.
  for (std::size_t i = 0; i < rgba.size(); ++i) source += std::to_string(rgba[i]) + (i % 16 == 15 ? ",\n" : ", ");
  return source + "};\n\n}  // namespace dotsphere::host\n";
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closed before the state is read, so that an error while flushing is seen too.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: dotsphere_icon FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::vector<Dot> dots = dotsphere::icon::IconDots();
  bool written = true;
  for (int size : PngSizes) {
    const std::filesystem::path sized = folder / (std::to_string(size) + "x" + std::to_string(size));
    // This also makes FOLDER itself, which the WriteText calls below need, as an ofstream creates
    // no directories.
    std::filesystem::create_directories(sized);
    written = written && WritePng(sized / "dotsphere.png", RenderIcon(dots, size), size);
  }
  written = written && WriteText(folder / "dotsphere.svg", Svg(dots));
  written = written &&
            WriteText(folder / "window_icon.cpp", WindowIconSource(RenderIcon(dots, dotsphere::host::WindowIconSize)));
  if (!written) {
    std::fprintf(stderr, "dotsphere_icon: cannot write into %s\n", folder.string().c_str());
    return 1;
  }
  return 0;
}
