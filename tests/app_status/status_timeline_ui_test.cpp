// The timeline blocks of the status reply from the panel's records: what is
// reported only while recent and skinned, and the geometry's forms.
#include <gtest/gtest.h>

#include "app/status/status_timeline_ui.h"

namespace {

using nlohmann::json;

// The last value of each rectangle says whether it was drawn. tab_out has coordinates but is
// marked as not drawn, and the numbers rectangle is left unset, so both must read null.
TimelineRulerLast Ruler(int frame) {
  TimelineRulerLast r;
  r.frame = frame;
  r.header_w = 280;
  r.band = {10, 20, 110, 48, true};
  r.tag = {50, 2, 80, 18, true};
  r.tab_in = {3, 20, 10, 32, true};
  r.tab_out = {110, 20, 117, 32, false};
  r.grabbable_in = true;
  r.tag_text = "1013";
  r.range = "range 20 / 48";
  r.legend_range = "In 1010";
  return r;
}

TEST(TimelineUiStatus, RulerOnlyWhenSkinnedAndRecent) {
  // A record counts as recent up to 3 frames back: at frame 100, one from 97 is reported and one
  // from 96 is not. At frame 1 a record of -1 is just 2 frames old, so never drawn needs a check
  // of its own.
  const std::vector<int> ticks = {9, 19};
  EXPECT_TRUE(TimelineUiRulerJson(Ruler(100), ticks, 100, false).is_null()) << "classic theme";
  EXPECT_TRUE(TimelineUiRulerJson(Ruler(96), ticks, 100, true).is_null()) << "4 frames old";
  EXPECT_TRUE(TimelineUiRulerJson(Ruler(-1), ticks, 1, true).is_null()) << "never drawn";
  const json r = TimelineUiRulerJson(Ruler(97), ticks, 100, true);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["tag_text"], "1013");
  EXPECT_EQ(r["tag"], json::array({50.0, 2.0, 80.0, 18.0}));
  EXPECT_TRUE(r["numbers"].is_null()) << "a rect not drawn reads null";
  EXPECT_EQ(r["ticks"], json::array({9, 19}));
  EXPECT_TRUE(r["tabs"]["out"].is_null());
  EXPECT_EQ(r["tabs"]["grabbable"], json::array({true, false}));
  EXPECT_EQ(r["legend"]["range"], "In 1010");
  EXPECT_TRUE(r["legend"]["range_rect"].is_null());
}

TEST(TimelineUiStatus, SettingsFitAndEarlierMarks) {
  EXPECT_EQ(TimelineUiSettingsJson(true, 3, true, 2),
            (json{{"skinned", true}, {"loop", "Ping-Pong"}, {"timecode", true}, {"active_tool", 2}}));
  // Loop value 9 is no known mode and reads as Off.
  EXPECT_EQ(TimelineUiSettingsJson(false, 9, false, -1)["loop"], "Off");
  EXPECT_EQ(TimelineUiSettingsJson(false, 1, false, -1)["loop"], "Shot");
  TimelineFit f;
  f.show_b = true;
  f.strips = true;
  f.tracks = 2;
  EXPECT_EQ(TimelineUiFitJson(f),
            (json{{"show_b", true}, {"audio_a", false}, {"audio_b", false}, {"strips", true}, {"tracks", 2}}));
  const std::vector<SessionUiRect> marks = {{1, 2, 3, 4, true}};
  // The limit is 3 frames, as for the ruler: 13 - 10 passes and 14 - 10 doesn't. Marks that are
  // too old give an empty list here, not null.
  EXPECT_EQ(TimelineUiEarlierMarksJson(marks, 10, 13).size(), 1u);
  EXPECT_TRUE(TimelineUiEarlierMarksJson(marks, 10, 14).empty());
}

TEST(TimelineGeomStatus, ValidAloneUntilARulerIsDrawn) {
  TimelineGeom g;
  BracketDrag d;
  // Until valid is set nothing else is written, so a reader can't take default zeros for places on
  // screen.
  EXPECT_EQ(TimelineGeomStatusJson(g, d, false), (json{{"valid", false}}));
  g.valid = true;
  g.in_x = 100;
  g.out_x = 300;
  g.in_grab = {93, 20, 100, 32, true};
  g.in_shown = true;
  g.cache_a.place = CacheLinePlace::Ruler;
  g.cache_a.ticks = 2;
  g.cache_a.outside = 1;
  // These go out in the order x0, y0, x1, y1, giving 100, 46, 120, 48.
  g.cache_a.x0 = 100;
  g.cache_a.x1 = 120;
  g.cache_a.y0 = 46;
  g.cache_a.y1 = 48;
  d.bracket = 2;
  const json t = TimelineGeomStatusJson(g, d, true);
  EXPECT_EQ(t["in_grab"], (json{{"offered", true}, {"rect", {93.0, 20.0, 100.0, 32.0}}}));
  EXPECT_EQ(t["out_grab"]["offered"], false);
  EXPECT_TRUE(t["out_grab"]["rect"].is_array()) << "written even when not offered";
  EXPECT_EQ(t["bracket_gesture"], 2);
  EXPECT_EQ(t["bracket_editing"], true);
  EXPECT_EQ(t["cache_line_a"], (json{{"place", "ruler"}, {"ticks", 2}, {"outside", 1}, {"rect", {100.0, 46.0, 120.0, 48.0}}}));
  // Left at its defaults, line B has no place and so a null rectangle, unlike out_grab, which
  // keeps its array and says offered false.
  EXPECT_EQ(t["cache_line_b"]["place"], "none");
  EXPECT_TRUE(t["cache_line_b"]["rect"].is_null());
  EXPECT_FALSE(t.contains("track_a_rect"));
}

}  // namespace
