// Proof by exhaustion that the two extended-precision back ends store the same results for
// every input the program can meet: both sweep all inputs, and the streams must agree.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iostream>
#include <sstream>

#include "support/process.hpp"
#include "support/sweep.hpp"

namespace dotsphere {
namespace {

using testing_support::OutputStream;

// Both tests count every difference but describe only the first 20, so a broad mismatch still
// gives a readable message with the true total.
constexpr int ListedAtMost = 20;

struct Streams {
  // Both sweeps get the same part name, so their outputs can be read in lockstep. The streams are
  // raw bytes cut up by size alone: the tests must read in exactly the order and sizes the sweeps
  // write, or every later value is misaligned.
  explicit Streams(const char* part) : x87({DOTSPHERE_X87_SWEEP, part}), mpfr({DOTSPHERE_MPFR_SWEEP, part}) {}
  // Reads the same number of bytes from both; false when either ends early.
  bool Read(void* fromX87, void* fromMpfr, std::size_t size) {
    // When the first read fails the second is not tried, which leaves the streams out of step.
    // Callers therefore assert on the result and stop.
    return x87.Read(fromX87, size) && mpfr.Read(fromMpfr, size);
  }
  // Call this only after the last expected record has been read. The exit statuses catch a sweep
  // that wrote all its output and then failed.
  void ExpectCompleteAndSuccessful() {
    EXPECT_TRUE(x87.AtEnd() && mpfr.AtEnd()) << "a sweep wrote more than expected";
    EXPECT_EQ(x87.Finish(), 0);
    EXPECT_EQ(mpfr.Finish(), 0);
  }
  OutputStream x87;
  OutputStream mpfr;
};

TEST(Exhaustive, RotatePairStoresTheSameForEveryAngleAndEveryPair) {
  // These pairs give the number of results per angle and name the inputs in messages. The sweeps
  // must walk them in this same order for index i to mean the same pair.
  const std::vector<sweep::Pair> pairs = sweep::RotationInputs();
  Streams streams("rotation");
  std::array<unsigned char, sweep::AngleHeaderBytes> headerX87{};
  std::array<unsigned char, sweep::AngleHeaderBytes> headerMpfr{};
  // Two results per pair, side by side: pair 3 has its results at indices 6 and 7.
  std::vector<std::int16_t> outX87(pairs.size() * 2);
  std::vector<std::int16_t> outMpfr(pairs.size() * 2);
  int storedDifferences = 0;
  int anglesWithTrigDifference = 0;
  std::ostringstream listing;
  for (int degrees = 0; degrees < sweep::AngleCount; ++degrees) {
    ASSERT_TRUE(streams.Read(headerX87.data(), headerMpfr.data(), headerX87.size())) << "stream ended at " << degrees;
    ASSERT_TRUE(streams.Read(outX87.data(), outMpfr.data(), outX87.size() * sizeof outX87[0]));
    // The first 6 header bytes are the stored angle and must match. The sine and cosine behind
    // them are only counted, since a difference there matters only if it reaches a stored result.
    if (std::memcmp(headerX87.data(), headerMpfr.data(), 6) != 0) {
      if (++storedDifferences <= ListedAtMost)
        listing << "  angle " << degrees << ": the stored radian angle differs\n";
    }
    if (std::memcmp(headerX87.data() + 6, headerMpfr.data() + 6, 2 * sweep::TrigBytes) != 0) ++anglesWithTrigDifference;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      // A pair counts as one difference even when both of its results differ.
      if (outX87[2 * i] == outMpfr[2 * i] && outX87[2 * i + 1] == outMpfr[2 * i + 1]) continue;
      if (++storedDifferences <= ListedAtMost)
        listing << "  RotatePair(" << pairs[i].u << ", " << pairs[i].v << ", " << degrees << "): x87 (" << outX87[2 * i]
                << ", " << outX87[2 * i + 1] << "), MPFR (" << outMpfr[2 * i] << ", " << outMpfr[2 * i + 1] << ")\n";
    }
  }
  streams.ExpectCompleteAndSuccessful();
  EXPECT_EQ(storedDifferences, 0) << storedDifferences << " stored results differ between the back ends:\n"
                                  << listing.str();
  std::cout << "[ INFO     ] " << pairs.size() << " pairs at " << sweep::AngleCount
            << " angles compared; sine or cosine "
            << "differs in its last bits between the back ends at " << anglesWithTrigDifference
            << " angles, changing no stored result\n";
  RecordProperty("AnglesWithTrigDifference", anglesWithTrigDifference);
}

TEST(Exhaustive, ProjectPointStoresTheSameForEveryDepthDistanceAndCoordinate) {
  Streams streams("projection");
  std::uint16_t countX87 = 0;
  std::uint16_t countMpfr = 0;
  ASSERT_TRUE(streams.Read(&countX87, &countMpfr, sizeof countX87));
  // One size serves both reads below, so unequal counts must end the test before the buffers are
  // filled.
  ASSERT_EQ(countX87, countMpfr) << "the back ends sweep different distances";
  std::vector<std::int16_t> distances(countX87);
  std::vector<std::int16_t> distancesMpfr(countMpfr);
  ASSERT_TRUE(streams.Read(distances.data(), distancesMpfr.data(), distances.size() * sizeof distances[0]));
  ASSERT_EQ(distances, distancesMpfr) << "the back ends sweep different distances";
  std::array<unsigned char, 6> factorX87{};
  std::array<unsigned char, 6> factorMpfr{};
  std::vector<std::int16_t> scaledX87(sweep::ScaledCount);
  std::vector<std::int16_t> scaledMpfr(sweep::ScaledCount);
  int storedDifferences = 0;
  std::ostringstream listing;
  for (const std::int16_t distance : distances) {
    for (int z = -sweep::CoordinateLimit; z <= sweep::CoordinateLimit; ++z) {
      ASSERT_TRUE(streams.Read(factorX87.data(), factorMpfr.data(), factorX87.size()));
      ASSERT_TRUE(streams.Read(scaledX87.data(), scaledMpfr.data(), scaledX87.size() * sizeof scaledX87[0]));
      if (factorX87 != factorMpfr && ++storedDifferences <= ListedAtMost)
        listing << "  factor for z " << z << " at Distance " << distance << " differs\n";
      // Index 0 is the coordinate -CoordinateLimit, hence the subtraction in the message.
      for (int i = 0; i < sweep::ScaledCount; ++i) {
        if (scaledX87[i] == scaledMpfr[i]) continue;
        if (++storedDifferences <= ListedAtMost)
          listing << "  coordinate " << i - sweep::CoordinateLimit << " at z " << z << ", Distance " << distance
                  << ": x87 " << scaledX87[i] << ", MPFR " << scaledMpfr[i] << "\n";
      }
    }
  }
  streams.ExpectCompleteAndSuccessful();
  // From 85 to 2005 there are 1920 / 20 + 1 = 97 distances, and from 65 down to -75 another 8.
  // Without this check, two sweeps that agreed on too short a list would pass.
  EXPECT_EQ(distances.size(), 105u) << "85 to 2005 and down to -75 in steps of 20";
  EXPECT_EQ(storedDifferences, 0) << storedDifferences << " stored results differ between the back ends:\n"
                                  << listing.str();
}

}  // namespace
}  // namespace dotsphere
