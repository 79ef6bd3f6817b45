// The live stroke: short strokes as whole masks, pieces fixed as points
// arrive, the dirty rectangle, refusals, and the property that a stroke grown
// point by point ends with the whole stroke's coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "paint_test_strokes.h"
#include "review/paint_live.h"

using painttest::Stroke;

namespace {

PaintPicture Pic(float w, float h, float x = 0, float y = 0, bool fx = false, bool fy = false) {
  PaintPicture p;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  p.flipX = fx;
  p.flipY = fy;
  return p;
}

StrokePoint Pt(float x, float y, float w = 1.0f) {
  StrokePoint p;
  p.x = x;
  p.y = y;
  p.w = w;
  return p;
}

// An empty rectangle counts as covered, because a tail with no pixels needs no redraw. The dirty
// rectangle's x1 and y1 are exclusive, so they compare directly with x + w and y + h.
bool Covers(const PaintDirty& d, const PaintRect& r) {
  if (r.w <= 0 || r.h <= 0) return true;
  return d.x0 <= r.x && d.y0 <= r.y && d.x1 >= r.x + r.w && d.y1 >= r.y + r.h;
}

// The largest difference, in byte codes, between the live coverage and the
// whole stroke's mask over the clip.
int WorstDifference(const PaintLiveStroke& live, const AnnotationStroke& stroke) {
  // The reference is drawn from scratch with the live stroke's own picture and clip, so any
  // difference comes from drawing in steps.
  const PaintMask whole = PaintStrokeMask(stroke, live.picture, live.clip);
  int worst = 0;
  for (int y = live.clip.y0; y < live.clip.y1; ++y) {
    for (int x = live.clip.x0; x < live.clip.x1; ++x) {
      float c = 0.0f;
      // The whole mask may be smaller than the clip. Pixels outside it keep a coverage of 0, so
      // stray live coverage there is counted as a difference too.
      if (x >= whole.x && y >= whole.y && x < whole.x + whole.w && y < whole.y + whole.h)
        c = whole.coverage[static_cast<std::size_t>((y - whole.y) * whole.w + (x - whole.x))];
      const int want = static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
      worst = std::max(worst, std::abs(want - PaintLiveCoverageAt(live, x, y)));
    }
  }
  return worst;
}

}  // namespace

TEST(PaintLiveStroke, StartRefusals) {
  PaintLiveStroke live;
  // A value other than zero shows that a start, accepted or refused, leaves this counter as it
  // was.
  live.updates = 7;
  const AnnotationStroke brush = Stroke(0, {{0.5f, 0.5f}});
  // Two separate limits apply to the clip: 16384 pixels on a side and 2^26 pixels in all. 8192 x
  // 8193 passes the side limit but is 8192 pixels over the area limit.
  const struct {
    const char* what;
    AnnotationStroke stroke;
    PaintClip clip;
    bool ok;
  } cases[] = {
      {"brush", brush, {0, 0, 640, 480}, true},
      {"arrow", Stroke(2, {{0.1f, 0.1f}, {0.5f, 0.5f}}), {0, 0, 640, 480}, false},
      {"text", Stroke(1, {{0.1f, 0.1f}}), {0, 0, 640, 480}, false},
      {"empty clip", brush, {10, 10, 10, 20}, false},
      {"16384 wide", brush, {0, 0, 16384, 4}, true},
      {"16385 wide", brush, {0, 0, 16385, 4}, false},
      {"8192 x 8192 is 2^26", brush, {0, 0, 8192, 8192}, true},
      {"8192 x 8193", brush, {0, 0, 8192, 8193}, false},
  };
  // One live object serves all the cases, so a refusal that follows an accepted start must also
  // clear the earlier stroke's buffer.
  for (const auto& c : cases) {
    EXPECT_EQ(PaintLiveStrokeStart(live, c.stroke, Pic(640, 480), c.clip), c.ok) << c.what;
    EXPECT_EQ(live.active != 0, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(live.fixed.size(),
                static_cast<std::size_t>(c.clip.x1 - c.clip.x0) * static_cast<std::size_t>(c.clip.y1 - c.clip.y0));
      EXPECT_EQ(live.dirty.x1, c.clip.x1) << "the whole rectangle is dirty at the start";
    } else {
      EXPECT_TRUE(live.fixed.empty()) << c.what;
    }
  }
  EXPECT_EQ(live.updates, 7u) << "the counters run on across starts";
  // The last case in the table was refused, so the object is inactive here.
  EXPECT_FALSE(PaintLiveStrokeUpdate(live, brush)) << "a refused start follows nothing";
}

TEST(PaintLiveStroke, PiecesTailAndDirtyRectangle) {
  PaintLiveStroke live;
  AnnotationStroke s = Stroke(0, {{0.1f, 0.5f}}, 10);
  const PaintPicture pic = Pic(640, 480, 20, 10);
  const PaintClip clip{20, 10, 660, 490};
  ASSERT_TRUE(PaintLiveStrokeStart(live, s, pic, clip));
  // One, two and three points: the whole stroke's mask as the tail.
  const StrokePoint more[] = {Pt(0.2f, 0.45f), Pt(0.3f, 0.55f), Pt(0.4f, 0.5f)};
  // The update comes before the push, so the three passes see one, two and three points. The
  // fourth point is added at the end of the last pass and is first seen by the call after the
  // loop.
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(PaintLiveStrokeUpdate(live, s));
    EXPECT_EQ(live.fixedPieces, 0u) << k;
    const PaintMask whole = PaintStrokeMask(s, pic, clip);
    EXPECT_EQ(live.tailRect.x, whole.x);
    EXPECT_EQ(live.tailRect.w, whole.w);
    EXPECT_EQ(WorstDifference(live, s), 0) << k;
    s.points.push_back(more[k]);
  }
  // The fourth call fixes two pieces.
  live.dirty = {};
  ASSERT_TRUE(PaintLiveStrokeUpdate(live, s));
  EXPECT_EQ(live.fixedPieces, 2u);
  EXPECT_EQ(live.piecesFixed, 2u);
  // Once pieces are fixed, the live coverage may differ from the whole mask by one byte code.
  // Before that, the tail had to match exactly.
  EXPECT_LE(WorstDifference(live, s), 1);
  // Moving only the last point fixes nothing new and redraws the tail: the
  // dirty rectangle covers the old tail and the new one.
  const PaintRect old_tail = live.tailRect;
  // Clearing the rectangle first makes it report this update alone. The old tail was copied
  // beforehand because the update replaces tailRect.
  live.dirty = {};
  s.points.back() = Pt(0.45f, 0.8f);
  ASSERT_TRUE(PaintLiveStrokeUpdate(live, s));
  EXPECT_EQ(live.fixedPieces, 2u);
  EXPECT_EQ(live.piecesFixed, 2u);
  EXPECT_TRUE(Covers(live.dirty, old_tail));
  EXPECT_TRUE(Covers(live.dirty, live.tailRect));
  EXPECT_LE(WorstDifference(live, s), 1);
  // A point within 0.001 pixel of the last one adds nothing.
  const std::size_t local = live.local.size();
  // The fourth point becomes a copy of the third, moved by 0.0000005 of 640 pixels, about 0.0003
  // pixel. The fifth point is needed as well: the last point is still free to move, so the fourth
  // is only taken in once another follows it.
  s.points.back() = s.points[s.points.size() - 2];
  s.points.back().x += 0.0000005f;
  s.points.push_back(Pt(0.6f, 0.6f));
  ASSERT_TRUE(PaintLiveStrokeUpdate(live, s));
  EXPECT_EQ(live.local.size(), local);
  // Every point but the last has been consumed, including the near repeat that added nothing to
  // local.
  EXPECT_EQ(live.consumed.size(), s.points.size() - 1);
  EXPECT_LE(WorstDifference(live, s), 1);
  // A stroke that lost points it already gave is not followed.
  AnnotationStroke shorter = s;
  // Four points are already consumed, so a stroke of two can't be a continuation of this one.
  shorter.points.resize(2);
  EXPECT_FALSE(PaintLiveStrokeUpdate(live, shorter));
  EXPECT_FALSE(PaintLiveStrokeUpdate(live, Stroke(0, {})));
}

// A stroke is tapered when a point has a width factor other than 1. That choice can change in both
// directions while the whole stroke is still the tail, but not once pieces are fixed with an even
// width.
TEST(PaintLiveStroke, TaperSwitchesBeforePiecesAndIsRefusedAfter) {
  PaintLiveStroke live;
  AnnotationStroke s = Stroke(0, {{0.1f, 0.1f}, {0.2f, 0.2f, 0.6f}}, 10);
  ASSERT_TRUE(PaintLiveStrokeStart(live, s, Pic(300, 300), {0, 0, 300, 300}));
  ASSERT_TRUE(PaintLiveStrokeUpdate(live, s));
  EXPECT_EQ(live.tapered, 1) << "silently, while nothing is fixed";
  s.points.back().w = 1.0f;
  ASSERT_TRUE(PaintLiveStrokeUpdate(live, s));
  EXPECT_EQ(live.tapered, 0);

  // Four points are the fewest that fix pieces here, as in the test above, so the next width
  // factor arrives too late.
  AnnotationStroke even = Stroke(0, {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.3f, 0.2f}, {0.4f, 0.4f}}, 10);
  ASSERT_TRUE(PaintLiveStrokeStart(live, even, Pic(300, 300), {0, 0, 300, 300}));
  ASSERT_TRUE(PaintLiveStrokeUpdate(live, even));
  ASSERT_GT(live.fixedPieces, 0u);
  even.points.push_back(Pt(0.5f, 0.3f, 0.6f));
  EXPECT_FALSE(PaintLiveStrokeUpdate(live, even));
}

TEST(PaintLiveStroke, GrownPointByPointEndsAsTheWholeStroke) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> step(-0.04f, 0.04f), pressure(0.1f, 1.0f), unit(0.0f, 1.0f);
  for (int round = 0; round < 24; ++round) {
    // The remainders by 2, 3, 4 and 5 mix the options over 24 rounds. Round 10, for example, is
    // both tapered and mirrored across, and round 18 is flipped both ways.
    const bool tapered = round % 3 == 1;
    const bool flipped = round % 4 == 2;
    const PaintPicture pic = Pic(320, 240, round % 2 ? 16.0f : 0.0f, round % 2 ? 8.0f : 0.0f, flipped, round % 5 == 3);
    const PaintClip clip{static_cast<int>(pic.x), static_cast<int>(pic.y), static_cast<int>(pic.x) + 320,
                         static_cast<int>(pic.y) + 240};
    AnnotationStroke full = Stroke(0, {}, 2.0f + 18.0f * unit(rng), round % 2 ? 0.7f : 0.0f);
    float x = 0.2f + 0.6f * unit(rng), y = 0.2f + 0.6f * unit(rng);
    const int n = 3 + static_cast<int>(unit(rng) * 40);
    for (int i = 0; i < n; ++i) {
      full.points.push_back(Pt(x, y, tapered ? pressure(rng) : 1.0f));
      // Skipping the step leaves x and y alone, so point 6 lands exactly on point 5, and 13 on 12.
      // With a taper the repeated position can still have a different width factor.
      if (i % 7 == 5) continue;  // a repeated sample now and then
      // The walk may leave the picture by a tenth of its size on each side, so some strokes can
      // cross the clip's edge.
      x = std::clamp(x + step(rng), -0.1f, 1.1f);
      y = std::clamp(y + step(rng), -0.1f, 1.1f);
    }
    PaintLiveStroke live;
    AnnotationStroke growing = full;
    growing.points.resize(1);
    ASSERT_TRUE(PaintLiveStrokeStart(live, growing, pic, clip));
    for (std::size_t k = 1; k <= full.points.size(); ++k) {
      growing.points.assign(full.points.begin(), full.points.begin() + static_cast<std::ptrdiff_t>(k));
      // The pointer first lands short of the sample, then on it.
      if (k > 1 && k % 3 == 0) {
        // Only the copy's last point is moved. The next update replaces it with the true sample,
        // which checks that nothing from the provisional position was fixed.
        AnnotationStroke moving = growing;
        moving.points.back().x += 0.01f;
        ASSERT_TRUE(PaintLiveStrokeUpdate(live, moving)) << round;
      }
      ASSERT_TRUE(PaintLiveStrokeUpdate(live, growing)) << round << " at " << k;
    }
    if (n >= 8) {
      EXPECT_GT(live.fixedPieces, 0u) << "long strokes are mostly fixed";
    }
    // The comparison runs after the last update, without any finishing call: fixed pieces and tail
    // together must already be the whole stroke.
    EXPECT_LE(WorstDifference(live, full), 1) << "round " << round << ", " << n << " points"
                                              << (tapered ? ", tapered" : "");
  }
}
