#pragma once

namespace dotsphere {

// Erases each dot of PreviousCloud and draws each dot of CurrentCloud, interleaved point by
// point, so that a later erase may blacken an earlier point's fresh pixels.
void RedrawFrame();

}  // namespace dotsphere
