// The tracker line of the "Review Notes" tab in the running player with no
// tracker site: the chooser with its placeholder, "Not connected" in its
// pill, "Connect...", a disabled "Publish..." with its reason, no count
// button, and "Finish Review", held back while a shot is undecided, then
// running the offline finish to the export offer with its "review-finished"
// event. The classic tab draws the same line plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The type check comes first because value() throws on anything but an object, so a reply that is
// null or an array counts as a failure instead of ending the test with an exception.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }
// Rectangles are [x0, y0, x1, y1]. Only the width is tested, so [10, 5, 10, 20] counts as not
// drawn, and so does the null of an absent control.
bool Drawn(const json& r) { return r.is_array() && r.size() == 4 && r[2].get<double>() > r[0].get<double>(); }

struct TrackerLineE2E : ::testing::Test {
  std::string base = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-notes-tracker-line").string();
  // Path of the playlist the last Open wrote. The first test reads it back and puts its edited
  // copy in the same directory.
  std::string vpl;

  // `kept`, when given, is the profile's session configuration.
  std::unique_ptr<e2e::Player> Open(const std::string& leaf, const std::vector<int>& statuses,
                                    const json& kept = nullptr) {
    // Each test passes its own leaf, which keeps its playlist, home and player directories apart
    // from the other test's.
    const std::string root = e2e::FreshDir(base + "/" + leaf);
    json rows = json::array();
    for (size_t i = 0; i < statuses.size(); ++i) {
      const std::string clip = e2e::FrameCodedClip("tracker_line_" + std::to_string(i) + ".mp4", 320, 180, "24", 24);
      // Every failed step in here returns nullptr, so a caller has to assert the pointer before
      // using it.
      if (clip.empty()) return nullptr;
      rows.push_back({{"path", clip}, {"is_video", true}, {"notes", "note " + std::to_string(i)}, {"status", statuses[i]}});
    }
    vpl = root + "/review.vpl";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before load-playlist names it.
    std::ofstream(vpl) << json{{"playlist", rows}}.dump(2);
    // The default nullptr becomes a JSON null, which is no object, so no configuration is written
    // and the shorter constructor below is used. A given configuration is written before the
    // player is created on that home.
    if (kept.is_object()) {
      fs::create_directories(e2e::ConfigOf(root + "/home").parent_path());
      std::ofstream(e2e::ConfigOf(root + "/home")) << kept.dump(2);
    }
    auto p = kept.is_object() ? std::make_unique<e2e::Player>(root + "/player", root + "/home",
                                                              std::vector<std::string>{}, std::vector<std::string>{}, true)
                              : std::make_unique<e2e::Player>(root + "/player", std::vector<std::string>{});
    if (!p->Connect(20)) return nullptr;
    if (!Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "complete"}}))) return nullptr;
    if (!Ok(p->Request({{"cmd", "load-playlist"}, {"path", vpl}}, 30))) return nullptr;
    p->Request({{"cmd", "pause"}});
    if (!p->MoveResize(0, 0, 1600, 1000)) return nullptr;
    return p;
  }

  // Opens the tab through its tab in the panel's bar, then waits until the
  // tracker line held still over two drawn frames.
  json ShowTab(e2e::Player& p) {
    json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
      for (const json& t : s["density_ui"]["panels"][0]["tab_bar"].value("tabs", json::array()))
        if (t.value("label", "") == "Review Notes") return true;
      return false;
    }, 30);
    for (const json& t : st["density_ui"]["panels"][0]["tab_bar"]["tabs"])
      if (t.value("label", "") == "Review Notes") {
        EXPECT_TRUE(p.InjectClickRect(t["rect"]));
      }
    // A null key means "not ready yet". The key holds all six rectangles, so a move of any one of
    // them counts as the line still moving.
    return p.StatusSettled([](const json& s) {
      const json& n = s["review_notes_ui"];
      if (!n.is_object() || !Drawn(n["finish_review"])) return json();
      return json{n["tracker_list"], n["tracker_state"], n["connect"], n["publish"], n["finish_review"], n["settings"]};
    });
  }

  // A click once the pointer rests over the rectangle for a few frames.
  void Click(e2e::Player& p, const json& rect) {
    // ASSERT leaves only this helper, not the test that called it, which carries on after the
    // recorded failure.
    ASSERT_TRUE(Drawn(rect)) << rect.dump();
    // The pointer goes to the middle: [100, 40, 180, 60] gives (140, 50).
    p.DebugMouse({{"x", 0.5 * (rect[0].get<double>() + rect[2].get<double>())},
                  {"y", 0.5 * (rect[1].get<double>() + rect[3].get<double>())}});
    // The frame count is read after the pointer has moved, so the frames waited for follow the
    // move: from 120, the wait ends at 123.
    const long at = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
    p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 3; }, 10);
    EXPECT_TRUE(p.InjectClickRect(rect));
  }

  // Returns a reference into the status passed in, so that status must outlive its use.
  static const json& Finish(const json& s) { return s["ui_level_ui"]["finish_review"]; }
};

TEST_F(TrackerLineE2E, NoSiteLineAndItsFinishReviewRunsTheOfflineFinish) {
  // The first shot has a decision, and the second, with status 0, has none.
  auto p = Open("offline", {1, 0});
  ASSERT_TRUE(p);
  json st = ShowTab(*p);
  // This refers into st and is valid only until st is assigned again, so later steps look the tab
  // up afresh.
  const json& n = st["review_notes_ui"];
  ASSERT_TRUE(n.is_object());
  EXPECT_TRUE(n["skinned"].get<bool>());
  for (const char* k : {"tracker_list", "tracker_state", "connect", "publish", "finish_review", "settings"})
    EXPECT_TRUE(Drawn(n[k])) << k << " " << n[k].dump();
  EXPECT_TRUE(n["publish_n"].is_null()) << "no count button without a site";
  const json& t = n["tracker"];
  EXPECT_EQ(t["state"], "Not connected");
  EXPECT_EQ(t["entries"], (json::array({{{"label", "Vestrel Engine (coming soon)"}, {"site", ""}, {"enabled", false}}})));
  EXPECT_EQ(t["can_publish"], false);
  EXPECT_EQ(t["publish_why"], "Connect to a tracker first.");
  EXPECT_EQ(t["summary"], "");
  EXPECT_EQ(t["not_linked"], 0);
  // In reading order, each on the line of the one before or below it, and
  // none past the panel's list.
  const char* order[] = {"tracker_list", "tracker_state", "connect", "publish", "finish_review", "settings"};
  for (size_t i = 1; i < std::size(order); ++i) {
    const json &a = n[order[i - 1]], &b = n[order[i]];
    // Sharing a line means overlapping in height, not having equal tops. After [10, 100, 60, 120],
    // [70, 102, 120, 122] overlaps and starts past 60, so it is to the right; [10, 124, 60, 144]
    // has wrapped and passes as below.
    const bool same_line = b[1].get<double>() < a[3].get<double>() && b[3].get<double>() > a[1].get<double>();
    const bool right = same_line && b[0].get<double>() > a[2].get<double>();
    // One pixel of slack lets a wrapped row touch the row above it.
    const bool below = b[1].get<double>() >= a[3].get<double>() - 1;
    EXPECT_TRUE(right || below) << order[i] << " " << b.dump() << " after " << a.dump();
    EXPECT_LE(b[2].get<double>(), n["list"][2].get<double>() + 1) << order[i];
  }
  // The state pill is drawn over the line's background.
  {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p->ReadWindow(w, h, rgb));
    const json& pill = n["tracker_state"];
    const int py = static_cast<int>(0.5 * (pill[1].get<double>() + pill[3].get<double>()));
    // Both samples are taken at the pill's middle height, one 4 px inside its left edge and one 3
    // px outside: an edge at 300 gives x = 304 and 297.
    const auto inside = p->WindowPixel(rgb, w, static_cast<int>(pill[0].get<double>()) + 4, py);
    const auto outside = p->WindowPixel(rgb, w, static_cast<int>(pill[0].get<double>()) - 3, py);
    EXPECT_NE(std::make_tuple(inside.r, inside.g, inside.b), std::make_tuple(outside.r, outside.g, outside.b))
        << "no pill at the state's place";
  }

  // A shot without a decision holds Finish Review back.
  Click(*p, n["finish_review"]);
  // The stage is expected to stay as it was, so there is no change to wait for. Four more frames
  // give the click time to act before the check.
  const long at = p->Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
  st = p->RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0L) >= at + 4; }, 10);
  EXPECT_EQ(Finish(st)["stage"], "idle");

  // Every shot decided: Finish Review saves and offers the notes.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "load-playlist"}, {"path", [&] {
                               std::ifstream in(vpl);
                               json doc = json::parse(in);
                               doc["playlist"][1]["status"] = 2;
                               const std::string path = (fs::path(vpl).parent_path() / "decided.vpl").string();
                               std::ofstream(path) << doc.dump(2);
                               return path;
                             }()}}, 30)));
  st = p->StatusSettled([](const json& s) {
    const json& r = s["review_notes_ui"];
    return r.is_object() && r["cards"].size() == 2 ? r["finish_review"] : json();
  });
  Click(*p, st["review_notes_ui"]["finish_review"]);
  // All three conditions are awaited together because the checks below read the window's text and
  // buttons, not just the stage.
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    const json& f = Finish(s);
    return f["stage"] == "export_offer" && f["saved"].get<bool>() && f["window"].is_object();
  }, 30);
  ASSERT_EQ(Finish(st)["stage"], "export_offer") << Finish(st).dump();
  EXPECT_EQ(Finish(st)["window"]["text"], "Review saved. Export the review notes?");
  for (const char* b : {"PDF", "CSV", "HTML", "Not Now"}) EXPECT_TRUE(Finish(st)["window"]["buttons"].contains(b)) << b;
  const json ev = p->WaitEvent([](const json& e) { return e.value("event", "") == "review-finished"; }, 10);
  // The whole object is compared, so an extra field fails too. The counts are 0 although the
  // playlist has two notes and two decisions, since nothing was published. The extra parentheses
  // keep the macro from splitting the braces at their commas.
  EXPECT_EQ(ev, (json{{"event", "review-finished"}, {"published", false}, {"notes", 0}, {"statuses", 0},
                      {"not_linked", 0}}));
  // The saved playlist holds both decisions.
  {
    std::ifstream in(fs::path(vpl).parent_path() / "decided.vpl");
    // With exceptions off, a missing or broken file gives a discarded value, which the object
    // check below turns into a plain failure.
    const json doc = json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    // The fallback of -1 tells a missing status from the undecided 0.
    EXPECT_EQ(doc["playlist"][0].value("status", -1), 1);
    EXPECT_EQ(doc["playlist"][1].value("status", -1), 2);
  }
  st = p->StatusSettled([](const json& s) { return Finish(s)["window"].is_object() ? Finish(s)["window"]["buttons"].value("Not Now", json()) : json(); });
  Click(*p, Finish(st)["window"]["buttons"]["Not Now"]);
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return Finish(s)["stage"] == "idle" && Finish(s)["window"].is_null();
  }, 20);
  EXPECT_EQ(Finish(st)["stage"], "idle");
  // Counted after the offer has closed, over all events gathered so far, so a second one sent by
  // "Not Now" would show up here.
  EXPECT_EQ(std::count_if(p->events().begin(), p->events().end(),
                          [](const json& e) { return e.value("event", "") == "review-finished"; }),
            1)
      << "one finish, one event";
}

TEST_F(TrackerLineE2E, TheClassicTabDrawsTheSameLinePlainly) {
  // The single shot is already decided, so Finish Review is not held back in this test.
  auto p = Open("classic", {1}, json{{"ui_level", "complete"}, {"appearance", "classique"}});
  ASSERT_TRUE(p);
  json st = ShowTab(*p);
  // Settles again on a status that reports the plain drawing, so the rectangles read below belong
  // to it.
  st = p->StatusSettled([](const json& s) {
    const json& n = s["review_notes_ui"];
    return n.is_object() && !n["skinned"].get<bool>() ? json{n["tracker_state"], n["finish_review"]} : json();
  });
  const json& n = st["review_notes_ui"];
  ASSERT_FALSE(n["skinned"].get<bool>());
  for (const char* k : {"tracker_list", "tracker_state", "connect", "publish", "finish_review", "settings"})
    EXPECT_TRUE(Drawn(n[k])) << k;
  EXPECT_EQ(n["tracker"]["state"], "Not connected");
  // The list's top may lie at most one pixel above the filter's bottom edge: with that edge at 80,
  // it must be greater than 79.
  EXPECT_GT(n["tracker_list"][1].get<double>(), n["only"][3].get<double>() - 1) << "under the filter";
  Click(*p, n["finish_review"]);
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) { return Finish(s)["stage"] == "export_offer"; }, 30);
  EXPECT_EQ(Finish(st)["stage"], "export_offer");
}

}  // namespace
