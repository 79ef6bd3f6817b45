// The playlist in the running player's Media & Session panel: its rows as the "playlist_ui" status block and the window read-back
// show them, a click on a row picks it and puts it on screen; its row menu
// and Add menu do their work, the playlist is cleared from the menu and the
// automation alike, and the file dialogs open and save playlists.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-playlist-window" / leaf).string();
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

nlohmann::json WaitFor(e2e::Player& p, const nlohmann::json& request,
                       const std::function<bool(const nlohmann::json&)>& pred, double seconds) { return p.RequestUntil(request, pred, seconds); }

nlohmann::json WaitFor(e2e::Player& p, const std::function<bool(const nlohmann::json&)>& pred, double seconds) {
  return WaitFor(p, {{"cmd", "status"}}, pred, seconds);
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

// The rectangle's centre, as window coordinates.
std::pair<int, int> Centre(const nlohmann::json& rect) {
  return {int((rect[0].get<double>() + rect[2].get<double>()) / 2),
          int((rect[1].get<double>() + rect[3].get<double>()) / 2)};
}

// The entry of the row menu drawn last with these words, or null.
nlohmann::json RowMenuEntry(const nlohmann::json& status, const std::string& words) {
  if (!status.contains("playlist_row_menu") || !status["playlist_row_menu"].is_object()) return nullptr;
  for (const auto& e : status["playlist_row_menu"]["entries"])
    if (e.value("words", "") == words) return e["rect"];
  return nullptr;
}

// Opens the row menu of `row` and clicks its entry `words`.
bool ChooseInRowMenu(e2e::Player& p, int row, const std::string& words) {
  nlohmann::json s = p.Request({{"cmd", "status"}});
  const nlohmann::json* v = PlaylistView(s);
  if (!v || int((*v)["rows"].size()) <= row) return false;
  const auto [x, y] = Centre((*v)["rows"][row]["box"]);
  if (!p.ClickWindow(x, y, 3)) return false;
  s = WaitFor(
      p,
      [&](const nlohmann::json& st) {
        return st["playlist_row_menu"].is_object() && st["playlist_row_menu"].value("row", -1) == row &&
               RowMenuEntry(st, words).is_array();
      },
      10);
  nlohmann::json rect = RowMenuEntry(s, words);
  if (!rect.is_array()) return false;
  // A new popup is measured and placed over its first frames: click once its
  // entry stays where it is over drawn frames (two replies can come from one
  // frame on a busy machine), with the pointer resting on it.
  for (int i = 0; i < 20; ++i) {
    const long at = s["main_menu"].value("frame", 0L);
    s = WaitFor(p, [&](const nlohmann::json& st) { return st["main_menu"].value("frame", 0L) >= at + 2; }, 10);
    const nlohmann::json again = RowMenuEntry(s, words);
    if (!again.is_array()) return false;
    if (again == rect) break;
    rect = again;
  }
  const auto [ex, ey] = Centre(rect);
  return e2e::RestPointerOn(p, ex, ey) && p.ClickWindow(ex, ey, 1);
}

nlohmann::json WaitDialog(e2e::Player& p, const std::string& title) {
  nlohmann::json s = WaitFor(
      p,
      [&](const nlohmann::json& st) {
        return st["native_dialog"].value("open", false) && st["native_dialog"].value("title", "") == title;
      },
      10);
  // The browser's name field takes the keys from the frame after it appeared.
  p.Request({{"cmd", "status"}});
  p.Request({{"cmd", "status"}});
  return s;
}

// The header's buttons (Add, Save, More) as the view reports them: their
// spans, left to right, and the line through their middle.
std::vector<std::pair<int, int>> HeaderButtons(e2e::Player&, const nlohmann::json& status, int* y_out) {
  std::vector<std::pair<int, int>> spans;
  const nlohmann::json* v = PlaylistView(status);
  if (!v || !(*v).contains("header")) return spans;
  for (const char* k : {"add", "save", "more"}) {
    const nlohmann::json r = (*v)["header"][k];
    if (!r.is_array()) return {};
    spans.push_back({int(r[0].get<double>()), int(r[2].get<double>())});
    *y_out = int((r[1].get<double>() + r[3].get<double>()) / 2);
  }
  return spans;
}

// Right-clicks at (x, y) and waits until the window changes just below and
// right of it, where the popup it opens is drawn.
bool OpenPopupAt(e2e::Player& p, int x, int y) {
  int w = 0, h = 0;
  std::vector<unsigned char> before;
  if (!p.ReadWindow(w, h, before) || !p.ClickWindow(x, y, 3)) return false;
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < 10) {
    p.Request({{"cmd", "status"}});
    int w2 = 0, h2 = 0;
    std::vector<unsigned char> now;
    if (!p.ReadWindow(w2, h2, now) || w2 != w || h2 != h) continue;
    int changed = 0;
    for (int dy = 4; dy < 30; ++dy)
      for (int dx = 8; dx < 80; ++dx) {
        const e2e::Rgb a = p.WindowPixel(before, w, x + dx, y + dy), b = p.WindowPixel(now, w, x + dx, y + dy);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30) ++changed;
      }
    if (changed > 40) return true;
  }
  return false;
}

TEST(PlaylistWindowE2E, RowsShowPickAndFollowThePlaylist) {
  const std::string first = e2e::FixtureClip();
  const std::string second = e2e::FrameCodedClip("coded_playlist_window.mp4", 320, 180, "24", 24);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  e2e::Player p(Root("rows"), {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", second}}).value("status", ""), "ok");

  // The Media & Session panel shows both rows, the first one on screen.
  nlohmann::json s = WaitFor(p, [](const nlohmann::json& st) { return RowsShown(st) == 2; }, 20);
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

  // The row menu of the last row: "Delete Shot" empties the playlist and
  // leaves nothing on screen.
  ASSERT_TRUE(ChooseInRowMenu(p, 0, "Delete Shot"));
  s = WaitFor(
      p, [](const nlohmann::json& st) { return st["playback"].value("currentPlaylistIdx", 0) == -1 && RowsShown(st) == 0; },
      20);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", 0), -1) << s["playlist_ui"].dump();
  EXPECT_EQ(RowsShown(s), 0u);
  EXPECT_TRUE(s["playlist_ui"]["selection"]["picked"].empty());
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

TEST(PlaylistWindowE2E, MenusClearAndFileDialogsDoTheirWork) {
  const std::string first = e2e::FixtureClip();
  const std::string second = e2e::FrameCodedClip("coded_playlist_window.mp4", 320, 180, "24", 24);
  const std::string third = e2e::FrameCodedClip("coded_playlist_open.mp4", 320, 180, "25", 25);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ASSERT_FALSE(third.empty());
  const std::string root = Root("menus");
  fs::remove_all(root);
  e2e::Player p(root, {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", second}}).value("status", ""), "ok");
  nlohmann::json s = WaitFor(
      p, [](const nlohmann::json& st) { return RowsShown(st) == 2; }, 20);
  ASSERT_EQ(RowsShown(s), 2u) << s.dump();
  // The skinned view: header, search, chips, drop zone, footer and row pills.
  const nlohmann::json* view = PlaylistView(s);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->value("skinned", false));
  EXPECT_FALSE(view->value("radios", true));
  for (const char* k : {"header", "search", "chips", "chips_inline", "count", "drop", "footer"})
    EXPECT_TRUE(view->contains(k)) << k;
  EXPECT_TRUE((*view)["rows"][0]["pill"].is_array());
  EXPECT_TRUE(s["playlist_ui"]["selection"]["open_confirm"].is_null());
  EXPECT_TRUE(s["playlist_row_menu"].is_null());
  EXPECT_FALSE(s["native_dialog"].value("open", true));

  // Row menu: "Set Shot to Approved" on the second row.
  ASSERT_TRUE(ChooseInRowMenu(p, 1, "Set Shot to Approved"));
  s = WaitFor(
      p,
      [](const nlohmann::json& st) {
        const nlohmann::json* v = PlaylistView(st);
        return v && (*v)["rows"].size() == 2 && (*v)["rows"][1].value("status", -1) == 1;
      },
      10);
  view = PlaylistView(s);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ((*view)["rows"][1].value("status", -1), 1) << s["playlist_ui"].dump();
  EXPECT_EQ((*view)["rows"][0].value("status", -1), 0);

  // The approved filter now shows that one row.
  const auto [ax, ay] = Centre((*view)["chips"]["approved"]);
  ASSERT_TRUE(p.ClickWindow(ax, ay, 1));
  s = WaitFor(p, [](const nlohmann::json& st) { return st["playlist_ui"].value("filter", "") == "approved"; }, 10);
  EXPECT_EQ(s["playlist_ui"].value("shown", 0), 1);
  EXPECT_EQ(RowsShown(s), 1u);
  const auto [allx, ally] = Centre((*PlaylistView(s))["chips"]["all"]);
  ASSERT_TRUE(p.ClickWindow(allx, ally, 1));
  s = WaitFor(p, [](const nlohmann::json& st) { return RowsShown(st) == 2; }, 10);
  ASSERT_EQ(RowsShown(s), 2u);

  // "Compare as B" puts the second row on track B and turns compare on.
  ASSERT_TRUE(ChooseInRowMenu(p, 1, "Compare as B"));
  const nlohmann::json b = WaitFor(
      p, {{"cmd", "ram-info"}}, [&](const nlohmann::json& r) { return r["track_b"].value("path", "") == second; }, 10);
  EXPECT_EQ(b["track_b"].value("path", ""), second) << b.dump();
  EXPECT_EQ(b["track_b"].value("kind", ""), "video");
  EXPECT_TRUE(p.Request({{"cmd", "status"}})["playback"].value("ab_mode", false));
  EXPECT_EQ(p.Request({{"cmd", "clear-track-b"}})["cleared"], true);

  // "Clear Playlist" of the row menu asks first, as a shot holds a status not
  // yet saved; confirmed, it empties the playlist and the track.
  ASSERT_TRUE(ChooseInRowMenu(p, 0, "Clear Playlist"));
  s = WaitFor(
      p, [](const nlohmann::json& st) { return st["playlist_ui"]["selection"]["clear_confirm"].is_object(); }, 10);
  ASSERT_TRUE(s["playlist_ui"]["selection"]["clear_confirm"].is_object()) << s["playlist_ui"].dump();
  EXPECT_EQ(s["playlist_ui"]["selection"]["clear_confirm"].value("rows", 0), 1);
  EXPECT_EQ(s["playlist_ui"].value("total", 0), 2);  // nothing gone before the answer
  {
    // The question settles where it stays (it may still be placed in its
    // first frames) and the button sees the pointer before the click.
    nlohmann::json last;
    s = WaitFor(
        p,
        [&](const nlohmann::json& st) {
          const nlohmann::json& q = st["playlist_ui"]["selection"]["clear_confirm"];
          if (!q.is_object()) return false;
          const bool same = q["clear"] == last;
          last = q["clear"];
          return same;
        },
        10);
    ASSERT_TRUE(s["playlist_ui"]["selection"]["clear_confirm"].is_object()) << s["playlist_ui"].dump();
    const auto [qx, qy] = Centre(s["playlist_ui"]["selection"]["clear_confirm"]["clear"]);
    ASSERT_TRUE(p.MovePointer(qx, qy));
    const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
    p.RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& st) { return st["redraw"].value("frames", 0LL) >= at + 2; },
                   10);
    ASSERT_TRUE(p.ClickWindow(qx, qy, 1));
  }
  s = WaitFor(
      p,
      [](const nlohmann::json& st) {
        return RowsShown(st) == 0 && st["playlist_ui"].value("total", -1) == 0 &&
               st["playback"].value("currentPlaylistIdx", 0) == -1;
      },
      10);
  EXPECT_EQ(s["playlist_ui"].value("total", -1), 0) << s["playlist_ui"].dump();
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", 0), -1);
  EXPECT_EQ(s["playback"].value("currentFrame", -1), 0);

  // "playlist-clear" takes the same road.
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", first}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 0}}).value("status", ""), "ok");
  s = WaitFor(p, [](const nlohmann::json& st) { return RowsShown(st) == 1; }, 10);
  ASSERT_EQ(RowsShown(s), 1u);
  EXPECT_EQ(p.Request({{"cmd", "playlist-clear"}}).value("status", ""), "ok");
  s = WaitFor(
      p,
      [](const nlohmann::json& st) {
        return st["playlist_ui"].value("total", -1) == 0 && st["playback"].value("currentPlaylistIdx", 0) == -1;
      },
      10);
  EXPECT_EQ(s["playlist_ui"].value("total", -1), 0);
  EXPECT_EQ(s["playback"].value("currentFrame", -1), 0);

  // Add menu (the right-click menu of the list's empty space): its first
  // entry, "Open File or Sequence...", asks for files and plays the pick.
  const nlohmann::json all = (*PlaylistView(s))["chips"]["all"];
  const int ex = int(all[0].get<double>()) + 20;
  const int ey = int(all[3].get<double>()) + 60;
  ASSERT_TRUE(OpenPopupAt(p, ex, ey)) << "the Add menu did not open";
  const nlohmann::json search = (*PlaylistView(s))["search"];
  const int font = int(search[3].get<double>() - search[1].get<double>()) / 2;
  ASSERT_TRUE(p.ClickWindow(ex + 30, ey + 8 + font / 2, 1));
  s = WaitDialog(p, "Open File or Sequence");
  ASSERT_EQ(s["native_dialog"].value("title", ""), "Open File or Sequence") << s["native_dialog"].dump();
  ASSERT_TRUE(p.TypeText(third));
  ASSERT_TRUE(p.PressKey(XK_Return));
  s = WaitFor(
      p,
      [](const nlohmann::json& st) {
        return !st["native_dialog"].value("open", true) && st["playlist_ui"].value("total", 0) == 1 &&
               st["playback"].value("currentPlaylistIdx", -1) == 0;
      },
      20);
  EXPECT_FALSE(s["native_dialog"].value("open", true)) << s["native_dialog"].dump();
  EXPECT_EQ(s["playlist_ui"].value("total", 0), 1);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);

  // Save As through the Save button's right-click menu and the dialog.
  int by = 0;
  const std::vector<std::pair<int, int>> buttons = HeaderButtons(p, s, &by);
  ASSERT_GE(buttons.size(), 3u) << "the header buttons were not found";
  const int save_x = (buttons[1].first + buttons[1].second) / 2;
  // "Save Playlist", then "Save Playlist As..." one menu line below.
  ASSERT_TRUE(OpenPopupAt(p, save_x, by)) << "the Save menu did not open";
  // A new popup is measured and placed over its first frames.
  for (int i = 0; i < 3; ++i) p.Request({{"cmd", "status"}});
  ASSERT_TRUE(p.ClickWindow(save_x + 30, by + 8 + font + 4 + font / 2, 1));
  s = WaitDialog(p, "Save Playlist As");
  ASSERT_EQ(s["native_dialog"].value("title", ""), "Save Playlist As") << s["native_dialog"].dump();
  const std::string saved = root + "/Saved_Review";
  ASSERT_TRUE(p.TypeText(saved));
  ASSERT_TRUE(p.PressKey(XK_Return));
  const auto t2 = Clock::now();
  while (!fs::exists(saved + ".vpl") && SecondsSince(t2) < 10) p.Request({{"cmd", "status"}});
  ASSERT_TRUE(fs::exists(saved + ".vpl")) << p.Log();
  std::ifstream in(saved + ".vpl");
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(doc.is_object());
  ASSERT_EQ(doc["playlist"].size(), 1u) << doc.dump();
  EXPECT_NE(doc["playlist"][0].value("path", "").find("coded_playlist_open.mp4"), std::string::npos) << doc.dump();

  // The written file loads back over another playlist.
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", first}}).value("status", ""), "ok");
  s = WaitFor(p, [](const nlohmann::json& st) { return st["playlist_ui"].value("total", 0) == 2; }, 10);
  ASSERT_EQ(s["playlist_ui"].value("total", 0), 2);
  const nlohmann::json loaded = p.Request({{"cmd", "load-playlist"}, {"path", saved + ".vpl"}});
  EXPECT_EQ(loaded.value("status", ""), "ok") << loaded.dump();
  s = WaitFor(p, [](const nlohmann::json& st) { return st["playlist_ui"].value("total", 0) == 1; }, 10);
  EXPECT_EQ(s["playlist_ui"].value("total", 0), 1);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
