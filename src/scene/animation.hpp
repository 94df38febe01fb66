#pragma once

namespace dotsphere {

inline constexpr int AnimationFrames = 400;

// One frame's transform stage: every model point rotated, shaded, cut, projected and clipped
// into CurrentCloud with the current angles and Distance.
void TransformCloud();

// The whole run: graphics mode, the cloud, 400 frames, text mode. Returns the exit status:
// 0, or 255 after a Ctrl-Break during the run.
int RunAnimation();

}  // namespace dotsphere
