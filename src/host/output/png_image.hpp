#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/host_seam.hpp"

namespace dotsphere::host {

// Writes the frame as a 320x200 8-bit indexed PNG with the default palette and the original
// pixel shape (5 wide to 6 tall). The file appears whole or not at all: it is written under
// a temporary name beside `path` and renamed. Throws platform::HostError.
void WriteFramePng(const std::filesystem::path& path, platform::FramePixels frame);

// Writes width x height 0x??RRGGBB pixels, rows `pitch` pixels apart, as an 8-bit RGB PNG with
// square pixels, as WriteFramePng writes its file. Throws platform::HostError.
void WriteRgbPng(const std::filesystem::path& path, int width, int height, const std::uint32_t* pixels, int pitch);

}  // namespace dotsphere::host
