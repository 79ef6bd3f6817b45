// The playlist window in the running player: folded at start, opened with a
// click, its rows as the "playlist_ui" status block and the window read-back
// show them, a click on a row picks it and puts it on screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-playlist-window" / leaf).string();
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

nlohmann::json WaitFor(e2e::Player& p, const std::function<bool(const nlohmann::json&)>& pred, double seconds) {
  const auto t0 = Clock::now();
  nlohmann::json r;
  while (SecondsSince(t0) < seconds) {
    r = p.Request({{"cmd", "status"}});
    if (r.is_object() && pred(r)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return r;
}

const nlohmann::json* PlaylistView(const nlohmann::json& status) {
  if (!status.contains("playlist_ui")) return nullptr;
  for (const auto& v : status["playlist_ui"]["views"])
    if (v.value("window", "") == "Playlist") return &v;
  return nullptr;
}

size_t RowsShown(const nlohmann::json& status) {
  const nlohmann::json* v = PlaylistView(status);
  return v ? (*v)["rows"].size() : 0;
}

// The brightest pixel inside a drawn rectangle (text is drawn near white).
int BrightestIn(e2e::Player& p, const nlohmann::json& rect) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb) || !rect.is_array()) return -1;
  int best = -1;
  for (int y = int(rect[1].get<double>()); y < int(rect[3].get<double>()); ++y)
    for (int x = int(rect[0].get<double>()); x < int(rect[2].get<double>()); ++x) {
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
      best = std::max(best, (c.r + c.g + c.b) / 3);
    }
  return best;
}

TEST(PlaylistWindowE2E, RowsShowPickAndFollowThePlaylist) {
  const std::string first = e2e::FixtureClip();
  const std::string second = e2e::FrameCodedClip("coded_playlist_window.mp4", 320, 180, "24", 24);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  e2e::Player p(Root("rows"), {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", second}}).value("status", ""), "ok");

  // Folded to its title bar: it draws no rows and leaves the picture clear.
  nlohmann::json s = WaitFor(p, [](const nlohmann::json& st) { return st.contains("playlist_ui"); }, 20);
  ASSERT_TRUE(s.contains("playlist_ui")) << s.dump();
  EXPECT_EQ(RowsShown(s), 0u);

  // A click on its fold arrow opens it: both rows, the first one on screen.
  ASSERT_TRUE(p.ClickWindow(18, 17, 1));
  s = WaitFor(p, [](const nlohmann::json& st) { return RowsShown(st) == 2; }, 20);
  const nlohmann::json* view = PlaylistView(s);
  ASSERT_NE(view, nullptr) << s.dump();
  ASSERT_EQ((*view)["rows"].size(), 2u) << s.dump();
  EXPECT_EQ((*view)["rows"][0].value("index", -1), 0);
  EXPECT_TRUE((*view)["rows"][0].value("playing", false));
  EXPECT_FALSE((*view)["rows"][1].value("playing", true));
  EXPECT_EQ(s["playlist_ui"].value("total", 0), 2);
  EXPECT_TRUE(s["playlist_ui"]["selection"]["picked"].empty());
  const nlohmann::json box = (*view)["rows"][1]["box"];
  ASSERT_TRUE(box.is_array()) << view->dump();
  EXPECT_GT(BrightestIn(p, box), 170) << "no row text drawn in " << box.dump();

  // A plain click on the second row picks it and shows it.
  const int cx = int((box[0].get<double>() + box[2].get<double>()) / 2);
  const int cy = int((box[1].get<double>() + box[3].get<double>()) / 2);
  ASSERT_TRUE(p.ClickWindow(cx, cy, 1));
  s = WaitFor(
      p,
      [](const nlohmann::json& st) {
        const nlohmann::json* v = PlaylistView(st);
        return st["playlist_ui"]["selection"]["picked"] == nlohmann::json::array({1}) &&
               st["playback"].value("currentPlaylistIdx", -1) == 1 && v && (*v)["rows"].size() == 2 &&
               (*v)["rows"][1].value("playing", false);
      },
      20);
  EXPECT_EQ(s["playlist_ui"]["selection"]["picked"], nlohmann::json::array({1})) << s["playlist_ui"].dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1);
  view = PlaylistView(s);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE((*view)["rows"][1].value("playing", false));

  // The window follows the playlist: a removed row leaves it.
  EXPECT_EQ(p.Request({{"cmd", "playlist-remove"}, {"index", 0}}).value("status", ""), "ok");
  s = WaitFor(p, [](const nlohmann::json& st) { return RowsShown(st) == 1; }, 20);
  EXPECT_EQ(RowsShown(s), 1u) << s.dump();
  EXPECT_EQ(s["playlist_ui"]["selection"]["picked"], nlohmann::json::array({0}));  // the pick kept its clip

  // The row menu: a right-click on the last row, then its first entry, "Delete Shot...", which
  // empties the playlist and leaves nothing on screen.
  view = PlaylistView(s);
  ASSERT_NE(view, nullptr);
  const nlohmann::json last = (*view)["rows"][0]["box"];
  const int lx = int((last[0].get<double>() + last[2].get<double>()) / 2);
  const int ly = int((last[1].get<double>() + last[3].get<double>()) / 2);
  ASSERT_TRUE(p.ClickWindow(lx, ly, 3));
  // The menu is open once the picked row's blue fill under its corner turns to the menu's dark face.
  bool menu = false;
  const auto t0 = Clock::now();
  while (!menu && SecondsSince(t0) < 10) {
    p.Request({{"cmd", "status"}});
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadWindow(w, h, rgb)) {
      const e2e::Rgb c = p.WindowPixel(rgb, w, lx + 100, ly + 5);
      menu = c.b < 50 && c.b <= c.r + 10;
    }
  }
  ASSERT_TRUE(menu) << "the row menu did not open";
  ASSERT_TRUE(p.ClickWindow(lx + 30, ly + 15, 1));
  s = WaitFor(
      p, [](const nlohmann::json& st) { return st["playback"].value("currentPlaylistIdx", 0) == -1 && RowsShown(st) == 0; },
      20);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", 0), -1) << s["playlist_ui"].dump();
  EXPECT_EQ(RowsShown(s), 0u);
  EXPECT_TRUE(s["playlist_ui"]["selection"]["picked"].empty());
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
