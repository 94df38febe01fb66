#include "host/terminal/kitty_encoder.hpp"

#include <zlib.h>

#include <array>
#include <vector>

#include "host/terminal/terminal_escapes.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

namespace {

// The picture is mostly black: the fastest level compresses it nearly as well as the best.
constexpr int CompressionLevel = 1;

}  // namespace

std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned triple = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += Alphabet[(triple >> shift) & 0x3F];
  }
  if (i < bytes.size()) {
    const unsigned triple = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    text += Alphabet[(triple >> 18) & 0x3F];
    text += Alphabet[(triple >> 12) & 0x3F];
    text += i + 1 < bytes.size() ? Alphabet[(triple >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

void AppendKittyImage(std::span<const std::uint8_t> rgb, int width, int height, int offsetX, int offsetY,
                      std::string& out) {
  uLongf size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> compressed(size);
  if (compress2(compressed.data(), &size, rgb.data(), static_cast<uLong>(rgb.size()), CompressionLevel) != Z_OK)
    throw platform::HostError("cannot compress the picture for the terminal");
  compressed.resize(size);
  const std::string payload = Base64(compressed);
  // q=2: no answers, which would arrive as typed input. C=1: the cursor stays, so an image at
  // the bottom never scrolls the screen.
  const std::string keys = "a=T,f=24,o=z,q=2,C=1,i=" + std::to_string(KittyImageId) +
                           ",p=1,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                           ",X=" + std::to_string(offsetX) + ",Y=" + std::to_string(offsetY);
  for (std::size_t at = 0; at == 0 || at < payload.size(); at += KittyChunkSize) {
    const bool last = at + KittyChunkSize >= payload.size();
    out += escapes::BeginKittyCommand;
    out += at == 0 ? keys + "," : std::string("q=2,");
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, KittyChunkSize);
    out += escapes::EndKittyCommand;
  }
}

}  // namespace dotsphere::host
