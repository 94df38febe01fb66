#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace dotsphere {

inline constexpr int AnimationFrames = 400;

// One frame's transform stage: every model point rotated, shaded, cut, projected and clipped
// into CurrentCloud with the current angles and Distance.
void TransformCloud();

// The scene's change after each frame's transform stage: the three angles advance by 1, 3 and 2
// degrees, and Distance by DistanceStep, whose sign turns once Distance has passed 2000 or -60.
void UpdateScene();

// The whole run: graphics mode, the cloud, 400 frames, text mode. Returns the exit status:
// 0, or 255 after a Ctrl-Break during the run.
int RunAnimation();

// Whole runs, one after another in the same picture, until one ends with a Ctrl-Break (255):
// each from the scene data's first values, as the program starts, the later ones with the seed
// that `seedOfNextRun` gives (none: the time of day). For a host that loops.
int RunAnimationLoop(const std::function<std::optional<std::uint32_t>()>& seedOfNextRun);

}  // namespace dotsphere
