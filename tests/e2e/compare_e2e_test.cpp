// Two versions of a shot compared in the real player: v001 on track A and
// v002 put on track B over automation. Both share a grey top half carrying
// the frame number as boxes; their bottom halves are red (v001) and blue
// (v002). The window read-back shows A left and B right of the divider where
// the "wipe" block puts it, the divider dragged with injected pointer input,
// A alone, B alone, the flip between them, the difference (A's luma where
// the versions agree, magenta where they differ) and the true difference,
// black where they agree and bright where they differ.
#include <gtest/gtest.h>

#include <algorithm>

#include <X11/keysym.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-compare" / leaf).string();
}

// shot_vNNN.mov: 24 lossless frames of 320 x 240; the top half grey with the
// frame number as five black or white boxes, the bottom half `bottom`.
std::string Version(int n, const std::string& bottom) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "compare";
  fs::create_directories(dir);
  char name[32];
  std::snprintf(name, sizeof name, "shot_v%03d.mov", n);
  const e2e::FixtureLock fixture_lock(dir.string());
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
  const fs::path tmp = dir / (std::string(name) + ".tmp" + std::to_string(getpid()) + ".mov");
  const std::string cmd = "ffmpeg -nostdin -v error -y -filter_complex \"" + filter + "\" -frames:v 24 -c:v png '" +
                          tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

const e2e::Rgb kGrey{128, 128, 128}, kRed{0xC0, 0x30, 0x20}, kBlue{0x20, 0x40, 0xC0};

struct Picture {
  double x = 0, y = 0, w = 0, h = 0;
};

Picture PictureOf(const json& status) {
  const json& p = status["wipe"]["picture"];
  return {p[0].get<double>(), p[1].get<double>(), p[2].get<double>(), p[3].get<double>()};
}

// The colour at (u, v) of the picture, read back from the window.
struct Reader {
  e2e::Player& p;
  Picture pic;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool Read() { return p.ReadWindow(w, h, rgb); }
  e2e::Rgb At(double u, double v) const {
    return p.WindowPixel(rgb, w, int(pic.x + u * pic.w), int(pic.y + v * pic.h));
  }
};

// Reads the window again until `pred` holds (the read-back can trail the
// frame drawn by a swap or two).
bool ReadUntil(Reader& r, const std::function<bool(const Reader&)>& pred, double seconds = 20) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    if (r.Read() && pred(r)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool Black(const e2e::Rgb& c) { return c.r < 16 && c.g < 16 && c.b < 16; }

std::string Dump(const Reader& r, std::initializer_list<std::pair<double, double>> points) {
  std::string s;
  for (const auto& [u, v] : points) s += "(" + std::to_string(u) + "," + std::to_string(v) + ")=" + e2e::Text(r.At(u, v)) + " ";
  return s;
}

TEST(CompareE2E, WipeShowsABesideBAndTheDividerDragsViewsFlipAndTheDifferenceIsBlackWhereTheyAgree) {
  const std::string a = Version(1, "0xC03020");
  const std::string b = Version(2, "0x2040C0");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const std::string root = Root("wipe");
  fs::remove_all(root);
  // A window filling the screen, with room for the timeline's ruler.
  const std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, a);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"]["picture_rect"].is_array() && s["viewport"]["picture_rect"][2].get<double>() > 100;
  }, 30).is_object());

  // Refusals before compare is on change nothing.
  json r = p.Request({{"cmd", "set-ab-view"}, {"value", "b"}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["reason"], "A/B mode is off (set-ab-mode first)");
  r = p.Request({{"cmd", "ab-flip"}});
  EXPECT_EQ(r["reason"], "A/B mode is off (set-ab-mode first)");

  EXPECT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b}})["status"], "ok");
  EXPECT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}})["value"], true);
  r = p.Request({{"cmd", "set-ab-view"}, {"value", "Wipe"}, {"gain", 17}});
  EXPECT_EQ(r["reason"], "gain must be a whole number from 1 to 16");
  r = p.Request({{"cmd", "set-ab-view"}, {"value", "Wipe"}});
  EXPECT_EQ(r["value"], "wipe") << r.dump();
  r = p.Request({{"cmd", "set-wipe"}, {"position", 1.4}, {"angle", -90}});
  EXPECT_EQ(r["position"], 1.0);
  EXPECT_EQ(r["angle"], 270.0);
  r = p.Request({{"cmd", "set-wipe"}, {"position", 0.5}, {"angle", 0}});
  EXPECT_EQ(r["position"], 0.5);
  EXPECT_EQ(r["angle"], 0.0);

  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["wipe"].is_object() && st["wipe"]["swipe"] == 0.5 && st["wipe"]["angle"] == 0.0;
  }, 20);
  ASSERT_TRUE(s["wipe"].is_object()) << s.dump().substr(0, 400);
  Reader rd{p, PictureOf(s), 0, 0, {}};
  // The "track_b" block names v002, its frames and the wipe.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["track_b"].is_object() && st["track_b"]["shown_frame"] == 0;
  }, 20);
  const json tb = s["track_b"];
  ASSERT_TRUE(tb.is_object());
  EXPECT_EQ(tb["path"], b);
  EXPECT_TRUE(tb["is_video"].get<bool>());
  EXPECT_EQ(tb["frames"], 24);
  EXPECT_EQ(tb["shown_frame"], 0);
  EXPECT_EQ(tb["decoded_width"], 320);
  EXPECT_EQ(tb["decoded_height"], 240);
  EXPECT_EQ(tb["wipe_position"], 0.5);
  EXPECT_FALSE(tb["pinned"].get<bool>());
  EXPECT_EQ(s["viewport"]["frame_b"], 0);
  ASSERT_GT(rd.pic.w, 100);
  // The divider runs down the middle of the picture.
  const json line = s["wipe"]["line"];
  EXPECT_NEAR(line[0].get<double>(), rd.pic.x + 0.5 * rd.pic.w, 1.0) << line.dump();
  EXPECT_NEAR(line[2].get<double>(), rd.pic.x + 0.5 * rd.pic.w, 1.0) << line.dump();

  // A left of the divider, B right of it; the shared top half is grey on both sides.
  auto a_left_b_right = [](double split) {
    return [split](const Reader& x) {
      return e2e::Near(x.At(split - 0.1, 0.8), kRed, 24) && e2e::Near(x.At(split + 0.1, 0.8), kBlue, 24) &&
             e2e::Near(x.At(0.05, 0.8), kRed, 24) && e2e::Near(x.At(0.95, 0.8), kBlue, 24) &&
             e2e::Near(x.At(split - 0.1, 0.03), kGrey, 16) && e2e::Near(x.At(split + 0.1, 0.03), kGrey, 16);
    };
  };
  EXPECT_TRUE(ReadUntil(rd, a_left_b_right(0.5))) << Dump(rd, {{0.05, 0.8}, {0.4, 0.8}, {0.6, 0.8}, {0.95, 0.8}});

  // Moved by automation to a quarter: the point at 0.375 now shows B.
  p.Request({{"cmd", "set-wipe"}, {"position", 0.25}});
  EXPECT_TRUE(ReadUntil(rd, a_left_b_right(0.25))) << Dump(rd, {{0.15, 0.8}, {0.35, 0.8}});

  // Dragged by its handle to three quarters: the divider follows the pointer.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["wipe"]["swipe"] == 0.25; }, 20);
  const json handle = s["wipe"]["handle"];
  ASSERT_TRUE(handle.is_array()) << s["wipe"].dump();
  const float hx = handle[0].get<float>(), hy = handle[1].get<float>();
  EXPECT_NEAR(hx, rd.pic.x + 0.25 * rd.pic.w, 1.5);
  ASSERT_TRUE(p.InjectDrag(hx, hy, hx + float(0.5 * rd.pic.w), hy, 8));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["wipe"].is_object() && std::fabs(st["wipe"]["swipe"].get<double>() - 0.75) < 0.02 &&
           !st["wipe"]["dragging"].get<bool>();
  }, 20);
  EXPECT_NEAR(s["wipe"]["swipe"].get<double>(), 0.75, 0.02) << s["wipe"].dump();
  EXPECT_TRUE(ReadUntil(rd, a_left_b_right(0.75))) << Dump(rd, {{0.65, 0.8}, {0.85, 0.8}});
  // The drag was the divider's: playback did not start.
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"]["state"], "paused");

  // Dragged far past the left edge: the position stops at 0, all B.
  s = p.Request({{"cmd", "status"}});
  const float gx = s["wipe"]["handle"][0].get<float>(), gy = s["wipe"]["handle"][1].get<float>();
  ASSERT_TRUE(p.InjectDrag(gx, gy, float(rd.pic.x - rd.pic.w), gy, 8));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["wipe"]["swipe"] == 0.0; }, 20);
  EXPECT_EQ(s["wipe"]["swipe"], 0.0) << s["wipe"].dump();
  EXPECT_TRUE(ReadUntil(rd, [](const Reader& x) { return e2e::Near(x.At(0.02, 0.8), kBlue, 24); }))
      << Dump(rd, {{0.02, 0.8}});

  // The views, each read back over the whole bottom half.
  struct ViewCase {
    json request;
    const char* value;
    e2e::Rgb left, right;
  } views[] = {
      {{{"cmd", "set-ab-view"}, {"value", "a"}}, "a", kRed, kRed},
      {{{"cmd", "ab-flip"}}, "b", kBlue, kBlue},
      {{{"cmd", "ab-flip"}}, "a", kRed, kRed},
      {{{"cmd", "set-ab-view"}, {"value", "B"}}, "b", kBlue, kBlue},
  };
  for (const ViewCase& c : views) {
    SCOPED_TRACE(c.request.dump());
    r = p.Request(c.request);
    EXPECT_EQ(r["status"], "ok") << r.dump();
    EXPECT_EQ(r["value"], c.value);
    const bool seen = ReadUntil(rd, [&c](const Reader& x) {
      return e2e::Near(x.At(0.05, 0.8), c.left, 24) && e2e::Near(x.At(0.95, 0.8), c.right, 24) &&
             e2e::Near(x.At(0.5, 0.8), c.left, 24);
    });
    EXPECT_TRUE(seen) << Dump(rd, {{0.05, 0.8}, {0.5, 0.8}, {0.95, 0.8}});
    // Outside the wipe view there is no divider to report.
    EXPECT_TRUE(p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["wipe"].is_null(); }, 10)["wipe"]
                    .is_null());
  }

  // The difference: A's luma in grey where the versions agree, magenta where
  // they differ.
  const e2e::Rgb kMagenta{255, 0, 255};
  r = p.Request({{"cmd", "set-ab-view"}, {"value", "difference"}, {"gain", 2}});
  EXPECT_EQ(r["value"], "difference");
  EXPECT_EQ(r["gain"], 2);
  bool seen = ReadUntil(rd, [&](const Reader& x) {
    for (double u : {0.05, 0.5, 0.95}) {
      // Clear of the A and B labels in the top corners.
      if (!e2e::Near(x.At(u, 0.1), kGrey, 24) || !e2e::Near(x.At(u, 0.4), kGrey, 24) ||
          !e2e::Near(x.At(u, 0.8), kMagenta, 24))
        return false;
    }
    return true;
  });
  EXPECT_TRUE(seen) << Dump(rd, {{0.05, 0.1}, {0.5, 0.1}, {0.95, 0.4}, {0.05, 0.8}, {0.5, 0.8}, {0.95, 0.8}});
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"]["ab_view"] == "difference"; },
                     10);
  EXPECT_EQ(s["playback"]["ab_view"], "difference");

  // The band along the ruler's bottom edge marks the frames that differ: every
  // frame here, so at least frame 0 (on screen, hence in RAM) is magenta.
  const json ruler = s["timeline"]["ruler_rect"];
  ASSERT_TRUE(ruler.is_array()) << s["timeline"].dump().substr(0, 300);
  const int frames = 24;
  const double rx0 = ruler[0].get<double>(), rw = ruler[2].get<double>() - rx0;
  const int band_y = int(ruler[3].get<double>()) - 1;
  auto band_at = [&](const Reader& x, int frame) {
    const e2e::Rgb c = x.p.WindowPixel(x.rgb, x.w, int(rx0 + (frame + 0.5) * rw / frames), band_y);
    return e2e::Near(c, kMagenta, 8);
  };
  EXPECT_TRUE(ReadUntil(rd, [&](const Reader& x) { return band_at(x, 0); }, 30))
      << e2e::Text(rd.p.WindowPixel(rd.rgb, rd.w, int(rx0 + 0.5 * rw / frames), band_y));

  // The true difference |A - B|: black where they agree (the top half, boxes
  // included), bright where they differ, across the whole picture.
  r = p.Request({{"cmd", "set-ab-view"}, {"value", "true_difference"}});
  EXPECT_EQ(r["value"], "true_difference");
  EXPECT_EQ(r["gain"], 2) << "the gain stays when none is given";
  seen = ReadUntil(rd, [](const Reader& x) {
    for (double u : {0.05, 0.3, 0.5, 0.7, 0.95}) {
      if (!Black(x.At(u, 0.1)) || !Black(x.At(u, 0.25)) || !Black(x.At(u, 0.4))) return false;
      const e2e::Rgb d = x.At(u, 0.8);
      if (d.r + d.g + d.b < 150) return false;
    }
    return true;
  });
  EXPECT_TRUE(seen) << Dump(rd, {{0.05, 0.1}, {0.3, 0.25}, {0.95, 0.4}, {0.5, 0.8}, {0.95, 0.8}});

  // "b" turns the difference off again.
  r = p.Request({{"cmd", "set-ab-view"}, {"value", "b"}});
  EXPECT_EQ(r["value"], "b");
  EXPECT_TRUE(ReadUntil(rd, [](const Reader& x) { return e2e::Near(x.At(0.5, 0.8), kBlue, 24); }));
  // B alone has no band.
  EXPECT_TRUE(ReadUntil(rd, [&](const Reader& x) { return !band_at(x, 0); }));
}

}  // namespace

namespace {

// A profile whose last session kept `track_b`.
std::unique_ptr<e2e::Player> StartWithKeptTrackB(const std::string& root, const std::string& clip,
                                                 const json& track_b) {
  const fs::path profile = fs::path(root) / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json")
      << json{{"ui_level", "complete"}, {"start_playback_on_open", false}, {"last_session", {{"track_b", track_b}}}}.dump() << "\n";
  return std::make_unique<e2e::Player>(root + "/run", (fs::path(root) / "home").string(), std::vector<std::string>{},
                                       std::vector<std::string>{clip}, true);
}

json ReadJson(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return json::parse(s.str(), nullptr, false);
}

TEST(CompareE2E, TrackBComesBackFromTheLastSessionAndIsKeptAgainOrReportedMissing) {
  const std::string a = Version(1, "0xC03020");
  const std::string b = Version(2, "0x2040C0");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  {
    const std::string root = Root("restore");
    fs::remove_all(root);
    const auto player = StartWithKeptTrackB(
        root, a,
        {{"path", b}, {"is_video", true}, {"ab_mode", true}, {"view", "B"}, {"wipe", {{"position", 7}, {"angle", -30}}},
         {"pinned", true}, {"edit_target", 2}});
    e2e::Player& p = *player;
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["track_b"].is_object() && st["track_b"]["session_restore"] == "restored" &&
             st["track_b"]["shown_frame"] == 0;
    }, 30);
    ASSERT_EQ(s["track_b"]["session_restore"], "restored") << s["track_b"].dump();
    EXPECT_EQ(s["track_b"]["path"], b);
    EXPECT_TRUE(s["track_b"]["pinned"].get<bool>());
    EXPECT_EQ(s["track_b"]["edit_target"], 0);
    EXPECT_EQ(s["track_b"]["wipe_position"], 1.0);
    EXPECT_EQ(s["track_b"]["wipe_angle"], 330.0);
    EXPECT_EQ(s["playback"]["ab_view"], "b");
    // B alone is what the window shows.
    Reader rd{p, {}, 0, 0, {}};
    const json pic = s["viewport"]["picture_rect"];
    rd.pic = {pic[0].get<double>(), pic[1].get<double>(), pic[2].get<double>(), pic[3].get<double>()};
    EXPECT_TRUE(ReadUntil(rd, [](const Reader& x) {
      return e2e::Near(x.At(0.05, 0.8), kBlue, 24) && e2e::Near(x.At(0.95, 0.8), kBlue, 24);
    })) << Dump(rd, {{0.05, 0.8}, {0.95, 0.8}});

    // The next save keeps the live track B in the last session.
    p.Request({{"cmd", "set-ab-view"}, {"value", "wipe"}});
    p.Request({{"cmd", "set-wipe"}, {"position", 0.3}, {"angle", 90}});
    p.Request({{"cmd", "quit"}});
    ASSERT_EQ(p.WaitExit(30), 0) << p.Output();
    const json config = ReadJson(fs::path(root) / "home" / "config" / "vestrel-review" / "session_config.json");
    const json kept = config["last_session"]["track_b"];
    ASSERT_TRUE(kept.is_object()) << config.dump().substr(0, 400);
    EXPECT_EQ(kept["path"], b);
    EXPECT_EQ(kept["ab_mode"], true);
    EXPECT_EQ(kept["view"], "wipe");
    EXPECT_EQ(kept["pinned"], true);
    EXPECT_NEAR(kept["wipe"]["position"].get<double>(), 0.3, 1e-6);
    EXPECT_EQ(kept["wipe"]["angle"], 90.0);
  }
  {
    // A file gone since: B stays empty, the user is told, the wipe still comes back.
    const std::string root = Root("restore-missing");
    fs::remove_all(root);
    const std::string gone = root + "/shot_v003.mov";
    const auto player = StartWithKeptTrackB(
        root, a, {{"path", gone}, {"is_video", true}, {"ab_mode", true}, {"wipe", {{"position", 0.25}, {"angle", 725}}}});
    e2e::Player& p = *player;
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["track_b"].is_object() && st["track_b"]["session_restore"] == "missing";
    }, 30);
    ASSERT_EQ(s["track_b"]["session_restore"], "missing") << s["track_b"].dump();
    EXPECT_EQ(s["track_b"]["path"], "");
    EXPECT_EQ(s["track_b"]["wipe_position"], 0.25);
    EXPECT_EQ(s["track_b"]["wipe_angle"], 5.0);
    EXPECT_FALSE(s["playback"]["ab_mode"].get<bool>());
    const std::string told = "Track B not restored: " + gone + " is no longer there";
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return st["viewer_notices"].dump().find(told) != std::string::npos;
    }, 10);
    EXPECT_NE(s["viewer_notices"].dump().find(told), std::string::npos) << s["viewer_notices"].dump().substr(0, 600);
  }
}

}  // namespace

namespace {

const json* SkinnedPlaylist(const json& s) {
  if (!s.contains("playlist_ui")) return nullptr;
  for (const json& v : s["playlist_ui"]["views"])
    if (v.value("skinned", false)) return &v;
  return nullptr;
}

std::pair<float, float> Middle(const json& r) {
  return {0.5f * (r[0].get<float>() + r[2].get<float>()), 0.5f * (r[1].get<float>() + r[3].get<float>())};
}

bool Ok(const json& reply) { return reply.is_object() && reply.value("status", "") == "ok"; }

// Three versions in the playlist, v001 on screen; v002 and v003 picked with
// Ctrl, compared from the row menu, then stepped through with Up and Down.
TEST(CompareE2E, CompareSelectionPutsThePickedRowsOnBInTurn) {
  const std::string a = Version(1, "0xC03020");
  const std::string b = Version(2, "0x2040C0");
  const std::string c = Version(3, "0x20C040");
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  const std::string root = Root("selection");
  fs::remove_all(root);
  e2e::Player p(root, {a, b, c});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));
  json last_rows;
  json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json* v = SkinnedPlaylist(st);
    if (!v || (*v)["rows"].size() != 3 || st["playback"].value("currentPlaylistIdx", -1) != 0) return false;
    const bool same = (*v)["rows"] == last_rows;
    last_rows = (*v)["rows"];
    return same;
  }, 30);
  const json* v = SkinnedPlaylist(s);
  ASSERT_NE(v, nullptr);
  const json rows = (*v)["rows"];  // s is read again below
  EXPECT_FALSE(s["track_b"]["compare_selection"]["offered"].get<bool>());

  for (int row : {1, 2}) {
    const auto [x, y] = Middle(rows[row]["box"]);
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", x}, {"y", y}, {"ctrl", true}})));
    ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
    ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
    ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
    // Each pick is taken before the next click, so two clicks never fall
    // into one frame of a slow player.
    p.RequestUntil({{"cmd", "status"}}, [row](const json& st) {
      const json& picked = st["track_b"]["compare_selection"]["picked"];
      return picked.is_array() && std::find(picked.begin(), picked.end(), json(row)) != picked.end();
    }, 20);
  }
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["track_b"]["compare_selection"]["offered"] == true;
  }, 20);
  // The row on screen is part of the pick; it drops out of the stack.
  ASSERT_EQ(s["track_b"]["compare_selection"]["picked"], json::array({0, 1, 2})) << s["track_b"]["compare_selection"];
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);

  // The row menu's entry starts it.
  const auto [rx, ry] = Middle(rows[2]["box"]);
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", rx + 20}, {"y", ry}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"right", true}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"right", false}})));
  // The popup sizes itself over its first frames: wait for the entry to settle.
  json entry, before;
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    if (!st["playlist_row_menu"].is_object()) return false;
    json found;
    for (const json& e : st["playlist_row_menu"]["entries"])
      if (e.value("words", "") == "Compare Selection" && e["rect"].is_array()) found = e;
    const bool settled = found.is_object() && found == before &&
                         found["rect"][2].get<double>() - found["rect"][0].get<double>() > 60;
    before = found;
    if (settled) entry = found;
    return settled;
  }, 20);
  ASSERT_TRUE(entry.is_object()) << s["playlist_row_menu"].dump();
  // The entry sees the pointer over it before the click.
  const auto [ex, ey] = Middle(entry["rect"]);
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", ex}, {"y", ey}})));
  const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["redraw"].value("frames", 0LL) >= at + 3; }, 10);
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    // A/B mode, which the step keys need, may come on a frame after B is loaded.
    return st["track_b"]["path"] == b && st["track_b"]["compare_selection"]["position"] == 0 &&
           st["track_b"]["compare_selection"].value("keys_step_selection", false);
  }, 20);
  const json sel = s["track_b"]["compare_selection"];
  ASSERT_EQ(s["track_b"]["path"], b) << sel.dump() << entry.dump();
  EXPECT_EQ(sel["shots"], json::array({1, 2}));
  EXPECT_EQ(sel["last"], "selection");
  EXPECT_TRUE(sel["keys_step_selection"].get<bool>());
  EXPECT_TRUE(s["playback"]["ab_mode"].get<bool>());
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0) << "A stays on the row on screen";

  // Down steps to the next row of the stack, Up back; both wrap round.
  struct Step {
    unsigned long key;
    std::string path;
    const char* last;
  } steps[] = {{XK_Down, c, "selection_prev"}, {XK_Down, b, "selection_prev"}, {XK_Up, c, "selection_next"}};
  for (const Step& st : steps) {
    ASSERT_TRUE(p.PressKey(st.key));
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& x) {
      return x["track_b"]["path"] == st.path && x["track_b"]["compare_selection"]["last"] == st.last;
    }, 20);
    EXPECT_EQ(s["track_b"]["path"], st.path);
    EXPECT_EQ(s["track_b"]["compare_selection"]["last"], st.last);
  }

  // Another clip on B ends the selection.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-track-b"}, {"path", a}})));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& x) {
    return x["track_b"]["compare_selection"]["shots"] == json::array();
  }, 20);
  EXPECT_EQ(s["track_b"]["compare_selection"]["shots"], json::array());
  EXPECT_EQ(s["track_b"]["compare_selection"]["last"], "");
}

}  // namespace
