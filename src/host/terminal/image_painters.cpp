// The picture as real pixels, for terminals that show images.

#include <algorithm>
#include <vector>

#include "host/terminal/kitty_encoder.hpp"
#include "host/terminal/sixel_encoder.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "host/terminal/terminal_pixels.hpp"
#include "system/tty/tty_escapes.hpp"

namespace dotsphere::host {

namespace escapes = platform::terminal::escapes;

namespace {

// Larger pictures cost more to scale and send than they show: beyond five times the original
// width the picture stays this size, centred.
constexpr int MaxImageWidth = 5 * platform::ScreenWidth;

class ImagePainter : public TerminalPainter {
 public:
  explicit ImagePainter(Aspect aspect) : aspect_(aspect) {}

  // Each frame is one sixel string or kitty command.
  std::string_view CutOffEnding() const override { return escapes::StringTerminator; }

  void Relayout(const TerminalSize& size) override {
    placement_ = FitPixels(size, aspect_, MaxImageWidth);
    scaler_.Configure(placement_.width, placement_.height);
    shownFrame_.clear();  // the screen is blank: draw the next frame whatever it holds
  }

  void AppendFrame(platform::FramePixels frame, std::string& out) override {
    if (placement_.width == 0) return;
    if (std::equal(frame.begin(), frame.end(), shownFrame_.begin(), shownFrame_.end())) return;
    shownFrame_.assign(frame.begin(), frame.end());
    scaler_.Scale(frame, pixels_);
    out += escapes::MoveCursor(placement_.row + 1, placement_.column + 1);
    AppendImage(pixels_, placement_, out);
  }

 protected:
  virtual void AppendImage(const std::vector<std::uint8_t>& pixels, const PixelPlacement& placement,
                           std::string& out) = 0;

 private:
  const Aspect aspect_;
  PixelPlacement placement_;
  PixelScaler scaler_;
  std::vector<std::uint8_t> shownFrame_;
  std::vector<std::uint8_t> pixels_;
};

class SixelPainter final : public ImagePainter {
 public:
  using ImagePainter::ImagePainter;

 private:
  // A sixel image starts at the top left of its cell.
  void AppendImage(const std::vector<std::uint8_t>& pixels, const PixelPlacement& placement,
                   std::string& out) override {
    AppendSixelImage(pixels, placement.width, placement.height, out);
  }
};

class KittyPainter final : public ImagePainter {
 public:
  using ImagePainter::ImagePainter;
  std::string_view Farewell() const override { return escapes::KittyDeleteImage; }

 private:
  void AppendImage(const std::vector<std::uint8_t>& pixels, const PixelPlacement& placement,
                   std::string& out) override {
    encoder_.AppendImage(pixels, placement.width, placement.height, placement.offsetX, placement.offsetY, out);
  }

  KittyEncoder encoder_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeSixelPainter(Aspect aspect) { return std::make_unique<SixelPainter>(aspect); }

std::unique_ptr<TerminalPainter> MakeKittyPainter(Aspect aspect) { return std::make_unique<KittyPainter>(aspect); }

}  // namespace dotsphere::host
