// Writes every stored result of the rotations and projections that the program can meet,
// computed with this build's extended-precision back end. Usage: dotsphere_sweep
// rotation|projection > stream

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "geometry/projection.hpp"
#include "geometry/rotation.hpp"
#include "scene/animation.hpp"
#include "scene/scene_data.hpp"
#include "support/sweep.hpp"

namespace dotsphere {
namespace {

void Put(const void* data, std::size_t size) { std::fwrite(data, 1, size, stdout); }

// The argument's type fixes the width in the stream, so callers cast to the width the reader
// expects: 85 as a std::uint16_t becomes the bytes 0x55 0x00.
template <class Integer>
void PutNumber(Integer value) {
  unsigned char bytes[sizeof(Integer)];
  sweep::StoreLittleEndian(value, bytes);
  Put(bytes, sizeof bytes);
}

// Gathers the values in one buffer so that a long row costs a single write; value i starts at byte
// 2i.
void PutNumbers(const std::vector<std::int16_t>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof values[0]);
  for (std::size_t i = 0; i < values.size(); ++i) sweep::StoreLittleEndian(values[i], &bytes[i * sizeof values[0]]);
  Put(bytes.data(), bytes.size());
}

void PutReal6(Real6 value) {
  const Real6::Bytes bytes = value.ToBytes();
  Put(bytes.data(), bytes.size());
}

// Writes sign, exponent and significand separately, so that equal values give equal bytes however
// a back end keeps them in memory.
void PutExtended(const Extended& value) {
  const DecomposedExtended parts = Decompose(value);
  PutNumber(static_cast<std::uint8_t>(parts.negative));
  PutNumber(static_cast<std::int16_t>(parts.exponent));
  PutNumber(parts.significand);
}

// The sine and cosine of an angle, evaluated once and given to every product.
struct KnownTrig {
  Extended sine;
  Extended cosine;
  const Extended& Sin() const { return sine; }
  const Extended& Cos() const { return cosine; }
};

// Writes radians, sine, cosine and then all pairs for each angle, in the order in which the
// exhaustive test reads them.
void SweepRotations() {
  const std::vector<sweep::Pair> pairs = sweep::RotationInputs();
  std::vector<std::int16_t> outputs(pairs.size() * 2);
  for (int degrees = 0; degrees < sweep::AngleCount; ++degrees) {
    const Real6 radians = RadianAngle(Real6{Extended(degrees)});
    // Takes the sine and cosine of the angle as rounded to Real6, not of a more precise one.
    const KnownTrig trig{Sin(radians), Cos(radians)};
    PutReal6(radians);
    PutExtended(trig.sine);
    PutExtended(trig.cosine);
    for (std::size_t i = 0; i < pairs.size(); ++i)
      RotateBy(pairs[i].u, pairs[i].v, outputs[2 * i], outputs[2 * i + 1], trig);
    PutNumbers(outputs);
  }
}

// Every Distance the frame loop transforms with: the scene's own update, run from its start values.
std::vector<std::int16_t> LoopDistances() {
  // Distance and DistanceStep are shared scene state that UpdateScene changes, so both are reset
  // before the run.
  Distance = InitialDistance;
  DistanceStep = InitialDistanceStep;
  std::vector<std::int16_t> distances;
  for (int frame = 0; frame < AnimationFrames; ++frame) {
    // Recorded before the update, so the start value is included and the one left after the last
    // frame is not. Repeats are dropped, and the order is that of first appearance.
    if (std::find(distances.begin(), distances.end(), Distance) == distances.end()) distances.push_back(Distance);
    UpdateScene();
  }
  return distances;
}

void SweepProjections() {
  // Must come before the loop below, because it overwrites Distance.
  const std::vector<std::int16_t> distances = LoopDistances();
  PutNumber(static_cast<std::uint16_t>(distances.size()));
  PutNumbers(distances);
  std::vector<std::int16_t> scaled(sweep::ScaledCount);
  for (const std::int16_t distance : distances) {
    // PerspectiveFactor is given only z; the distance reaches it through this shared variable.
    Distance = distance;
    for (int z = -sweep::CoordinateLimit; z <= sweep::CoordinateLimit; ++z) {
      const Real6 factor = PerspectiveFactor(static_cast<std::int16_t>(z));
      PutReal6(factor);
      // Shifts the coordinate to an index from 0: -CoordinateLimit goes to the first element and 0
      // to element CoordinateLimit.
      for (int c = -sweep::CoordinateLimit; c <= sweep::CoordinateLimit; ++c)
        scaled[c + sweep::CoordinateLimit] = ScaleCoordinate(static_cast<std::int16_t>(c), factor);
      PutNumbers(scaled);
    }
  }
}

}  // namespace
}  // namespace dotsphere

int main(int argc, char** argv) {
  // A missing or surplus argument becomes the empty string, which matches neither part and so ends
  // in the usage message and status 2.
  const std::string_view what = argc == 2 ? argv[1] : "";
  if (what == "rotation") {
    dotsphere::SweepRotations();
  } else if (what == "projection") {
    dotsphere::SweepProjections();
  } else {
    std::fputs("usage: dotsphere_sweep rotation|projection\n", stderr);
    return 2;
  }
  // Flushed here rather than at exit, so that a failure to write the last buffered bytes still
  // reaches the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
