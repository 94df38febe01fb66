// Makes the program's icons at build time from a real frame of the animation: the sphere of
// one frame, cut square and drawn as round dots in their palette colours on a black tile.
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
#include "platform/host_seam.hpp"
#include "scene/animation.hpp"

namespace {

using dotsphere::host::Rgb8;
namespace platform = dotsphere::platform;

// A fixed run and a frame in which the sphere is near and turned to show its depth shading.
constexpr std::uint32_t IconSeed = 2026;
constexpr int IconFrame = 40;
constexpr std::array PngSizes{16, 24, 32, 48, 64, 128, 256};
// A pixel of the original screen is 1.2 times as tall as wide.
constexpr double PixelHeight = 1.2;

struct Dot {
  double x;  // in screen pixel widths, centre of the pixel
  double y;
  Rgb8 colour;
};

class FrameGrabber final : public platform::FrameObserver {
 public:
  void Observe(int frameIndex, platform::FramePixels frame) override {
    if (frameIndex == IconFrame) pixels.assign(frame.begin(), frame.end());
  }
  std::vector<std::uint8_t> pixels;
};

std::vector<std::uint8_t> IconFramePixels() {
  FrameGrabber grabber;
  platform::HostSettings settings;
  settings.seed = IconSeed;
  settings.observers.push_back(&grabber);
  platform::BeginRun(std::move(settings));
  dotsphere::RunAnimation();
  platform::EndRun();
  return grabber.pixels;
}

// The lit pixels, dimmest first so that the bright ones are drawn over them, in a square
// around the sphere whose side is 1.
std::vector<Dot> IconDots(const std::vector<std::uint8_t>& pixels) {
  std::vector<std::pair<int, Dot>> lit;
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int y = 0; y < platform::ScreenHeight; ++y) {
    for (int x = 0; x < platform::ScreenWidth; ++x) {
      const std::uint8_t index = pixels[platform::RowOffset(y) + static_cast<std::size_t>(x)];
      if (index == 0) continue;
      const Rgb8 colour = dotsphere::host::DefaultColour(index);
      const Dot dot{x + 0.5, (y + 0.5) * PixelHeight, colour};
      left = std::min(left, dot.x);
      right = std::max(right, dot.x);
      top = std::min(top, dot.y);
      bottom = std::max(bottom, dot.y);
      lit.emplace_back(colour.red + colour.green + colour.blue, dot);
    }
  }
  std::stable_sort(lit.begin(), lit.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double side = std::max(right - left, bottom - top);
  const double centreX = (left + right) / 2;
  const double centreY = (top + bottom) / 2;
  std::vector<Dot> dots;
  dots.reserve(lit.size());
  for (const auto& [brightness, dot] : lit)
    dots.push_back({(dot.x - centreX) / side + 0.5, (dot.y - centreY) / side + 0.5, dot.colour});
  return dots;
}

// Where the square of dots sits on the tile, and the tile's rounded corners, as fractions of
// the icon's side.
constexpr double Margin = 0.12;
constexpr double CornerRadius = 0.18;

double DotRadius(int size) {
  // Large enough to stay visible in the smallest sizes, small enough to keep dots apart.
  return std::max(0.011, 0.75 / size);
}

bool InsideTile(double x, double y) {
  const double dx = std::max({CornerRadius - x, x - (1 - CornerRadius), 0.0});
  const double dy = std::max({CornerRadius - y, y - (1 - CornerRadius), 0.0});
  return dx * dx + dy * dy <= CornerRadius * CornerRadius;
}

// RGBA rows, drawn at four by four samples a pixel and averaged.
std::vector<std::uint8_t> RenderIcon(const std::vector<Dot>& dots, int size) {
  constexpr int Samples = 4;
  const int fine = size * Samples;
  std::vector<std::array<double, 4>> canvas(static_cast<std::size_t>(fine) * fine, {0, 0, 0, 0});
  for (int y = 0; y < fine; ++y)
    for (int x = 0; x < fine; ++x)
      if (InsideTile((x + 0.5) / fine, (y + 0.5) / fine)) canvas[static_cast<std::size_t>(y) * fine + x][3] = 1;
  const double radius = DotRadius(size);
  for (const Dot& dot : dots) {
    const double cx = Margin + dot.x * (1 - 2 * Margin);
    const double cy = Margin + dot.y * (1 - 2 * Margin);
    const int x0 = std::max(0, static_cast<int>((cx - radius) * fine));
    const int x1 = std::min(fine - 1, static_cast<int>((cx + radius) * fine) + 1);
    const int y0 = std::max(0, static_cast<int>((cy - radius) * fine));
    const int y1 = std::min(fine - 1, static_cast<int>((cy + radius) * fine) + 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double dx = (x + 0.5) / fine - cx;
        const double dy = (y + 0.5) / fine - cy;
        if (dx * dx + dy * dy > radius * radius) continue;
        canvas[static_cast<std::size_t>(y) * fine + x] = {dot.colour.red / 255.0, dot.colour.green / 255.0,
                                                          dot.colour.blue / 255.0, 1};
      }
    }
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::array<double, 4> sum{};
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          const auto& sample = canvas[static_cast<std::size_t>(y * Samples + sy) * fine + (x * Samples + sx)];
          for (int c = 0; c < 3; ++c) sum[c] += sample[c] * sample[3];
          sum[3] += sample[3];
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c)
        out[c] = sum[3] > 0 ? static_cast<std::uint8_t>(std::lround(255 * sum[c] / sum[3])) : 0;
      out[3] = static_cast<std::uint8_t>(std::lround(255 * sum[3] / (Samples * Samples)));
    }
  }
  return rgba;
}

bool WritePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::string Hex(Rgb8 colour) {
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
  for (std::size_t i = 0; i < rgba.size(); ++i) source += std::to_string(rgba[i]) + (i % 16 == 15 ? ",\n" : ", ");
  return source + "};\n\n}  // namespace dotsphere::host\n";
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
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
  const std::vector<Dot> dots = IconDots(IconFramePixels());
  bool written = true;
  for (int size : PngSizes) {
    const std::filesystem::path sized = folder / (std::to_string(size) + "x" + std::to_string(size));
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
