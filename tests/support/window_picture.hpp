#pragma once
// What a window shows of one frame: the picture where the window lays it out, scaled as the window
// scales it, black around it, one 0xRRGGBB value a pixel, rows top to bottom.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "platform/host_seam.hpp"
#include "png_reader.hpp"
#include "scratch_folder.hpp"

namespace dotsphere::testing_support {

inline std::vector<std::uint32_t> WindowPicture(const std::vector<std::uint8_t>& frame, int width, int height,
                                                const host::WindowLayout& layout, host::SharpScaler& scaler) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(layout.picture.width) * layout.picture.height);
  scaler.Render(platform::FramePixels(frame.data(), platform::ScreenBytes), picture.data(), layout.picture.width);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < layout.picture.height; ++y)
    for (int x = 0; x < layout.picture.width; ++x)
      window[static_cast<std::size_t>(layout.picture.y + y) * width + layout.picture.x + x] =
          picture[static_cast<std::size_t>(y) * layout.picture.width + x] & 0xFFFFFF;
  return window;
}

// What a window of one size shows for each frame that --frames writes into `folder`, read and
// made when first asked for, and kept.
class FramePictures {
 public:
  FramePictures(std::filesystem::path folder, int width, int height, host::Aspect aspect = host::Aspect::Original)
      : folder_(std::move(folder)),
        width_(width),
        height_(height),
        layout_(host::LayoutPicture(width, height, aspect)) {
    scaler_.Configure(layout_);
  }

  const std::filesystem::path& Folder() const { return folder_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The frame's palette indices, or null while its file is not there whole.
  const std::vector<std::uint8_t>* Frame(int frame) {
    if (frame < 0) return nullptr;
    if (auto found = frames_.find(frame); found != frames_.end()) return &found->second;
    const auto decoded = ReadPng((folder_ / FrameFileName(frame)).string());
    if (!decoded || decoded->pixels.size() != platform::ScreenBytes) return nullptr;
    return &frames_.emplace(frame, decoded->pixels).first->second;
  }

  // The window's picture of the frame, or null likewise.
  const std::vector<std::uint32_t>* Picture(int frame) {
    if (auto found = pictures_.find(frame); found != pictures_.end()) return &found->second;
    const std::vector<std::uint8_t>* pixels = Frame(frame);
    if (pixels == nullptr) return nullptr;
    return &pictures_.emplace(frame, WindowPicture(*pixels, width_, height_, layout_, scaler_)).first->second;
  }

  // Frees what was kept of the frames before `before`.
  void Forget(int before) {
    frames_.erase(frames_.begin(), frames_.lower_bound(before));
    pictures_.erase(pictures_.begin(), pictures_.lower_bound(before));
  }

 private:
  std::filesystem::path folder_;
  int width_;
  int height_;
  host::WindowLayout layout_;
  host::SharpScaler scaler_;
  std::map<int, std::vector<std::uint8_t>> frames_;
  std::map<int, std::vector<std::uint32_t>> pictures_;
};

}  // namespace dotsphere::testing_support
