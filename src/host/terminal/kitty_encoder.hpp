#pragma once
// Images in the kitty graphics protocol: the picture as a PNG of the colours it uses, sent in
// base64 chunks and placed at the cursor without moving it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dotsphere::host {

inline constexpr int KittyImageId = 1;               // escapes::KittyDeleteImage deletes it
inline constexpr std::size_t KittyChunkSize = 4096;  // base64 characters a command

// Transmits `pixels` (width x height indices of the default palette, row by row) as image
// KittyImageId and places it at the cursor, `offsetX`, `offsetY` pixels into the cell. An image
// of the same id replaces the one before, and its placement the one before, so that frames
// never pile up.
void AppendKittyImage(std::span<const std::uint8_t> pixels, int width, int height, int offsetX, int offsetY,
                      std::string& out);

std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace dotsphere::host
