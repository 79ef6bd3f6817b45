// Notes of removed media in the real player: removing a row with a note and
// a drawing keeps them and shows the toast with Undo; Undo puts the row back;
// removed again and added later, the clip gets its notes back with the
// "restored" toast; the row menu's delete question removes them for good.
// Each step is checked in the "media_notes" status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

json WaitStatus(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

const json* View(const json& s) {
  if (!s.contains("playlist_ui")) return nullptr;
  for (const json& v : s["playlist_ui"]["views"])
    if (v.value("skinned", false)) return &v;
  return nullptr;
}

bool Drawn(const json& r) { return r.is_array() && r.size() == 4 && r[2].get<double>() > r[0].get<double>(); }

std::pair<float, float> Middle(const json& r) {
  return {0.5f * (r[0].get<float>() + r[2].get<float>()), 0.5f * (r[1].get<float>() + r[3].get<float>())};
}

// A click at the middle of `rect` once the pointer has been seen over it.
void ClickSettled(e2e::Player& p, const json& rect) {
  const auto [x, y] = Middle(rect);
  p.DebugMouse({{"x", x}, {"y", y}});
  const long long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0LL);
  WaitStatus(p, [&](const json& st) { return st["redraw"].value("frames", 0LL) >= at + 3; }, 10);
  p.DebugMouse({{"down", true}});
  p.DebugMouse({{"down", false}});
  p.DebugMouse({{"release", true}});
}

json Brush() {
  return json::parse(R"({"color":[1.0,0.25,0.0,1.0],"points":[{"x":0.1,"y":0.1},{"x":0.2,"y":0.2}],
      "size":4.0,"track":"A","type":0})");
}

TEST(RemovedMediaNotesE2E, ToastUndoRestoreAndDelete) {
  const std::string noted = e2e::FrameCodedClip("kept_notes_a.mp4", 320, 180, "24", 24);
  const std::string other = e2e::FrameCodedClip("kept_notes_b.mp4", 320, 180, "24", 24);
  ASSERT_FALSE(noted.empty() || other.empty());
  const std::string base = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-removed-media-notes").string();
  const std::string root = e2e::FreshDir(base + "/player");
  const std::string files = e2e::FreshDir(base + "/files");
  const json doc = {{"playlist",
                     {{{"path", noted},
                       {"is_video", true},
                       {"notes", "Too dark"},
                       {"annotations", {{"5", {{"strokes", {Brush()}}}}}}},
                      {{"path", other}, {"is_video", true}}}}};
  std::ofstream(files + "/review.vpl") << doc.dump(2);
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json loaded = p.Request({{"cmd", "load-playlist"}, {"path", files + "/review.vpl"}}, 30);
  ASSERT_TRUE(Ok(loaded)) << loaded.dump();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 1000));

  json s = WaitStatus(p, [](const json& st) { return st["media_notes"]["rows"].size() == 2; });
  json mn = s["media_notes"];
  ASSERT_EQ(mn["rows"].size(), 2u) << mn.dump();
  EXPECT_EQ(mn["rows"][0].value("count", -1), 2);
  EXPECT_EQ(mn["rows"][0]["frames"], json::array({5}));
  EXPECT_EQ(mn["rows"][0].value("note", ""), "Too dark");
  EXPECT_EQ(mn["rows"][1].value("count", -1), 0);
  EXPECT_EQ(mn["kept"], json::array());
  EXPECT_EQ(mn["toast"].value("kind", ""), "none");
  EXPECT_FALSE(mn["delete_dialog"].value("open", true));
  const std::string key = mn["rows"][0].value("key", "");
  ASSERT_FALSE(key.empty());

  // Removed: the note and the drawing are kept, the toast offers Undo.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-remove"}, {"index", 0}})));
  s = WaitStatus(p, [](const json& st) {
    const json& t = st["media_notes"]["toast"];
    return t.value("kind", "") == "removed" && t.value("shown", false) && Drawn(t["undo_box"]);
  });
  mn = s["media_notes"];
  ASSERT_EQ(mn["toast"].value("kind", ""), "removed") << mn.dump();
  EXPECT_NE(mn["toast"].value("text", "").find(" removed \xC2\xB7 1 note \xC2\xB7 1 drawing kept"), std::string::npos)
      << mn["toast"].dump();
  EXPECT_TRUE(mn["toast"].value("undo", false));
  EXPECT_TRUE(Drawn(mn["toast"]["box"]));
  ASSERT_EQ(mn["rows"].size(), 1u);
  ASSERT_EQ(mn["kept"].size(), 1u) << mn.dump();
  EXPECT_EQ(mn["kept"][0].value("key", ""), key);
  EXPECT_EQ(mn["kept"][0].value("count", -1), 2);
  EXPECT_EQ(mn["kept"][0]["frames"], json::array({5}));
  EXPECT_EQ(mn["kept"][0].value("note", ""), "Too dark");

  // Undo puts the row back in its place with its review.
  ClickSettled(p, mn["toast"]["undo_box"]);
  // The toast's box is cleared by the first frame drawn without it.
  s = WaitStatus(p, [](const json& st) {
    return st["media_notes"]["rows"].size() == 2 && st["media_notes"]["toast"]["box"] == json::array({0, 0, 0, 0});
  });
  mn = s["media_notes"];
  ASSERT_EQ(mn["rows"].size(), 2u) << mn.dump();
  EXPECT_EQ(mn["rows"][0].value("key", ""), key);
  EXPECT_EQ(mn["rows"][0].value("count", -1), 2);
  EXPECT_EQ(mn["kept"], json::array());
  EXPECT_EQ(mn["toast"].value("kind", ""), "none");
  EXPECT_EQ(mn["toast"]["box"], json::array({0, 0, 0, 0}));

  // Removed again, then the clip is added: its notes come back, said by the
  // "restored" toast, which offers no Undo.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-remove"}, {"index", 0}})));
  s = WaitStatus(p, [](const json& st) { return st["media_notes"]["kept"].size() == 1; });
  ASSERT_EQ(s["media_notes"]["kept"].size(), 1u);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-add"}, {"path", noted}})));
  s = WaitStatus(p, [](const json& st) {
    const json& m = st["media_notes"];
    return m["toast"].value("kind", "") == "restored" && m["rows"].size() == 2 && m["kept"].empty();
  });
  mn = s["media_notes"];
  ASSERT_EQ(mn["toast"].value("kind", ""), "restored") << mn.dump();
  EXPECT_EQ(mn["toast"].value("text", "").rfind("1 note \xC2\xB7 1 drawing restored for ", 0), 0u)
      << mn["toast"].dump();
  EXPECT_FALSE(mn["toast"].value("undo", true));
  ASSERT_EQ(mn["rows"].size(), 2u);
  EXPECT_EQ(mn["rows"][1].value("key", ""), key);
  EXPECT_EQ(mn["rows"][1].value("count", -1), 2);
  EXPECT_EQ(mn["rows"][1]["frames"], json::array({5}));
  EXPECT_EQ(mn["rows"][1].value("note", ""), "Too dark");

  // The row menu's "Delete notes of this clip..." asks, and Delete removes them.
  const json* v = nullptr;
  s = WaitStatus(p, [&](const json& st) {
    v = View(st);
    return v && (*v)["rows"].size() == 2;
  });
  v = View(s);
  ASSERT_NE(v, nullptr);
  const auto [rx, ry] = Middle((*v)["rows"][1]["box"]);
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", rx + 20}, {"y", ry}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"right", true}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"right", false}})));
  json entry, before;
  s = WaitStatus(p, [&](const json& st) {
    const json e = st["media_notes"]["menu_entry"];
    const bool settled = Drawn(e) && e == before;
    before = e;
    if (settled) entry = e;
    return settled;
  }, 20);
  ASSERT_TRUE(Drawn(entry)) << s["media_notes"].dump();
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  ClickSettled(p, entry);
  before = json();
  json del;
  s = WaitStatus(p, [&](const json& st) {
    const json& d = st["media_notes"]["delete_dialog"];
    const bool settled = d.value("open", false) && Drawn(d["delete"]) && d["delete"] == before;
    before = d["delete"];
    if (settled) del = d["delete"];
    return settled;
  }, 20);
  mn = s["media_notes"];
  ASSERT_TRUE(Drawn(del)) << mn.dump();
  EXPECT_EQ(mn["delete_dialog"].value("question", "").rfind("Delete the notes of ", 0), 0u);
  EXPECT_NE(mn["delete_dialog"].value("question", "").find("(1 note \xC2\xB7 1 drawing): its note and the paint-overs "
                                                           "of 1 frame, with their marks on the timeline. This "
                                                           "cannot be undone."),
            std::string::npos)
      << mn["delete_dialog"].dump();
  ClickSettled(p, del);
  s = WaitStatus(p, [](const json& st) {
    const json& m = st["media_notes"];
    return m["rows"].size() == 2 && m["rows"][1].value("count", -1) == 0 && !m["delete_dialog"].value("open", true);
  });
  mn = s["media_notes"];
  ASSERT_EQ(mn["rows"].size(), 2u);
  EXPECT_EQ(mn["rows"][1].value("count", -1), 0) << mn.dump();
  EXPECT_EQ(mn["rows"][1]["frames"], json::array());
  EXPECT_EQ(mn["rows"][1].value("note", "x"), "");
  EXPECT_EQ(mn["kept"], json::array());
  EXPECT_FALSE(mn["delete_dialog"].value("open", true));
  // "note_attachments" is present beside it all along: no images in this review.
  EXPECT_EQ(s["note_attachments"]["rows"], json::array()) << s["note_attachments"].dump();
}

}  // namespace
