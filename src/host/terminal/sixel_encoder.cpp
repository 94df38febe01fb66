/*
 * Turns a picture of palette indices into one sixel string. A table, built once on first use,
 * gives the register of each index. The encoder defines all registers first, then goes down the
 * picture in bands of six rows: it gathers one bit plane per register and writes the planes in use
 * over one another, run-length coded.
 */
#include "host/terminal/sixel_encoder.hpp"

#include <array>
#include <cstdlib>
#include <vector>

#include "host/terminal/terminal_cells.hpp"
#include "system/tty/tty_escapes.hpp"

namespace dotsphere::host {

namespace escapes = platform::terminal::escapes;

namespace {

constexpr int FirstGrey = 17;  // palette indices 17-31: registers 1-15
constexpr int SixelRows = 6;
constexpr int ShortestRun = 4;  // "!4?" is shorter than "????"

const std::array<std::uint8_t, 256>& RegisterTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> registers{};
    for (int index = 0; index < 256; ++index) {
      const int luminance = Luminance(DefaultColour(static_cast<std::uint8_t>(index)));
      int best = 0;
      // The strict comparison leaves a tie with the lower register.
      for (int reg = 1; reg < SixelRegisters; ++reg)
        if (std::abs(Luminance(SixelRegisterColour(reg)) - luminance) <
            std::abs(Luminance(SixelRegisterColour(best)) - luminance))
          best = reg;
      if (luminance > 0 && best == 0) best = 1;  // a lit pixel never turns black
      registers[index] = static_cast<std::uint8_t>(best);
    }
    // Set after the search, so that each grey keeps its own register whatever the brightness match
    // found: index 17 gets 1, index 31 gets 15.
    for (int reg = 1; reg < SixelRegisters; ++reg) registers[FirstGrey - 1 + reg] = static_cast<std::uint8_t>(reg);
    return registers;
  }();
  return table;
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count >= ShortestRun) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// Sixel colour levels run from 0 to 100; adding 127 rounds to the nearest, so that 2 becomes 1 and
// 255 becomes 100.
int Percent(std::uint8_t level) { return (level * 100 + 127) / 255; }

}  // namespace

int SixelRegister(std::uint8_t index) { return RegisterTable()[index]; }

Rgb8 SixelRegisterColour(int reg) {
  return DefaultColour(static_cast<std::uint8_t>(reg == 0 ? 0 : FirstGrey - 1 + reg));
}

void AppendSixelImage(std::span<const std::uint8_t> pixels, int width, int height, std::string& out) {
  const std::array<std::uint8_t, 256>& registers = RegisterTable();
  out += escapes::BeginSixel;
  out += "\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int reg = 0; reg < SixelRegisters; ++reg) {
    const Rgb8 colour = SixelRegisterColour(reg);
    out += "#" + std::to_string(reg) + ";2;" + std::to_string(Percent(colour.red)) + ";" +
           std::to_string(Percent(colour.green)) + ";" + std::to_string(Percent(colour.blue));
  }
  // One byte per register and column, its bit `dy` standing for the pixel `dy` rows below the top
  // of the band.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(SixelRegisters) * width);
  for (int top = 0; top < height; top += SixelRows) {
    std::fill(bits.begin(), bits.end(), 0);
    unsigned present = 0;
    // The last band may be short: at height 200 it starts at row 198 and fills two rows, leaving
    // the other bits 0.
    for (int dy = 0; dy < SixelRows && top + dy < height; ++dy) {
      const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(top + dy) * width;
      for (int x = 0; x < width; ++x) {
        const int reg = registers[row[x]];
        bits[static_cast<std::size_t>(reg) * width + x] |= static_cast<std::uint8_t>(1u << dy);
        present |= 1u << reg;
      }
    }
    // Moves down to the next band; written between bands only, so that none follows the last.
    if (top > 0) out += '-';
    bool first = true;
    for (int reg = 0; reg < SixelRegisters; ++reg) {
      if ((present & (1u << reg)) == 0) continue;
      // Back to the start of the same band: the next register's plane goes over the earlier ones,
      // whose pixels stay where its bits are 0.
      if (!first) out += '$';
      first = false;
      out += '#' + std::to_string(reg);
      const std::uint8_t* line = bits.data() + static_cast<std::size_t>(reg) * width;
      int end = width;
      while (end > 0 && line[end - 1] == 0) --end;  // the rest of the line is left as it is
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && line[x + run] == line[x]) ++run;
        // Six bits give 0 to 63, sent as '?' to '~': a column with only its top two pixels set is
        // 3, hence 'B'.
        AppendRun(out, static_cast<char>('?' + line[x]), run);
        x += run;
      }
    }
  }
  out += escapes::EndSixel;
}

}  // namespace dotsphere::host
