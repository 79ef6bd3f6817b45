/*
 * Checks the steps that turn watermark settings into something to draw: expanding tokens,
 * composing the user line, placing one box or a field of tiles, timing the floating mode, and
 * reading and writing the settings. The steps are called directly with numbers or small callbacks,
 * so no window or font is needed. Float state and tile cache are passed in by the caller and carry
 * over between calls. The settings and session name tests work on globals, which outlive a test,
 * so what they leave behind matters to the ones that follow.
 */
#include "export/viewport_watermark.h"
#include "export/watermark_presets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/watermark_tiles.h"
#include "export/watermark_tokens.h"
#include "playlist/playlist_manager.h"

namespace {

TEST(WatermarkTokens, ViewerAndExportSets) {
  WatermarkTokenFacts f;
  f.user = "ana";
  f.date = "2026-12-19";
  f.recipient = "Studio X";
  f.shot = "sh010_comp_v012_final";
  const struct {
    const char* text;
    // Here 1 expands {user}, {shot}, {frame} and {timecode}, and 2 expands {date} and {recipient}.
    // A known token outside the chosen set stays as typed, just like an unknown one.
    unsigned mask;
    const char* want;
  } cases[] = {
      {"{USER}", 1, "ana"},
      {"{user}", 2, "{user}"},
      {"{recipient}", 1, "{recipient}"},
      {"{recipient}", 2, "Studio X"},
      {"{shot}", 1, "sh010_comp"},
      {"{} {nope} { user}", 1, "{} {nope} { user}"},
      {"a{b{date}c", 2, "a{b2026-12-19c"},
      {"open { and } close", 1, "open { and } close"},
      {"{frame}|{timecode}", 1, "|"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandWatermarkTokens(c.text, f, c.mask), c.want) << c.text;
  // Until has_frame is set, {frame} and {timecode} expand to nothing, which is why the last case
  // above leaves only the bar.
  f.has_frame = true;
  f.frame = -5;
  EXPECT_EQ(ExpandWatermarkTokens("{frame}", f, 1), "-5");
  // With no timecode text given, one is worked out from the frame: 48 frames at 24 per second make
  // two seconds. A given text wins over it, as the next step shows.
  f.frame = 48;
  EXPECT_EQ(ExpandWatermarkTokens("{timecode}", f, 1), "00:00:02:00");
  f.timecode = "01:00:00:00";
  EXPECT_EQ(ExpandWatermarkTokens("{timecode}", f, 1), "01:00:00:00");
}

TEST(WatermarkTokens, ShotNameDropsLastVersionTag) {
  // A tag is a separator, a v in either case and digits. "dev3" and "v012" have no separator
  // before the v and "sh010_v" has no digits, so they stay whole; only the last of two tags goes.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {{"sh010_comp_v012", "sh010_comp"}, {"review_v2_final_v10", "review_v2_final"},
               {"dev3", "dev3"},                  {"v012", "v012"},
               {"SH010.V7", "SH010"},            {"sh010_v", "sh010_v"},
               {"x", "x"},                        {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(WatermarkShotName(c.in), c.want) << c.in;
}

TEST(ViewportWatermark, UserInfoText) {
  EXPECT_EQ(WatermarkUserInfoText("ana", "ana@x.org", "10.0.0.2", "2026-12-19 19:30:00", true, true, true, true),
            "ana | ana@x.org | IP: 10.0.0.2 | 2026-12-19 19:30:00");
  // With every part switched off the result is a fixed word, not an empty text.
  EXPECT_EQ(WatermarkUserInfoText("ana", "e", "10.0.0.2", "t", false, false, false, false), "CONFIDENTIAL");
  // No known address: no "IP: " entry; blank fields are dropped.
  EXPECT_EQ(WatermarkUserInfoText("  ana ", "   ", "", "t", true, true, true, false), "ana");
}

TEST(ViewportWatermark, FixedCells) {
  const WatermarkBox pic{100, 50, 1000, 500};
  // Cells run row by row from 0 at the top left to 8 at the bottom right, 15 units in from the
  // edges: cell 8 gives x = 100 + 1000 - 200 - 15 = 885. Cells out of range land in cell 6, the
  // bottom left.
  const struct {
    int cell;
    float x, y;
  } cases[] = {{8, 885, 515}, {4, 500, 290}, {0, 115, 65}, {2, 885, 65}, {6, 115, 515}, {9, 115, 515}, {-1, 115, 515}};
  for (const auto& c : cases) {
    float x = 0, y = 0;
    WatermarkCellPosition(c.cell, pic, 200, 20, x, y);
    EXPECT_FLOAT_EQ(x, c.x) << c.cell;
    EXPECT_FLOAT_EQ(y, c.y) << c.cell;
  }
}

// Stands in for a random source with a repeatable series, 0, 37, 74 and so on. The counter is
// static, so the series continues from call to call.
int Seq() {
  static int n = 0;
  return n++ * 37;
}

TEST(ViewportWatermark, FloatingTimerOnlyRunsWhilePlaying) {
  WatermarkFloatState s;
  for (int i = 0; i < 1000; ++i) StepWatermarkFloat(s, false, 0.1, Seq);
  EXPECT_TRUE(s.visible);
  EXPECT_FLOAT_EQ(s.ratio_x, 0.10f);
  // Shown for 2 s of play, hidden for 1 s, then shown at a new place.
  int frames = 0;
  // The cap ends the loop if the timer never flips. Two seconds in steps of 0.1 are 20 steps, and
  // the upper limit of 22 leaves room for rounding in the sum.
  while (s.visible && frames < 1000) {
    StepWatermarkFloat(s, true, 0.1, Seq);
    ++frames;
  }
  EXPECT_GE(frames, 20);
  EXPECT_LE(frames, 22);
  frames = 0;
  while (!s.visible && frames < 1000) {
    StepWatermarkFloat(s, true, 0.1, Seq);
    ++frames;
  }
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 12);
  EXPECT_GE(s.ratio_x, 0.05f);
  EXPECT_LE(s.ratio_x, 0.74f + 1e-6f);
  EXPECT_GE(s.ratio_y, 0.05f);
  EXPECT_LE(s.ratio_y, 0.84f + 1e-6f);
  // A box larger than the picture sits at its top-left.
  float x = 0, y = 0;
  WatermarkFloatPosition(s, {10, 20, 100, 50}, 300, 80, x, y);
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(y, 20);
}

TEST(ViewportWatermark, LegibilityPasses) {
  EXPECT_TRUE(WatermarkPassesFor(0, 1.0f, 16).empty());
  auto shadow = WatermarkPassesFor(2, 1.0f, 16);
  // Asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(shadow.size(), 1u);
  EXPECT_EQ(shadow[0].a, 80);
  EXPECT_EQ(shadow[0].dx, 1.0f);
  auto outline = WatermarkPassesFor(1, 0.5f, 40);
  ASSERT_EQ(outline.size(), 8u);
  EXPECT_EQ(outline[0].a, 80);
  EXPECT_EQ(outline[0].dx, -3.0f);  // round(40 / 16)
  // 4 / 16 rounds to 0, yet the offset is kept at 1 or more so that the outline still shows around
  // small text.
  EXPECT_EQ(WatermarkPassesFor(1, 1.0f, 4)[7].dx, 1.0f);
  // NaN opacity must end as alpha 0; converting NaN to an integer is undefined in C++.
  EXPECT_EQ(WatermarkPassesFor(1, NAN, NAN)[0].a, 0);
  EXPECT_EQ(WatermarkPassesFor(2, 0.0f, 16)[0].a, 0);
}

TEST(WatermarkTiles, LayoutLimitsAndCulling) {
  WatermarkTileParams p;
  p.picture = {0, 0, 0, 0};
  p.tile_w = 100;
  p.tile_h = 20;
  WatermarkTileLayout l = LayoutWatermarkTiles(p);
  EXPECT_TRUE(l.tiles.empty());
  EXPECT_FALSE(l.truncated);
  p.picture = {0, 0, 1000, 500};
  p.clip = {2000, 0, 100, 100};  // does not meet the picture
  EXPECT_TRUE(LayoutWatermarkTiles(p).tiles.empty());

  // An empty clip box means no clipping, unlike the one above that misses the picture.
  p.clip = {};
  p.angle = 0;
  l = LayoutWatermarkTiles(p);
  EXPECT_FLOAT_EQ(l.cos, 1.0f);
  EXPECT_FLOAT_EQ(l.sin, 0.0f);
  // The gap is 40 both ways, 100 + 40 and 20 + 40. Tile centres may lie up to one step outside the
  // picture, so that its edges are covered too.
  EXPECT_FLOAT_EQ(l.step_along, 140.0f);
  EXPECT_FLOAT_EQ(l.step_across, 60.0f);
  ASSERT_FALSE(l.tiles.empty());
  for (const WatermarkTile& t : l.tiles) {
    EXPECT_GT(t.cx, -140.0f);
    EXPECT_LT(t.cx, 1140.0f);
    EXPECT_GT(t.cy, -60.0f);
    EXPECT_LT(t.cy, 560.0f);
  }
  // Angles are clamped to 90 degrees either way: the sine of 120 would be about 0.87, not 1.
  p.angle = 120;
  EXPECT_NEAR(LayoutWatermarkTiles(p).sin, 1.0f, 1e-6f);
  p.angle = -200;
  EXPECT_NEAR(LayoutWatermarkTiles(p).sin, -1.0f, 1e-6f);

  // A 1 x 1 tile over a 4K picture would be far too many tiles.
  p.picture = {0, 0, 3840, 2160};
  p.tile_w = p.tile_h = 0.2f;
  p.spacing = 0.5f;
  l = LayoutWatermarkTiles(p);
  // Past the limit the layout gives no tiles at all instead of covering part of the picture.
  EXPECT_TRUE(l.truncated);
  EXPECT_TRUE(l.tiles.empty());
}

TEST(WatermarkTiles, CacheMeasuresAndLaysOutOnlyOnChange) {
  WatermarkTileCache cache;
  // Counts real calls of the callback, as a check on the cache's own counter.
  int measures = 0;
  const auto measure = [&](const std::string& k, float size, float& w, float& h) {
    ++measures;
    w = static_cast<float>(k.size()) * size * 0.5f;
    h = size;
  };
  WatermarkTileParams p;
  p.picture = {0, 0, 800, 400};
  RefreshWatermarkTileCache(cache, "ana", 16, measure, p);
  RefreshWatermarkTileCache(cache, "ana", 16, measure, p);
  EXPECT_EQ(cache.measure_count, 1);
  EXPECT_EQ(cache.layout_count, 1);
  EXPECT_EQ(measures, 1);
  p.picture.x = 10;  // the window moved: lay out again only
  RefreshWatermarkTileCache(cache, "ana", 16, measure, p);
  EXPECT_EQ(cache.measure_count, 1);
  EXPECT_EQ(cache.layout_count, 2);
  // A new text changes the tile size, so it costs both a measurement and a layout.
  RefreshWatermarkTileCache(cache, "bob!", 16, measure, p);
  EXPECT_EQ(cache.measure_count, 2);
  EXPECT_EQ(cache.layout_count, 3);
  RefreshWatermarkTileCache(cache, "bob!", NAN, measure, p);
  EXPECT_EQ(cache.measure_count, 3);
}

TEST(ViewportWatermark, KeptSettingsAreReadOnlyWhenValid) {
  // Numbers out of range are refused, not clamped: scale 11 leaves 1.0 and angle 95 leaves -30.
  // The whole-valued 4.0 passes as a cell, and long text is cut to 127 bytes.
  ReadViewportWatermarkSettings({{"show_watermark", true},
                                 {"watermark_pos_mode", 0},
                                 {"watermark_cell", 4.0},
                                 {"watermark_scale", 11},
                                 {"watermark_opacity", 0.5},
                                 {"watermark_tile_angle", 95},
                                 {"watermark_legibility", "Outline"},
                                 {"watermark_show_ip", 1},
                                 {"watermark_custom_text", std::string(200, 'x')}});
  EXPECT_TRUE(g_show_watermark);
  EXPECT_EQ(g_watermark_pos_mode, 0);
  EXPECT_EQ(g_watermark_cell, 4);
  EXPECT_EQ(g_watermark_scale, 1.0f);
  EXPECT_EQ(g_watermark_opacity, 0.5f);
  EXPECT_EQ(g_watermark_tile_angle, -30.0f);
  EXPECT_EQ(g_watermark_legibility, 1);
  EXPECT_TRUE(g_watermark_show_ip);
  EXPECT_EQ(g_watermark_custom_text.size(), 127u);
  // Without a valid cell the legacy position decides it.
  ReadViewportWatermarkSettings({{"watermark_cell", 4.5}, {"watermark_fixed_pos", 3}});
  EXPECT_EQ(g_watermark_cell, 8);
  const nlohmann::json kept = ViewportWatermarkSettingsJson();
  // The second read did not mention legibility, so the value from the first one is still there.
  EXPECT_EQ(kept["watermark_legibility"], "outline");
  EXPECT_EQ(kept["watermark_cell"], 8);
  // Adding or removing a saved setting changes this count.
  EXPECT_EQ(kept.size(), 18u);
  // The named looks: an array replaces the list, anything else keeps it.
  ReadViewportWatermarkSettings({{"watermark_presets", {{{"name", "Client"}, {"opacity", 0.7}}}}});
  ASSERT_EQ(g_watermark_presets.size(), 1u);
  EXPECT_FLOAT_EQ(g_watermark_presets[0].look.opacity, 0.7f);
  ReadViewportWatermarkSettings({{"watermark_presets", "Client"}});
  EXPECT_EQ(g_watermark_presets.size(), 1u);
  EXPECT_EQ(ViewportWatermarkSettingsJson()["watermark_presets"][0]["name"], "Client");
  // Empties the global list so that the preset does not reach later tests.
  g_watermark_presets.clear();
  const int legacy[][2] = {{0, 0}, {1, 2}, {2, 6}, {3, 8}, {4, 4}, {7, 6}, {-1, 6}};
  for (const auto& l : legacy) EXPECT_EQ(WatermarkCellFromLegacy(l[0]), l[1]) << l[0];
}

}  // namespace

TEST(ViewportWatermark, SessionNameIsThePlaylistFilesStem) {
  // The path is a global, so it is put back at the end; EXPECT_EQ does not leave the test, so a
  // mismatch cannot skip that.
  const std::string kept = g_current_playlist_path;
  const struct {
    std::string path, name;
  } cases[] = {{"", ""}, {"/reviews/dailies_0412.vpl", "dailies_0412"}, {"/r/a.b.vpl", "a.b"}, {"plain", "plain"}};
  for (const auto& c : cases) {
    g_current_playlist_path = c.path;
    EXPECT_EQ(ExportSessionName(), c.name) << c.path;
  }
  g_current_playlist_path = kept;
}
