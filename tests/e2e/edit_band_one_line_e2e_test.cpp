// The edit band and the one-line timeline in the real player: in the edit
// layout the Timeline tab shows one block per shot with the cut where the
// "edit" block says, and a click on the second block loads the second shot
// at the frame under the pointer; the toggle in the panel's title row folds
// the panel into one scrub line and back, a click on that line seeks, and
// the choice comes back after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-edit-band" / leaf).string();
}

bool IsRect(const json& r) { return r.is_array() && r.size() == 4 && r[2].get<double>() > r[0].get<double>(); }

bool Same(const e2e::Rgb& a, const e2e::Rgb& b) { return e2e::Near(a, b, 6); }

TEST(EditBandE2E, BandShowsTheCutAndAClickLoadsTheShotUnderThePointer) {
  const std::string a = e2e::FrameCodedClip("edit_band_24f.mp4", 336, 240, "24", 24);
  const std::string b = e2e::FrameCodedClip("edit_band_36f.mp4", 336, 240, "24", 36);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  e2e::Player p(Root("band"), {a, b});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["edit"].value("shots", 0) == 2 && s["edit"].value("total", 0) == 60;
  }, 30);
  ASSERT_EQ(st["edit"].value("total", 0), 60) << st["edit"].dump();
  // Not in the edit layout: no band.
  EXPECT_TRUE(st["edit"]["band"].is_null());

  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "edit"}}).value("status", ""), "ok");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["edit"]["band"].is_object() && s["playback"].value("currentPlaylistIdx", -1) == 0 &&
           s["timeline_ui"]["one_line"].is_object();
  }, 20);
  // The band's text line raises the height the full timeline needs: a
  // panel shorter than that folds into one line, and its toggle opens it.
  if (st["edit"]["band"].value("compact", false)) {
    ASSERT_TRUE(p.InjectClickRect(st["timeline_ui"]["one_line"]["toggle"]));
    json last;
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      const json& b = s["edit"]["band"];
      const bool same = b.is_object() && b["rect"] == last;
      last = b.is_object() ? b["rect"] : json();
      return same && !b.value("compact", true);
    }, 20);
  }
  const json band = st["edit"]["band"];
  ASSERT_TRUE(band.is_object()) << st["edit"].dump();
  EXPECT_EQ(band.value("segments", 0), 2);
  EXPECT_FALSE(band.value("compact", true));
  EXPECT_EQ(band.value("rate_marks", -1), 0);
  EXPECT_NE(band.value("line", "").find(" / edit "), std::string::npos) << band.dump();
  EXPECT_EQ(st["edit"].value("shot", -1), 0);
  EXPECT_EQ(st["edit"].value("total_timecode", ""), "00:00:02:12");

  const json& r = band["rect"];
  ASSERT_TRUE(IsRect(r)) << band.dump();
  const double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
  const double w = x1 - x0, ym = (y0 + y1) / 2;
  const double cut = x0 + w * 24.0 / 60.0;
  // The first block (the shot on screen) and the second differ; the cut is
  // a one-pixel gap at the end of the first block.
  int ww = 0, wh = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
  const e2e::Rgb first = p.WindowPixel(rgb, ww, int(x0 + w * 0.2), int(ym));
  const e2e::Rgb second = p.WindowPixel(rgb, ww, int(x0 + w * 0.7), int(ym));
  const e2e::Rgb gap = p.WindowPixel(rgb, ww, int(std::lround(cut)) - 1, int(ym));
  const e2e::Rgb before_gap = p.WindowPixel(rgb, ww, int(std::lround(cut)) - 3, int(ym));
  EXPECT_FALSE(Same(first, second)) << e2e::Text(first) << " " << e2e::Text(second);
  EXPECT_TRUE(Same(before_gap, first)) << e2e::Text(before_gap);
  EXPECT_FALSE(Same(gap, first)) << "no cut line at x " << cut << ": " << e2e::Text(gap);
  // Outside the strip the panel's own background.
  EXPECT_FALSE(Same(p.WindowPixel(rgb, ww, int(x0 + w * 0.2), int(y1) + 8), first));

  // Edit frame 42 is the second shot's frame 18.
  const double x = x0 + w * (42.5 / 60.0);
  ASSERT_TRUE(p.InjectClick(float(x), float(ym)));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("currentPlaylistIdx", -1) == 1 && s["playback"].value("currentFrame", -1) == 18;
  }, 20);
  EXPECT_EQ(st["playback"].value("currentPlaylistIdx", -1), 1) << st["playback"].dump();
  EXPECT_EQ(st["playback"].value("currentFrame", -1), 18) << st["playback"].dump();
  EXPECT_EQ(st["edit"].value("frame", -1), 42);
  EXPECT_EQ(st["edit"].value("shot", -1), 1);
  if (!e2e::ShowsFrameCode(p, 18, 20)) {
    e2e::SaveWindowPpm(p, Root("band-failure.ppm"));
    ADD_FAILURE() << "the viewer does not show frame 18 of the second shot (window in band-failure.ppm)";
  }
  // The shot's load does not move the playhead afterwards.
  st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(st["playback"].value("currentFrame", -1), 18) << st["playback"].dump();
  EXPECT_EQ(st["playback"].value("currentPlaylistIdx", -1), 1);

  // A click on the first block goes back to the first shot.
  ASSERT_TRUE(p.InjectClick(float(x0 + w * (5.5 / 60.0)), float(ym)));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("currentPlaylistIdx", -1) == 0 && s["playback"].value("currentFrame", -1) == 5;
  }, 20);
  EXPECT_EQ(st["edit"].value("frame", -1), 5) << st["playback"].dump();
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 5, 20));

  // Back in the picture layout the band is gone.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "picture"}}).value("status", ""), "ok");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["edit"]["band"].is_null(); }, 10);
  EXPECT_TRUE(st["edit"]["band"].is_null());
}

json OneLine(const json& s) { return s["timeline_ui"]["one_line"]; }

// The one-line record once the panel has settled in the form asked for: its
// height on that side of the threshold and the same toggle and scrub
// rectangles on two reads in a row (a resize lands on the next frame).
json WaitOneLine(e2e::Player& p, bool drawn) {
  json last;
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    const json o = OneLine(s);
    if (!o.is_object()) return false;
    const json now = {o["toggle"], o["scrub"], o["panel_h"]};
    const bool same = now == last;
    last = now;
    const double h = o.value("panel_h", 0.0), t = o.value("one_line_px", 0.0);
    return same && o.value("drawn", !drawn) == drawn && IsRect(o["toggle"]) &&
           (drawn ? h < t - 0.5 && IsRect(o["scrub"]) : h >= t - 0.5);
  }, 20);
}

TEST(OneLineTimelineE2E, ToggleFoldsThePanelAndTheScrubLineSeeks) {
  const std::string a = e2e::FrameCodedClip("one_line_48f.mp4", 336, 240, "24", 48);
  ASSERT_FALSE(a.empty());
  const std::string home = Root("one-line-home");
  fs::remove_all(home);
  fs::create_directories(home);
  {
    e2e::Player p(Root("one-line-first"), home, {}, {a}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
      return s["playback"].value("totalFrames", 0) == 48 && OneLine(s).is_object();
    }, 30);
    st = WaitOneLine(p, false);
    json o = OneLine(st);
    ASSERT_TRUE(o.is_object()) << st["timeline_ui"].dump();
    EXPECT_FALSE(o.value("drawn", true));
    EXPECT_EQ(o["levels"], (json{{"essential", false}, {"complete", false}}));
    const double full_h = o.value("panel_h", 0.0);
    EXPECT_GE(full_h, o.value("one_line_px", 1e9) - 0.5) << o.dump();
    EXPECT_TRUE(o["scrub"].is_null());

    ASSERT_TRUE(p.InjectClickRect(o["toggle"]));
    st = WaitOneLine(p, true);
    o = OneLine(st);
    ASSERT_TRUE(o.value("drawn", false)) << o.dump();
    EXPECT_LT(o.value("panel_h", 1e9), o.value("one_line_px", 0.0)) << o.dump();
    EXPECT_LT(o.value("panel_h", 1e9), full_h);
    EXPECT_TRUE(o["levels"].value("complete", false));
    const json scrub = o["scrub"];
    ASSERT_TRUE(IsRect(scrub));
    const json numbers = o["numbers"];
    ASSERT_TRUE(numbers["first"].is_object() && numbers["last"].is_object()) << o.dump();
    EXPECT_EQ(numbers["first"].value("text", ""), "1001");
    EXPECT_EQ(numbers["last"].value("text", ""), "1048");

    // The scrub line: its bar stands out of the panel below it.
    const double sx0 = scrub[0], sy0 = scrub[1], sx1 = scrub[2], sy1 = scrub[3];
    const double bar_l = numbers["first"]["box"][2].get<double>() + 6;
    const double bar_r = numbers["last"]["box"][0].get<double>() - 6;
    const double ym = (sy0 + sy1) / 2;
    int ww = 0, wh = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
    const e2e::Rgb bar = p.WindowPixel(rgb, ww, int(bar_l + 0.75 * (bar_r - bar_l)), int(ym));
    const e2e::Rgb under = p.WindowPixel(rgb, ww, int(bar_l + 0.75 * (bar_r - bar_l)), int(sy1) + 12);
    EXPECT_FALSE(Same(bar, under)) << e2e::Text(bar) << " " << e2e::Text(under);
    EXPECT_GT(sx1 - sx0, 100);

    // A click on the line seeks to the frame under the pointer.
    const double x = bar_l + (30.0 / 47.0) * (bar_r - bar_l);
    ASSERT_TRUE(p.InjectClick(float(x), float(ym)));
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
      const int f = s["playback"].value("currentFrame", -1);
      return f >= 29 && f <= 31;
    }, 20);
    const int frame = st["playback"].value("currentFrame", -1);
    EXPECT_NEAR(frame, 30, 1) << st["playback"].dump();
    if (!e2e::ShowsFrameCode(p, frame, 20)) {
      e2e::SaveWindowPpm(p, Root("scrub-failure.ppm"));
      ADD_FAILURE() << "the viewer does not show frame " << frame << " (window in scrub-failure.ppm)";
    }
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      const json c = OneLine(s)["numbers"]["current"];
      return c.is_object() && c.value("text", "") == std::to_string(1001 + frame);
    }, 10);
    EXPECT_EQ(OneLine(st)["numbers"]["current"].value("text", ""), std::to_string(1001 + frame));

    // And back to the full timeline.
    ASSERT_TRUE(p.InjectClickRect(OneLine(st)["toggle"]));
    st = WaitOneLine(p, false);
    o = OneLine(st);
    EXPECT_FALSE(o.value("drawn", true));
    EXPECT_GE(o.value("panel_h", 0.0), o.value("one_line_px", 1e9) - 0.5) << o.dump();
    EXPECT_FALSE(o["levels"].value("complete", true));

    // Folded once more, the choice is kept for the next start.
    ASSERT_TRUE(p.InjectClickRect(o["toggle"]));
    st = WaitOneLine(p, true);
    ASSERT_TRUE(OneLine(st)["levels"].value("complete", false));
  }
  e2e::Player again(Root("one-line-second"), home, {}, {a}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  const json st = WaitOneLine(again, true);
  const json o = OneLine(st);
  EXPECT_TRUE(o.value("drawn", false)) << st["timeline_ui"].dump();
  EXPECT_TRUE(o["levels"].value("complete", false));
  EXPECT_LT(o.value("panel_h", 1e9), o.value("one_line_px", 0.0));
}

// The edit layout's one-line form shows the compact band in place of the
// scrub line.
TEST(OneLineTimelineE2E, EditLayoutPutsTheCompactBandOnTheLine) {
  const std::string a = e2e::FrameCodedClip("edit_band_24f.mp4", 336, 240, "24", 24);
  const std::string b = e2e::FrameCodedClip("edit_band_36f.mp4", 336, 240, "24", 36);
  e2e::Player p(Root("compact"), {a, b});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = WaitOneLine(p, false);
  ASSERT_TRUE(p.InjectClickRect(OneLine(st)["toggle"]));
  WaitOneLine(p, true);
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "edit"}}).value("status", ""), "ok");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["edit"]["band"].is_object() && s["edit"]["band"].value("compact", false) && s["edit"].value("total", 0) == 60;
  }, 20);
  const json band = st["edit"]["band"];
  if (!band.is_object()) e2e::SaveWindowPpm(p, Root("compact-failure.ppm"));
  ASSERT_TRUE(band.is_object()) << st["edit"].dump() << st["timeline_ui"].dump();
  EXPECT_TRUE(band.value("compact", false));
  EXPECT_TRUE(OneLine(st)["scrub"].is_null());
  const json& r = band["rect"];
  ASSERT_TRUE(IsRect(r));
  const double x0 = r[0], w = r[2].get<double>() - x0, ym = (r[1].get<double>() + r[3].get<double>()) / 2;
  ASSERT_TRUE(p.InjectClick(float(x0 + w * (30.5 / 60.0)), float(ym)));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("currentPlaylistIdx", -1) == 1 && s["playback"].value("currentFrame", -1) == 6;
  }, 20);
  EXPECT_EQ(st["edit"].value("frame", -1), 30) << st["playback"].dump();
}

}  // namespace
