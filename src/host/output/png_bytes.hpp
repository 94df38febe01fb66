#pragma once
// A frame as the bytes of a PNG file, made with zlib alone where libpng is not at hand: the
// same file that WritePngImage writes, byte for byte (libpng's chunks, no filtering and zlib's
// default compression).

#include <cstdint>
#include <vector>

#include "platform/host_seam.hpp"

namespace dotsphere::host {

std::vector<std::uint8_t> FramePngBytes(platform::FramePixels frame);

}  // namespace dotsphere::host
