// The stroke mask cache without a GL context: its keys, reuse across
// colours, empty masks, the 120-frame age rule with the drawings on show
// kept, and the texel budget dropping the least recently used first.
#include "app/review/stroke_masks.h"

#include <gtest/gtest.h>

#include <map>

#include "../review/paint_test_strokes.h"

namespace {

using painttest::Stroke;

// Fake textures: numbered, with their sizes, so a test sees what was made
// and what was deleted.
struct FakeGl {
  // Numbers start at 1, since OpenGL reserves texture name 0, and are not reused, so a mask made
  // again shows up under a new number.
  unsigned next = 1;
  std::map<unsigned, std::pair<int, int>> alive;
  int created = 0, deleted = 0;
  // Stands in for the frame counter: tests advance it by hand, so masks age without anything being
  // drawn.
  std::int64_t frame = 1000;
  // The callbacks go into a table shared by the whole program and capture this, so the object has
  // to stay in place until its destructor puts the table back. The caches and records are globals
  // too and are emptied here, so that nothing from an earlier test is counted.
  FakeGl() {
    StrokeMaskGl& gl = StrokeMaskGlCalls();
    saved = gl;
    gl.create = [this](std::int32_t w, std::int32_t h, const std::uint8_t*) {
      ++created;
      alive[next] = {w, h};
      return next++;
    };
    gl.destroy = [this](unsigned t) {
      ++deleted;
      alive.erase(t);
    };
    gl.sub_upload = [](unsigned, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) {};
    SetStrokeMaskFrameClock([this] { return frame; });
    ReleaseStrokeMasks();
    g_note_masks_shown = {};
    g_paint_brush_capture = {};
  }
  // The order matters: the masks go while the fake destroy is still installed, because their
  // made-up numbers must not reach the real one. The clock goes last, as it reads a member of this
  // object.
  ~FakeGl() {
    ReleaseStrokeMasks();
    StrokeMaskGlCalls() = saved;
    SetStrokeMaskFrameClock(nullptr);
  }
  StrokeMaskGl saved;
};

PaintPicture Picture(float x = 10, float y = 20, float w = 800, float h = 450) {
  PaintPicture p;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  return p;
}

// Edges, not a size: left, top, right, bottom. The default picture spans 10..810 by 20..470, so it
// lies wholly inside.
const PaintClip kClip{0, 0, 1000, 600};

}  // namespace

TEST(StrokeMaskKey, GeometryAndPlacementCountColourDoesNot) {
  const AnnotationStroke base = Stroke(0, {{0.1f, 0.2f}, {0.5f, 0.6f}});
  const std::uint64_t k = StrokeMaskKey(base, Picture(), kClip);
  AnnotationStroke recoloured = base;
  recoloured.color[1] = 0.7f;
  recoloured.color[3] = 0.2f;
  EXPECT_EQ(StrokeMaskKey(recoloured, Picture(), kClip), k) << "one mask serves every colour";
  // An explicit width factor of 1 has to give the same key as the untouched point, while 0.999 in
  // the table below must not.
  AnnotationStroke unit_w = base;
  unit_w.points[0].w = 1.0f;
  EXPECT_EQ(StrokeMaskKey(unit_w, Picture(), kClip), k);

  struct Case {
    const char* what;
    AnnotationStroke stroke;
    PaintPicture picture;
    PaintClip clip;
  };
  // Works on a fresh copy, so each case differs from the base stroke in one respect and a failure
  // names the input that the key ignores.
  auto with = [&](auto change) {
    AnnotationStroke s = base;
    change(s);
    return s;
  };
  PaintPicture flipped = Picture();
  flipped.flipX = 1;
  PaintPicture flipped_v = Picture();
  flipped_v.flipY = 1;
  const Case cases[] = {
      {"type", with([](AnnotationStroke& s) { s.type = 2; }), Picture(), kClip},
      {"shape kind", with([](AnnotationStroke& s) { s.shape_type = 1; }), Picture(), kClip},
      {"size", with([](AnnotationStroke& s) { s.size = 5.5f; }), Picture(), kClip},
      {"feather", with([](AnnotationStroke& s) { s.feather = 0.25f; }), Picture(), kClip},
      {"a point", with([](AnnotationStroke& s) { s.points[1].x = 0.5001f; }), Picture(), kClip},
      {"one more point", with([](AnnotationStroke& s) { s.points.push_back(s.points.back()); }), Picture(), kClip},
      {"a width factor of 0.999", with([](AnnotationStroke& s) { s.points[0].w = 0.999f; }), Picture(), kClip},
      {"panned one pixel", base, Picture(11, 20), kClip},
      {"picture height", base, Picture(10, 20, 800, 451), kClip},
      {"flipped across", base, flipped, kClip},
      {"flipped upside down", base, flipped_v, kClip},
      {"clip right", base, Picture(), {0, 0, 999, 600}},
      {"clip top", base, Picture(), {0, 1, 1000, 600}},
  };
  for (const Case& c : cases) EXPECT_NE(StrokeMaskKey(c.stroke, c.picture, c.clip), k) << c.what;
  EXPECT_NE(NoteMaskPlace(Picture(), kClip), NoteMaskPlace(Picture(11, 20), kClip));
  EXPECT_EQ(NoteMaskPlace(Picture(), kClip), NoteMaskPlace(Picture(), kClip));
}

TEST(StrokeMaskCache, OneMaskPerKeyAndEmptyMasksAreKeptEmpty) {
  FakeGl gl;
  const AnnotationStroke s = Stroke(0, {{0.1f, 0.2f}, {0.5f, 0.6f}});
  const StrokeMaskTexture* m = StrokeMaskFor(s, Picture(), kClip, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_GT(m->w, 0);
  EXPECT_GT(m->h, 0);
  AnnotationStroke blue = s;
  blue.color[0] = 0.0f;
  blue.color[2] = 1.0f;
  EXPECT_EQ(StrokeMaskFor(blue, Picture(), kClip, nullptr), m);
  EXPECT_EQ(gl.created, 1) << "the same stroke twice in a frame, another colour: one mask";
  EXPECT_EQ(g_stroke_mask_counters.built_this_frame, 1);

  // Entirely outside the clip: nothing to draw, and not rasterised again.
  const AnnotationStroke off = Stroke(0, {{0.1f, 0.1f}, {0.2f, 0.1f}});
  // In window pixels the stroke runs from x 90 to 170 at y 65, far from this clip, which begins at
  // (900, 500).
  const PaintClip corner{900, 500, 1000, 600};
  EXPECT_EQ(StrokeMaskFor(off, Picture(), corner, nullptr), nullptr);
  // Read after the first null answer: if the second call leaves it unchanged, the empty result was
  // itself remembered.
  const std::int64_t built = g_stroke_mask_counters.built_total;
  EXPECT_EQ(StrokeMaskFor(off, Picture(), corner, nullptr), nullptr);
  EXPECT_EQ(g_stroke_mask_counters.built_total, built);
  EXPECT_EQ(gl.created, 1);
  const StrokeMaskTally t = TallyStrokeMasks();
  EXPECT_EQ(t.kept, 1);
  EXPECT_EQ(t.empty_kept, 1);

  // A new frame starts the per-frame count again.
  ++gl.frame;
  TrimStrokeMasks();
  EXPECT_EQ(g_stroke_mask_counters.built_this_frame, 0);
}

TEST(StrokeMaskCache, UnusedMasksAgeOutUnlessTheyAreTheDrawingsOnShow) {
  FakeGl gl;
  // Only the addresses count here; they tell the cache which set of drawings owns a mask.
  int map_a = 0, map_other = 0;
  const AnnotationStroke shown = Stroke(0, {{0.1f, 0.2f}, {0.5f, 0.6f}});
  const AnnotationStroke loose = Stroke(0, {{0.6f, 0.2f}, {0.9f, 0.3f}});
  const AnnotationStroke elsewhere = Stroke(3, {{0.2f, 0.7f}, {0.4f, 0.9f}});
  const PaintPicture pic = Picture();
  ASSERT_NE(StrokeMaskFor(shown, pic, kClip, &map_a), nullptr);
  ASSERT_NE(StrokeMaskFor(loose, pic, kClip, nullptr), nullptr);
  ASSERT_NE(StrokeMaskFor(elsewhere, pic, kClip, &map_other), nullptr);
  // One mask is held for the notes although three exist: map_other is not listed, and the loose
  // mask's null owner must not match the null second slot.
  g_note_masks_shown = {{&map_a, nullptr}, NoteMaskPlace(pic, kClip), StrokeMaskRevisionNow(), gl.frame};
  EXPECT_EQ(TallyStrokeMasks().kept_for_notes, 1);

  // The limit is inclusive: made at frame 1000, the masks survive the trim at 1120 and are old
  // only at 1121.
  gl.frame += kStrokeMaskMaxAge;
  TrimStrokeMasks();
  EXPECT_EQ(g_stroke_masks.size(), 3u) << "used 120 frames ago: still kept";
  gl.frame += 1;
  g_note_masks_shown.frame = gl.frame;  // the viewport records what it shows every frame
  TrimStrokeMasks();
  ASSERT_EQ(g_stroke_masks.size(), 1u) << "the mask of the drawings on show stays";
  EXPECT_EQ(g_stroke_masks.begin()->second.owner, &map_a);
  EXPECT_EQ(gl.deleted, 2);

  // Once the record of the drawings on show is itself old, it goes too.
  gl.frame += kStrokeMaskMaxAge;
  TrimStrokeMasks();
  EXPECT_EQ(g_stroke_masks.size(), 1u) << "recorded 120 frames ago: still on show";
  // The record was last refreshed at frame 1121, so it still protects its mask at 1241 and no
  // longer at 1242.
  gl.frame += 1;
  TrimStrokeMasks();
  EXPECT_TRUE(g_stroke_masks.empty());
  EXPECT_TRUE(gl.alive.empty());

  // A placement that moved no longer matches: its masks age normally.
  ASSERT_NE(StrokeMaskFor(shown, pic, kClip, &map_a), nullptr);
  // The owner matches but the place is one pixel off, and both are needed for a mask to be held.
  g_note_masks_shown = {{&map_a, nullptr}, NoteMaskPlace(Picture(11, 20), kClip), StrokeMaskRevisionNow(), gl.frame};
  EXPECT_EQ(TallyStrokeMasks().kept_for_notes, 0);
  gl.frame += kStrokeMaskMaxAge + 1;
  // Keeps the record fresh, so that only the wrong place can explain why the mask goes.
  g_note_masks_shown.frame = gl.frame;
  TrimStrokeMasks();
  EXPECT_TRUE(g_stroke_masks.empty());
}

TEST(StrokeMaskCache, OverTheBudgetTheLeastRecentlyUsedGoFirst) {
  FakeGl gl;
  // Big rectangles on a 4K-sized picture: each mask is about 3,000 x 1,700.
  const PaintPicture pic = Picture(0, 0, 3840, 2160);
  const PaintClip clip{0, 0, 3840, 2160};
  std::vector<AnnotationStroke> strokes;
  // Each left edge moves by 0.001 x 3840, nearly 4 pixels, which gives twelve different keys. At
  // about 5.3 million texels apiece they come to more than 60 million.
  for (int i = 0; i < 12; ++i)
    strokes.push_back(Stroke(3, {{0.05f + 0.001f * i, 0.05f}, {0.85f, 0.85f}}, 5.0f));
  std::int64_t texels = 0;
  std::vector<std::uint64_t> keys;
  for (int i = 0; i < 12; ++i) {
    // One frame per mask gives each its own last use, so the order in keys is also the order of
    // age.
    ++gl.frame;
    const StrokeMaskTexture* m = StrokeMaskFor(strokes[i], pic, clip, nullptr);
    ASSERT_NE(m, nullptr);
    texels += std::int64_t(m->w) * m->h;
    keys.push_back(StrokeMaskKey(strokes[i], pic, clip));
  }
  ASSERT_GT(texels, kStrokeMaskBudgetTexels) << "the fixture must exceed the budget";
  // The trim of this frame happened before the last mask was made; the
  // next frame's trim brings the sum under the budget, oldest first.
  ++gl.frame;
  TrimStrokeMasks();
  std::int64_t kept = 0;
  for (const auto& [key, e] : g_stroke_masks) kept += std::int64_t(e.w) * e.h;
  EXPECT_LE(kept, kStrokeMaskBudgetTexels);
  ASSERT_FALSE(g_stroke_masks.empty());
  // Starts past the end, meaning none kept so far. If masks 3 to 11 stay, 0 to 2 pass against 12
  // and first_kept becomes 3; a gap at 5 would then fail, as 5 is not below 3.
  std::size_t first_kept = keys.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (g_stroke_masks.count(keys[i])) {
      first_kept = std::min(first_kept, i);
    } else {
      EXPECT_LT(i, first_kept) << "mask " << i << " was dropped while an older one stayed";
    }
  }
  EXPECT_GT(first_kept, 0u);
  // Dropping an entry has to delete its texture as well, or the two counts drift apart.
  EXPECT_EQ(gl.alive.size(), g_stroke_masks.size());
}
