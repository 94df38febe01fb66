// The WebAssembly build's animation under node: the start-up check of the arithmetic passes,
// and every frame of every pinned seed is the pinned one. Prints one line a check.

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "numeric/extended.hpp"
#include "numeric/trig_check.hpp"
#include "platform/host_seam.hpp"
#include "scene/animation.hpp"
#include "scene/scene_data.hpp"
#include "support/fixtures.hpp"

namespace {

using namespace dotsphere;

// Replays the animation once for each pinned seed and compares a digest of each frame, in order,
// with the recorded list. CheckSeed hooks an observer into the run, lets RunAnimation drive it,
// then hands one verdict to Report, which prints it and bumps a counter. main checks the
// arithmetic first, then the seeds, and turns the failure count into the exit status.
class DigestObserver : public platform::FrameObserver {
 public:
  void Observe(int, platform::FramePixels frame) override { digests.push_back(testing_support::FrameDigest(frame)); }
  std::vector<std::uint64_t> digests;
};

int passed = 0;
int failed = 0;

void Report(bool good, const char* what) {
  std::printf("%s: %s\n", good ? "ok" : "FAILED", what);
  ++(good ? passed : failed);
}

void CheckSeed(std::uint32_t seed, const std::vector<std::uint64_t>& pinned) {
  DigestObserver observer;
  platform::HostSettings settings;
  settings.seed = seed;
  settings.observers.push_back(&observer);
  // These two are not local to a run, so they are set again for each seed, whatever the run before
  // left in them.
  Distance = InitialDistance;
  DistanceStep = InitialDistanceStep;
  platform::BeginRun(std::move(settings));
  const int status = RunAnimation();
  platform::EndRun();
  int first = -1;
  // A run that is too short differs at its first missing frame: 400 pinned and 390 seen gives 390.
  // Extra frames leave first at -1 and are caught by the size comparison.
  for (std::size_t f = 0; f < pinned.size() && first < 0; ++f)
    if (f >= observer.digests.size() || observer.digests[f] != pinned[f]) first = static_cast<int>(f);
  char what[128];
  if (status != 0 || observer.digests.size() != pinned.size() || first >= 0)
    std::snprintf(what, sizeof what, "seed 0x%08" PRIX32 ": status %d, %zu frames, the first differing %d", seed,
                  status, observer.digests.size(), first);
  else
    std::snprintf(what, sizeof what, "seed 0x%08" PRIX32 ": all %zu frames are the pinned ones", seed, pinned.size());
  Report(status == 0 && observer.digests.size() == pinned.size() && first < 0, what);
}

}  // namespace

int main() {
  Report(ExtendedArithmeticWorks(), "the arithmetic carries 64 bits and rounds to nearest, ties to even");
  Report(SineAndCosineAccurate(), "sine and cosine are accurate at every known angle");
  const testing_support::ReferenceDigests reference = testing_support::ReadReferenceDigests();
  // With an empty reference the loop below would test nothing and still pass.
  Report(reference.size() >= 3, "the pinned frames are read");
  for (const auto& [seed, pinned] : reference) CheckSeed(seed, pinned);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
