/*
 * Updates the frame in place, testing hidden in each cloud separately, so a newly hidden point is
 * still erased.
 */
#include "display/redraw.hpp"

#include "display/plot.hpp"
#include "scene/scene_data.hpp"

namespace dotsphere {

void RedrawFrame() {
  for (int i = 0; i < PointCount; ++i) {
    if (PreviousCloud[i].hidden == 0) PlotDot(PreviousCloud[i], false);
    if (CurrentCloud[i].hidden == 0) PlotDot(CurrentCloud[i], true);
  }
}

}  // namespace dotsphere
