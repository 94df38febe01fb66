/*
 * Copies the text in one pass, keeping printable ASCII and valid UTF-8 and spelling out the other
 * bytes, so the result holds no raw control character.
 */
#include "host/output/escape_controls.hpp"

namespace dotsphere::host {

std::string EscapeControls(std::string_view text) {
  std::string out;
  const auto escape = [&out](unsigned char byte) {
    static constexpr std::string_view Digits = "0123456789abcdef";
    switch (byte) {
      case '\t':
        out += "\\t";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      // Two hexadecimal digits, high half first: byte 0x1B becomes \x1b.
      default:
        out += "\\x";
        out += Digits[byte >> 4];
        out += Digits[byte & 0xF];
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A UTF-8 sequence is kept unless it is a C1 control (U+0080 to U+009F), which terminals
    // may act on; a byte that begins no valid sequence is shown as a number.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    // The length is tested before the following bytes are read, so a sequence cut off at the end
    // is invalid.
    bool valid = length != 0 && byte < 0xF5 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // Refuses overlong forms after 0xE0 and surrogates after 0xED.
    if (valid && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0);
    }
    // Refuses overlong forms after 0xF0 and values above U+10FFFF after 0xF4.
    if (valid && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
    }
    const bool c1 = valid && length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (!valid || c1) {
      // An invalid sequence loses only its first byte, and reading resumes at the next: E2 41
      // gives \xe2A. A C1 control goes whole: C2 9B gives \xc2\x9b.
      const std::size_t count = c1 ? 2 : 1;
      for (std::size_t k = 0; k < count; ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += count;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace dotsphere::host
