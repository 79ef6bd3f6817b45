// The "Media & Session" panel in the real player: a playlist of a movie, an
// image sequence and a still, each frame with its number coded in, shown as
// rows with their names, status pills and thumbnails; the status buttons set
// the status of the shot on screen; the status filter and the search narrow
// the list. Checked through "playlist_ui" and the window read-back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-media-session" / leaf).string();
}

// Frames of a coded clip written as a numbered PNG sequence (once).
std::vector<std::string> SequenceFrom(const std::string& clip, const std::string& stem, int frames) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / (stem + "_seq");
  const e2e::FixtureLock fixture_lock(dir.string());
  std::vector<std::string> files;
  for (int i = 1; i <= frames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s.%04d.png", stem.c_str(), i);
    files.push_back((dir / name).string());
  }
  std::error_code ec;
  if (fs::exists(files.back(), ec)) return files;
  fs::create_directories(dir);
  const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + clip + "' -frames:v " + std::to_string(frames) +
                          " -start_number 1 '" + (dir / (stem + ".%04d.png")).string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return files;
}

// The still: one frame of a coded clip (frame 5).
std::string StillFrom(const std::string& clip, const std::string& name) {
  const fs::path out = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / name;
  const e2e::FixtureLock fixture_lock(out.parent_path().string());
  std::error_code ec;
  if (fs::exists(out, ec)) return out.string();
  const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + clip + "' -vf 'select=eq(n\\,5)' -frames:v 1 '" +
                          out.string() + "'";
  return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
}

const json* View(const json& s) {
  if (!s.contains("playlist_ui")) return nullptr;
  for (const json& v : s["playlist_ui"]["views"])
    if (v.value("skinned", false)) return &v;
  return nullptr;
}

json WaitStatus(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

std::vector<std::string> Names(const json& view) {
  std::vector<std::string> out;
  for (const json& r : view["rows"]) out.push_back(r["lines"][0].get<std::string>());
  return out;
}

bool RectOk(const json& r) { return r.is_array() && r.size() == 4 && r[2].get<double>() > r[0].get<double>(); }

e2e::Rgb PixelAt(e2e::Player& p, int x, int y) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb) || x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
  return p.WindowPixel(rgb, w, x, y);
}

int Diff(const e2e::Rgb& a, const e2e::Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST(MediaSessionE2E, RowsStatusButtonsFilterAndSearch) {
  const std::string movie = e2e::FrameCodedClip("media_session_shot.mp4", 320, 180, "24", 48);
  const std::string plate_src = e2e::FrameCodedClip("media_session_plate.mp4", 320, 180, "24", 6);
  ASSERT_FALSE(movie.empty());
  ASSERT_FALSE(plate_src.empty());
  const std::vector<std::string> plate = SequenceFrom(plate_src, "plate", 6);
  ASSERT_EQ(plate.size(), 6u);
  const std::string still = StillFrom(plate_src, "media_session_still.png");
  ASSERT_FALSE(still.empty());
  const std::string root = Root("main");
  fs::remove_all(root);
  e2e::Player p(root, {movie, plate.front(), still});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-theme"}, {"value", "dark"}}).value("status", ""), "ok");
  // Tall enough for the list, the status buttons and the footer at once.
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));

  // Three rows, named, each with its pill and, once the worker answered, its thumbnail.
  json s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    if (!st.contains("window") || st["window"].value("size", json::array()) != json::array({1600, 1000})) return false;
    if (!v || (*v)["rows"].size() != 3) return false;
    for (const json& r : (*v)["rows"])
      if (!r.value("thumb_ready", false) || !RectOk(r["pill"])) return false;
    return true;
  });
  const json* v = View(s);
  ASSERT_NE(v, nullptr) << s["playlist_ui"].dump();
  ASSERT_EQ(s["window"]["size"], json::array({1600, 1000})) << s["window"].dump();
  ASSERT_EQ((*v)["rows"].size(), 3u) << v->dump();
  EXPECT_EQ(s["playlist_ui"].value("tab", ""), "playlist");
  const std::vector<std::string> names = Names(*v);
  EXPECT_EQ(names[0], "media_session_shot");
  EXPECT_NE(names[1].find("plate"), std::string::npos) << names[1];
  EXPECT_NE(names[2].find("media_session_still"), std::string::npos) << names[2];
  for (const json& r : (*v)["rows"]) {
    EXPECT_TRUE(r.value("thumb_ready", false)) << r.dump();
    EXPECT_TRUE(RectOk(r["pill"])) << r.dump();
    EXPECT_EQ(r.value("status", -1), 0);
  }
  EXPECT_TRUE((*v)["rows"][0].value("playing", false));
  ASSERT_TRUE((*v)["status_buttons"].is_object()) << v->dump();
  EXPECT_TRUE((*v)["status_buttons"].value("enabled", false));
  EXPECT_EQ((*v)["status_buttons"].value("current", -1), 0);
  EXPECT_EQ(s["playlist_ui"].value("total", 0), 3);

  // The status buttons: "Approved" approves the shot on screen, and the
  // button takes the approved colour in the window. The panel settles into
  // the resized window first: click where two frames in a row put the button.
  json approved = (*v)["status_buttons"]["approved"];
  for (int i = 0; i < 50; ++i) {
    const json now = p.Request({{"cmd", "status"}});
    const json* again = View(now);
    if (again && (*again)["status_buttons"].is_object() && (*again)["status_buttons"]["approved"] == approved) break;
    if (again && (*again)["status_buttons"].is_object()) approved = (*again)["status_buttons"]["approved"];
  }
  ASSERT_TRUE(RectOk(approved));
  const int px = static_cast<int>(approved[0].get<double>()) + 3;
  const int py = static_cast<int>((approved[1].get<double>() + approved[3].get<double>()) / 2);
  const e2e::Rgb before = PixelAt(p, px, py);
  ASSERT_TRUE(p.InjectClickRect(approved)) << approved.dump();
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["rows"].size() == 3 && (*v)["rows"][0].value("status", -1) == 1 &&
           (*v)["status_buttons"].value("current", -1) == 1;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["rows"][0].value("status", -1), 1) << v->dump();
  EXPECT_EQ((*v)["rows"][1].value("status", -1), 0);
  EXPECT_EQ((*v)["status_buttons"].value("current", -1), 1);
  EXPECT_EQ(s["playlist"].is_null(), false);
  // Read where the button is now: on a loaded machine the panel may still
  // settle after the click and move it.
  e2e::Rgb after = before;
  for (int i = 0; i < 100 && Diff(after, before) < 60; ++i) {
    const json now = p.Request({{"cmd", "status"}});
    const json* nv = View(now);
    int ax = px, ay = py;
    if (nv && (*nv)["status_buttons"].is_object() && RectOk((*nv)["status_buttons"]["approved"])) {
      const json& r = (*nv)["status_buttons"]["approved"];
      ax = static_cast<int>(r[0].get<double>()) + 3;
      ay = static_cast<int>((r[1].get<double>() + r[3].get<double>()) / 2);
    }
    after = PixelAt(p, ax, ay);
  }
  EXPECT_GE(Diff(after, before), 60) << e2e::Text(before) << " -> " << e2e::Text(after);

  // The filter: "Approved" leaves the approved shot only, "Pending" the two others.
  ASSERT_TRUE(p.InjectClickRect((*v)["chips"]["approved"]));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && st["playlist_ui"].value("filter", "") == "approved" && (*v)["rows"].size() == 1;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["rows"].size(), 1u) << v->dump();
  EXPECT_EQ((*v)["rows"][0].value("index", -1), 0);
  EXPECT_EQ(s["playlist_ui"].value("shown", 0), 1);
  EXPECT_FALSE(s["playlist_ui"].value("drag_allowed", true));
  ASSERT_TRUE(p.InjectClickRect((*v)["chips"]["pending"]));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && st["playlist_ui"].value("filter", "") == "pending" && (*v)["rows"].size() == 2;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["rows"].size(), 2u);
  EXPECT_EQ((*v)["rows"][0].value("index", -1), 1);
  EXPECT_EQ((*v)["rows"][1].value("index", -1), 2);
  ASSERT_TRUE(p.InjectClickRect((*v)["chips"]["all"]));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && st["playlist_ui"].value("filter", "") == "all" && (*v)["rows"].size() == 3;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);

  // The search, typed in capitals, narrows the list by name; Escape empties it.
  ASSERT_TRUE(p.InjectClickRect((*v)["search"]));
  s = WaitStatus(p, [](const json&) { return true; }, 1);
  ASSERT_TRUE(p.TypeText("PLATE"));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["rows"].size() == 1 && st["playlist_ui"].value("search_text", "") == "PLATE";
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["rows"].size(), 1u) << s["playlist_ui"].dump();
  EXPECT_EQ((*v)["rows"][0].value("index", -1), 1);
  EXPECT_EQ(s["playlist_ui"].value("shown", 0), 1);
  ASSERT_TRUE(p.PressKey(XK_Escape));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["rows"].size() == 3 && st["playlist_ui"].value("search_text", "x").empty();
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["rows"].size(), 3u) << s["playlist_ui"].dump();
}

json Picked(const json& s) { return s["playlist_ui"]["selection"]["picked"]; }

bool Ok(const json& reply) { return reply.is_object() && reply.value("status", "") == "ok"; }

// The middle of row `i`'s box, as the last status drew it.
std::pair<float, float> RowMiddle(const json& view, size_t i) {
  const json& b = view["rows"][i]["box"];
  return {0.5f * (b[0].get<float>() + b[2].get<float>()), 0.5f * (b[1].get<float>() + b[3].get<float>())};
}

// A click picks a row at once and shows it at the release; Ctrl adds to the
// pick without changing the shot on screen; a press on a row already picked
// keeps the pick until the release, which then leaves that row alone picked.
TEST(MediaSessionE2E, APressOnAPickedRowWaitsForTheRelease) {
  const std::string a = e2e::FrameCodedClip("media_session_pick_a.mp4", 320, 180, "24", 12);
  const std::string b = e2e::FrameCodedClip("media_session_pick_b.mp4", 320, 180, "24", 12);
  const std::string c = e2e::FrameCodedClip("media_session_pick_c.mp4", 320, 180, "24", 12);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  const std::string root = Root("pick");
  fs::remove_all(root);
  e2e::Player p(root, {a, b, c});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // Paused: playing through the playlist would change the shot by itself.
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));
  // Rows that stayed put over two statuses: the panel has settled.
  json last_rows;
  json s = WaitStatus(p, [&](const json& st) {
    const json* v = View(st);
    if (!v || (*v)["rows"].size() != 3 || st["playback"].value("currentPlaylistIdx", -1) != 0) return false;
    const bool same = (*v)["rows"] == last_rows;
    last_rows = (*v)["rows"];
    return same;
  });
  const json* v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["rows"].size(), 3u) << s["playlist_ui"].dump();

  // A plain click on the third row picks it and shows it.
  auto [x2, y2] = RowMiddle(*v, 2);
  ASSERT_TRUE(p.InjectClick(x2, y2));
  s = WaitStatus(p, [](const json& st) {
    return st["playback"].value("currentPlaylistIdx", -1) == 2 && Picked(st) == json::array({2});
  });
  ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 2) << s["playlist_ui"]["selection"].dump();
  ASSERT_EQ(Picked(s), json::array({2}));

  // Ctrl+click on the second row adds it; the shot on screen stays.
  v = View(s);
  auto [x1, y1] = RowMiddle(*v, 1);
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", x1}, {"y", y1}, {"ctrl", true}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  s = WaitStatus(p, [](const json& st) { return Picked(st) == json::array({1, 2}); });
  ASSERT_EQ(Picked(s), json::array({1, 2})) << s["playlist_ui"]["selection"].dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 2);

  // Held on the picked second row: both stay picked until the release.
  // Away from the last click, so the press is no double click.
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", x1 + 30}, {"y", y1}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
  const long long pressed_at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  s = WaitStatus(p, [&](const json& st) { return st["redraw"].value("frames", 0LL) >= pressed_at + 3; }, 10);
  EXPECT_EQ(Picked(s), json::array({1, 2})) << "the press alone changed the pick";
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 2);
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  s = WaitStatus(p, [](const json& st) {
    return Picked(st) == json::array({1}) && st["playback"].value("currentPlaylistIdx", -1) == 1;
  });
  EXPECT_EQ(Picked(s), json::array({1})) << s["playlist_ui"]["selection"].dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1) << "the release shows the row";
}


// A stand-in `zenity` on PATH: answers the path in answer.txt beside it.
std::string AnsweringZenity(const std::string& bin) {
  fs::create_directories(bin);
  const std::string p = bin + "/zenity";
  std::ofstream(p) << "#!/bin/sh\n"
                   << "d=\"$(dirname \"$0\")\"\n"
                   << "printf '%s\\n' \"$@\" > \"$d/args.txt\"\n"
                   << "cat \"$d/answer.txt\"\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

int CurrentRow(const json& s) { return s["playback"].value("currentPlaylistIdx", -1); }

// The header's "Open & Play": the picked file joins the playlist and is
// shown; picking it again shows its row without adding another.
TEST(MediaSessionE2E, OpenAndPlayAddsTheShotOnceAndShowsIt) {
  const std::string first = e2e::FrameCodedClip("media_session_open_a.mp4", 320, 180, "24", 12);
  const std::string picked = e2e::FrameCodedClip("media_session_open_b.mp4", 320, 180, "24", 30);
  ASSERT_FALSE(first.empty() || picked.empty());
  const std::string root = Root("open-play");
  const std::string bin = root + "-bin";
  fs::remove_all(root);
  fs::remove_all(bin);
  AnsweringZenity(bin);
  std::ofstream(bin + "/answer.txt") << picked << "\n";
  e2e::Player p(root, root, {"PATH=" + bin + ":/usr/bin:/bin"}, {first}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));
  json last_header;
  json s = WaitStatus(p, [&](const json& st) {
    const json* v = View(st);
    if (!v || (*v)["rows"].size() != 1 || !(*v)["header"].is_object() || !RectOk((*v)["header"]["open_play"]))
      return false;
    const bool same = (*v)["header"] == last_header;
    last_header = (*v)["header"];
    return same;
  });
  const json* v = View(s);
  ASSERT_NE(v, nullptr) << s["playlist_ui"].dump();
  const json header = (*v)["header"];
  ASSERT_TRUE(RectOk(header["open_play"])) << header.dump();
  EXPECT_EQ(header.value("title", ""), "Untitled playlist");
  EXPECT_EQ(header.value("summary", ""), "1 shot \xC2\xB7 00:00:00:12");
  for (const char* k : {"add", "save", "more", "box"}) EXPECT_TRUE(RectOk(header[k])) << k << header.dump();
  // The buttons stand left to right: Add, Save, More, Open & Play.
  EXPECT_LT(header["add"][2].get<double>(), header["save"][0].get<double>());
  EXPECT_LT(header["more"][2].get<double>(), header["open_play"][0].get<double>());

  // The button, read back: its accent fill stands out of the panel beside it.
  const int ox = int((header["open_play"][0].get<double>() + header["open_play"][2].get<double>()) / 2);
  const int oy = int(header["open_play"][1].get<double>()) + 4;
  const e2e::Rgb fill = PixelAt(p, ox, oy);
  const e2e::Rgb panel = PixelAt(p, ox, int(header["open_play"][3].get<double>()) + 3);
  EXPECT_GE(Diff(fill, panel), 80) << e2e::Text(fill) << " vs " << e2e::Text(panel);

  ASSERT_TRUE(p.InjectClickRect(header["open_play"]));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return st["native_dialog"].value("ended", 0) == 1 && v && (*v)["rows"].size() == 2 && CurrentRow(st) == 1;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["rows"].size(), 2u) << s["playlist_ui"].dump() << p.Log();
  EXPECT_EQ(CurrentRow(s), 1) << s["playback"].dump();
  EXPECT_EQ(s["native_dialog"].value("title", ""), "Select media");
  EXPECT_EQ(s["playlist"][1].value("path", ""), picked);
  EXPECT_TRUE((*v)["rows"][1].value("playing", false));
  EXPECT_EQ((*v)["rows"][1]["lines"][0], "media_session_open_b");
  std::ifstream args_in(bin + "/args.txt");
  const std::string args((std::istreambuf_iterator<char>(args_in)), std::istreambuf_iterator<char>());
  EXPECT_NE(args.find("--title=Select media"), std::string::npos) << args;
  EXPECT_EQ(args.find("--multiple"), std::string::npos) << args;
  s = WaitStatus(p, [](const json& st) {
    return st["top_bar"].value("place", "") == "Local Player > media_session_open_b.mp4";
  }, 20);
  EXPECT_EQ(s["top_bar"].value("place", ""), "Local Player > media_session_open_b.mp4") << s["top_bar"].dump();

  // Back on the first shot, then the same file again: its row is shown, none is added.
  v = View(s);
  ASSERT_NE(v, nullptr);
  auto [fx, fy] = RowMiddle(*v, 0);
  ASSERT_TRUE(p.InjectClick(fx, fy));
  s = WaitStatus(p, [](const json& st) { return CurrentRow(st) == 0; });
  ASSERT_EQ(CurrentRow(s), 0);
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(p.InjectClickRect((*v)["header"]["open_play"]));
  s = WaitStatus(p, [](const json& st) { return st["native_dialog"].value("ended", 0) == 2 && CurrentRow(st) == 1; });
  EXPECT_EQ(s["native_dialog"].value("ended", 0), 2) << s["native_dialog"].dump();
  EXPECT_EQ(CurrentRow(s), 1);
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["rows"].size(), 2u) << "a second row for the same file";
  EXPECT_EQ(s["playlist_ui"].value("total", 0), 2);

  // Save asks for the keyboard's "Save Playlist" action, which asks where an
  // untitled playlist goes.
  const std::string saved = root + "-saved.vpl";
  fs::remove(saved);
  std::ofstream(bin + "/answer.txt") << saved << "\n";
  ASSERT_TRUE(p.InjectClickRect((*v)["header"]["save"]));
  s = WaitStatus(p, [&](const json& st) {
    return st["keyboard"].value("last_action", -1) == 61 && st["native_dialog"].value("ended", 0) == 3 &&
           fs::exists(saved);
  });
  EXPECT_EQ(s["keyboard"].value("last_action", -1), 61) << s["keyboard"].dump();
  ASSERT_TRUE(fs::exists(saved)) << s["native_dialog"].dump();
  std::ifstream saved_in(saved);
  const std::string text((std::istreambuf_iterator<char>(saved_in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("media_session_open_b.mp4"), std::string::npos) << text;
}

// A long playlist: only the rows in view are drawn, the others keep the
// boxes their list positions give them; the wheel scrolls other rows in.
// A row's menu and the More menu are open popups of the left panel.
TEST(MediaSessionE2E, LongPlaylistDrawsOnlyTheRowsInView) {
  std::vector<std::string> clips;
  for (int i = 0; i < 24; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "media_session_long_%02d.mp4", i);
    clips.push_back(e2e::FrameCodedClip(name, 96, 54, "24", 4 + i));
    ASSERT_FALSE(clips.back().empty());
  }
  const std::string root = Root("long");
  fs::remove_all(root);
  e2e::Player p(root, clips);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));
  auto drawn_of = [](const json& view) {
    std::vector<int> out;
    for (const json& r : view["rows"])
      if (r.value("drawn", false)) out.push_back(r.value("index", -1));
    return out;
  };
  json last_rows;
  json s = WaitStatus(p, [&](const json& st) {
    const json* v = View(st);
    if (!v || (*v)["rows"].size() != 24) return false;
    const bool same = (*v)["rows"] == last_rows;
    last_rows = (*v)["rows"];
    return same;
  });
  const json* v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["rows"].size(), 24u) << s["playlist_ui"].dump();
  std::vector<int> drawn = drawn_of(*v);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), 0);
  EXPECT_LT(drawn.size(), 20u) << "every row drawn";
  const json& rows = (*v)["rows"];
  // Undrawn rows: a box one pitch below the other, no thumbnail, no text.
  const double pitch = rows[1]["box"][1].get<double>() - rows[0]["box"][1].get<double>();
  ASSERT_GT(pitch, 20);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i]["box"][1].get<double>() - rows[i - 1]["box"][1].get<double>(), pitch, 0.51) << i;
    EXPECT_EQ(rows[i].value("index", -1), int(i));
  }
  const json& far = rows[23];
  EXPECT_FALSE(far.value("drawn", true));
  EXPECT_TRUE(far["thumb"].is_null()) << far.dump();
  EXPECT_EQ(far["lines"][0], "");
  EXPECT_FALSE(far.value("thumb_ready", true));
  EXPECT_EQ(rows[0]["lines"][0], "media_session_long_00");

  // The wheel over the list brings the last rows in and takes the first out.
  auto [mx, my] = RowMiddle(*v, 1);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", mx}, {"y", my}, {"wheel", -5.0}})));
    s = WaitStatus(p, [](const json&) { return true; }, 1);
    v = View(s);
    if (v && !drawn_of(*v).empty() && drawn_of(*v).back() == 23) break;
  }
  s = WaitStatus(p, [&](const json& st) {
    const json* v = View(st);
    return v && !drawn_of(*v).empty() && drawn_of(*v).back() == 23 && drawn_of(*v).front() > 0;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  drawn = drawn_of(*v);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), 23) << s["playlist_ui"].dump();
  EXPECT_GT(drawn.front(), 0);
  EXPECT_FALSE((*v)["rows"][0].value("drawn", true));
  EXPECT_EQ((*v)["rows"][23]["lines"][0], "media_session_long_23");
  EXPECT_TRUE(RectOk((*v)["rows"][23]["thumb"]));
  EXPECT_FALSE(s["playlist_ui"].value("left_popup_open", true));

  // A right click on a row opens its menu: the left panel holds a popup.
  const size_t last = (*v)["rows"].size() - 1;
  auto [rx, ry] = RowMiddle(*v, last);
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", rx}, {"y", ry}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"right", true}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"right", false}})));
  s = WaitStatus(p, [](const json& st) {
    return st["playlist_ui"].value("left_popup_open", false) && st["playlist_row_menu"].is_object();
  });
  EXPECT_TRUE(s["playlist_ui"].value("left_popup_open", false)) << s["playlist_ui"].dump();
  EXPECT_EQ(s["playlist_row_menu"].value("row", -1), 23) << s["playlist_row_menu"].dump();
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  // A click outside the menu (on the search field) closes it.
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(p.InjectClickRect((*v)["search"]));
  s = WaitStatus(p, [](const json& st) { return !st["playlist_ui"].value("left_popup_open", true); });
  EXPECT_FALSE(s["playlist_ui"].value("left_popup_open", true)) << s["playlist_row_menu"].dump();

  // The header's More menu counts as well.
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(p.InjectClickRect((*v)["header"]["more"]));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["header"].value("more_open", false) && st["playlist_ui"].value("left_popup_open", false);
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE((*v)["header"].value("more_open", false));
  EXPECT_TRUE(s["playlist_ui"].value("left_popup_open", false));
}

// The RAM-fit banner: a shot fixed at full size that cannot fit a 1 GB
// limit. "Apply" sets the fixed shot to the suggested tier; in a second run
// "Ignore" hides the banner and leaves the tier alone.
TEST(MediaSessionE2E, RamFitBannerApplyAndIgnore) {
  const std::string light = e2e::FrameCodedClip("media_session_light.mp4", 320, 180, "24", 12);
  const std::string heavy = e2e::FrameCodedClip("media_session_heavy_1080.mp4", 1920, 1080, "24", 300);
  ASSERT_FALSE(light.empty() || heavy.empty());
  for (const bool apply : {true, false}) {
    SCOPED_TRACE(apply ? "Apply" : "Ignore");
    const std::string root = Root(apply ? "ramfit-apply" : "ramfit-ignore");
    fs::remove_all(root);
    e2e::Player p(root, {light, heavy});
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
    ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));
    json s = WaitStatus(p, [](const json& st) { return CurrentRow(st) == 0 && st["playlist"].size() == 2; });
    ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ram-limit-gb"}, {"value", 1}})));
    // The heavy shot fixed at full size while on screen, then the light one shown.
    for (const int row : {1, 0}) {
      ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-play"}, {"index", row}})));
      ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
      s = WaitStatus(p, [&](const json& st) { return CurrentRow(st) == row; });
      ASSERT_EQ(CurrentRow(s), row);
      if (row == 1) {
        ASSERT_TRUE(Ok(p.Request({{"cmd", "set-proxy"}, {"proxy_idx", 0}})));
      }
    }
    json last_banner;
    s = WaitStatus(p, [&](const json& st) {
      const json* v = View(st);
      if (!v || !st["ram_fit"]["banner"].value("shown", false) || !(*v)["ram_fit_banner"].is_object()) return false;
      const bool same = (*v)["ram_fit_banner"] == last_banner;
      last_banner = (*v)["ram_fit_banner"];
      return same && RectOk(last_banner["apply"]) && RectOk(last_banner["ignore"]);
    }, 30);
    const json* v = View(s);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(s["ram_fit"]["banner"].value("shown", false)) << s["ram_fit"].dump() << s["playlist"].dump();
    EXPECT_TRUE(s["ram_fit"]["banner"].value("offer", false)) << s["ram_fit"].dump();
    const json banner = (*v)["ram_fit_banner"];
    ASSERT_TRUE(RectOk(banner["box"])) << v->dump();
    ASSERT_TRUE(RectOk(banner["apply"])) << banner.dump();
    ASSERT_TRUE(RectOk(banner["ignore"])) << banner.dump();
    EXPECT_EQ(s["playlist"][1].value("proxy_idx", -1), 0);
    const int suggested = s["ram_fit"].value("suggested_fixed_tier", -1);
    EXPECT_GT(suggested, 0) << s["ram_fit"].dump();
    // The thumbnails' bars: the light shot is whole in RAM, the heavy one barely started.
    if (apply) {
      s = WaitStatus(p, [](const json& st) {
        const json* v = View(st);
        return v && (*v)["rows"].size() == 2 && (*v)["rows"][0]["ram_bar"] == 1.0 && (*v)["rows"][1]["ram_bar"].is_number() &&
               (*v)["rows"][1]["ram_bar"].get<double>() < 0.5;
      });
      v = View(s);
      ASSERT_NE(v, nullptr);
      ASSERT_EQ((*v)["rows"][0]["ram_bar"], 1.0) << v->dump();
      ASSERT_LT((*v)["rows"][1]["ram_bar"].get<double>(), 0.5) << v->dump();
      auto bar_pixel = [&](const json& thumb) {
        return PixelAt(p, int(thumb[0].get<double>() + 0.9 * (thumb[2].get<double>() - thumb[0].get<double>())),
                       int(thumb[3].get<double>()) - 1);
      };
      const e2e::Rgb full = bar_pixel((*v)["rows"][0]["thumb"]), empty = bar_pixel((*v)["rows"][1]["thumb"]);
      EXPECT_GE(Diff(full, empty), 60) << e2e::Text(full) << " vs " << e2e::Text(empty);
    }
    // Read back: the banner's own fill, between its text and its buttons, differs from the list above it.
    const int bx = int(banner["box"][0].get<double>()) + 3;
    const int by = int((banner["box"][1].get<double>() + banner["box"][3].get<double>()) / 2);
    const e2e::Rgb inside = PixelAt(p, bx, by);
    const e2e::Rgb above = PixelAt(p, bx, int(banner["box"][1].get<double>()) - 3);
    EXPECT_GE(Diff(inside, above), 6) << e2e::Text(inside) << " vs " << e2e::Text(above);

    // Inside the banner's box: the button, read where the status puts it with the pointer resting on the panel.
    for (const char* k : {"apply", "ignore"}) {
      EXPECT_GE(banner[k][0].get<double>(), banner["box"][0].get<double>()) << k << banner.dump();
      EXPECT_LE(banner[k][2].get<double>(), banner["box"][2].get<double>()) << k << banner.dump();
    }
    const json& aim = banner[apply ? "apply" : "ignore"];
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", (aim[0].get<double>() + aim[2].get<double>()) / 2},
                                 {"y", (aim[1].get<double>() + aim[3].get<double>()) / 2}})));
    json rested;
    s = WaitStatus(p, [&](const json& st) {
      const json* v = View(st);
      if (!v || !(*v)["ram_fit_banner"].is_object()) return false;
      const bool same = (*v)["ram_fit_banner"] == rested;
      rested = (*v)["ram_fit_banner"];
      return same;
    }, 10);
    ASSERT_TRUE(rested.is_object());
    ASSERT_TRUE(p.InjectClickRect(rested[apply ? "apply" : "ignore"])) << rested.dump();
    s = WaitStatus(p, [&](const json& st) {
      const json* v = View(st);
      if (!v || !(*v)["ram_fit_banner"].is_null() || st["ram_fit"]["banner"].value("shown", true)) return false;
      return !apply || st["playlist"][1].value("proxy_idx", 0) == suggested;
    });
    v = View(s);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE((*v)["ram_fit_banner"].is_null()) << v->dump();
    EXPECT_FALSE(s["ram_fit"]["banner"].value("shown", true));
    EXPECT_EQ(s["playlist"][1].value("proxy_idx", -1), apply ? suggested : 0) << s["playlist"].dump();
  }
}

}  // namespace
