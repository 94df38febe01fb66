// The picture as real pixels, for terminals that show images.

#include <algorithm>
#include <utility>
#include <vector>

#include "host/picture/changed_area.hpp"
#include "host/terminal/kitty_encoder.hpp"
#include "host/terminal/sixel_encoder.hpp"
#include "host/terminal/terminal_escapes.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "host/terminal/terminal_pixels.hpp"

namespace dotsphere::host {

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
    screenBlank_ = true;  // draw the next frame whatever it holds
  }

  void AppendFrame(platform::FramePixels frame, std::string& out) override {
    if (placement_.width == 0) return;
    AppendPicture(frame, std::exchange(screenBlank_, false), out);
  }

 protected:
  // Brings the picture on the screen to `frame`; `blank` when none is shown.
  virtual void AppendPicture(platform::FramePixels frame, bool blank, std::string& out) = 0;

  const PixelPlacement& Placement() const { return placement_; }
  const PixelScaler& Scaler() const { return scaler_; }
  void MoveToPicture(std::string& out) const { out += escapes::MoveCursor(placement_.row + 1, placement_.column + 1); }

 private:
  const Aspect aspect_;
  PixelPlacement placement_;
  PixelScaler scaler_;
  bool screenBlank_ = true;
};

class SixelPainter final : public ImagePainter {
 public:
  using ImagePainter::ImagePainter;

 private:
  // A sixel image starts at the top left of its cell, and is sent whole.
  void AppendPicture(platform::FramePixels frame, bool blank, std::string& out) override {
    if (!blank && std::equal(frame.begin(), frame.end(), shownFrame_.begin(), shownFrame_.end())) return;
    shownFrame_.assign(frame.begin(), frame.end());
    Scaler().Scale(frame, pixels_);
    MoveToPicture(out);
    AppendSixelImage(pixels_, Placement().width, Placement().height, out);
  }

  std::vector<std::uint8_t> shownFrame_;
  std::vector<std::uint8_t> pixels_;
};

// An edit the terminal lost would leave the picture wrong for good (kitty drops a command that a
// stop cut off for longer than it waits for synchronized output): the whole picture is sent
// again this often, a few times a second at the original rate, so that a loss heals.
constexpr int WholePictureEvery = 32;

// The picture is sent whole, and between times only the part of it that a frame changes is
// replaced in place.
class KittyPainter final : public ImagePainter {
 public:
  using ImagePainter::ImagePainter;
  std::string_view Farewell() const override { return escapes::KittyDeleteImage; }

 private:
  void AppendPicture(platform::FramePixels frame, bool blank, std::string& out) override {
    const PixelPlacement& placement = Placement();
    if (blank || ++editsSinceWhole_ >= WholePictureEvery) {
      editsSinceWhole_ = 0;
      shownFrame_.assign(frame.begin(), frame.end());
      Scaler().Scale(frame, pixels_);
      MoveToPicture(out);
      AppendKittyImage(ToRgb(), placement.width, placement.height, placement.offsetX, placement.offsetY, out);
      return;
    }
    if (std::equal(frame.begin(), frame.end(), shownFrame_.begin(), shownFrame_.end())) return;
    // One edit of the rectangle around every change: kitty's work for an edit grows with the
    // whole image, not the part edited, so several smaller ones would cost it more.
    const PixelRect area = Scaler().Reach(ChangedArea(shownFrame_, frame));
    shownFrame_.assign(frame.begin(), frame.end());
    if (area.width <= 0 || area.height <= 0) return;
    Scaler().ScaleArea(frame, area, pixels_);
    AppendKittyEdit(ToRgb(), area, out);
  }

  const std::vector<std::uint8_t>& ToRgb() {
    rgb_.resize(pixels_.size() * 3);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const Rgb8 colour = DefaultColour(pixels_[i]);
      rgb_[3 * i] = colour.red;
      rgb_[3 * i + 1] = colour.green;
      rgb_[3 * i + 2] = colour.blue;
    }
    return rgb_;
  }

  std::vector<std::uint8_t> shownFrame_;
  int editsSinceWhole_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeSixelPainter(Aspect aspect) { return std::make_unique<SixelPainter>(aspect); }

std::unique_ptr<TerminalPainter> MakeKittyPainter(Aspect aspect) { return std::make_unique<KittyPainter>(aspect); }

}  // namespace dotsphere::host
