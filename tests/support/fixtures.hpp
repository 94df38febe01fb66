#pragma once
// The pinned pictures in tests/fixtures: the digest of every frame for a few seeds, and the
// default palette as DAC levels. Nothing here depends on the program's own code, so the
// in-process tests and the tests of the built program compare against the same files.

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace dotsphere::testing_support {

inline constexpr int ReferenceFrameCount = 400;
inline constexpr std::size_t ReferenceFrameBytes = 320 * 200;

// FNV-1a, 64 bits, over a frame's palette indices, rows top to bottom.
inline std::uint64_t FrameDigest(std::span<const std::uint8_t> frame) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const std::uint8_t byte : frame) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

inline std::string FixturePath(const std::string& name) { return std::string(DOTSPHERE_FIXTURES) + "/" + name; }

// The lines of a fixture that are not comments, each split into its fields.
inline std::vector<std::vector<std::string>> FixtureRecords(const std::string& name) {
  std::ifstream file(FixturePath(name));
  if (!file) throw std::runtime_error("cannot read fixture " + FixturePath(name));
  std::vector<std::vector<std::string>> records;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> record;
    for (std::string field; fields >> field;) record.push_back(field);
    records.push_back(record);
  }
  return records;
}

// Seed -> the digest of each of its 400 frames.
using ReferenceDigests = std::map<std::uint32_t, std::vector<std::uint64_t>>;

inline ReferenceDigests ReadReferenceDigests() {
  ReferenceDigests digests;
  for (const auto& record : FixtureRecords("reference-frames.txt")) {
    if (record.size() != 3) throw std::runtime_error("reference-frames.txt: a line without seed, frame and digest");
    auto& frames = digests[static_cast<std::uint32_t>(std::stoul(record[0], nullptr, 0))];
    if (std::stoi(record[1]) != static_cast<int>(frames.size()))
      throw std::runtime_error("reference-frames.txt: frames out of order");
    frames.push_back(std::stoull(record[2], nullptr, 16));
  }
  return digests;
}

struct PaletteLevels {
  int red;
  int green;
  int blue;
  friend bool operator==(const PaletteLevels&, const PaletteLevels&) = default;
  friend std::ostream& operator<<(std::ostream& out, const PaletteLevels& levels) {
    return out << levels.red << "," << levels.green << "," << levels.blue;
  }
};

// The 256 entries of vga-default-palette.txt, as 6-bit DAC levels.
inline std::vector<PaletteLevels> ReadDefaultPalette() {
  std::vector<PaletteLevels> palette;
  for (const auto& record : FixtureRecords("vga-default-palette.txt")) {
    if (record.size() != 4 || std::stoi(record[0]) != static_cast<int>(palette.size()))
      throw std::runtime_error("vga-default-palette.txt: entries out of order");
    palette.push_back({std::stoi(record[1]), std::stoi(record[2]), std::stoi(record[3])});
  }
  return palette;
}

// The same palette in 8-bit colour, each level turned by the fixture's rule: scaled to 0-255,
// rounded to nearest.
inline std::vector<PaletteLevels> ReadDefaultColours() {
  std::vector<PaletteLevels> colours = ReadDefaultPalette();
  const auto expand = [](int& level) { level = (level * 255 + 31) / 63; };
  for (PaletteLevels& colour : colours) {
    expand(colour.red);
    expand(colour.green);
    expand(colour.blue);
  }
  return colours;
}

}  // namespace dotsphere::testing_support
