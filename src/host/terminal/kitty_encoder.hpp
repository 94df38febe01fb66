#pragma once
// Images in the kitty graphics protocol: the picture as a PNG of the colours it uses, sent in
// base64 chunks and placed at the cursor without moving it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dotsphere::host {

inline constexpr int KittyImageId = 1;               // escapes::KittyDeleteImage deletes it
inline constexpr std::size_t KittyChunkSize = 4096;  // base64 characters a command

// Keeps its buffers and its compressor from one picture to the next, as a run sends one a frame.
class KittyEncoder {
 public:
  KittyEncoder();
  ~KittyEncoder();
  KittyEncoder(const KittyEncoder&) = delete;
  KittyEncoder& operator=(const KittyEncoder&) = delete;

  // Transmits `pixels` (width x height indices of the default palette, row by row) as image
  // KittyImageId and places it at the cursor, `offsetX`, `offsetY` pixels into the cell. An
  // image of the same id replaces the one before, and its placement the one before, so that
  // frames never pile up.
  void AppendImage(std::span<const std::uint8_t> pixels, int width, int height, int offsetX, int offsetY,
                   std::string& out);

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace dotsphere::host
