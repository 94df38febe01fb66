// The sixel and kitty encoders against decoders that are not ours: libsixel's sixel2png for
// sixel, libpng and the protocol's payload layout for kitty.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/kitty_encoder.hpp"
#include "host/terminal/sixel_encoder.hpp"
#include "support/png_reader.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere::host {
namespace {

// One picture for the sixel test. The pixels are palette indices, one byte each, row after row, so
// their number must be width times height. The words in what go into failure messages, to tell the
// pictures apart.
struct Fixture {
  const char* what;
  int width, height;
  std::vector<std::uint8_t> pixels;
};

// Each palette index the animation draws with, black, and one it never uses.
Fixture Ramp() {
  // A sixel band is six rows high, so nine rows leave the second band half filled.
  Fixture fixture{"every grey and black, in a band and a half", 17, 9, {}};
  // The rows are all alike: column 0 holds index 0, and columns 1 to 16 hold 14 + x, which is 15
  // to 30.
  for (int y = 0; y < fixture.height; ++y)
    for (int x = 0; x < fixture.width; ++x) fixture.pixels.push_back(static_cast<std::uint8_t>(x == 0 ? 0 : 14 + x));
  return fixture;
}

Fixture Dots() {
  // Thirteen rows are two whole bands and a single row of a third.
  Fixture fixture{"a few dots on black, long runs", 200, 13, std::vector<std::uint8_t>(200 * 13, 0)};
  fixture.pixels[0] = 31;
  // Row 5 is the last of the first band, and these two neighbours share a colour, so they make a
  // short run between long black ones.
  fixture.pixels[5 * 200 + 100] = 17;
  fixture.pixels[5 * 200 + 101] = 17;
  // The picture's last pixel, in the only row of the third band: it is lost if a short band or the
  // end of a row is dropped.
  fixture.pixels[12 * 200 + 199] = 24;
  return fixture;
}

Fixture OnePixel() { return {"one pixel", 1, 1, {20}}; }

class SixelImages : public testing::TestWithParam<Fixture> {};

TEST_P(SixelImages, DecodeToTheRegistersColours) {
  const Fixture& f = GetParam();
  std::string sixel;
  AppendSixelImage(f.pixels, f.width, f.height, sixel);
  testing_support::ScratchFolder folder;
  const std::string in = (folder.path() / "image.six").string();
  const std::string out = (folder.path() / "image.png").string();
  // The temporary stream is closed at the end of this statement, so the whole image is in the file
  // before sixel2png opens it.
  std::ofstream(in, std::ios::binary) << sixel;
  // The quotes keep a path with spaces together in the shell. A status other than 0 ends the test
  // here, as there would be no picture to read.
  ASSERT_EQ(std::system(("sixel2png -i '" + in + "' -o '" + out + "'").c_str()), 0) << "libsixel-bin is needed";
  const std::optional<testing_support::DecodedPng> png = testing_support::ReadPng(out);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, static_cast<png_uint_32>(f.width)) << f.what;
  // A decoder may return whole bands, such as 12 rows for the ramp's 9, so extra rows are accepted
  // and not compared.
  ASSERT_GE(png->height, static_cast<png_uint_32>(f.height)) << f.what;
  // Divided by the decoded height, not the fixture's: with extra rows the smaller number would
  // give too long a row, and rows after the first would be read from the wrong place.
  const std::size_t rowBytes = png->pixels.size() / png->height;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      Rgb8 decoded{};
      // The PNG may hold a palette, with one index byte a pixel to look up, or else the colours
      // themselves, three bytes a pixel.
      if (png->colourType == PNG_COLOR_TYPE_PALETTE) {
        const png_color& entry = png->palette[png->pixels[y * rowBytes + x]];
        decoded = {entry.red, entry.green, entry.blue};
      } else {
        const std::uint8_t* p = &png->pixels[y * rowBytes + 3 * x];
        decoded = {p[0], p[1], p[2]};
      }
      const std::uint8_t index = f.pixels[static_cast<std::size_t>(y) * f.width + x];
      // One percent is 2.55 levels, so rounding to the nearest percentage alone can move a level
      // by about 1.3.
      const Rgb8 expected = DefaultColour(index);
      // Sixel colours are whole percentages.
      EXPECT_NEAR(decoded.red, expected.red, 2) << f.what << " at " << x << "," << y << " index " << int{index};
      EXPECT_NEAR(decoded.green, expected.green, 2) << f.what << " at " << x << "," << y;
      EXPECT_NEAR(decoded.blue, expected.blue, 2) << f.what << " at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SixelImages, testing::Values(Ramp(), Dots(), OnePixel()));

TEST(SixelRegisters, BlackTheFifteenGreysAndNoLitPixelTurnsBlack) {
  EXPECT_EQ(SixelRegister(0), 0);
  // Index 20, for example, must draw with register 4.
  for (int index = 17; index <= 31; ++index) EXPECT_EQ(SixelRegister(static_cast<std::uint8_t>(index)), index - 16);
  // No exact register is asked of the other indices, only that a visible colour does not vanish
  // into black. The counter is an int because a std::uint8_t never reaches 256.
  for (int index = 1; index < 256; ++index)
    if (DefaultColour(static_cast<std::uint8_t>(index)) != Rgb8{0, 0, 0}) {
      EXPECT_NE(SixelRegister(static_cast<std::uint8_t>(index)), 0) << index;
    }
}

// The decoder turns percentages back into 8-bit levels with a rounding of its own, so the
// pictures above match only within two levels; the definitions themselves must be exact.
TEST(SixelRegisters, AreDefinedAsBlackAndTheGreysInWholePercentagesRoundedToNearest) {
  std::string sixel;
  // The picture uses one index, yet all sixteen registers are expected to be defined.
  AppendSixelImage(std::vector<std::uint8_t>{20}, 1, 1, sixel);
  std::vector<int> defined;
  for (std::size_t at = sixel.find('#'); at != std::string::npos; at = sixel.find('#', at + 1)) {
    int reg = -1;
    int red = -1;
    int green = -1;
    int blue = -1;
    int length = 0;
    // Twenty characters hold the longest definition, "#15;2;100;100;100", which has 17.
    const std::string definition = sixel.substr(at, 20);
    // A '#' also selects a register for drawing; such a match yields fewer than four numbers and
    // is passed over. The length stored by %n does not count towards the four.
    if (std::sscanf(definition.c_str(), "#%d;2;%d;%d;%d%n", &reg, &red, &green, &blue, &length) != 4) continue;
    defined.push_back(reg);
    // The way back from register to palette index: 0 stays 0, and register 4 gives index 20.
    const Rgb8 colour = DefaultColour(static_cast<std::uint8_t>(reg == 0 ? 0 : 16 + reg));
    const auto percent = [](std::uint8_t level) { return static_cast<int>(std::lround(level * 100.0 / 255.0)); };
    EXPECT_EQ(red, percent(colour.red)) << definition.substr(0, length);
    EXPECT_EQ(green, percent(colour.green)) << definition.substr(0, length);
    EXPECT_EQ(blue, percent(colour.blue)) << definition.substr(0, length);
  }
  // The comparison covers order and number too, so a register defined twice fails like one left
  // out.
  EXPECT_EQ(defined, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// Takes in six bits a character and gives out a byte whenever eight are held. In "Zg==", Z is 25
// and g is 32, so the twelve bits make 1632; shifted right by 4 that is 102, the letter f, and the
// last four bits are dropped. Characters outside the alphabet, padding included, are skipped, so
// malformed text is not reported.
std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) continue;
    // Bits already given out are not cleared: they move up and fall off the top of the unsigned,
    // and the cast to a byte cuts off the rest.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return bytes;
}

// The picture's payload decoded by libpng to RGB.
std::optional<std::vector<std::uint8_t>> DecodePng(const std::vector<std::uint8_t>& bytes, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
  // Must come before the buffer is sized, because PNG_IMAGE_SIZE works from the format, here three
  // bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // The dimensions are compared first, so a picture of another size is not decoded into the
  // buffer.
  const bool read = image.width == static_cast<png_uint_32>(width) &&
                    image.height == static_cast<png_uint_32>(height) &&
                    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  // Needed for a picture of the wrong size, whose reading was begun but not finished.
  png_image_free(&image);
  if (!read) return std::nullopt;
  return rgb;
}

// There must be at least one colour and repeats must be at least 1, because KittyPixels takes
// remainders by both.
struct KittyCase {
  const char* what;
  int width, height;
  std::vector<std::uint8_t> colours;  // drawn with, at random, in runs of rows repeated
  int repeats;                        // each row this many times
  bool severalChunks = false;         // too large for one command
};

// googletest finds this overload by its name and prints the case's words instead of its bytes.
void PrintTo(const KittyCase& c, std::ostream* out) { *out << c.what; }

std::vector<std::uint8_t> KittyPixels(const KittyCase& c) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height);
  // The fixed seed gives the same picture on each run, so a failure can be repeated.
  unsigned state = 12345;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // The state steps for copied pixels too, so a drawn row gets the same colours whatever
      // repeats is.
      state = state * 1103515245u + 12345u;
      const std::size_t at = static_cast<std::size_t>(y) * c.width + x;
      // With repeats at 3, rows 0, 3 and 6 are drawn and the others copy the row above. Row 0 is
      // always drawn, so the copy never reaches before the start. The low bits of such a generator
      // repeat after few steps, hence the shift.
      pixels[at] = y % c.repeats != 0 ? pixels[at - c.width] : c.colours[(state >> 16) % c.colours.size()];
    }
  }
  return pixels;
}

class KittyImages : public testing::TestWithParam<KittyCase> {};

TEST_P(KittyImages, ArePlacedInChunksOfAPngOfTheDefaultColours) {
  const KittyCase& c = GetParam();
  const std::vector<std::uint8_t> pixels = KittyPixels(c);
  std::string out;
  // The 3 and the 7 must come back below as X=3 and Y=7.
  KittyEncoder().AppendImage(pixels, c.width, c.height, 3, 7, out);
  std::vector<std::string> keys;
  std::string payload;
  // Each command must begin exactly where the last one ended, so stray bytes between or after them
  // fail.
  for (std::size_t at = 0; at < out.size();) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << c.what << " at " << at;
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    const std::string command = out.substr(at + 3, end - at - 3);
    const std::size_t semicolon = command.find(';');
    ASSERT_NE(semicolon, std::string::npos);
    keys.push_back(command.substr(0, semicolon));
    EXPECT_LE(command.size() - semicolon - 1, KittyChunkSize);
    payload += command.substr(semicolon + 1);
    at = end + 2;
  }
  ASSERT_FALSE(keys.empty());
  // This is the payload divided by the chunk size, rounded up: one character more than a chunk
  // makes two commands, and splitting further than needed fails.
  EXPECT_EQ(keys.size(), std::max<std::size_t>(1, (payload.size() + KittyChunkSize - 1) / KittyChunkSize)) << c.what;
  if (c.severalChunks) {
    EXPECT_GT(keys.size(), 1u) << c.what;
  }
  // With commas at both ends a key is matched whole wherever it stands: ",i=1," is not found in
  // ",i=12,".
  const std::string first = "," + keys.front() + ",";
  for (const std::string key : {"a=T", "f=100", "q=2", "C=1", "i=1", "p=1", "X=3", "Y=7"})
    EXPECT_NE(first.find("," + key + ","), std::string::npos) << c.what << ": " << key;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each command but the last says that more follows with m=1; a single command is also the last
    // and needs m=0.
    EXPECT_NE(("," + keys[i] + ",").find(i + 1 < keys.size() ? ",m=1," : ",m=0,"), std::string::npos) << keys[i];
    // q=2 tells the terminal not to reply; replies would arrive among the typed keys.
    EXPECT_NE(("," + keys[i] + ",").find(",q=2,"), std::string::npos) << keys[i];
  }
  const std::optional<std::vector<std::uint8_t>> rgb = DecodePng(DecodeBase64(payload), c.width, c.height);
  ASSERT_TRUE(rgb) << c.what << ": not a PNG of " << c.width << "x" << c.height;
  std::vector<std::uint8_t> expected;
  for (const std::uint8_t index : pixels) {
    const Rgb8 colour = DefaultColour(index);
    expected.insert(expected.end(), {colour.red, colour.green, colour.blue});
  }
  EXPECT_EQ(*rgb, expected) << c.what;
}

std::vector<std::uint8_t> AllIndices() {
  std::vector<std::uint8_t> indices(256);
  for (int i = 0; i < 256; ++i) indices[i] = static_cast<std::uint8_t>(i);
  return indices;
}

// From one colour to all of them, so that each number of bits a pixel is used, in widths that
// leave part of a row's last byte over.
INSTANTIATE_TEST_SUITE_P(Fixtures, KittyImages,
                         testing::Values(KittyCase{"one pixel", 1, 1, {20}, 1}, KittyCase{"black alone", 13, 5, {0}, 1},
                                         KittyCase{"black and white", 13, 9, {0, 15}, 3},
                                         KittyCase{"three greys", 7, 6, {17, 23, 31}, 2},
                                         KittyCase{"black and the fifteen greys, rows repeated as enlarged",
                                                   333,
                                                   61,
                                                   {0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
                                                   6},
                                         KittyCase{"every index, in several chunks", 64, 64, AllIndices(), 1, true}));

TEST(Base64, MatchesTheStandardAlphabetAndPadding) {
  const auto encode = [](std::string_view text) {
    return Base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  // The bytes FF FE split into sixes as 63, 63 and 56, which are '/', '/' and '4', and one '='
  // fills the group of four.
  EXPECT_EQ(encode("\xff\xfe"), "//4=");
}

}  // namespace
}  // namespace dotsphere::host
