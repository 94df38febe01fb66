#pragma once

namespace dotsphere {

inline constexpr int AnimationFrames = 400;

// The whole run: graphics mode, the cloud, 400 frames, text mode. Returns the exit status:
// 0, or 255 after a Ctrl-Break during the run.
int RunAnimation();

}  // namespace dotsphere
