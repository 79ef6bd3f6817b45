// The timeline panel in the real player, with a clip whose every frame shows
// its number: the playhead tag names the frame on screen and is drawn at the
// playhead; the in and out brackets are drawn where the status puts them;
// the cache line grows as the clip is read ahead; a click on the ruler seeks
// to the frame under it; a bracket drag moves the in point unless the points
// are locked, and the lock is kept in the session configuration.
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
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-timeline-panel" / leaf).string();
}

constexpr int kFrames = 48;

std::string Clip() { return e2e::FrameCodedClip("timeline_panel_48.mp4", 336, 240, "24", kFrames); }

// A status whose ruler and geometry were drawn, with `pred` holding.
json WaitRuler(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    return s["timeline"].value("valid", false) && s["timeline_ui"]["ruler"].is_object() && (!pred || pred(s));
  }, seconds);
}

double Num(const json& v) { return v.get<double>(); }

bool WholeClipKnown(const json& s) {
  return s["playback"].value("out_point", -1) == kFrames - 1 && s["playback"].value("currentPlaylistIdx", -1) == 0;
}

// The first frames still move the panel, and the panel's content sits
// 12 px higher while the pointer is over it: a status whose ruler stayed put
// over at least two frames drawn since the last read, with `pred` holding.
// With `hover` the injected pointer stays over the ruler's numbers row (as
// for a click that follows); without, no pointer is injected (as for a
// read-back of the window).
json SettledRuler(e2e::Player& p, bool hover, const std::function<bool(const json&)>& pred = {}) {
  json last_rect;
  long long last_frames = -1;
  bool nudge = false;
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    if (!st["timeline"].value("valid", false) || !st["timeline_ui"]["ruler"].is_object()) return false;
    const json rect = st["timeline_ui"]["ruler"]["numbers"];
    const long long frames = st["redraw"].value("frames", 0LL);
    const bool settled = rect == last_rect && frames >= last_frames + 2 && (!pred || pred(st));
    if (rect != last_rect || frames >= last_frames + 2) {
      last_rect = rect;
      last_frames = frames;
    }
    if (!settled && hover && rect.is_array()) {
      nudge = !nudge;
      p.DebugMouse({{"x", rect[0].get<double>() + (nudge ? 2 : 3)}, {"y", rect[1].get<double>() + 2}});
    }
    return settled;
  }, 20);
}

// The clip's whole length is known and its row is current, over frames
// drawn since: the row's own points have been taken (a row that becomes
// current later would reset points set before it).
bool ClipSettled(e2e::Player& p) {
  if (!WaitRuler(p, WholeClipKnown)["timeline"].value("valid", false)) return false;
  return WholeClipKnown(SettledRuler(p, false, WholeClipKnown));
}

// The playhead's x on the ruler for frame f of n.
double PlayheadX(const json& tl, int f, int n) {
  return Num(tl["track_x"]) + double(f) / double(std::max(n - 1, 1)) * Num(tl["track_w"]);
}

struct Shot {
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
};

Shot Read(e2e::Player& p) {
  Shot s;
  EXPECT_TRUE(p.ReadWindow(s.w, s.h, s.rgb));
  return s;
}

e2e::Rgb At(e2e::Player& p, const Shot& s, double x, double y) { return p.WindowPixel(s.rgb, s.w, int(x), int(y)); }

TEST(TimelinePanelE2E, PlayheadTagNamesTheFrameOnScreenAndSitsAtThePlayhead) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("tag"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = WaitRuler(p, [](const json& st) { return st["playback"].value("currentFrame", -1) == 0; });
  ASSERT_TRUE(s["timeline_ui"]["ruler"].is_object()) << s["timeline_ui"].dump();
  const int first = s["playback"].value("firstFrameNumber", 0);

  // Seek, then step: the tag names start + frame, and the picture is that frame.
  for (const json& req : {json{{"cmd", "seek"}, {"frame", 12}}, json{{"cmd", "step-frame"}, {"delta", 1}}}) {
    ASSERT_EQ(p.Request(req)["status"], "ok") << req.dump();
  }
  s = SettledRuler(p, false, [&](const json& st) { return st["timeline_ui"]["ruler"].value("tag_text", "") == std::to_string(first + 13); });
  ASSERT_EQ(s["timeline_ui"]["ruler"].value("tag_text", ""), std::to_string(first + 13)) << s["timeline_ui"].dump();
  EXPECT_EQ(s["playback"].value("currentFrame", -1), 13);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 13, 20)) << "the frame the tag names is the one on screen";

  // The tag is centred on the playhead, and drawn there in its own colour:
  // the same colour sits under the tag after it moves, and the old place
  // shows the numbers band again.
  const json tag = s["timeline_ui"]["ruler"]["tag"];
  const double cx = (Num(tag[0]) + Num(tag[2])) / 2;
  EXPECT_NEAR(cx, PlayheadX(s["timeline"], 13, kFrames), 1.5) << tag.dump() << s["timeline"].dump();
  const double edge_y = (Num(tag[1]) + Num(tag[3])) / 2;
  Shot before = Read(p);
  const e2e::Rgb tag_colour = At(p, before, Num(tag[0]) + 2, edge_y);
  const e2e::Rgb band_colour = At(p, before, Num(tag[0]) - 6, Num(tag[1]) + 1);
  EXPECT_FALSE(e2e::Near(tag_colour, band_colour, 20)) << e2e::Text(tag_colour) << " vs " << e2e::Text(band_colour);
  int text_pixels = 0;
  for (int y = int(Num(tag[1])) + 2; y < int(Num(tag[3])) - 2; ++y)
    for (int x = int(Num(tag[0])) + 4; x < int(Num(tag[2])) - 4; ++x)
      text_pixels += !e2e::Near(At(p, before, x, y), tag_colour, 30);
  EXPECT_GT(text_pixels, 20) << "the tag's text is drawn over it";

  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 36}})["status"], "ok");
  s = SettledRuler(p, false, [&](const json& st) { return st["timeline_ui"]["ruler"].value("tag_text", "") == std::to_string(first + 36); });
  const json moved = s["timeline_ui"]["ruler"]["tag"];
  ASSERT_TRUE(moved.is_array()) << s["timeline_ui"].dump();
  EXPECT_NEAR((Num(moved[0]) + Num(moved[2])) / 2, PlayheadX(s["timeline"], 36, kFrames), 1.5);
  Shot after = Read(p);
  EXPECT_TRUE(e2e::Near(At(p, after, Num(moved[0]) + 2, edge_y), tag_colour, 12))
      << e2e::Text(At(p, after, Num(moved[0]) + 2, edge_y)) << " vs " << e2e::Text(tag_colour);
  EXPECT_FALSE(e2e::Near(At(p, after, Num(tag[0]) + 2, edge_y), tag_colour, 12)) << "the tag left its old place";
}

TEST(TimelinePanelE2E, BracketsAreDrawnWhereTheStatusPutsThem) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  // At 1280x720 the factory band leaves the ruler at the panel's bottom edge.
  const auto player = e2e::StartWithTallTimeline(Root("brackets"), clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // Points set before the clip's length is known are reset when it arrives.
  ASSERT_TRUE(ClipSettled(p));
  ASSERT_EQ(p.Request({{"cmd", "set-in"}, {"frame", 10}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-out"}, {"frame", 29}})["status"], "ok");
  json s = SettledRuler(p, false, [](const json& st) {
    return st["timeline_ui"]["ruler"].value("range", "") == "range 20 / 48";
  });
  const json tl = s["timeline"];
  ASSERT_EQ(s["timeline_ui"]["ruler"].value("range", ""), "range 20 / 48") << s["timeline_ui"].dump();
  // Whole frame cells: in at 10 / n, out after frame 29 at 30 / n.
  const double x0 = Num(tl["track_x"]), w = Num(tl["track_w"]);
  EXPECT_NEAR(Num(tl["in_x"]), x0 + 10.0 / kFrames * w, 0.01);
  EXPECT_NEAR(Num(tl["out_x"]), x0 + 30.0 / kFrames * w, 0.01);
  EXPECT_TRUE(tl["in_grab"].value("offered", false));
  EXPECT_TRUE(tl["out_grab"].value("offered", false));

  // The bars (3 px outside the range) share one colour that is neither the
  // ruler's nor the range's; below the tabs, above the cache line.
  const double y = Num(tl["ruler_rect"][1]) + 18;
  const Shot shot = Read(p);
  const double in_x = Num(tl["in_x"]), out_x = Num(tl["out_x"]);
  const e2e::Rgb bar_in = At(p, shot, in_x - 1.5, y), bar_out = At(p, shot, out_x + 1.5, y);
  const e2e::Rgb ruler = At(p, shot, in_x - 12, y), range = At(p, shot, (in_x + out_x) / 2, y);
  EXPECT_TRUE(e2e::Near(bar_in, bar_out, 10)) << e2e::Text(bar_in) << " vs " << e2e::Text(bar_out);
  EXPECT_FALSE(e2e::Near(bar_in, ruler, 20)) << e2e::Text(bar_in) << " vs ruler " << e2e::Text(ruler);
  EXPECT_FALSE(e2e::Near(bar_in, range, 20)) << e2e::Text(bar_in) << " vs range " << e2e::Text(range);
  EXPECT_FALSE(e2e::Near(range, ruler, 4)) << "the loop range is shaded";

  // Moving the in point moves its bar: the old place shows the range.
  ASSERT_EQ(p.Request({{"cmd", "set-in"}, {"frame", 4}})["status"], "ok");
  s = SettledRuler(p, false, [&](const json& st) { return std::abs(Num(st["timeline"]["in_x"]) - (x0 + 4.0 / kFrames * w)) < 0.01; });
  const Shot later = Read(p);
  EXPECT_TRUE(e2e::Near(At(p, later, Num(s["timeline"]["in_x"]) - 1.5, y), bar_in, 10));
  EXPECT_TRUE(e2e::Near(At(p, later, in_x - 1.5, y), range, 10)) << e2e::Text(At(p, later, in_x - 1.5, y));
}

TEST(TimelinePanelE2E, CacheLineGrowsAsTheClipIsReadAhead) {
  const std::string clip = e2e::FrameCodedClip("timeline_panel_cache_600.mp4", 1280, 720, "24", 600);
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("cache"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  std::vector<int> seen;
  json last;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < 30) {
    const json s = p.Request({{"cmd", "status"}});
    if (s["timeline"].value("valid", false) && s["timeline"]["cache_line_a"].is_object()) {
      last = s["timeline"];
      const int ticks = last["cache_line_a"].value("ticks", 0);
      if (seen.empty() || ticks != seen.back()) seen.push_back(ticks);
      if (seen.size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(seen.size(), 2u) << "the cache line never changed: " << last.dump();
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "polls " << i;
  const json& line = last["cache_line_a"];
  EXPECT_EQ(line.value("place", ""), "ruler");
  EXPECT_EQ(line.value("outside", -1), 0);
  ASSERT_TRUE(line["rect"].is_array()) << line.dump();
  // The span starts at the first cached frame and covers at least one cell per tick.
  const double cell = Num(last["track_w"]) / 600.0;
  EXPECT_GE(Num(line["rect"][2]) - Num(line["rect"][0]), cell * line.value("ticks", 0) - 0.5);
  EXPECT_NEAR(Num(line["rect"][3]), Num(last["ruler_rect"][3]), 0.01);
}

TEST(TimelinePanelE2E, ClickOnTheRulerSeeksToTheFrameUnderIt) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const auto player = e2e::StartWithTallTimeline(Root("scrub"), clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = SettledRuler(p, true);
  ASSERT_TRUE(s["timeline"].value("valid", false));
  const json tl = s["timeline"];
  const double y = (Num(tl["ruler_rect"][1]) + Num(tl["ruler_rect"][3])) / 2;
  // The laser pointer is put down by the first click in the panel.
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "status"}})["timeline_ui"].value("active_tool", 0), 4);
  for (int target : {31, 7}) {
    // A little off the frame's own x: the nearest frame wins.
    const double x = PlayheadX(tl, target, kFrames) + 0.3 * Num(tl["track_w"]) / (kFrames - 1);
    ASSERT_TRUE(p.InjectClick(float(x), float(y)));
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["playback"].value("currentFrame", -1) == target; }, 10);
    EXPECT_EQ(s["playback"].value("currentFrame", -1), target) << "click at x " << x;
    EXPECT_EQ(s["timeline_ui"].value("active_tool", 0), -1);
  }
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 7, 20));
}

TEST(TimelinePanelE2E, LockedPointsIgnoreTheDragAndTheLockIsKept) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("lock");
  std::error_code ec;
  fs::remove_all(root, ec);
  const std::string home = root + "/shared";
  double drop_x = 0;
  {
    e2e::Player p(root + "/one", home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    // Points set before the clip's length is known are reset when it arrives.
  ASSERT_TRUE(ClipSettled(p));
    ASSERT_EQ(p.Request({{"cmd", "set-in"}, {"frame", 10}})["status"], "ok");
    ASSERT_EQ(p.Request({{"cmd", "set-in-out-lock"}, {"value", true}})["value"], true);
    json s = SettledRuler(p, true, [](const json& st) {
      return st["playback"].value("in_point", -1) == 10 && !st["timeline"]["in_grab"].value("offered", true);
    });
    ASSERT_FALSE(s["timeline"]["in_grab"].value("offered", true)) << "a locked tab is not offered: " << s["timeline"].dump();
    const json grab = s["timeline"]["in_grab"]["rect"];
    const double gx = (Num(grab[0]) + Num(grab[2])) / 2, gy = (Num(grab[1]) + Num(grab[3])) / 2;
    drop_x = Num(s["timeline"]["track_x"]) + 30.0 / kFrames * Num(s["timeline"]["track_w"]);
    ASSERT_TRUE(p.InjectDrag(float(gx), float(gy), float(drop_x), float(gy), 8));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["timeline"].value("bracket_gesture", -1) == 0; }, 10);
    EXPECT_EQ(s["playback"].value("in_point", -1), 10) << "locked: the drag leaves the in point";

    // Locked, the press scrubbed the ruler instead. Unlocked, a drag from
    // the tab's grab zone (apart from the last press, so no double-click)
    // moves the in point to the frame cell under the pointer.
    const int playhead = s["playback"].value("currentFrame", -1);
    ASSERT_EQ(p.Request({{"cmd", "set-in-out-lock"}, {"value", false}})["value"], false);
    s = WaitRuler(p, [](const json& st) { return st["timeline"]["in_grab"].value("offered", false); });
    const double gx2 = Num(s["timeline"]["in_x"]) + 8;
    ASSERT_TRUE(p.InjectDrag(float(gx2), float(gy), float(drop_x), float(gy), 8));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"].value("in_point", -1) == 30; }, 10);
    EXPECT_EQ(s["playback"].value("in_point", -1), 30) << s["timeline"].dump();
    EXPECT_EQ(s["playback"].value("currentFrame", -1), playhead) << "a drag is not a click: the playhead stays";
    EXPECT_FALSE(s["timeline"].value("bracket_editing", true));

    ASSERT_EQ(p.Request({{"cmd", "set-in-out-lock"}, {"value", true}})["value"], true);
    p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !st["timeline"]["in_grab"].value("offered", true); }, 10);
    ASSERT_EQ(p.Request({{"cmd", "quit"}})["status"], "ok");
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  // The next start reads the lock back.
  e2e::Player again(root + "/two", home, {}, {clip}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  const json s = WaitRuler(again, {});
  EXPECT_TRUE(s["playback"].value("in_out_locked", false)) << s["playback"].dump();
  EXPECT_FALSE(s["timeline"]["in_grab"].value("offered", true));
}

// Ctrl+click on the end number shows timecodes: the tag reads the timecode
// the playback status gives for the frame; the choice is kept for the next
// start; Ctrl+click on the tag goes back to frame numbers.
TEST(TimelinePanelE2E, CtrlClickSwitchesToTimecodeAndTheChoiceIsKept) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("timecode");
  std::error_code ec;
  fs::remove_all(root, ec);
  const std::string home = root + "/shared";
  auto ctrl_click = [](e2e::Player& p, double x, double y) {
    return p.DebugMouse({{"ctrl", true}}).value("status", "") == "ok" && p.InjectClick(float(x), float(y)) &&
           p.DebugMouse({{"ctrl", false}}).value("status", "") == "ok";
  };
  {
    e2e::Player p(root + "/one", home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json s = WaitRuler(p, {});
    ASSERT_FALSE(s["timeline_ui"].value("timecode", true));
    const int first = s["playback"].value("firstFrameNumber", 0);
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 5}})["status"], "ok");
    s = SettledRuler(p, true, [&](const json& st) { return st["timeline_ui"]["ruler"].value("tag_text", "") == std::to_string(first + 5); });
    const json numbers = s["timeline_ui"]["ruler"]["numbers"];
    ASSERT_TRUE(numbers.is_array()) << s["timeline_ui"].dump();
    EXPECT_EQ(s["timeline_ui"]["ruler"].value("end", ""), std::to_string(first + kFrames - 1));
    // The end number sits at the right end of the numbers row.
    ASSERT_TRUE(ctrl_click(p, Num(numbers[2]) - 4, (Num(numbers[1]) + Num(numbers[3])) / 2));
    s = WaitRuler(p, [](const json& st) { return st["timeline_ui"].value("timecode", false); });
    ASSERT_TRUE(s["timeline_ui"].value("timecode", false)) << s["timeline_ui"].dump();
    EXPECT_EQ(s["playback"].value("currentFrame", -1), 5) << "a click on the end number does not seek";
    s = WaitRuler(p, [](const json& st) { return st["timeline_ui"]["ruler"].value("tag_text", "").find(':') != std::string::npos; });
    EXPECT_EQ(s["timeline_ui"]["ruler"].value("tag_text", ""), s["playback"].value("timecode", "?")) << s["playback"].dump();
    EXPECT_NE(s["timeline_ui"]["ruler"].value("start", "").find(':'), std::string::npos);
    ASSERT_EQ(p.Request({{"cmd", "quit"}})["status"], "ok");
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  e2e::Player again(root + "/two", home, {}, {clip}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  json s = SettledRuler(again, true);
  EXPECT_TRUE(s["timeline_ui"].value("timecode", false)) << "kept in the session configuration";
  const json tag = s["timeline_ui"]["ruler"]["tag"];
  ASSERT_TRUE(tag.is_array());
  ASSERT_TRUE(ctrl_click(again, (Num(tag[0]) + Num(tag[2])) / 2, (Num(tag[1]) + Num(tag[3])) / 2));
  s = WaitRuler(again, [](const json& st) { return !st["timeline_ui"].value("timecode", true); });
  EXPECT_FALSE(s["timeline_ui"].value("timecode", true));
  s = WaitRuler(again, [](const json& st) { return st["timeline_ui"]["ruler"].value("tag_text", ":").find(':') == std::string::npos; });
  EXPECT_EQ(s["timeline_ui"]["ruler"].value("tag_text", ""), std::to_string(s["playback"].value("displayFrame", -1)));
}

}  // namespace
