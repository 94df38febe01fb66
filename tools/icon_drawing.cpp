/*
 * Plays one seeded run of the animation, keeps a single frame and turns its lit pixels into an
 * icon. IconFramePixels hooks a FrameGrabber into the run, IconDots maps the lit pixels into a
 * unit square and sorts them by brightness, and RenderIcon paints that list on a rounded tile at
 * the size asked for. The order of the list is the drawing order.
 */
#include "icon_drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "platform/host_seam.hpp"
#include "scene/animation.hpp"

namespace dotsphere::icon {

namespace {

// A fixed run and a frame in which the sphere is near and turned to show its depth shading.
constexpr std::uint32_t IconSeed = 2026;
constexpr int IconFrame = 40;
// A pixel of the original screen is 1.2 times as tall as wide.
constexpr double PixelHeight = 1.2;

// A lit pixel of the frame, in screen pixel widths, at the pixel's centre.
struct ScreenDot {
  double x;
  double y;
  host::Rgb8 colour;
};

class FrameGrabber final : public platform::FrameObserver {
 public:
  void Observe(int frameIndex, platform::FramePixels frame) override {
    // Copied, so that the pixels outlast the run. If the run never reached IconFrame the vector
    // would stay empty, and IconDots indexes it without a check.
    if (frameIndex == IconFrame) pixels.assign(frame.begin(), frame.end());
  }
  std::vector<std::uint8_t> pixels;
};

std::vector<std::uint8_t> IconFramePixels() {
  FrameGrabber grabber;
  platform::HostSettings settings;
  settings.seed = IconSeed;
  // Only a pointer is handed over, so the grabber must stay alive for the whole run.
  settings.observers.push_back(&grabber);
  platform::BeginRun(std::move(settings));
  RunAnimation();
  platform::EndRun();
  return grabber.pixels;
}

}  // namespace

// In a square around the sphere whose side is 1.
std::vector<Dot> IconDots() {
  const std::vector<std::uint8_t> pixels = IconFramePixels();
  std::vector<std::pair<int, ScreenDot>> lit;
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int y = 0; y < platform::ScreenHeight; ++y) {
    for (int x = 0; x < platform::ScreenWidth; ++x) {
      const std::uint8_t index = pixels[platform::RowOffset(y) + static_cast<std::size_t>(x)];
      if (index == 0) continue;
      const host::Rgb8 colour = host::DefaultColour(index);
      // Pixel (0, 0) has its centre at 0.5 across and 0.6 down. Using one unit for both directions
      // keeps the sphere round.
      const ScreenDot dot{x + 0.5, (y + 0.5) * PixelHeight, colour};
      left = std::min(left, dot.x);
      right = std::max(right, dot.x);
      top = std::min(top, dot.y);
      bottom = std::max(bottom, dot.y);
      lit.emplace_back(colour.red + colour.green + colour.blue, dot);
    }
  }
  // Stable, so dots of equal brightness keep their row order and overlap the same way in each
  // build.
  std::stable_sort(lit.begin(), lit.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The longer extent becomes 1 and the shorter is centred: at 100 by 80, x runs from 0 to 1 and y
  // from 0.1 to 0.9.
  const double side = std::max(right - left, bottom - top);
  const double centreX = (left + right) / 2;
  const double centreY = (top + bottom) / 2;
  std::vector<Dot> dots;
  dots.reserve(lit.size());
  for (const auto& [brightness, dot] : lit)
    dots.push_back({(dot.x - centreX) / side + 0.5, (dot.y - centreY) / side + 0.5, dot.colour});
  return dots;
}

// Up to 68 pixels the radius is three quarters of a pixel, such as 0.047 of the side at 16; from
// 69 on, 0.011 is the larger.
double DotRadius(int size) {
  // Large enough to stay visible in the smallest sizes, small enough to keep dots apart.
  return std::max(0.011, 0.75 / size);
}

namespace {

// Measures how far the point lies outside the square joining the corner centres. At (0.02, 0.5)
// only dx counts, 0.16, which is inside; at (0.02, 0.02) the squares add up to 0.0512, over
// 0.0324, so the corner is cut.
bool InsideTile(double x, double y) {
  const double dx = std::max({CornerRadius - x, x - (1 - CornerRadius), 0.0});
  const double dy = std::max({CornerRadius - y, y - (1 - CornerRadius), 0.0});
  return dx * dx + dy * dy <= CornerRadius * CornerRadius;
}

}  // namespace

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
    // The dot's bounding box in samples, clamped to the canvas. The added 1 makes up for the cast
    // rounding down; the distance test below decides exactly.
    const int x0 = std::max(0, static_cast<int>((cx - radius) * fine));
    const int x1 = std::min(fine - 1, static_cast<int>((cx + radius) * fine) + 1);
    const int y0 = std::max(0, static_cast<int>((cy - radius) * fine));
    const int y1 = std::min(fine - 1, static_cast<int>((cy + radius) * fine) + 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double dx = (x + 0.5) / fine - cx;
        const double dy = (y + 0.5) / fine - cy;
        if (dx * dx + dy * dy > radius * radius) continue;
        // Replaces the sample outright without blending; edges are smoothed only by the averaging
        // below.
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
          // Weighted by alpha and later divided by the alpha sum, so clear samples do not darken
          // an edge: 8 white samples among 16 give colour 255 with alpha 128.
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

}  // namespace dotsphere::icon
