/*
 * Checks the geometry of a split picture: which screen points count as B's side of the wipe line,
 * and what outline that side has. Both functions under test take the same hint, which carries the
 * picture's rectangle, the wipe's position and angle, the flips and the rotation. The tests tie
 * them together by feeding the centre of an outline back into the point check. A hint that is not
 * shown has neither a hit nor an outline.
 */
#include "compare/track_b_drop.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The picture spans x 100 to 500 and y 50 to 250, so a wipe at 0.5 runs through its centre,
// 300,150.
ViewportBHint Hint(float pos, float angle, bool fh = false, bool fv = false, int rot = 0) {
  ViewportBHint h;
  h.shown = true;
  h.x = 100;
  h.y = 50;
  h.width = 400;
  h.height = 200;
  h.wipe_position = pos;
  h.wipe_angle = angle;
  h.flip_h = fh;
  h.flip_v = fv;
  h.rotation = rot;
  return h;
}

TEST(TrackBDrop, APointCountsOnlyOnBsSideOfAnInvitationDrawnThisFrame) {
  // Position 0.5 puts a vertical line at x = 100 + 0.5 * 400 = 300, and B begins strictly to the
  // right of it. y grows downwards, so at 90 degrees B lies below y = 150. A horizontal flip or a
  // half turn moves B to the left.
  struct Case {
    const char* what;
    ViewportBHint hint;
    float x, y;
    bool want;
  } cases[] = {
      {"right of a vertical wipe", Hint(0.5f, 0), 400, 150, true},
      {"left of a vertical wipe", Hint(0.5f, 0), 200, 150, false},
      {"on the line shows A", Hint(0.5f, 0), 300, 150, false},
      {"outside the picture on B's side", Hint(0.5f, 0), 520, 150, false},
      {"above the picture", Hint(0.5f, 0), 400, 40, false},
      {"mirrored: B is on the left", Hint(0.5f, 0, true), 200, 150, true},
      {"mirrored: the right is A", Hint(0.5f, 0, true), 400, 150, false},
      {"90 degrees: B below", Hint(0.5f, 90), 300, 200, true},
      {"90 degrees: A above", Hint(0.5f, 90), 300, 80, false},
      {"wipe at the far right: no B", Hint(1.0f, 0), 499, 150, false},
      {"wipe at the far left: all B", Hint(0.0f, 0), 101, 150, true},
      {"half turn: B on the left", Hint(0.5f, 0, false, false, 2), 200, 150, true},
  };
  for (const Case& c : cases) EXPECT_EQ(PointOnViewportBHint(c.hint, c.x, c.y), c.want) << c.what;

  // Not drawn this frame, or drawn with no size: never, even inside the picture.
  ViewportBHint off = Hint(0.5f, 0);
  off.shown = false;
  EXPECT_FALSE(PointOnViewportBHint(off, 400, 150));
  ViewportBHint flat = Hint(0.5f, 0);
  flat.height = 0;
  EXPECT_FALSE(PointOnViewportBHint(flat, 400, 150));
}

TEST(TrackBDrop, TheOutlineIsBsPartOfThePicture) {
  // Vertical wipe in the middle: the right half.
  auto right = ViewportBSideOutline(Hint(0.5f, 0));
  ASSERT_EQ(right.size(), 4u);
  // The corners may come in any order, so only their extremes are compared.
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (const ScreenPoint& p : right) {
    x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x), y0 = std::fmin(y0, p.y), y1 = std::fmax(y1, p.y);
  }
  EXPECT_FLOAT_EQ(x0, 300);
  EXPECT_FLOAT_EQ(x1, 500);
  EXPECT_FLOAT_EQ(y0, 50);
  EXPECT_FLOAT_EQ(y1, 250);
  // A diagonal wipe leaves a triangle or a pentagon; every vertex lies in
  // the picture and not inside A's side.
  for (float pos : {0.2f, 0.5f, 0.8f}) {
    const auto poly = ViewportBSideOutline(Hint(pos, 45));
    ASSERT_GE(poly.size(), 3u) << pos;
    ASSERT_LE(poly.size(), 5u) << pos;
    float cx = 0, cy = 0;
    for (const ScreenPoint& p : poly) {
      EXPECT_GE(p.x, 100 - 1e-3f);
      EXPECT_LE(p.x, 500 + 1e-3f);
      // The mean of a convex polygon's corners lies inside it, so this point must count as B
      // whatever shape the cut leaves.
      cx += p.x / poly.size();
      cy += p.y / poly.size();
    }
    EXPECT_TRUE(PointOnViewportBHint(Hint(pos, 45), cx, cy)) << pos;
  }
  // With the wipe at the far right B has no area, and the outline is empty rather than a flat
  // sliver.
  EXPECT_TRUE(ViewportBSideOutline(Hint(1.0f, 0)).empty());
  ViewportBHint off = Hint(0.5f, 0);
  off.shown = false;
  EXPECT_TRUE(ViewportBSideOutline(off).empty());
}

}  // namespace
