/*
 * Exercises the selection tools for painted strokes: picking a stroke under the pointer, finding a
 * handle of the selection box, turning a handle drag into a scale, and applying an affine to a
 * stroke. Pointer positions, boxes and affines are in surface pixels, while stroke points are
 * stored as 0..1 fractions of the picture, so the picture's origin, size and flips enter wherever
 * the two meet. The larger tests run tables whose first field labels a failing row. Expected
 * values follow from the picture and box that the test sets up, so changing either means working
 * them out again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "paint_test_strokes.h"
#include "review/paint_select.h"

using painttest::Stroke;

namespace {

// 800 x 600 at (100, 50): a stroke of size 5 is 5 pixels wide.
PaintPicture Pic(bool fx = false, bool fy = false) {
  PaintPicture p;
  p.x = 100;
  p.y = 50;
  // The width scale is the longer side over 800, so this width gives a scale of exactly 1 and a
  // stroke's size can be read as pixels.
  p.width = 800;
  p.height = 600;
  p.flipX = fx;
  p.flipY = fy;
  return p;
}

// The trailing 1 marks the box as usable; a default PaintBox{} serves as the invalid one.
PaintBox Box(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, 1}; }

}  // namespace

TEST(PaintPickStroke, PicksTheTopmostStrokeWithinReachPerKind) {
  // Brush along y = 0.5 (pixel 350) from x 0.1 to 0.9 (180 .. 820).
  const auto brush = Stroke(0, {{0.1f, 0.5f}, {0.9f, 0.5f}});
  // Rectangle 0.25 .. 0.75 by 0.25 .. 0.75: pixels 300..700, 200..500.
  const auto rect = Stroke(3, {{0.25f, 0.25f}, {0.75f, 0.75f}}, 5, 0, 0);
  // Circle centre (500, 350), radius 100.
  const auto circle = Stroke(3, {{0.375f, 0.5f}, {0.625f, 0.5f}}, 5, 0, 1);
  // Arrow from (180, 110) to (820, 110), head at the right end.
  const auto arrow = Stroke(2, {{0.1f, 0.1f}, {0.9f, 0.1f}});
  auto text = Stroke(1, {{0.1f, 0.9f}});
  text.text = "hi";
  // A text stroke is picked through a box supplied by the caller, matched to the stroke by index.
  // Its point alone, at pixel (180, 590), gives nothing to hit.
  const PaintBox text_box = Box(150, 560, 250, 600);
  struct Case {
    const char* what;
    std::vector<AnnotationStroke> strokes;
    std::vector<PaintBox> boxes;
    PaintPt at;
    // Index into strokes, or -1 for no hit. Later strokes lie on top, and order beats distance: in
    // the nearer-one-below row the upper brush runs at y = 356, 6 away, and 6 - 2.5 = 3.5 is
    // within reach, so it wins over the brush directly under the pointer.
    int want;
  } cases[] = {
      {"brush within tolerance", {brush}, {}, {400, 358}, 0},  // 8 away: 8 - 2.5 = 5.5 <= 6
      {"brush beyond tolerance", {brush}, {}, {400, 359}, -1},
      {"later of two overlapping wins", {brush, brush}, {}, {400, 352}, 1},
      {"topmost in reach beats a nearer one below", {brush, Stroke(0, {{0.1f, 0.51f}, {0.9f, 0.51f}})}, {}, {400, 350}, 1},
      {"rectangle outline band", {rect}, {}, {300, 300}, 0},
      {"rectangle interior far from the outline", {rect}, {}, {500, 350}, -1},
      {"rectangle outside near the outline", {rect}, {}, {292, 300}, 0},
      {"circle ring", {circle}, {}, {605, 350}, 0},
      {"circle centre", {circle}, {}, {500, 350}, -1},
      {"arrow shaft", {arrow}, {}, {500, 114}, 0},
      {"text inside its box", {text}, {text_box}, {200, 580}, 0},
      {"text near its box", {text}, {text_box}, {255, 580}, 0},
      {"text without a box in a shorter list", {text}, {}, {200, 580}, -1},
      {"text with an invalid box", {text}, {PaintBox{}}, {200, 580}, -1},
      {"stroke without points", {AnnotationStroke{}}, {}, {100, 50}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaintPickStroke(c.strokes, Pic(), c.at, 6.0f, c.boxes), c.want) << c.what;
  // With no tolerance: past the shaft's end, inside the head only.
  EXPECT_EQ(PaintPickStroke({arrow}, Pic(), {818, 110}, 0.0f, {}), 0);
  // The tip is at x = 820, so this point is 5 pixels past it.
  EXPECT_EQ(PaintPickStroke({arrow}, Pic(), {825, 110}, 0.0f, {}), -1);
}

TEST(PaintHandleAt, FindsHandlesInOrderAndTheRotateReach) {
  const PaintBox box = Box(100, 100, 300, 200);
  const PaintPt centre{200, 150};
  struct Case {
    const char* what;
    PaintPt at;
    // over_selected yields the pivot and the edges to the body so the stroke can be dragged, but
    // corners still win. custom means the pivot has been moved, which puts it ahead of the body
    // again.
    bool over_selected, custom;
    PaintPt pivot;
    int want;
  } cases[] = {
      {"pivot", {203, 152}, false, false, centre, kHandlePivot},
      {"pivot over a selected stroke is the body", {203, 152}, true, false, centre, kHandleInside},
      {"a moved pivot wins over a selected stroke", {203, 152}, true, true, centre, kHandlePivot},
      {"top left", {104, 97}, false, false, centre, kHandleTopLeft},
      {"top right", {296, 103}, false, false, centre, kHandleTopRight},
      {"bottom right", {300, 200}, false, false, centre, kHandleBottomRight},
      {"bottom left", {95, 205}, false, false, centre, kHandleBottomLeft},
      {"corner even over a selected stroke", {100, 100}, true, false, centre, kHandleTopLeft},
      {"top edge", {200, 104}, false, false, {0, 0}, kHandleTop},
      {"right edge", {302, 150}, false, false, {0, 0}, kHandleRight},
      {"bottom edge", {200, 196}, false, false, {0, 0}, kHandleBottom},
      {"left edge", {98, 150}, false, false, {0, 0}, kHandleLeft},
      {"edge over a selected stroke is the body", {200, 104}, true, false, {0, 0}, kHandleInside},
      {"inside", {150, 130}, false, false, centre, kHandleInside},
      {"just outside a corner rotates", {85, 85}, false, false, centre, kHandleRotate},
      {"beyond the rotate reach", {80, 70}, false, false, centre, kHandleNone},
      {"far away", {500, 500}, false, false, centre, kHandleNone},
  };
  // 6 is the handle reach and 22 the rotate reach. (95, 205) is 5 off on each axis, 7.07 in a
  // straight line, and still hits the corner, so 6 is not a radius. (85, 85) is 21.2 from its
  // corner and rotates; (80, 70) is 36 away and does not.
  for (const Case& c : cases)
    EXPECT_EQ(PaintHandleAt(box, c.pivot, c.at, 6, 22, c.over_selected, c.custom), c.want) << c.what;
  // An invalid box has no handles, even with the pointer exactly on the pivot.
  EXPECT_EQ(PaintHandleAt(PaintBox{}, centre, centre, 6, 22, false, false), kHandleNone);
  // Handle places run clockwise from the top-left corner; anything else is the centre.
  const PaintPt want[] = {{100, 100}, {200, 100}, {300, 100}, {300, 150}, {300, 200}, {200, 200}, {100, 200}, {100, 150}};
  // Handles 3 to 10 are the corners and edges, so h - 3 indexes want; renumbering the constants
  // breaks this mapping.
  for (int h = 3; h <= 10; ++h) {
    EXPECT_FLOAT_EQ(PaintHandlePos(box, h).x, want[h - 3].x) << h;
    EXPECT_FLOAT_EQ(PaintHandlePos(box, h).y, want[h - 3].y) << h;
  }
  EXPECT_FLOAT_EQ(PaintHandlePos(box, kHandleRotate).x, 200);
}

TEST(PaintScaleFromDrag, ScalesWithoutMirroringOrShrinkingBelowTwoPercent) {
  const PaintBox box = Box(100, 100, 300, 200);
  struct Case {
    const char* what;
    int handle;
    PaintPt start, now;
    // free lets a corner scale each axis on its own; centre anchors the scale at the box's centre
    // instead of the opposite side or corner.
    bool free, centre;
    float sx, sy, ax, ay;
  } cases[] = {
      {"right edge doubles", kHandleRight, {300, 150}, {500, 150}, false, false, 2, 1, 100, 150},
      {"right edge past the left edge", kHandleRight, {300, 150}, {50, 150}, false, false, 0.02f, 1, 100, 150},
      {"bottom edge halves", kHandleBottom, {200, 200}, {200, 150}, false, false, 1, 0.5f, 200, 100},
      {"corner keeps the aspect", kHandleBottomRight, {300, 200}, {500, 200}, false, false, 1.8f, 1.8f, 100, 100},
      {"free corner along x", kHandleBottomRight, {300, 200}, {500, 200}, true, false, 2, 1, 100, 100},
      {"top left about the centre", kHandleTopLeft, {100, 100}, {0, 50}, true, true, 2, 2, 200, 150},
      {"corner dragged through the anchor", kHandleTopLeft, {100, 100}, {400, 300}, false, false, 0.02f, 0.02f, 300, 200},
      {"no handle", kHandleInside, {0, 0}, {50, 50}, false, false, 1, 1, 0, 0},
  };
  // An aspect-keeping corner projects the drag onto the line from anchor to start. From (100,
  // 100), start is (200, 100) away and now (400, 100): (400 * 200 + 100 * 100) / (200 * 200 + 100
  // * 100) = 1.8. Dragging through the anchor gives -0.6, which is held at 0.02 so nothing mirrors
  // or collapses.
  for (const Case& c : cases) {
    const PaintScale s = PaintScaleFromDrag(c.handle, box, c.start, c.now, c.free, c.centre);
    EXPECT_NEAR(s.sx, c.sx, 1e-5) << c.what;
    EXPECT_NEAR(s.sy, c.sy, 1e-5) << c.what;
    EXPECT_NEAR(s.anchorX, c.ax, 1e-4) << c.what;
    EXPECT_NEAR(s.anchorY, c.ay, 1e-4) << c.what;
    // The anchor stays where it is.
    const PaintPt a = PaintApply(s.affine, {c.ax, c.ay});
    EXPECT_NEAR(a.x, c.ax, 1e-3) << c.what;
    EXPECT_NEAR(a.y, c.ay, 1e-3) << c.what;
  }
  // With zero width the start lies on the anchor and there is no length to divide by, so the
  // factor stays 1.
  const PaintScale degenerate = PaintScaleFromDrag(kHandleRight, Box(100, 100, 100, 200), {100, 150}, {300, 150}, false, false);
  EXPECT_FLOAT_EQ(degenerate.sx, 1);
}

namespace {
PaintAffine Rotation(float degrees, PaintPt about) {
  const float r = degrees * static_cast<float>(M_PI) / 180.0f, c = std::cos(r), s = std::sin(r);
  // The order is a, b, c, d, then the offsets: x' = a * x + b * y + e. The offsets are the pivot
  // minus its rotated self, which keeps the pivot fixed. With y pointing down, positive degrees
  // turn clockwise on screen.
  return {c, -s, s, c, about.x - (c * about.x - s * about.y), about.y - (s * about.x + c * about.y)};
}
}  // namespace

TEST(PaintTransformStroke, KeepsOrTurnsShapesIntoBrushStrokes) {
  const PaintPicture pic = Pic();
  const auto rect = Stroke(3, {{0.25f, 0.25f}, {0.75f, 0.75f}}, 5, 0, 0);
  const auto circle = Stroke(3, {{0.375f, 0.5f}, {0.625f, 0.5f}}, 5, 0, 1);
  const PaintPt centre{500, 350};

  // Two corner points can only describe an upright rectangle, so type 3 survives a quarter turn
  // but not the 30 degrees below.
  const AnnotationStroke quarter = PaintTransformStroke(rect, Rotation(90, centre), pic);
  EXPECT_EQ(quarter.type, 3);
  ASSERT_EQ(quarter.points.size(), 2u);
  // (300, 200) turns to (650, 150); its uv is (0.6875, 1/6).
  EXPECT_NEAR(quarter.points[0].x, 0.6875f, 1e-4);
  EXPECT_NEAR(quarter.points[0].y, 100.0f / 600.0f, 1e-4);

  const AnnotationStroke turned = PaintTransformStroke(rect, Rotation(30, centre), pic);
  EXPECT_EQ(turned.type, 0);
  // 14 is a start point, three points for each of four corners, and the start again. Brush
  // smoothing cuts a lone corner, so close-set triples keep the bends sharp.
  ASSERT_EQ(turned.points.size(), 14u);
  EXPECT_FLOAT_EQ(turned.points.front().x, turned.points.back().x);
  EXPECT_FLOAT_EQ(turned.points.front().y, turned.points.back().y);
  // The corner of each tight triple is the turned top-right corner (700, 200).
  const PaintPt tr = PaintApply(Rotation(30, centre), {700, 200});
  EXPECT_NEAR(turned.points[2].x, (tr.x - 100) / 800, 1e-5);
  EXPECT_NEAR(turned.points[2].y, (tr.y - 50) / 600, 1e-5);

  // x' = 2x - 500 stretches one axis only, which a centre and radius cannot hold. The outline
  // becomes 72 steps of 5 degrees plus the repeated start, so index 18 is at 90 degrees: (500,
  // 450).
  const AnnotationStroke wide = PaintTransformStroke(circle, {2, 0, 0, 1, -500, 0}, pic);
  EXPECT_EQ(wide.type, 0);
  ASSERT_EQ(wide.points.size(), 73u);
  EXPECT_FLOAT_EQ(wide.points.front().x, wide.points.back().x);
  // Radius 100 doubled along x about x = 500: the rightmost point is at 700.
  EXPECT_NEAR(wide.points[0].x, 600.0f / 800.0f, 1e-5);
  EXPECT_NEAR(wide.points[18].x, 0.5f, 1e-5);
  EXPECT_NEAR(wide.points[18].y, 400.0f / 600.0f, 1e-5);

  // Equal scaling about (500, 350) keeps the circle: its ends at x = 400 and 600 move to 300 and
  // 700.
  const AnnotationStroke bigger = PaintTransformStroke(circle, {2, 0, 0, 2, -500, -350}, pic);
  EXPECT_EQ(bigger.type, 3);
  EXPECT_EQ(bigger.shape_type, 1);
  EXPECT_NEAR(bigger.points[0].x, 0.25f, 1e-5);
  EXPECT_NEAR(bigger.points[1].x, 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(bigger.size, 10.0f);  // determinant 4 doubles the size

  auto text = Stroke(1, {{0.5f, 0.5f}}, 200);
  text.text = "big";
  const AnnotationStroke grown = PaintTransformStroke(text, {3, 0, 0, 3, 0, 0}, pic);
  // 200 * 3 would be 600; a text size is held at 300.
  EXPECT_FLOAT_EQ(grown.size, 300.0f);
  EXPECT_EQ(grown.text, "big");

  // A move keeps width factors and everything else.
  auto brush = Stroke(0, {{0.1f, 0.1f, 0.4f}, {0.2f, 0.2f, 0.8f}});
  brush.author.name = "Ana";
  // 8 of 800 pixels is 0.01 in u, and -6 of 600 is -0.01 in v.
  const AnnotationStroke moved = PaintTransformStroke(brush, {1, 0, 0, 1, 8, -6}, pic);
  EXPECT_NEAR(moved.points[0].x, 0.11f, 1e-5);
  EXPECT_NEAR(moved.points[0].y, 0.09f, 1e-5);
  EXPECT_FLOAT_EQ(moved.points[1].w, 0.8f);
  EXPECT_EQ(moved.author.name, "Ana");
  // On a mirrored picture a move to the right lowers u.
  const AnnotationStroke mirrored = PaintTransformStroke(brush, {1, 0, 0, 1, 8, 0}, Pic(true, false));
  // u 0.1 is drawn at pixel 820; moved to 828 it reads 0.91 from the left, which flips back to
  // 0.09.
  EXPECT_NEAR(mirrored.points[0].x, 0.09f, 1e-5);
  // A picture without size changes nothing.
  PaintPicture none;
  EXPECT_FLOAT_EQ(PaintTransformStroke(brush, {2, 0, 0, 2, 5, 5}, none).points[0].x, 0.1f);
}

TEST(PaintUvOfPixel, UndoesOriginSizeAndFlips) {
  EXPECT_FLOAT_EQ(PaintUvOfPixel(Pic(), {300, 200}).x, 0.25f);
  EXPECT_FLOAT_EQ(PaintUvOfPixel(Pic(), {300, 200}).y, 0.25f);
  EXPECT_FLOAT_EQ(PaintUvOfPixel(Pic(true, true), {300, 200}).x, 0.75f);
  EXPECT_FLOAT_EQ(PaintUvOfPixel(Pic(true, true), {300, 200}).y, 0.75f);
  PaintPicture none;
  // Without a size there is nothing to divide by, so the result is 0.
  EXPECT_FLOAT_EQ(PaintUvOfPixel(none, {300, 200}).x, 0.0f);
}

TEST(PaintSelectionTidy, DropsOutOfRangeSortsAndDeduplicates) {
  std::vector<std::int32_t> idx = {3, -1, 3, 9, 0};
  // 5 is the stroke count, so the valid indices are 0 to 4.
  PaintSelectionTidy(idx, 5);
  EXPECT_EQ(idx, (std::vector<std::int32_t>{0, 3}));
}

TEST(PaintInsideEvenOdd, ASelfCrossingOutlineLeavesItsDoubleCoveredPartOut) {
  // A pentagram: its centre is covered twice and so lies outside by the even-odd rule.
  std::vector<PaintPt> star;
  for (int k = 0; k < 5; ++k) {
    // Steps of 144 degrees visit every second corner, which makes the edges cross. The start at
    // -90 degrees is the top point, (100, 0), as y grows downwards.
    const double a = -M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({static_cast<float>(100 + 100 * std::cos(a)), static_cast<float>(100 + 100 * std::sin(a))});
  }
  EXPECT_FALSE(paintdetail::InsideEvenOdd(star, {100, 100}));
  EXPECT_TRUE(paintdetail::InsideEvenOdd(star, {100, 20}));  // inside the top point
  EXPECT_FALSE(paintdetail::InsideEvenOdd(star, {190, 190}));
  // Two points enclose no area, so even a point on their line is outside.
  EXPECT_FALSE(paintdetail::InsideEvenOdd({{0, 0}, {10, 10}}, {5, 5}));
}
