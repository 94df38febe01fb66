#pragma once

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

}  // namespace dotsphere
