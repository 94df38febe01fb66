#pragma once
// Windows' screensaver preview: the system hands the screensaver a window of another program's
// (the little monitor in the screensaver settings) to show itself in, and the picture is drawn
// straight into it. Built with the window; a system without such windows answers null and
// false.

#include <cstdint>
#include <string>

namespace dotsphere::platform {

// The window `handle` names, as SDL takes a window made elsewhere; null, with why in `reason`,
// when there is no such window.
void* FindPreviewWindow(std::uint64_t handle, std::string& reason);

// Whether `preview` is still there: its owner ends the preview by closing it.
bool PreviewShown(void* preview);

}  // namespace dotsphere::platform
