// Track B's arrival in the real player: a file dropped on the empty B side of
// the picture loads on B with its strip thumbnails; playlist rows dragged with
// injected pointer input onto B's side of the picture or onto the timeline's
// track-B row compare as B and say where they came from; and a pinned B whose
// file went away while the user moved to another row is let go with a notice.
// Every clip's frames carry their number as boxes over a grey top half; each
// clip has its own bottom colour.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-track-b-drop" / leaf).string();
}

fs::path FixtureDir() { return fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "track_b_drop"; }

// `name`: 24 lossless frames of 320 x 240, the top half grey with the frame
// number as five boxes, the bottom half `bottom`.
std::string Clip(const std::string& name, const std::string& bottom) {
  const fs::path dir = FixtureDir();
  fs::create_directories(dir);
  const fs::path out = dir / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  std::string boxes;
  for (int i = 0; i < 5; ++i) {
    const std::string box = "drawbox=x=" + std::to_string(20 + 56 * i) + ":y=40:w=40:h=40";
    boxes += "," + box + ":color=black:t=fill," + box + ":color=white:t=fill:enable='eq(mod(floor(n/" +
             std::to_string(1 << i) + "),2),1)'";
  }
  const std::string filter = "color=c=0x808080:s=320x240:r=24[g];color=c=" + bottom +
                             ":s=320x120:r=24[h];[g][h]overlay=0:120:shortest=0,format=rgb24" + boxes;
  const fs::path tmp = dir / (name + ".tmp" + std::to_string(getpid()) + ".mov");
  const std::string cmd = "ffmpeg -nostdin -v error -y -filter_complex \"" + filter + "\" -frames:v 24 -c:v png '" +
                          tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

const e2e::Rgb kRed{0xC0, 0x30, 0x20}, kBlue{0x20, 0x40, 0xC0};

struct Picture {
  double x = 0, y = 0, w = 0, h = 0;
};
Picture PictureOf(const json& status) {
  const json& p = status["wipe"]["picture"];
  return {p[0].get<double>(), p[1].get<double>(), p[2].get<double>(), p[3].get<double>()};
}

// Reads the window until the colour at (u, v) of the picture is near `want`.
bool PictureShows(e2e::Player& p, const Picture& pic, double u, double v, const e2e::Rgb& want,
                  e2e::Rgb* seen, double seconds = 20) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadWindow(w, h, rgb)) {
      *seen = p.WindowPixel(rgb, w, int(pic.x + u * pic.w), int(pic.y + v * pic.h));
      if (e2e::Near(*seen, want, 40)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

json TrackB(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["track_b"].is_object() && pred(s["track_b"]); },
                        seconds);
}

// B's strip until it holds `frames` thumbnails.
json TrackBStrip(e2e::Player& p, int frames) {
  return p.RequestUntil({{"cmd", "dump-thumbnails"}, {"track", "B"}},
                        [&](const json& r) { return r.value("status", "") == "ok" && r.value("count", 0) >= frames; },
                        60);
}

std::unique_ptr<e2e::Player> StartOn(const std::string& root, const std::string& clip) {
  fs::remove_all(root);
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, clip);
  if (!player->Connect(20)) return player;
  player->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"]["picture_rect"].is_array() && s["viewport"]["picture_rect"][2].get<double>() > 100;
  }, 30);
  return player;
}

TEST(TrackBDropE2E, AFileDroppedOnTheEmptyBSideLoadsOnBWithItsThumbnails) {
  const std::string a = Clip("drop_a_v001.mov", "0xC03020");
  const std::string b = Clip("drop_a_v002.mov", "0x2040C0");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const std::unique_ptr<e2e::Player> player = StartOn(Root("file_on_b"), a);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Request({{"cmd", "status"}}).is_object()) << p.Output();

  // Without compare on, no B side invites a drop.
  json r = p.Request({{"cmd", "drop"}, {"paths", {b}}, {"at", "viewport_b"}});
  EXPECT_EQ(r["reason"], "'viewport_b' is not on screen") << r.dump();

  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}})["value"], true);
  ASSERT_EQ(p.Request({{"cmd", "set-ab-view"}, {"value", "Wipe"}})["value"], "wipe");
  ASSERT_EQ(p.Request({{"cmd", "set-wipe"}, {"position", 0.5}, {"angle", 0}})["position"], 0.5);
  const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["wipe"].is_object() && st["wipe"]["swipe"] == 0.5 && st["wipe"]["picture"][2].get<double>() > 100;
  }, 20);
  ASSERT_TRUE(s["wipe"].is_object()) << s.dump().substr(0, 400);
  const Picture pic = PictureOf(s);

  // On B's side: the file loads on B.
  r = p.RequestUntil({{"cmd", "drop"}, {"paths", {b}}, {"at", "viewport_b"}},
                     [](const json& rr) { return rr.value("status", "") == "ok"; }, 20);
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["target"], "load_on_track_b") << r.dump();
  EXPECT_GT(r["x"].get<double>(), pic.x + 0.5 * pic.w) << r.dump();
  const json tb = TrackB(p, [&](const json& t) { return t.value("path", "") == b; });
  ASSERT_EQ(tb.value("track_b", json::object()).value("path", ""), b) << tb.dump().substr(0, 600);

  // Its strip: one thumbnail per frame, each kept raw for regrading.
  r = TrackBStrip(p, 24);
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r.value("count", 0), 24);
  EXPECT_EQ(r.value("missing_raw_pixels", -1), 0);
  // The picture: A's red left of the divider, B's blue right of it.
  e2e::Rgb seen;
  EXPECT_TRUE(PictureShows(p, pic, 0.75, 0.75, kBlue, &seen)) << e2e::Text(seen);
  EXPECT_TRUE(PictureShows(p, pic, 0.25, 0.75, kRed, &seen)) << e2e::Text(seen);

  // With B full the invitation is gone and so is the drop target.
  r = p.RequestUntil({{"cmd", "drop"}, {"paths", {a}}, {"at", "viewport_b"}},
                     [](const json& rr) { return rr.value("status", "") == "error"; }, 20);
  EXPECT_EQ(r["reason"], "'viewport_b' is not on screen") << r.dump();
}

// Waits until the player drew `n` more interface frames.
void WaitFrames(e2e::Player& p, int n) {
  const auto frame = [](const json& st) { return st["viewer_notices"].value("frame", int64_t(-1)); };
  const int64_t start = frame(p.Request({{"cmd", "status"}}));
  p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return frame(st) >= start + n; }, 10);
}

bool MouseOk(const json& reply) { return reply.is_object() && reply.value("status", "") == "ok"; }

// The centre of a status rectangle [x0, y0, x1, y1].
void Centre(const json& rect, float* x, float* y) {
  *x = 0.5f * (rect[0].get<float>() + rect[2].get<float>());
  *y = 0.5f * (rect[1].get<float>() + rect[3].get<float>());
}

// Drags playlist row `row` with injected pointer input to (x, y) and lets go
// there once a B target saw it hover.
bool DragRowTo(e2e::Player& p, int row, float x, float y, json* hovered) {
  const json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& views = st["playlist_ui"]["views"];
    if (!views.is_array() || views.empty()) return false;
    for (const json& r : views[0]["rows"])
      if (r.value("index", -1) == row && r.value("drawn", false)) return true;
    return false;
  }, 20);
  json box;
  for (const json& r : s["playlist_ui"]["views"][0]["rows"])
    if (r.value("index", -1) == row) box = r["box"];
  if (!box.is_array()) return false;
  float x0 = 0, y0 = 0;
  Centre(box, &x0, &y0);
  // The row sees the pointer hover before the press, and the press before
  // the pointer leaves it.
  if (!MouseOk(p.DebugMouse({{"x", x0}, {"y", y0}}))) return false;
  WaitFrames(p, 2);
  if (!MouseOk(p.DebugMouse({{"down", true}}))) return false;
  WaitFrames(p, 2);
  if (!MouseOk(p.DebugMouse({{"x", x0 + 12}, {"y", y0}}))) return false;
  WaitFrames(p, 2);
  for (int i = 1; i <= 8; ++i) {
    const float t = float(i) / 8.0f;
    if (!MouseOk(p.DebugMouse({{"x", x0 + (x - x0) * t}, {"y", y0 + (y - y0) * t}}))) return false;
  }
  *hovered = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& f = st["track_b"]["from_playlist"];
    return f.is_object() && f.value("dragged_row", -1) == row && f.value("over_b", false);
  }, 20);
  return MouseOk(p.DebugMouse({{"down", false}})) && MouseOk(p.DebugMouse({{"release", true}}));
}

TEST(TrackBDropE2E, PlaylistRowsDraggedOntoBCompareAsBAndSayWhereTheyCameFrom) {
  const std::string a = Clip("rows_a_v001.mov", "0xC03020");
  const std::string b = Clip("rows_a_v002.mov", "0x2040C0");
  ASSERT_FALSE(a.empty() || b.empty());
  const std::unique_ptr<e2e::Player> player = StartOn(Root("rows_on_b"), a);
  e2e::Player& p = *player;
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", b}})["index"], 1);
  json s = TrackB(p, [](const json& t) { return t["from_playlist"].is_object(); });
  const json from0 = s["track_b"]["from_playlist"];
  EXPECT_EQ(from0["row"], -1) << from0.dump();
  EXPECT_EQ(from0["how"], "");
  EXPECT_EQ(from0["dragged_row"], -1);
  EXPECT_EQ(from0["over_b"], false);
  EXPECT_TRUE(from0["cache"]["key"].is_null()) << from0.dump();

  ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}})["value"], true);
  ASSERT_EQ(p.Request({{"cmd", "set-ab-view"}, {"value", "Wipe"}})["value"], "wipe");
  ASSERT_EQ(p.Request({{"cmd", "set-wipe"}, {"position", 0.5}, {"angle", 0}})["position"], 0.5);
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["wipe"].is_object() && st["wipe"]["swipe"] == 0.5 && st["wipe"]["picture"][2].get<double>() > 100;
  }, 20);
  const Picture pic = PictureOf(s);

  // Row 2 onto B's side of the picture.
  json hovered;
  ASSERT_TRUE(DragRowTo(p, 1, float(pic.x + 0.8 * pic.w), float(pic.y + 0.5 * pic.h), &hovered));
  EXPECT_TRUE(hovered["track_b"]["from_playlist"].value("over_b", false)) << hovered["track_b"].dump();
  s = TrackB(p, [&](const json& t) { return t.value("path", "") == b; });
  ASSERT_EQ(s["track_b"]["path"], b) << s["track_b"].dump();
  EXPECT_EQ(s["track_b"]["from_playlist"]["row"], 1);
  EXPECT_EQ(s["track_b"]["from_playlist"]["how"], "picture_b");
  EXPECT_EQ(s["track_b"]["from_playlist"]["cache"]["key"], b) << s["track_b"]["from_playlist"].dump();
  e2e::Rgb seen;
  EXPECT_TRUE(PictureShows(p, pic, 0.75, 0.75, kBlue, &seen)) << e2e::Text(seen);
  ASSERT_EQ(TrackBStrip(p, 24).value("count", 0), 24);

  // Row 1 (track A's own clip) onto the timeline's track-B row.
  s = TrackB(p, [](const json& t) { return t["from_playlist"]["track_b_row"].is_array(); });
  const json lane = s["track_b"]["from_playlist"]["track_b_row"];
  ASSERT_TRUE(lane.is_array()) << s["track_b"].dump();
  float lx = 0, ly = 0;
  Centre(lane, &lx, &ly);
  ASSERT_TRUE(DragRowTo(p, 0, lx, ly, &hovered));
  EXPECT_TRUE(hovered["track_b"]["from_playlist"].value("over_b", false)) << hovered["track_b"].dump();
  s = TrackB(p, [&](const json& t) { return t.value("path", "") == a; });
  ASSERT_EQ(s["track_b"]["path"], a) << s["track_b"].dump();
  EXPECT_EQ(s["track_b"]["from_playlist"]["row"], 0);
  EXPECT_EQ(s["track_b"]["from_playlist"]["how"], "track_b_row");
  EXPECT_TRUE(PictureShows(p, pic, 0.75, 0.75, kRed, &seen)) << e2e::Text(seen);
  EXPECT_EQ(p.Request({{"cmd", "status"}})["track_b"]["from_playlist"]["dragged_row"], -1);
}

// A B that is not pinned belongs to the shot it was compared with: another
// row on A lets it go, and compare goes off.
TEST(TrackBDropE2E, AnUnpinnedBIsLetGoWhenTheRowChanges) {
  const std::string a = Clip("unpin_a_v001.mov", "0xC03020");
  const std::string c = Clip("unpin_c_v001.mov", "0x30B040");
  const std::string b = Clip("unpin_a_v002.mov", "0x2040C0");
  ASSERT_FALSE(a.empty() || c.empty() || b.empty());
  const std::unique_ptr<e2e::Player> player = StartOn(Root("unpinned"), a);
  e2e::Player& p = *player;
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", c}})["index"], 1);
  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b}})["status"], "ok");
  json s = TrackB(p, [&](const json& t) { return t.value("path", "") == b; });
  ASSERT_EQ(s["track_b"]["path"], b) << s["track_b"].dump();
  EXPECT_EQ(s["track_b"]["pinned"], false);
  EXPECT_TRUE(s["playback"].value("ab_mode", false));

  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("currentPlaylistIdx", -1) == 1 && st["track_b"].value("path", "x").empty();
  }, 20);
  ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1);
  EXPECT_EQ(s["track_b"]["last_switch"], "cleared");
  EXPECT_EQ(s["track_b"]["path"], "") << s["track_b"].dump();
  EXPECT_FALSE(s["playback"].value("ab_mode", true)) << "compare goes off with B";
  EXPECT_EQ(s["track_b"]["edit_target"], 0);
  EXPECT_NE(p.Log().find("[Switch] track B cleared: it was not pinned"), std::string::npos);
}

// A B put on after another row was asked for, before that row's media is on
// A, is the user's choice for the new row and stays. Both requests go in one
// write, so the player serves them in one turn, ahead of the switch.
TEST(TrackBDropE2E, ABPutOnRightAfterARowIsAskedForStaysWithThatRow) {
  const std::string a = Clip("asked_a_v001.mov", "0xC03020");
  const std::string c = Clip("asked_c_v001.mov", "0x30B040");
  const std::string b = Clip("asked_c_v002.mov", "0x2040C0");
  ASSERT_FALSE(a.empty() || c.empty() || b.empty());
  const std::unique_ptr<e2e::Player> player = StartOn(Root("asked"), a);
  e2e::Player& p = *player;
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", c}})["index"], 1);
  ASSERT_TRUE(p.SendLine(json{{"cmd", "playlist-play"}, {"index", 1}}.dump() + "\n" +
                         json{{"cmd", "set-track-b"}, {"path", b}}.dump()));
  std::vector<json> replies;
  for (int lines = 0; lines < 20 && replies.size() < 2; ++lines) {
    const json r = json::parse(p.ReadLine(10), nullptr, false);
    if (r.is_object() && !r.contains("event")) replies.push_back(r);
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["status"], "ok") << replies[0].dump();
  EXPECT_EQ(replies[1]["status"], "ok") << replies[1].dump();
  // Let go, B's path empties; kept, the switch says so.
  const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("currentPlaylistIdx", -1) == 1 &&
           (st["track_b"].value("path", "").empty() || st["track_b"]["last_switch"] == "kept");
  }, 20);
  ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1);
  EXPECT_EQ(s["track_b"]["path"], b) << s["track_b"].dump();
  EXPECT_EQ(s["track_b"]["last_switch"], "kept");
  EXPECT_TRUE(s["playback"].value("ab_mode", false));
}

TEST(TrackBDropE2E, APinnedBWhoseFileWentAwayIsLetGoWhenTheUserMovesOn) {
  const std::string a = Clip("pin_a_v001.mov", "0xC03020");
  const std::string c = Clip("pin_c_v001.mov", "0x30B040");
  const std::string b_src = Clip("pin_a_v002.mov", "0x2040C0");
  ASSERT_FALSE(a.empty() || c.empty() || b_src.empty());
  // B is a copy the test may rename.
  const fs::path work = fs::path(Root("pin_files"));
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path b = work / "pin_a_v002.mov";
  fs::copy_file(b_src, b);
  const std::unique_ptr<e2e::Player> player = StartOn(Root("pin_check"), a);
  e2e::Player& p = *player;
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", c}})["index"], 1);
  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b.string()}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "pin-track-b"}, {"value", true}})["value"], true);
  json s = TrackB(p, [&](const json& t) { return t.value("path", "") == b.string() && t.value("pinned", false); });
  ASSERT_EQ(s["track_b"]["path"], b.string()) << s["track_b"].dump();

  // B's file still there: after the row switch B stays, pinned.
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}})["status"], "ok");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("currentPlaylistIdx", -1) == 1;
  }, 20);
  ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1);
  // The check's answer is taken within a few frames; B is kept through them.
  for (int i = 0; i < 10; ++i) s = p.Request({{"cmd", "status"}});
  EXPECT_EQ(s["track_b"]["path"], b.string());
  EXPECT_EQ(s["track_b"]["pinned"], true);
  EXPECT_EQ(s["track_b"]["last_switch"], "kept");
  EXPECT_EQ(p.Log().find("Track B not kept"), std::string::npos);

  // Renamed away: the next move lets B go and says why.
  fs::rename(b, work / "pin_a_v002_old.mov");
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 0}})["status"], "ok");
  s = TrackB(p, [](const json& t) { return t.value("path", "x").empty(); });
  EXPECT_EQ(s["track_b"]["path"], "") << s["track_b"].dump();
  EXPECT_EQ(s["track_b"]["pinned"], false);
  const std::string notice = "Track B not kept: " + b.string() + " is no longer there";
  EXPECT_NE(p.Log().find(notice), std::string::npos) << p.Log().substr(p.Log().size() > 4000 ? p.Log().size() - 4000 : 0);
  const json shown = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    for (const json& card : st["viewer_notices"]["cards"])
      if (card.value("text", "") == notice) return true;
    return false;
  }, 20);
  bool found = false;
  for (const json& card : shown["viewer_notices"]["cards"]) found = found || card.value("text", "") == notice;
  EXPECT_TRUE(found) << shown["viewer_notices"].dump();
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"].value("currentPlaylistIdx", -1), 0);
}

}  // namespace
