/*
 * Runs the animation frame by frame: the model points are transformed into CurrentCloud, the scene
 * advances, and the picture is redrawn and presented. A finished run returns ExitFinished, on
 * which RunAnimationLoop starts another; a different status ends the loop.
 */
#include "scene/animation.hpp"

#include "display/redraw.hpp"
#include "geometry/projection.hpp"
#include "geometry/rotation.hpp"
#include "numeric/integer.hpp"
#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "platform/platform.hpp"
#include "scene/cloud.hpp"
#include "scene/scene_data.hpp"

namespace dotsphere {

void TransformCloud() {
  for (int i = 0; i < PointCount; ++i) {
    const CloudPoint& model = ModelCloud[i];
    CloudPoint& point = CurrentCloud[i];
    RotatePoint(model.x, model.y, model.z, point.x, point.y, point.z, AngleXY, AngleZY, AngleZX);
    ShadePoint(point);
    DepthCut(point);
    ProjectPoint(point);
    ClipPoint(point);
  }
}

void UpdateScene() {
  AngleXY = Real6{Extended(AngleXY) + 1};
  AngleZY = Real6{Extended(AngleZY) + 3};
  AngleZX = Real6{Extended(AngleZX) + 2};
  Distance = CheckedAdd(Distance, DistanceStep, "RunAnimation");
  // The next step undoes the one that crossed a bound: with a step of 10, 2000 goes to 2010, the
  // sign turns, and 2000 follows without turning it again.
  if (Distance > 2000 || Distance < -60) DistanceStep = CheckedNeg(DistanceStep, "RunAnimation");
}

int RunAnimation() {
  platform::SetGraphicsMode();
  BuildCloud();
  AngleXY = Real6{90};
  AngleZY = Real6{0};
  AngleZX = Real6{0};
  FrameCount = 0;
  do {
    TransformCloud();
    UpdateScene();
    RedrawFrame();
    platform::PresentFrame();
    CopyCloud(CurrentCloud, PreviousCloud);
    ++FrameCount;
  } while (FrameCount != AnimationFrames);
  platform::SetTextMode();
  if (platform::CtrlBreakPressed()) {
    platform::EmptyKeyboardBuffer();
    platform::WriteTextLine("^C");
    return platform::ExitCtrlBreak;
  }
  return platform::ExitFinished;
}

int RunAnimationLoop(const std::function<std::optional<std::uint32_t>()>& seedOfNextRun) {
  int status = RunAnimation();
  while (status == platform::ExitFinished) {
    // RunAnimation sets the angles and FrameCount afresh but not Distance or DistanceStep, which
    // would otherwise carry over from the last run.
    ReloadSceneData();
    platform::RunAgain(seedOfNextRun());
    status = RunAnimation();
  }
  return status;
}

}  // namespace dotsphere
