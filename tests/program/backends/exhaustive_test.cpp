// Proof by exhaustion that every extended-precision back end stores the same results as MPFR,
// the independent check, for every input the program can meet: all sweep all inputs, and the
// streams must agree.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>

#include "support/process.hpp"
#include "support/sweep.hpp"

namespace dotsphere {
namespace {

using testing_support::OutputStream;

// Bounds the lines listed for each back end, not the differences counted: with two back ends the
// listing may reach 40 lines.
constexpr int ListedAtMost = 20;

// The back ends this host builds besides MPFR.
struct CheckedBackend {
  const char* name;
  const char* sweep;
};
// A back end's position here is its index in every array of CheckedCount elements below, so names,
// streams, buffers and counts stay matched.
constexpr CheckedBackend CheckedBackends[] = {
#if defined(DOTSPHERE_X87_SWEEP)
    {"x87", DOTSPHERE_X87_SWEEP},
#endif
#if defined(DOTSPHERE_SOFT_SWEEP)
    {"soft", DOTSPHERE_SOFT_SWEEP},
#endif
};
constexpr std::size_t CheckedCount = std::size(CheckedBackends);

// One sweep of MPFR and of every checked back end, read side by side.
struct Streams {
  // Creates one stream per program, all asked for the same part. The checked ones are held by
  // pointer, so the vector's growth moves the pointers and not the streams.
  explicit Streams(const char* part) : mpfr({DOTSPHERE_MPFR_SWEEP, part}) {
    for (const CheckedBackend& backend : CheckedBackends)
      checked.push_back(std::make_unique<OutputStream>(std::vector<std::string>{backend.sweep, part}));
  }
  // Reads `size` bytes from MPFR and from each checked back end; false when any ends early.
  bool Read(void* fromMpfr, const std::array<void*, CheckedCount>& fromChecked, std::size_t size) {
    // After a false return the streams may stand at different positions, since the later ones were
    // not read. Callers therefore assert on the result and read no further.
    if (!mpfr.Read(fromMpfr, size)) return false;
    for (std::size_t i = 0; i < CheckedCount; ++i)
      if (!checked[i]->Read(fromChecked[i], size)) return false;
    return true;
  }
  // Call this once everything expected has been read: AtEnd then shows surplus output, and Finish
  // must give 0, which the sweep returns only after a successful flush. The checks are EXPECTs, so
  // one bad stream does not hide another.
  void ExpectCompleteAndSuccessful() {
    EXPECT_TRUE(mpfr.AtEnd()) << "the MPFR sweep wrote more than expected";
    EXPECT_EQ(mpfr.Finish(), 0);
    for (std::size_t i = 0; i < CheckedCount; ++i) {
      EXPECT_TRUE(checked[i]->AtEnd()) << CheckedBackends[i].name << ": the sweep wrote more than expected";
      EXPECT_EQ(checked[i]->Finish(), 0) << CheckedBackends[i].name;
    }
  }
  OutputStream mpfr;
  std::vector<std::unique_ptr<OutputStream>> checked;
};

// A buffer for MPFR and one for each checked back end.
template <typename Buffer>
struct Buffers {
  // `empty` also sets the size: vectors must come in at their full length, because Read fills the
  // storage behind data() and never resizes it.
  explicit Buffers(const Buffer& empty) : mpfr(empty) { checked.fill(empty); }
  std::array<void*, CheckedCount> Checked() {
    std::array<void*, CheckedCount> pointers{};
    for (std::size_t i = 0; i < CheckedCount; ++i) pointers[i] = checked[i].data();
    return pointers;
  }
  // Turns the numbers read from the streams into this machine's values.
  void FromLittleEndian() {
    // Works in place, so it belongs once after each Read and before the numbers are compared,
    // printed or used as sizes.
    sweep::FromLittleEndian(std::span(mpfr));
    for (Buffer& buffer : checked) sweep::FromLittleEndian(std::span(buffer));
  }
  Buffer mpfr;
  std::array<Buffer, CheckedCount> checked;
};

// For each angle the stream holds a header, made of the 6-byte radian angle, the sine and the
// cosine, followed by two 16-bit results per pair. Differing radians or results fail the test;
// differing sines or cosines are only counted.
TEST(Exhaustive, RotatePairStoresTheSameForEveryAngleAndEveryPair) {
  // The stream carries results without their inputs, so this list must match the sweep program's
  // in content and order.
  const std::vector<sweep::Pair> pairs = sweep::RotationInputs();
  Streams streams("rotation");
  // Headers are compared byte for byte and never read as numbers, so they need no byte-order
  // conversion.
  Buffers<std::array<unsigned char, sweep::AngleHeaderBytes>> headers({});
  // Pair i has its results at 2i and 2i + 1: pair 3, for example, at 6 and 7.
  Buffers<std::vector<std::int16_t>> outputs{std::vector<std::int16_t>(pairs.size() * 2)};
  std::array<int, CheckedCount> storedDifferences{};
  std::array<int, CheckedCount> anglesWithTrigDifference{};
  std::ostringstream listing;
  for (int degrees = 0; degrees < sweep::AngleCount; ++degrees) {
    ASSERT_TRUE(streams.Read(headers.mpfr.data(), headers.Checked(), sweep::AngleHeaderBytes))
        << "stream ended at " << degrees;
    ASSERT_TRUE(streams.Read(outputs.mpfr.data(), outputs.Checked(), outputs.mpfr.size() * sizeof(std::int16_t)));
    outputs.FromLittleEndian();
    for (std::size_t b = 0; b < CheckedCount; ++b) {
      const char* name = CheckedBackends[b].name;
      const auto& header = headers.checked[b];
      const auto& out = outputs.checked[b];
      // The increment stands inside the condition, so each difference is counted while only the
      // first 20 are listed. Radian angles share this counter with the rotated pairs below.
      if (std::memcmp(header.data(), headers.mpfr.data(), 6) != 0 && ++storedDifferences[b] <= ListedAtMost)
        listing << "  " << name << ", angle " << degrees << ": the stored radian angle differs\n";
      // Skips the 6 radian bytes and compares sine and cosine together, so an angle where both
      // differ counts once.
      if (std::memcmp(header.data() + 6, headers.mpfr.data() + 6, 2 * std::size_t{sweep::TrigBytes}) != 0)
        ++anglesWithTrigDifference[b];
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (out[2 * i] == outputs.mpfr[2 * i] && out[2 * i + 1] == outputs.mpfr[2 * i + 1]) continue;
        if (++storedDifferences[b] <= ListedAtMost)
          listing << "  RotatePair(" << pairs[i].u << ", " << pairs[i].v << ", " << degrees << "): " << name << " ("
                  << out[2 * i] << ", " << out[2 * i + 1] << "), MPFR (" << outputs.mpfr[2 * i] << ", "
                  << outputs.mpfr[2 * i + 1] << ")\n";
      }
    }
  }
  streams.ExpectCompleteAndSuccessful();
  for (std::size_t b = 0; b < CheckedCount; ++b) {
    const char* name = CheckedBackends[b].name;
    EXPECT_EQ(storedDifferences[b], 0) << name << ": " << storedDifferences[b]
                                       << " stored results differ from MPFR's:\n"
                                       << listing.str();
    std::cout << "[ INFO     ] " << name << ": " << pairs.size() << " pairs at " << sweep::AngleCount
              << " angles compared; sine or cosine differs in its last bits from MPFR's at "
              << anglesWithTrigDifference[b] << " angles, changing no stored result\n";
    // Puts the count in the test report, where a change in precision shows although it fails
    // nothing.
    RecordProperty(std::string("AnglesWithTrigDifference_") + name, anglesWithTrigDifference[b]);
  }
}

// The stream opens with the number of distances and the distances themselves. For each distance
// and each z it then holds a 6-byte factor and the scaled value of each coordinate.
TEST(Exhaustive, ProjectPointStoresTheSameForEveryDepthDistanceAndCoordinate) {
  Streams streams("projection");
  // A single number, kept in an array because Buffers needs a type with data().
  Buffers<std::array<std::uint16_t, 1>> counts({});
  ASSERT_TRUE(streams.Read(counts.mpfr.data(), counts.Checked(), sizeof(std::uint16_t)));
  counts.FromLittleEndian();
  // Checked before the next read, whose length comes from MPFR's count: with another count a
  // stream would fall out of step and its factors would be taken for distances.
  for (std::size_t b = 0; b < CheckedCount; ++b)
    ASSERT_EQ(counts.checked[b], counts.mpfr) << CheckedBackends[b].name << " sweeps different distances";
  Buffers<std::vector<std::int16_t>> distances{std::vector<std::int16_t>(counts.mpfr[0])};
  ASSERT_TRUE(streams.Read(distances.mpfr.data(), distances.Checked(), distances.mpfr.size() * sizeof(std::int16_t)));
  distances.FromLittleEndian();
  for (std::size_t b = 0; b < CheckedCount; ++b)
    ASSERT_EQ(distances.checked[b], distances.mpfr) << CheckedBackends[b].name << " sweeps different distances";
  Buffers<std::array<unsigned char, 6>> factors({});
  Buffers<std::vector<std::int16_t>> scaled{std::vector<std::int16_t>(sweep::ScaledCount)};
  std::array<int, CheckedCount> storedDifferences{};
  std::ostringstream listing;
  for (const std::int16_t distance : distances.mpfr) {
    // Both loops must run in the sweep program's order, since nothing in the stream says which
    // distance or z a block belongs to.
    for (int z = -sweep::CoordinateLimit; z <= sweep::CoordinateLimit; ++z) {
      ASSERT_TRUE(streams.Read(factors.mpfr.data(), factors.Checked(), factors.mpfr.size()));
      ASSERT_TRUE(streams.Read(scaled.mpfr.data(), scaled.Checked(), scaled.mpfr.size() * sizeof(std::int16_t)));
      scaled.FromLittleEndian();
      for (std::size_t b = 0; b < CheckedCount; ++b) {
        const char* name = CheckedBackends[b].name;
        // A factor is a stored result too, so a difference here counts even when all coordinates
        // scaled by it agree.
        if (factors.checked[b] != factors.mpfr && ++storedDifferences[b] <= ListedAtMost)
          listing << "  " << name << ": factor for z " << z << " at Distance " << distance << " differs\n";
        // Index 0 is the coordinate -CoordinateLimit, which is why the listing subtracts the limit
        // from i.
        for (int i = 0; i < sweep::ScaledCount; ++i) {
          if (scaled.checked[b][i] == scaled.mpfr[i]) continue;
          if (++storedDifferences[b] <= ListedAtMost)
            listing << "  coordinate " << i - sweep::CoordinateLimit << " at z " << z << ", Distance " << distance
                    << ": " << name << " " << scaled.checked[b][i] << ", MPFR " << scaled.mpfr[i] << "\n";
        }
      }
    }
  }
  streams.ExpectCompleteAndSuccessful();
  // Guards against all sweeps agreeing on too small a range. From 85 up to 2005 there are 1920 /
  // 20 + 1 = 97 distances, and from 65 down to -75 another 8, which makes 105.
  EXPECT_EQ(distances.mpfr.size(), 105u) << "85 to 2005 and down to -75 in steps of 20";
  for (std::size_t b = 0; b < CheckedCount; ++b)
    EXPECT_EQ(storedDifferences[b], 0) << CheckedBackends[b].name << ": " << storedDifferences[b]
                                       << " stored results differ from MPFR's:\n"
                                       << listing.str();
}

}  // namespace
}  // namespace dotsphere
