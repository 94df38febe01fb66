/*
 * Checks the steps that turn a seed point into a drawable dot: rotation in three planes, shading
 * by depth, the cut at the viewing plane, projection and clipping. The steps after rotation change
 * a CloudPoint in place. The cut and the projection also depend on the global Distance, which
 * WithDistance puts back after a test. DepthCut overwrites hidden while ClipPoint keeps a flag
 * already set, so the cut has to come before the clip.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "geometry/projection.hpp"
#include "geometry/rotation.hpp"
#include "scene/scene_data.hpp"
#include "support/runtime_error.hpp"

namespace dotsphere {
namespace {

struct PairCase {
  std::int16_t u, v;
  int degrees;
  std::int16_t uOut, vOut;
};

class RotatePairCases : public testing::TestWithParam<PairCase> {};

TEST_P(RotatePairCases, GivesTheTruncatedRotation) {
  const PairCase& c = GetParam();
  std::int16_t uOut = 0;
  std::int16_t vOut = 0;
  RotatePair(c.u, c.v, uOut, vOut, Real6(Extended(c.degrees)));
  EXPECT_EQ(uOut, c.uOut);
  EXPECT_EQ(vOut, c.vOut);
}

// The results fit u cos a - v sin a and u sin a + v cos a, cut toward zero. A sum that falls just
// short of a whole number loses one: 50, 50 at 90 degrees gives -49, not -50. The last row wraps
// instead of failing: 32767 * 1.41421 is about 46339.5, cut to 46339, and 46339 - 65536 = -19197.
INSTANTIATE_TEST_SUITE_P(Angles, RotatePairCases,
                         testing::Values(PairCase{50, 50, 0, 50, 50}, PairCase{-7, 32767, 0, -7, 32767},
                                         PairCase{50, 50, 90, -49, 50}, PairCase{50, 50, 45, 0, 70},
                                         PairCase{50, 50, 180, -50, -49}, PairCase{50, 50, 270, 49, -50},
                                         PairCase{50, 50, 360, 50, 49}, PairCase{50, 50, 450, -50, 49},
                                         PairCase{32767, 32767, 45, 0, -19197}));

// Both results must come from the old u and v. Were u overwritten first, v would be worked out
// from -49 and come out negative.
TEST(RotatePair, OutputsMayBeTheInputVariables) {
  std::int16_t u = 50;
  std::int16_t v = 50;
  RotatePair(u, v, u, v, Real6(90.0L));
  EXPECT_EQ(std::tie(u, v), std::make_tuple(std::int16_t{-49}, std::int16_t{50}));
}

// Cutting toward zero can only shorten a coordinate. As 7 shares no factor with 360, the 172
// angles, spread over more than three turns, never repeat a direction.
TEST(RotatePair, NeverLengthensAVector) {
  for (int degrees = 0; degrees < 1200; degrees += 7) {
    for (const auto& [u, v] : {std::pair<int16_t, int16_t>{86, 0}, {50, 50}, {-61, 61}, {1, -86}}) {
      std::int16_t uOut = 0;
      std::int16_t vOut = 0;
      RotatePair(u, v, uOut, vOut, Real6(Extended(degrees)));
      EXPECT_LE(uOut * uOut + vOut * vOut, u * u + v * v) << degrees;
    }
  }
}

struct PointCase {
  int a1, a2, a3;
  std::int16_t X, Y, Z;
};

class RotatePointCases : public testing::TestWithParam<PointCase> {};

TEST_P(RotatePointCases, RotatesXyThenZyThenZx) {
  const PointCase& c = GetParam();
  std::int16_t X = 0;
  std::int16_t Y = 0;
  std::int16_t Z = 0;
  RotatePoint(50, 50, 50, X, Y, Z, Real6(Extended(c.a1)), Real6(Extended(c.a2)), Real6(Extended(c.a3)));
  EXPECT_EQ(std::tie(X, Y, Z), std::tie(c.X, c.Y, c.Z));
}

// Each rotation starts from the cut results of the one before. For 90, 90, 90 the first gives
// (-49, 50, 50), the second takes Z to -49, and the third makes X -49 and Z 48, one more lost to
// cutting. With the last two exchanged X would come out positive, so this row also fixes the
// order.
INSTANTIATE_TEST_SUITE_P(SeedPoint, RotatePointCases,
                         testing::Values(PointCase{0, 0, 0, 50, 50, 50}, PointCase{90, 0, 0, -49, 50, 50},
                                         PointCase{0, 90, 0, 50, 50, -49}, PointCase{0, 0, 90, 50, 50, -49},
                                         PointCase{90, 90, 90, -49, 50, 48}));

// Colour and size start at 0, which no shading row expects, so ShadePoint has to write both.
CloudPoint PointAt(std::int16_t x, std::int16_t y, std::int16_t z) { return {x, y, z, 0, 0, 0}; }

struct ShadeCase {
  std::int16_t z;
  std::uint8_t colour, size;
};

class ShadePointCases : public testing::TestWithParam<ShadeCase> {};

TEST_P(ShadePointCases, ColourAndSizeFollowDepth) {
  CloudPoint p = PointAt(0, 0, GetParam().z);
  ShadePoint(p);
  EXPECT_EQ(p.colour, GetParam().colour);
  EXPECT_EQ(p.size, GetParam().size);
}

// The rows fit colour = 24 + z / 11 with the quotient cut toward zero: -10 gives 24, -11 gives 23
// and 77 gives 31. Size changes between -53 and -52 and between 52 and 53. A rotated seed point
// (50, 50, 50) stays within 86 either way, as its length is 86.6.
INSTANTIATE_TEST_SUITE_P(Depths, ShadePointCases,
                         testing::Values(ShadeCase{-86, 17, 1}, ShadeCase{-77, 17, 1}, ShadeCase{-76, 18, 1},
                                         ShadeCase{-53, 20, 1}, ShadeCase{-52, 20, 2}, ShadeCase{-11, 23, 2},
                                         ShadeCase{-10, 24, 2}, ShadeCase{0, 24, 2}, ShadeCase{10, 24, 2},
                                         ShadeCase{11, 25, 2}, ShadeCase{52, 28, 2}, ShadeCase{53, 28, 3},
                                         ShadeCase{77, 31, 3}, ShadeCase{86, 31, 3}));

class WithDistance : public testing::Test {
 protected:
  // Distance is global and outlives the test, so a changed value would leak into those that
  // follow.
  void TearDown() override { Distance = InitialDistance; }
};

using DepthCutTest = WithDistance;

TEST_F(DepthCutTest, HidesOnlyWhatLiesInFrontOfTheViewingPlane) {
  Distance = 40;
  CloudPoint p = PointAt(0, 0, 40);
  p.hidden = 1;
  DepthCut(p);
  EXPECT_EQ(p.hidden, 0) << "z equal to Distance is visible, and the cut clears hidden";
  p.z = 41;
  DepthCut(p);
  EXPECT_EQ(p.hidden, 1);
  // The comparison is signed: -76 is not greater than -75, so the flag set just above has to be
  // cleared again.
  Distance = -75;
  p.z = -76;
  DepthCut(p);
  EXPECT_EQ(p.hidden, 0);
}

struct ProjectCase {
  const char* what;
  std::int16_t distance;
  CloudPoint in;
  std::int16_t x, y, z;
};

class ProjectPointCases : public WithDistance, public testing::WithParamInterface<ProjectCase> {};

TEST_P(ProjectPointCases, ScalesByTheStoredFactor) {
  const ProjectCase& c = GetParam();
  Distance = c.distance;
  CloudPoint p = c.in;
  ProjectPoint(p);
  EXPECT_EQ(std::tie(p.x, p.y, p.z), std::tie(c.x, c.y, c.z)) << c.what;
  EXPECT_EQ(p.hidden, c.in.hidden) << "projection leaves visibility alone";
}

// The rows fit a factor of (2 + z / 100) / (1 - d / 1000) with d = z - Distance. For z = -15 and
// Distance 85, d is -100 and the factor 1.85 / 1.1 = 37/22; stored just below that, it takes 22 to
// 36 once the product is cut. At d = 1000 the divisor would be 0, so the division is left out and
// the factor stays 2.
INSTANTIATE_TEST_SUITE_P(
    Factors, ProjectPointCases,
    testing::Values(ProjectCase{"factor 1.65 is stored just below 1.65", -35, PointAt(20, 20, -35), 32, 32, -57},
                    ProjectCase{"factor 37/22 is stored just below", 85, PointAt(22, -22, -15), 36, -36, -25},
                    ProjectCase{"z = 0 at Distance 85: 2 / 1.085", 85, PointAt(100, -100, 0), 184, -184, 0},
                    ProjectCase{"Distance 2005 shrinks", 2005, PointAt(86, 0, 0), 57, 0, 0},
                    ProjectCase{"d = 999 divides: 2 / 0.001", -999, PointAt(1, 0, 0), 2000, 0, 0},
                    ProjectCase{"d = 1000 leaves the first factor", -1000, PointAt(10, -10, 0), 20, -20, 0},
                    ProjectCase{"hidden points are projected too", 85, CloudPoint{100, 0, 0, 24, 2, 1}, 184, 0, 0}));

TEST_F(WithDistance, ProjectPointDepthDifferenceIsOverflowChecked) {
  Distance = 2000;
  // -31000 - 2000 = -33000, which is below -32768.
  CloudPoint p = PointAt(0, 0, -31000);
  EXPECT_RUNTIME_ERROR_215(ProjectPoint(p), "ProjectPoint");
}

struct ClipCase {
  std::int16_t x, y;
  std::uint8_t hiddenBefore, hiddenAfter;
};

class ClipPointCases : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipPointCases, HidesAnchorsOffTheDrawableArea) {
  const ClipCase& c = GetParam();
  CloudPoint p{c.x, c.y, 0, 24, 1, c.hiddenBefore};
  ClipPoint(p);
  EXPECT_EQ(p.hidden, c.hiddenAfter) << c.x << "," << c.y;
}

// The area ends at column 318 and row 198, one short of the screen's last, which leaves room for
// the second column and row of a size 3 dot: x = 158 is column 318 and passes, x = 159 is hidden.
INSTANTIATE_TEST_SUITE_P(Edges, ClipPointCases,
                         testing::Values(ClipCase{-160, 0, 0, 0}, ClipCase{158, 0, 0, 0}, ClipCase{159, 0, 0, 1},
                                         ClipCase{-161, 0, 0, 1}, ClipCase{0, -100, 0, 0}, ClipCase{0, 98, 0, 0},
                                         ClipCase{0, 99, 0, 1}, ClipCase{0, -101, 0, 1}, ClipCase{-160, -100, 0, 0},
                                         ClipCase{158, 98, 0, 0}, ClipCase{0, 0, 1, 1},
                                         // A column already off the area leaves the row sum unformed.
                                         ClipCase{200, 32767, 0, 1}));

TEST(ClipPointDeathTest, SumsAreOverflowChecked) {
  // 32700 + 160 = 32860 here and 32700 + 100 = 32800 below both pass 32767.
  CloudPoint p{32700, 0, 0, 24, 1, 0};
  EXPECT_RUNTIME_ERROR_215(ClipPoint(p), "ClipPoint");
  CloudPoint q{0, 32700, 0, 24, 1, 0};
  EXPECT_RUNTIME_ERROR_215(ClipPoint(q), "ClipPoint");
}

}  // namespace
}  // namespace dotsphere
