// Two takes of a shot in the running player, compared: the labels' menus
// offer the shot's other versions and put one on B; the essential "Compare"
// menu switches the views; the divider's menu loads B and locks a track's
// frame; a row's review context is given from outside; and while paused, B's
// neighbouring versions of an EXR sequence are read ahead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Creates the folder on demand and leaves earlier contents in place. It lies outside the per-test
// roots that Start deletes, so clips and EXR files made by one run are still there for the next.
fs::path Media(const std::string& leaf) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-compare-menus-media" / leaf;
  fs::create_directories(p);
  return p;
}

// shot_v001.mov (24 frames) and shot_v002.mov (36), each frame coded with
// its number.
std::vector<std::string> Takes() {
  // The clips are made under other names and copied, because the copies' names are what the naming
  // rule reads: "shot_v001.mov" and "shot_v002.mov" must differ in nothing but the version to
  // count as two takes of one shot. Overwriting lets each test call this again.
  const fs::path dir = Media("movies");
  const std::string v1 = e2e::FrameCodedClip("compare_menus_take1.mp4", 320, 240, "24", 24);
  const std::string v2 = e2e::FrameCodedClip("compare_menus_take2.mp4", 320, 240, "24", 36);
  fs::copy_file(v1, dir / "shot_v001.mov", fs::copy_options::overwrite_existing);
  fs::copy_file(v2, dir / "shot_v002.mov", fs::copy_options::overwrite_existing);
  // The order matters to the callers: where the whole list goes to Start, takes[0] is playlist row
  // 0 (v001) and takes[1] is row 1 (v002).
  return {(dir / "shot_v001.mov").string(), (dir / "shot_v002.mov").string()};
}

// A complete-level player on a 1920x1080 window; with `take_rule` its naming
// rule reads "shot_v001.mov" (the shot word is sequence, shot and department
// at once), else the default rule holds.
std::unique_ptr<e2e::Player> Start(const std::string& leaf, const std::vector<std::string>& media,
                                   const std::string& extra_config = "", bool take_rule = true) {
  // Each test passes its own leaf, and the tree is wiped first, so no setting, layout or naming
  // rule of an earlier run can leak into this one.
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-compare-menus" / leaf;
  fs::remove_all(root);
  const fs::path profile = root / "home" / "config" / "vestrel-review";
  // An ofstream does not create missing folders and reports nothing by itself when it fails to
  // open, so the profile folder has to exist before the files below are written.
  fs::create_directories(profile);
  // extra_config is pasted between two JSON members, so a non-empty value must be whole members
  // ending in a comma, such as "preload_b_versions": false, with its trailing comma. Each
  // temporary stream is closed at the end of its statement, so the files are complete on disk
  // before the player is constructed below.
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, )" << extra_config
      << R"("window": {"x": 0, "y": 0, "w": 1920, "h": 1080, "max_x": 0, "max_y": 0, "maximized": false}})" << "\n";
  std::ofstream(profile / "imgui.ini") << "[VestrelDock][Layout]\nSplit=bottom,460\n\n";
  std::ofstream(profile / "layout_migrated_v9.txt") << "migrated_v9";
  if (take_rule)
    std::ofstream(profile / "naming_rules.json")
        << R"j({"regex": "^([A-Za-z]+)_v([0-9]+)", "groups": {"sequence": 1, "shot": 1, "department": 1, "version": 2}})j";
  return std::make_unique<e2e::Player>((root / "run").string(), (root / "home").string(), std::vector<std::string>{},
                                       media, true);
}

// The object test comes first because value() throws on a reply that is not an object, for example
// null.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

// Polls the status until the predicate holds or the time is up. The tests repeat the important
// part of the predicate as an assertion on the returned status, so that a wait that ran out shows
// up as a failed check with the status printed.
json Status(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

// Counts from the frame counter read at the call: with the counter at 120 and n = 2 it waits for
// 122 or more. The result of the wait is dropped, so running out of the 10 seconds is not reported
// here; the caller's next check has to notice.
void WaitFrames(e2e::Player& p, int n) {
  const auto frames = [](const json& s) { return s["redraw"].value("frames", 0LL); };
  const long long at = frames(p.Request({{"cmd", "status"}}));
  Status(p, [&](const json& s) { return frames(s) >= at + n; }, 10);
}

// Hovers the middle of `rect` for two drawn frames, then clicks it.
bool HoverClick(e2e::Player& p, const json& rect) {
  // The rect holds two corners, left, top, right, bottom: [100, 40, 180, 60] gives the point (140,
  // 50). A missing item arrives here as a null rect and yields false, so the caller's assertion
  // fails instead of a click landing somewhere arbitrary.
  if (!rect.is_array() || rect.size() != 4) return false;
  const float x = 0.5f * (rect[0].get<float>() + rect[2].get<float>());
  const float y = 0.5f * (rect[1].get<float>() + rect[3].get<float>());
  if (!Ok(p.DebugMouse({{"x", x}, {"y", y}}))) return false;
  WaitFrames(p, 2);
  // Press and release are separate requests, and the release is sent only if the press was
  // accepted.
  return Ok(p.DebugMouse({{"down", true}})) && Ok(p.DebugMouse({{"down", false}}));
}

// Returns a copy of the first item with that label, so it stays usable after the status it came
// from is replaced. Null stands for both "no such menu" and "no such item"; callers test with
// is_object() or is_null() before they read fields.
json ItemIn(const json& menu, const std::string& label) {
  if (!menu.is_object() || !menu["items"].is_array()) return nullptr;
  for (const json& i : menu["items"])
    if (i.value("label", "") == label) return i;
  return nullptr;
}

// The index is 0-based; -1 means the status names no current row.
int Row(const json& s) { return s["playback"].value("currentPlaylistIdx", -1); }

// The order of the steps carries the proof: B starts on the same take as A, is moved to v002
// through its own menu, and only then is A moved to v002 through the other menu. B's path is
// compared after each step.
TEST(CompareMenusE2E, LabelMenusOfferTheOtherTakeAndPutItOnB) {
  const std::vector<std::string> takes = Takes();
  auto player = Start("labels", takes);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  // The test clicks the labels by the rects in the status, so they are asked for at all times
  // before anything waits for them.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ab-label-mode"}, {"value", "always"}})));
  json s = Status(p, [](const json& st) { return Row(st) == 0 && st["track_b"].is_object(); });
  ASSERT_EQ(Row(s), 0);

  // B shows the same take as A: B's menu offers v002 (row 1), A's offers it too.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-track-b"}, {"path", takes[0]}})));
  // Waits for menus and labels together, since the checks below read both and the click takes its
  // rect from this same status.
  s = Status(p, [](const json& st) {
    const json& m = st["viewport"]["ab_label_menus"];
    return m.is_object() && m["B"].size() == 1 && st["viewport"]["ab_labels"].size() == 2;
  });
  const json menus = s["viewport"]["ab_label_menus"];
  ASSERT_EQ(menus["B"].size(), 1u) << s["viewport"].dump();
  EXPECT_EQ(menus["B"][0].value("label", ""), "v002");
  EXPECT_EQ(menus["B"][0].value("kind", -1), 3);
  EXPECT_EQ(menus["B"][0].value("row", -1), 1);
  // A's menu has one entry more than B's: the first is marked on_a, the second is of another kind.
  // The checks go by position, so the order of the entries is part of what is tested.
  ASSERT_EQ(menus["A"].size(), 2u) << menus.dump();
  EXPECT_TRUE(menus["A"][0].value("on_a", false));
  EXPECT_EQ(menus["A"][1].value("kind", -1), 1);
  // The labels name the versions.
  EXPECT_EQ(s["viewport"]["ab_labels"][0].value("text", "").rfind("A v001", 0), 0u) << s["viewport"]["ab_labels"].dump();
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
  // the text may go on after the version, but "A v001" in this place would give npos and fail.
  EXPECT_EQ(s["viewport"]["ab_labels"][1].value("text", "").rfind("B v001", 0), 0u);

  // A click on B's label opens its menu; picking v002 puts row 1 on B.
  ASSERT_TRUE(p.InjectClickRect(s["viewport"]["ab_labels"][1]["rect"]));
  // Being open is not enough: the item must be listed too, because its rect is the target of the
  // next click.
  s = Status(p, [](const json& st) {
    return st["viewport"]["ab_label_menus"]["open_b"].value("open", false) &&
           ItemIn(st["viewport"]["ab_label_menus"]["open_b"], "v002").is_object();
  }, 20);
  const json item = ItemIn(s["viewport"]["ab_label_menus"]["open_b"], "v002");
  ASSERT_TRUE(item.is_object()) << s["viewport"]["ab_label_menus"].dump();
  EXPECT_EQ(s["playback"].value("state", ""), "paused") << "the click on the label is not the picture's";
  ASSERT_TRUE(HoverClick(p, item["rect"]));
  s = Status(p, [](const json& st) { return st["track_b"].value("version", "") == "v002"; });
  EXPECT_EQ(s["track_b"].value("version", ""), "v002") << s["track_b"].dump();
  EXPECT_EQ(s["track_b"].value("path", ""), takes[1]);
  EXPECT_EQ(Row(s), 0) << "A stays on its row";
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));

  // A's menu: v002 on A keeps B where it is.
  s = Status(p, [](const json& st) { return st["viewport"]["ab_labels"].size() == 2; });
  ASSERT_TRUE(p.InjectClickRect(s["viewport"]["ab_labels"][0]["rect"]));
  s = Status(p, [](const json& st) {
    return ItemIn(st["viewport"]["ab_label_menus"]["open_a"], "v002").is_object() &&
           st["viewport"]["ab_label_menus"]["open_a"].value("open", false);
  }, 20);
  // The take already on A is shown as the current choice and cannot be picked again, hence checked
  // but disabled.
  const json on_a = ItemIn(s["viewport"]["ab_label_menus"]["open_a"], "v001");
  ASSERT_TRUE(on_a.is_object()) << s["viewport"]["ab_label_menus"].dump();
  EXPECT_TRUE(on_a.value("checked", false));
  EXPECT_FALSE(on_a.value("enabled", true));
  ASSERT_TRUE(HoverClick(p, ItemIn(s["viewport"]["ab_label_menus"]["open_a"], "v002")["rect"]));
  s = Status(p, [](const json& st) { return Row(st) == 1; });
  EXPECT_EQ(Row(s), 1);
  // Both tracks now show v002. Had the switch of A touched B, for example by exchanging the two,
  // B's path would be takes[0] here.
  EXPECT_EQ(s["track_b"].value("path", ""), takes[1]) << "B was kept for the switch";
}

TEST(CompareMenusE2E, EssentialCompareMenuSwitchesViewsAndPicksAShotForB) {
  const std::vector<std::string> takes = Takes();
  auto player = Start("essential", takes);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-track-b"}, {"path", takes[0]}})));
  // Gives null while the status has no essential toolbar yet. contains() is asked first because
  // operator[] on a const object must not be used with a missing key. The return type is spelled
  // out so that both nullptr and the toolbar convert to json.
  const auto toolbar = [](const json& st) -> json {
    if (!st.contains("ui_level_ui") || !st["ui_level_ui"]["essential"].is_object()) return nullptr;
    return st["ui_level_ui"]["essential"]["toolbar"];
  };
  json last;
  // Beyond the menu and the wipe view being there, "bar" must be equal in two successive accepted
  // polls, so the click does not aim at a place the layout is still moving. last starts as null,
  // so a first bar value X is only remembered; X, Y, Y is accepted at the third poll.
  json s = Status(p, [&](const json& st) {
    const json t = toolbar(st);
    if (!t.is_object() || !t["compare_menu"].is_array() || st["playback"].value("ab_view", "") != "wipe") return false;
    const bool same = t["bar"] == last;
    last = t["bar"];
    return same;
  });
  ASSERT_TRUE(toolbar(s).is_object()) << s["ui_level_ui"].dump().substr(0, 600);

  // Works on s by reference: it clicks the menu's rect from the latest status, so s must be up to
  // date at each call. The caller assigns the returned status back to s, which then holds the
  // opened menu's items and their rects.
  const auto open_menu = [&](const char* wanted) {
    EXPECT_TRUE(HoverClick(p, toolbar(s)["compare_menu"]));
    return Status(p, [&](const json& st) {
      const json t = toolbar(st);
      return t.is_object() && t["menus_open"].value("compare", false) &&
             ItemIn(t["compare_menu_items"], wanted).is_object();
    }, 20);
  };
  s = open_menu("Difference");
  // These checks fix the starting state: the wipe is the checked view and Difference is available
  // but off. Without them the switch below could pass on a view that was already set.
  json items = toolbar(s)["compare_menu_items"];
  ASSERT_TRUE(ItemIn(items, "Difference").is_object()) << toolbar(s).dump();
  EXPECT_TRUE(ItemIn(items, "Wipe").value("checked", false));
  EXPECT_FALSE(ItemIn(items, "Difference").value("checked", true));
  EXPECT_FALSE(ItemIn(items, "Side by Side").value("enabled", true));
  EXPECT_TRUE(ItemIn(items, "A Shot of the Playlist").value("enabled", false));
  EXPECT_TRUE(ItemIn(items, "Other Version").value("enabled", false)) << "v002 is row 1";
  ASSERT_TRUE(HoverClick(p, ItemIn(items, "Difference")["rect"]));
  s = Status(p, [](const json& st) { return st["playback"].value("ab_view", "") == "difference"; });
  EXPECT_EQ(s["playback"].value("ab_view", ""), "difference");
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));

  // Picked again: back to the plain wipe.
  s = open_menu("Difference");
  items = toolbar(s)["compare_menu_items"];
  EXPECT_TRUE(ItemIn(items, "Difference").value("checked", false));
  EXPECT_FALSE(ItemIn(items, "Wipe").value("checked", true));
  // The same item acts as a toggle: with Difference checked, picking it leads to "wipe" rather
  // than keeping the view or going to a third one.
  ASSERT_TRUE(HoverClick(p, ItemIn(items, "Difference")["rect"]));
  s = Status(p, [](const json& st) { return st["playback"].value("ab_view", "") == "wipe"; });
  EXPECT_EQ(s["playback"].value("ab_view", ""), "wipe");
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));

  // "A Shot of the Playlist" > row 1 puts the other take on B.
  s = open_menu("A Shot of the Playlist");
  ASSERT_TRUE(HoverClick(p, ItemIn(toolbar(s)["compare_menu_items"], "A Shot of the Playlist")["rect"]));
  // The submenu's entries are reported in the same compare_menu_items list as the menu's own, so
  // its opening is recognised by "shot_v002" turning up there. Its rect exists only from then on,
  // which is why the status is fetched again before the click.
  s = Status(p, [&](const json& st) {
    const json t = toolbar(st);
    return t.is_object() && ItemIn(t["compare_menu_items"], "shot_v002").is_object();
  }, 20);
  const json shot = ItemIn(toolbar(s)["compare_menu_items"], "shot_v002");
  ASSERT_TRUE(shot.is_object()) << toolbar(s)["compare_menu_items"].dump();
  ASSERT_TRUE(HoverClick(p, shot["rect"]));
  s = Status(p, [&](const json& st) { return st["track_b"].value("path", "") == takes[1]; });
  EXPECT_EQ(s["track_b"].value("path", ""), takes[1]) << s["track_b"].dump();
  EXPECT_EQ(Row(s), 0);
}

TEST(CompareMenusE2E, DividerMenuOffersToReplaceBAndLocksAFrame) {
  const std::vector<std::string> takes = Takes();
  // Only the first take is in the playlist. B gets the second by path, so this test does not
  // depend on a row for B.
  auto player = Start("divider", {takes[0]});
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "seek"}, {"frame", 5}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-track-b"}, {"path", takes[1]}})));
  // frame_a must have reached 5 before the menu is used, since locking takes the frame A shows at
  // that moment. The picture must have a real width as well, because the pointer position below is
  // computed from it.
  json s = Status(p, [](const json& st) {
    return st["wipe"].is_object() && st["wipe"]["picture"][2].get<double>() > 100 &&
           st["viewport"].value("frame_a", -1) == 5 && st["track_b"]["frame_lock"].is_object();
  });
  ASSERT_TRUE(s["wipe"].is_object()) << s.dump().substr(0, 400);
  EXPECT_FALSE(s["track_b"]["frame_lock"]["a"].value("locked", true));
  const json pic = s["wipe"]["picture"];
  // Unlike the item rects, this one is x, y, width, height: [100, 50, 800, 600] gives (500, 230).
  // The x is the picture's middle, where the divider is expected, and the y is 30 percent down.
  const float lx = pic[0].get<float>() + 0.5f * pic[2].get<float>(), ly = pic[1].get<float>() + 0.3f * pic[3].get<float>();
  // Move, press and release are kept two drawn frames apart, so that each is seen by the interface
  // in a frame of its own. The menu counts as open once the wanted item is listed.
  const auto open_menu = [&](const char* wanted) {
    EXPECT_TRUE(Ok(p.DebugMouse({{"x", lx}, {"y", ly}})));
    WaitFrames(p, 2);
    EXPECT_TRUE(Ok(p.DebugMouse({{"right", true}})));
    WaitFrames(p, 2);
    EXPECT_TRUE(Ok(p.DebugMouse({{"right", false}})));
    return Status(p, [&](const json& st) { return ItemIn(st["wipe_menu"], wanted).is_object(); }, 20);
  };
  s = open_menu("Lock Track A Frame");
  const json menu = s["wipe_menu"];
  ASSERT_TRUE(ItemIn(menu, "Lock Track A Frame").is_object()) << menu.dump();
  EXPECT_TRUE(ItemIn(menu, "Replace Version B...").value("enabled", false)) << "B holds a clip";
  // The label depends on B being filled: the entry reads Replace instead of Load, and the two
  // never stand side by side here. The folder entry keeps its Load wording.
  EXPECT_TRUE(ItemIn(menu, "Load Version B...").is_null());
  EXPECT_TRUE(ItemIn(menu, "Load Version B Folder...").is_object());
  EXPECT_TRUE(ItemIn(menu, "Lock Track B Frame").value("enabled", false));
  EXPECT_TRUE(ItemIn(menu, "##LockFrameAInput").is_null()) << "the field shows only while locked";
  ASSERT_TRUE(HoverClick(p, ItemIn(menu, "Lock Track A Frame")["rect"]));
  s = Status(p, [](const json& st) { return st["track_b"]["frame_lock"]["a"].value("locked", false); }, 20);
  ASSERT_TRUE(s["track_b"]["frame_lock"]["a"].value("locked", false)) << s["track_b"]["frame_lock"].dump();
  EXPECT_EQ(s["track_b"]["frame_lock"]["a"].value("frame", -1), 5);

  // The playhead moves on; A keeps showing frame 5, B follows the playhead.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "seek"}, {"frame", 12}})));
  // The wait is on B, because a locked A never gets to 12. Only once B shows 12 does frame_a still
  // being 5 prove the lock; read earlier, A might just not have been updated yet.
  s = Status(p, [](const json& st) {
    return st["playback"].value("currentFrame", -1) == 12 && st["viewport"].value("frame_b", -1) == 12;
  });
  EXPECT_EQ(s["viewport"].value("frame_b", -1), 12);
  EXPECT_EQ(s["viewport"].value("frame_a", -1), 5) << "A is locked";

  // The menu stays open with the locked frame's field; unlocked again, A
  // follows the playhead.
  s = Status(p, [](const json& st) { return ItemIn(st["wipe_menu"], "##LockFrameAInput").is_object(); }, 20);
  EXPECT_TRUE(ItemIn(s["wipe_menu"], "##LockFrameAInput").is_object()) << s["wipe_menu"].dump();
  EXPECT_TRUE(ItemIn(s["wipe_menu"], "Lock Track A Frame").value("checked", false));
  // The rect comes from the new status and not from the copy in menu: the added input field may
  // have moved the items since the first click.
  ASSERT_TRUE(HoverClick(p, ItemIn(s["wipe_menu"], "Lock Track A Frame")["rect"]));
  s = Status(p, [](const json& st) { return st["viewport"].value("frame_a", -1) == 12; });
  EXPECT_EQ(s["viewport"].value("frame_a", -1), 12);
  EXPECT_FALSE(s["track_b"]["frame_lock"]["a"].value("locked", true));

  // B's lock holds B's frame while A follows the playhead back.
  s = Status(p, [](const json& st) { return ItemIn(st["wipe_menu"], "Lock Track B Frame").is_object(); }, 20);
  ASSERT_TRUE(HoverClick(p, ItemIn(s["wipe_menu"], "Lock Track B Frame")["rect"]));
  s = Status(p, [](const json& st) { return st["track_b"]["frame_lock"]["b"].value("locked", false); }, 20);
  ASSERT_EQ(s["track_b"]["frame_lock"]["b"].value("frame", -1), 12) << s["track_b"]["frame_lock"].dump();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "seek"}, {"frame", 3}})));
  // The roles are reversed from the first lock: now A is the track that moves, so A reaching 3 is
  // the sign that the seek has arrived and B's 12 can be judged.
  s = Status(p, [](const json& st) { return st["viewport"].value("frame_a", -1) == 3; });
  EXPECT_EQ(s["viewport"].value("frame_a", -1), 3);
  EXPECT_EQ(s["viewport"].value("frame_b", -1), 12) << "B is locked";
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
}

TEST(CompareMenusE2E, ReviewContextGivenFromOutsideIsKeptPerMedia) {
  const std::vector<std::string> takes = Takes();
  auto player = Start("context", takes);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = Status(p, [](const json& st) { return st["review_context"].is_object() && Row(st) == 0; });
  ASSERT_TRUE(s["review_context"].is_object()) << s.dump().substr(0, 300);
  // "given" lists just the fields set by request. Values derived from the file name, like the
  // version below, appear in the context without being listed.
  EXPECT_EQ(s["review_context"]["given"], json::array());
  EXPECT_EQ(s["review_context"].value("version", ""), "v001") << "derived from the naming rule";
  EXPECT_EQ(s["review_context"].value("index", -1), 0);

  // Each request breaks one rule, two of them right at the limit: 201 characters where 200 are
  // allowed, and index 2 where the two rows are 0 and 1. 1.5 is a number but no row. They run
  // before any valid request, so the lists of given fields below would also reveal a refused
  // artist that had been stored.
  const struct {
    json request;
    const char* reason;
  } refusals[] = {
      {{{"shot", 5}}, "shot: a string"},
      {{{"artist", std::string(201, 'a')}}, "artist: 200 characters at most"},
      {{{"index", 1.5}}, "index: a row of the playlist"},
      {{{"index", 2}}, "index: no such row in the playlist"},
  };
  for (const auto& r : refusals) {
    // The table's entries are const, so the command is added to a copy.
    json req = r.request;
    req["cmd"] = "set-review-context";
    const json reply = p.Request(req);
    EXPECT_EQ(reply.value("status", ""), "error") << reply.dump();
    EXPECT_EQ(reply.value("reason", ""), r.reason) << reply.dump();
  }

  json reply = p.Request({{"cmd", "set-review-context"}, {"shot", "sh010"}, {"project", "Proj"}});
  ASSERT_TRUE(Ok(reply)) << reply.dump();
  EXPECT_EQ(reply["context"].value("shot", ""), "sh010");
  // The extra parentheses keep the macro from splitting at the comma inside the braces. json with
  // braces around strings is an array, so the order counts as well.
  EXPECT_EQ(reply["context"]["given"], (json{"project", "shot"}));
  // A later request for the artist keeps the shot.
  reply = p.Request({{"cmd", "set-review-context"}, {"artist", "Ann"}, {"department", "comp"}});
  // The list has an order of its own: department stands before artist although the request named
  // artist first.
  EXPECT_EQ(reply["context"]["given"], (json{"project", "shot", "department", "artist"}));
  EXPECT_EQ(reply["context"].value("shot", ""), "sh010");
  // An empty text clears what was given: the derived department is back.
  reply = p.Request({{"cmd", "set-review-context"}, {"department", ""}});
  ASSERT_TRUE(Ok(reply)) << reply.dump();
  EXPECT_EQ(reply["context"].value("shot", ""), "sh010");
  // The derived value is "shot" because the test's naming rule takes the sequence, the shot and
  // the department all from its first group, which matches "shot" in shot_v001.mov.
  EXPECT_EQ(reply["context"].value("department", ""), "shot");
  EXPECT_EQ(reply["context"]["given"], (json{"project", "shot", "artist"}));
  // Another row by index keeps its own.
  reply = p.Request({{"cmd", "set-review-context"}, {"index", 1}, {"artist", "Bo"}});
  ASSERT_TRUE(Ok(reply)) << reply.dump();
  // The reply describes the row that was addressed, not the current one: row 0 is still current
  // here, and the status below still shows its "Ann" and "sh010".
  EXPECT_EQ(reply["context"].value("index", -1), 1);
  EXPECT_EQ(reply["context"]["given"], (json{"artist"}));
  EXPECT_EQ(reply["context"].value("shot", ""), "shot") << "derived for row 1";
  s = Status(p, [](const json& st) { return st["review_context"].value("artist", "") == "Ann"; });
  EXPECT_EQ(s["review_context"].value("shot", ""), "sh010") << s["review_context"].dump();
  EXPECT_EQ(s["review_context"].value("department", ""), "shot");
  ASSERT_TRUE(Ok(p.Request({{"cmd", "playlist-play"}, {"index", 1}})));
  // Both conditions are needed: the row and the context's own index are separate parts of the
  // status, and the fields below belong to row 1 only when the context says so.
  s = Status(p, [](const json& st) { return Row(st) == 1 && st["review_context"].value("index", -1) == 1; });
  EXPECT_EQ(s["review_context"]["given"], (json{"artist"})) << s["review_context"].dump();
  EXPECT_EQ(s["review_context"].value("artist", ""), "Bo");
  EXPECT_EQ(s["review_context"].value("version", ""), "v002");
}

// Three EXR frames per version, each version in its own folder; the red of
// every frame tells the version, the blue the frame.
bool ExrVersions(const fs::path& shot, int versions) {
  // The lock object lives until the function returns, so it spans the check for existing files as
  // well as the writing of new ones.
  const e2e::FixtureLock fixture_lock(shot.string());
  for (int v = 1; v <= versions; ++v) {
    const fs::path dir = shot / ("v00" + std::to_string(v));
    fs::create_directories(dir);
    for (int f = 1001; f <= 1003; ++f) {
      const fs::path out = dir / ("sq010_sh0050_comp_v00" + std::to_string(v) + "." + std::to_string(f) + ".exr");
      // Existing files are kept, which saves the work on later runs. After a change to the colour,
      // size or format below, the old files must be deleted or they stay in use.
      if (fs::exists(out)) continue;
      // The digits are appended to "0.", so version 2, frame 1003 gets the colour 0.2,0.3,0.3.
      // This holds for single digits only: version 10 would give 0.10, the same red as version 1,
      // and the name v0010.
      const std::string cmd = "oiiotool --pattern constant:color=0." + std::to_string(v) + ",0.3,0." +
                              std::to_string(f - 1000) + " 64x48 3 -d half -o '" + out.string() + "' >/dev/null 2>&1";
      // A missing oiiotool also ends in a non-zero shell status, so the function returns false and
      // the test stops at its first assertion.
      if (std::system(cmd.c_str()) != 0) return false;
    }
  }
  return true;
}

// Null covers an empty B, a status without read-ahead data and a version that is not a neighbour,
// so a predicate can ask is_object() without checking each level itself.
json PreloadOf(const json& st, const std::string& version) {
  if (!st["track_b"].is_object() || !st["track_b"]["version_preload"].is_object()) return nullptr;
  for (const json& v : st["track_b"]["version_preload"]["versions"])
    if (v.value("version", "") == version) return v;
  return nullptr;
}

// B is put on v002, the middle of three versions, so that it has a neighbour on either side. A
// stays on v001, which leaves v003 as the one version no track shows.
TEST(CompareMenusE2E, PausedInCompareBsNeighbourVersionsAreReadAhead) {
  const fs::path shot = Media("exr") / "sh0050";
  ASSERT_TRUE(ExrVersions(shot, 3));
  const auto first = [&](int v) {
    return (shot / ("v00" + std::to_string(v)) / ("sq010_sh0050_comp_v00" + std::to_string(v) + ".1001.exr")).string();
  };
  // The setting as the session configuration keeps it: off.
  auto player = Start("preload", {first(1)}, R"("preload_b_versions": false, )", false);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "pause"}})));
  // Only v001 was opened, so the other two versions have to be found on disk first. Without this
  // wait B could be set while its neighbours are still unknown. The default naming rule reads
  // sq010, sh0050 and comp from the file names.
  json m = p.RequestUntil({{"cmd", "get-matrix"}}, [](const json& r) {
    return r.contains("sequences") && r["sequences"].contains("sq010") &&
           r["sequences"]["sq010"]["shots"]["sh0050"]["departments"]["comp"]["versions"].size() == 3;
  }, 30);
  ASSERT_EQ(m["sequences"]["sq010"]["shots"]["sh0050"]["departments"]["comp"]["versions"].size(), 3u) << m.dump();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-track-b"}, {"path", first(2)}})));
  json s = Status(p, [](const json& st) {
    return st["track_b"].value("version", "") == "v002" && PreloadOf(st, "v003").is_object();
  });
  ASSERT_EQ(s["track_b"].value("version", ""), "v002") << s["track_b"].dump();
  const json preload = s["track_b"]["version_preload"];
  EXPECT_FALSE(preload.value("enabled", true)) << "read from the session configuration";
  // The neighbours are listed even while the read-ahead is off; B itself, v002, is not among them.
  ASSERT_EQ(preload["versions"].size(), 2u) << preload.dump();
  EXPECT_EQ(preload["versions"][0].value("version", ""), "v001") << "the previous version first";
  EXPECT_EQ(preload["versions"][1].value("version", ""), "v003");
  EXPECT_GT(preload.value("cap_bytes", 0ULL), 0ULL);

  const json bad = p.Request({{"cmd", "set-b-version-preload"}, {"value", "yes"}});
  EXPECT_EQ(bad.value("reason", ""), "value must be true or false") << bad.dump();
  const json on = p.Request({{"cmd", "set-b-version-preload"}, {"value", true}});
  ASSERT_TRUE(Ok(on)) << on.dump();
  EXPECT_TRUE(on.value("value", false));
  // v003 is nowhere else on screen: only the read-ahead brings its frame in.
  s = Status(p, [](const json& st) { return PreloadOf(st, "v003").value("resident", false); }, 30);
  const json v3 = PreloadOf(s, "v003");
  ASSERT_TRUE(v3.value("resident", false)) << s["track_b"]["version_preload"].dump();
  // Frames are counted from 0, not by file number: this is the file ending in .1001.exr.
  EXPECT_EQ(v3.value("frame", -1), 0);
  EXPECT_GT(v3.value("bytes", 0ULL), 0ULL);
  EXPECT_TRUE(s["track_b"]["version_preload"].value("enabled", false));
  // At least, not equal: the total may also include the frame of v001, the other neighbour.
  EXPECT_GE(s["track_b"]["version_preload"].value("held_bytes", 0ULL), v3.value("bytes", 0ULL));

  // The next version is then on B at once.
  const json step = p.Request({{"cmd", "cycle-b"}, {"direction", "next"}});
  ASSERT_TRUE(Ok(step)) << step.dump();
  // Stepping on from v002 gives v003, the version just seen as resident. The step's own record
  // then tells whether it was served from the read-ahead, which the version alone would not show.
  s = Status(p, [](const json& st) {
    return st["track_b"]["last_version_step"].is_object() && st["track_b"].value("version", "") == "v003";
  });
  EXPECT_TRUE(s["track_b"]["last_version_step"].value("preloaded", false)) << s["track_b"]["last_version_step"].dump();
}

}  // namespace
