/*
 * Builds the model cloud from a random sequence that a single 32-bit seed determines. BuildCloud
 * seeds first and then draws three angles per point, so the same seed gives the same cloud only
 * while the number and order of draws stay unchanged.
 */
#include "scene/cloud.hpp"

#include "geometry/rotation.hpp"
#include "platform/platform.hpp"
#include "scene/scene_data.hpp"

namespace dotsphere {

std::uint32_t RandomSeed = 0;

std::uint32_t SeedFromTime(const platform::TimeOfDay& time) {
  // Each field gets a byte of its own: 12:34:56.78 gives 0x384E0C22.
  return (std::uint32_t{time.seconds} * 256 + time.hundredths) * 65536 +
         (std::uint32_t{time.hours} * 256 + time.minutes);
}

void SeedRandom() {
  const auto fixed = platform::FixedRandomSeed();
  RandomSeed = fixed ? *fixed : SeedFromTime(platform::GetTimeOfDay());
}

std::uint16_t RandomBelow(std::uint16_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  // Scales the seed to 0 up to n - 1 by its high bits: seed 1 becomes 134775814, and with n = 360
  // the result is 11. An n of 0 gives 0.
  return static_cast<std::uint16_t>((std::uint64_t{RandomSeed} * n) >> 32);
}

void BuildCloud() {
  constexpr std::int16_t SeedCoordinate = 50;
  SeedRandom();
  for (CloudPoint& point : ModelCloud) {
    const Real6 a1{Extended(RandomBelow(360))};
    const Real6 a2{Extended(RandomBelow(360))};
    const Real6 a3{Extended(RandomBelow(360))};
    RotatePoint(SeedCoordinate, SeedCoordinate, SeedCoordinate, point.x, point.y, point.z, a1, a2, a3);
    point.hidden = 0;
    point.colour = 31;
    point.size = 1;
  }
  CopyCloud(ModelCloud, CurrentCloud);
  CopyCloud(ModelCloud, PreviousCloud);
}

}  // namespace dotsphere
