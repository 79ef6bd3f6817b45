// Shot statuses in the real player: the Media & Session status buttons name
// the keymap's chords and count the picked shots that are still rows; a
// click sets the picked rows; the status keys set the shot on screen and move
// to the next one; every status set clears the row's studio status. Checked
// through "playlist_ui", "playback" and the saved playlist.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json* View(const json& s) {
  if (!s.contains("playlist_ui")) return nullptr;
  for (const json& v : s["playlist_ui"]["views"])
    if (v.value("skinned", false)) return &v;
  return nullptr;
}

json WaitStatus(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

bool Ok(const json& reply) { return reply.is_object() && reply.value("status", "") == "ok"; }
int CurrentRow(const json& s) { return s["playback"].value("currentPlaylistIdx", -1); }
json Picked(const json& s) { return s["playlist_ui"]["selection"]["picked"]; }

std::pair<float, float> RowMiddle(const json& view, size_t i) {
  const json& b = view["rows"][i]["box"];
  return {0.5f * (b[0].get<float>() + b[2].get<float>()), 0.5f * (b[1].get<float>() + b[3].get<float>())};
}

// The rows of a playlist saved over automation.
json SavedRows(e2e::Player& p, const std::string& file) {
  const json r = p.Request({{"cmd", "save-playlist"}, {"path", file}});
  if (!Ok(r)) return json();
  const json doc = json::parse(e2e::Slurp(file), nullptr, false);
  return doc.is_object() && doc.contains("playlist") ? doc["playlist"] : json();
}

std::string StudioStatus(const json& row) {
  if (!row.contains("x_tracking") || !row["x_tracking"].is_object()) return "";
  return row["x_tracking"].value("studio_status", "");
}

TEST(ShotStatusE2E, ButtonsNameChordsAndPicksKeysMoveOnStudioStatusGoes) {
  std::vector<std::string> clips;
  for (const char* n : {"status_a.mp4", "status_b.mp4", "status_c.mp4", "status_d.mp4"})
    clips.push_back(e2e::FrameCodedClip(n, 320, 180, "24", 12));
  for (const std::string& c : clips) ASSERT_FALSE(c.empty());
  const std::string root = e2e::FreshDir((fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-shot-status").string());
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  for (const std::string& c : clips)
    ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-add"}, {"path", c}, {"x_tracking", {{"studio_status", "rev"}}}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-theme"}, {"value", "dark"}})));
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));

  // Four rows, row 0 on screen: the labels carry the chords of actions 91 to 93.
  json last_rows;
  json s = WaitStatus(p, [&](const json& st) {
    const json* v = View(st);
    if (!v || (*v)["rows"].size() != 4 || CurrentRow(st) != 0 || !(*v)["status_buttons"].is_object()) return false;
    const bool same = (*v)["rows"] == last_rows;
    last_rows = (*v)["rows"];
    return same;
  });
  const json* v = View(s);
  ASSERT_NE(v, nullptr) << s.dump();
  json buttons = (*v)["status_buttons"];
  EXPECT_EQ(buttons["labels"], json::array({"1 Not Approved", "2 Pending", "3 Approved"})) << buttons.dump();
  EXPECT_EQ(buttons["tooltips"][2], "Set the shot on screen to Approved (its key also moves to the next shot)");
  EXPECT_EQ(buttons.value("current", -2), 0);
  EXPECT_EQ(buttons.value("selected", -1), 0);

  // Pick rows 0, 1 and 2 (a click, then two Ctrl+clicks).
  auto [x0, y0] = RowMiddle(*v, 0);
  ASSERT_TRUE(p.InjectClick(x0, y0));
  s = WaitStatus(p, [](const json& st) { return Picked(st) == json::array({0}); });
  for (size_t r : {1u, 2u}) {
    v = View(s);
    ASSERT_NE(v, nullptr);
    auto [x, y] = RowMiddle(*v, r);
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", x}, {"y", y}, {"ctrl", true}})));
    ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
    ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
    ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
    s = WaitStatus(p, [r](const json& st) { return Picked(st).size() == r + 1; });
  }
  ASSERT_EQ(Picked(s), json::array({0, 1, 2})) << s["playlist_ui"]["selection"].dump();
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["status_buttons"].value("selected", 0) == 3;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["status_buttons"]["tooltips"][2],
            "Set the 3 selected shots to Approved (its key: the shot on screen only)");
  EXPECT_EQ((*v)["status_buttons"].value("current", -2), -1) << "no button is lit for a pick";

  // One picked row leaves the playlist: the buttons count the two still there.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-remove"}, {"index", 1}})));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["rows"].size() == 3 && (*v)["status_buttons"].value("selected", 0) == 2;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ((*v)["status_buttons"].value("selected", 0), 2) << (*v)["status_buttons"].dump();
  EXPECT_EQ((*v)["status_buttons"]["tooltips"][2],
            "Set the 2 selected shots to Approved (its key: the shot on screen only)");
  EXPECT_EQ((*v)["status_buttons"]["tooltips"][0],
            "Set the 2 selected shots to Not Approved (its key: the shot on screen only)");

  // "Approved" clicked: both picked rows (now 0 and 1) are approved and lose
  // their studio status; row 2 keeps its own.
  const json approved = (*v)["status_buttons"]["approved"];
  ASSERT_TRUE(p.InjectClickRect(approved)) << approved.dump();
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["rows"].size() == 3 && (*v)["rows"][0].value("status", -1) == 1 &&
           (*v)["rows"][1].value("status", -1) == 1;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["rows"][2].value("status", -1), 0) << v->dump();
  const std::string file = root + "/saved.vpl";
  json rows = SavedRows(p, file);
  ASSERT_TRUE(rows.is_array() && rows.size() == 3) << e2e::Slurp(file);
  EXPECT_EQ(rows[0].value("status", -1), 1);
  EXPECT_EQ(rows[1].value("status", -1), 1);
  EXPECT_EQ(StudioStatus(rows[0]), "");
  EXPECT_EQ(StudioStatus(rows[1]), "");
  EXPECT_EQ(StudioStatus(rows[2]), "rev");

  // A plain click leaves one row picked; the status keys now act on the
  // shot on screen and move on: "1" on row 0, "2" on row 1, "3" on the last
  // row, which stays on screen.
  auto [x, y] = RowMiddle(*v, 0);
  ASSERT_TRUE(p.InjectClick(x + 20, y));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return CurrentRow(st) == 0 && v && (*v)["status_buttons"].value("selected", -1) == 0;
  });
  ASSERT_EQ(CurrentRow(s), 0);
  ASSERT_TRUE(p.PressKey(XK_1));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return CurrentRow(st) == 1 && v && (*v)["rows"][0].value("status", -1) == 2;
  });
  ASSERT_EQ(CurrentRow(s), 1) << s["playback"].dump();
  ASSERT_TRUE(p.PressKey(XK_2));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return CurrentRow(st) == 2 && v && (*v)["rows"][1].value("status", -1) == 0;
  });
  ASSERT_EQ(CurrentRow(s), 2) << s["playback"].dump();
  ASSERT_TRUE(p.PressKey(XK_3));
  s = WaitStatus(p, [](const json& st) {
    const json* v = View(st);
    return v && (*v)["rows"][2].value("status", -1) == 1 && (*v)["status_buttons"].value("current", -1) == 1;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["rows"][2].value("status", -1), 1);
  EXPECT_EQ(CurrentRow(s), 2) << "the last row stays on screen";
  rows = SavedRows(p, file);
  ASSERT_TRUE(rows.is_array() && rows.size() == 3) << e2e::Slurp(file);
  EXPECT_EQ(rows[0].value("status", -1), 2);
  EXPECT_EQ(rows[1].value("status", -1), 0);
  EXPECT_EQ(rows[2].value("status", -1), 1);
  for (const json& r : rows) EXPECT_EQ(StudioStatus(r), "") << r.dump();
}

}  // namespace
