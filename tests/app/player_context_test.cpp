// The player context's derived values, the two caches and the pure routines
// the main loop hands to its views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "app/player_context.h"

namespace {

TEST(PlayerContext, LivePointersChangeTheLoopsOwnValues) {
  std::int32_t frame = 10, uploaded_a = 5, uploaded_b = 6;
  bool playing = false;
  PlayerContext ctx;
  ctx.current_frame = &frame;
  ctx.playing = &playing;
  ctx.last_uploaded_a = &uploaded_a;
  ctx.last_uploaded_b = &uploaded_b;
  EXPECT_EQ(ctx.texture_width, 1);
  EXPECT_EQ(ctx.texture_height, 1);
  EXPECT_FALSE(ctx.draw_contact_sheet);
  *ctx.last_uploaded_a = -1;  // a controller asks for a new upload of track A
  *ctx.playing = true;
  EXPECT_EQ(uploaded_a, -1);
  EXPECT_TRUE(playing);
}

TEST(PlayerContext, TimelineFramesAndClipKeys) {
  // A sequence of 100 frames on A and a movie of 250 on B.
  EXPECT_EQ(TimelineFrames(true, 100, 250), 250);
  EXPECT_EQ(TimelineFrames(false, 100, 250), 100);
  EXPECT_EQ(ClipKeyFor(false, "", false), "seq");
  EXPECT_EQ(ClipKeyFor(false, "C:\\x.mov", true), "seq_b");
  EXPECT_EQ(ClipKeyFor(true, "C:\\shots\\a.mov", false), "C:/shots/a.mov");
}

TEST(OncePerFrame, ComputesOncePerInterfaceFrame) {
  OncePerFrame<int> cache;
  int calls = 0;
  auto compute = [&] { return ++calls * 10; };
  EXPECT_EQ(cache.Read(true, 7, compute), 10);
  EXPECT_EQ(cache.Read(true, 7, compute), 10);
  EXPECT_EQ(cache.computations, 1u);
  EXPECT_EQ(cache.Read(true, 8, compute), 20);
  EXPECT_EQ(cache.frame, 8);
  // Without an interface every read computes.
  EXPECT_EQ(cache.Read(false, 8, compute), 30);
  EXPECT_EQ(cache.Read(false, 8, compute), 40);
  EXPECT_EQ(cache.frame, -1);
  EXPECT_EQ(cache.computations, 4u);
}

TEST(ComputedOnce, KeepsTheFirstValue) {
  ComputedOnce<std::string> once;
  int calls = 0;
  EXPECT_EQ(once.Get([&] { return std::string("a") + std::to_string(++calls); }), "a1");
  EXPECT_EQ(once.Get([&] { return std::string("b") + std::to_string(++calls); }), "a1");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(once.computed);
}

TEST(MainLoopRoutines, GeometryAndNames) {
  const PlayerVec2 o{100, 50}, s{200, 100};
  const PlayerVec2 p = PictureToScreen(o, s, {0.25f, 0.1f}, false, false);
  EXPECT_FLOAT_EQ(p.x, 150);
  EXPECT_FLOAT_EQ(p.y, 60);
  const PlayerVec2 f = PictureToScreen(o, s, {0.25f, 0.1f}, true, true);
  EXPECT_FLOAT_EQ(f.x, 250);
  EXPECT_FLOAT_EQ(f.y, 140);

  const PlayerRect captured{10, 10, 100, 50};
  EXPECT_TRUE(RectInside(captured, captured));
  EXPECT_TRUE(RectInside({20, 20, 10, 10}, captured));
  EXPECT_FALSE(RectInside({9, 20, 10, 10}, captured));
  EXPECT_FALSE(RectInside({20, 20, 91, 10}, captured));

  EXPECT_EQ(FileNameOfPath("/a/b/c.mov"), "c.mov");
  EXPECT_EQ(FileNameOfPath("C:\\a\\d.exr"), "d.exr");
  EXPECT_EQ(FileNameOfPath("plain"), "plain");
  EXPECT_EQ(FileNameOfPath("dir/"), "");
  EXPECT_FLOAT_EQ(CenteredTextX(100, 40), 80);
  EXPECT_FLOAT_EQ(RightTextX(300, 8, 40), 252);

  bool saved = false;
  PlaylistSavedCallback(&saved)();
  EXPECT_TRUE(saved);
}

TEST(MainLoopRoutines, ChannelChoice) {
  const struct {
    bool alt;
    int side;
    int a, b;
  } cases[] = {{false, 0, 3, 3}, {false, 1, 3, 3}, {true, 0, 3, 0}, {true, 1, 0, 3}};
  for (const auto& k : cases) {
    int a = 0, b = 0;
    ChooseChannel(3, k.alt, k.side, &a, &b);
    EXPECT_EQ(a, k.a);
    EXPECT_EQ(b, k.b);
  }
}

TEST(MainLoopRoutines, LaserDotHaloAndCore) {
  const auto circles = LaserDotCircles(10, 1, 255);
  ASSERT_EQ(circles.size(), 6u);
  // inner = 3.5, span = 11 - 3.5 = 7.5
  EXPECT_FLOAT_EQ(circles[0].radius, 11.0f);
  EXPECT_FLOAT_EQ(circles[4].radius, 1.5f + 3.5f);
  EXPECT_FLOAT_EQ(circles[0].alpha, 0.16f);
  EXPECT_FLOAT_EQ(circles[5].radius, 3.5f);
  EXPECT_FLOAT_EQ(circles[5].alpha, 0.9f);
  // A tiny dot keeps a core of 1.5 pixels and a halo at least one pixel wide.
  const auto tiny = LaserDotCircles(0.1f, 1, 128);
  EXPECT_FLOAT_EQ(tiny[5].radius, 1.5f);
  EXPECT_FLOAT_EQ(tiny[0].radius, 2.5f);
}

TEST(MainLoopRoutines, EraserPenFactorReachAndHits) {
  const struct {
    bool has;
    float pressure;
    float factor;
  } pens[] = {{false, 0.5f, 1.0f}, {true, 0.05f, 0.3f}, {true, 0.5f, 0.635f}, {true, 0.0f, 0.3f},
              {true, 1.5f, 1.0f},  {true, NAN, 1.0f}};
  for (const auto& k : pens) EXPECT_FLOAT_EQ(EraserPenFactor(k.has, k.pressure), k.factor) << k.pressure;
  // 1600 px wide: base 2, reach = 2 * 10 * 0.5 / 1600.
  const float reach = EraserReach(1600, 900, 1.0f, 10.0f);
  EXPECT_FLOAT_EQ(reach, 10.0f / 1600.0f);
  EXPECT_FLOAT_EQ(EraserReach(20, 10, 1.0f, 10.0f), 0.05f * 10 * 0.5f / 20);  // base at least 0.05
  const std::vector<PlayerVec2> line{{0.1f, 0.5f}, {0.9f, 0.5f}};
  EXPECT_TRUE(EraserHitsPoints(line, {0.5f, 0.505f}, reach));
  EXPECT_FALSE(EraserHitsPoints(line, {0.5f, 0.52f}, reach));
  EXPECT_FALSE(EraserHitsPoints(line, {0.95f, 0.5f}, reach));  // past the end of the segment
  EXPECT_TRUE(EraserHitsPoints({{0.3f, 0.3f}}, {0.302f, 0.3f}, reach));
  EXPECT_TRUE(EraserHitsPoints({{0.3f, 0.3f}, {0.3f, 0.3f}}, {0.302f, 0.3f}, reach));  // zero-length segment
  EXPECT_FALSE(EraserHitsPoints({}, {0.3f, 0.3f}, reach));
}

TEST(MainLoopRoutines, ExportProgressLine) {
  EXPECT_EQ(ExportProgressText(3, 10), "export: frame 3/10\r");
  EXPECT_EQ(ExportProgressText(10, 10), "export: frame 10/10\r\n");
}

}  // namespace

namespace {

TEST(MainLoopRoutines, EraserOnTextAndLineStrokes) {
  // A 1600 x 800 picture: base 2, reach with a pen factor of 1 and size 10 = 10 / 1600.
  const float reach = 10.0f / 1600.0f;
  // Each character 10 px wide at any size; the box is 40 px x 20 px: 0.025 x 0.025 of the picture.
  const EraserTextMeasure measure = [](const std::string& text, float font_px) {
    EXPECT_FLOAT_EQ(font_px, 12.0f);  // max(1, 2 x 2) x 3
    return PlayerVec2{10.0f * static_cast<float>(text.size()), 20.0f};
  };
  EraserStroke text;
  text.is_text = true;
  text.text = "note";
  text.size = 2.0f;
  text.points = {{0.5f, 0.5f}};
  const struct {
    int align;
    PlayerVec2 at;
    bool hit;
  } cases[] = {
      {0, {0.51f, 0.51f}, true},                      // inside the box
      {0, {0.5f + 0.025f + reach * 0.9f, 0.51f}, true},  // within the reach of its right edge
      {0, {0.5f + 0.025f + reach * 1.5f, 0.51f}, false},
      {1, {0.49f, 0.51f}, true},                      // centred: the box starts half its width left
      {2, {0.48f, 0.51f}, true},                      // right-aligned: a whole width left
      {0, {0.49f, 0.51f}, false},
  };
  for (const auto& k : cases) {
    text.align = k.align;
    EXPECT_EQ(EraserHitsStroke(text, k.at, 1600, 800, 1.0f, 10.0f, measure), k.hit) << k.align << " " << k.at.x;
  }
  // A text stroke of several points missed by its box is tested along its points.
  text.align = 0;
  text.points = {{0.5f, 0.5f}, {0.5f, 0.9f}};
  EXPECT_TRUE(EraserHitsStroke(text, {0.5f, 0.8f}, 1600, 800, 1.0f, 10.0f, measure));
  EraserStroke dot;
  dot.points = {{0.2f, 0.2f}};
  EXPECT_TRUE(EraserHitsStroke(dot, {0.2f + reach * 0.5f, 0.2f}, 1600, 800, 1.0f, 10.0f, nullptr));
  EXPECT_FALSE(EraserHitsStroke(dot, {0.2f + reach * 1.5f, 0.2f}, 1600, 800, 1.0f, 10.0f, nullptr));
  EXPECT_FALSE(EraserHitsStroke(EraserStroke{}, {0.2f, 0.2f}, 1600, 800, 1.0f, 10.0f, nullptr));
}

}  // namespace

namespace {

TEST(PlayerContext, RefreshTakesTheFramesFactsAndKeepsPointersAndCallbacks) {
  std::int32_t frame = 3;
  int loads = 0;
  PlayerContext ctx;
  ctx.current_frame = &frame;
  ctx.load_row = [&](std::int32_t) { ++loads; };
  PlayerContextFacts facts;
  facts.ab_compare = true;
  facts.movie_a = false;  // a sequence of 100 frames on A
  facts.frames_a = 100;
  facts.movie_b = true;  // a movie of 250 frames on B
  facts.movie_path_b = "D:\\shots\\b.mov";
  facts.frames_b = 250;
  facts.layer = 2;
  facts.texture_width = 1920;
  facts.texture_height = 1080;
  RefreshPlayerContext(ctx, facts);
  EXPECT_EQ(ctx.clip_key_a, "seq");
  EXPECT_EQ(ctx.clip_key_b, "D:/shots/b.mov");
  EXPECT_EQ(ctx.frames_a, 100);
  EXPECT_EQ(ctx.timeline_frames, 250);
  EXPECT_EQ(ctx.layer, 2);
  EXPECT_EQ(ctx.texture_width, 1920);
  facts.ab_compare = false;
  RefreshPlayerContext(ctx, facts);
  EXPECT_EQ(ctx.timeline_frames, 100);
  EXPECT_EQ(ctx.current_frame, &frame);
  ASSERT_TRUE(ctx.load_row);
  ctx.load_row(1);
  EXPECT_EQ(loads, 1);
}

}  // namespace
