// The versions of a shot in the real player: shot_v002.mov found on disk
// beside shot_v001.mov and filed into the version matrix, track B stepped
// through them with "cycle-b"; an EXR sequence kept in v001/v002 folders;
// board data pushed with "build-matrix" and read back with "get-matrix"; a
// version asked of the pipeline and delivered with "media-ready"; and the
// Version Board, drawn with its cells and clicked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Deletes the folder on each call, unlike the media folder below. Call it once per test and keep
// the result; a second call with the same leaf would remove the naming rules or the home of a
// running player.
std::string Root(const std::string& leaf) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-versions" / leaf;
  fs::remove_all(p);
  return p.string();
}

// Created if missing and not emptied, so media made by an earlier run can be used again. It lies
// outside the tree that Root clears.
fs::path Media(const std::string& leaf) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-versions-media" / leaf;
  fs::create_directories(p);
  return p;
}

// Two takes of one shot, 24 and 36 frames, each frame coded with its number.
void MovieVersions(const fs::path& dir) {
  const std::string v1 = e2e::FrameCodedClip("versions_take1_320x240.mp4", 320, 240, "24", 24);
  const std::string v2 = e2e::FrameCodedClip("versions_take2_320x240.mp4", 320, 240, "24", 36);
  // The clips keep their content and get names the naming rule can read. The media folder outlives
  // a run, so without overwriting, a second run would fail on the existing files.
  fs::copy_file(v1, dir / "shot_v001.mov", fs::copy_options::overwrite_existing);
  fs::copy_file(v2, dir / "shot_v002.mov", fs::copy_options::overwrite_existing);
}

// Three EXR frames per version, each version in its own folder; the red of
// every frame tells the version (0.1 for v001, 0.2 for v002).
bool ExrVersions(const fs::path& shot) {
  // Held until the return, so the test for an existing frame and the writing of it fall under the
  // same lock.
  const e2e::FixtureLock fixture_lock(shot.string());
  for (int v = 1; v <= 2; ++v) {
    const fs::path dir = shot / ("v00" + std::to_string(v));
    fs::create_directories(dir);
    for (int f = 1001; f <= 1003; ++f) {
      const fs::path out = dir / ("sq010_sh0040_comp_v00" + std::to_string(v) + "." + std::to_string(f) + ".exr");
      // Frames from an earlier run are kept; the tool is called for the missing ones.
      if (fs::exists(out)) continue;
      // For version 2, frame 1003, the colour is 0.2,0.3,0.3: red from the version, blue from the
      // frame number less 1000. The path is quoted for the shell in case the build folder's name
      // has spaces.
      const std::string cmd = "oiiotool --pattern constant:color=0." + std::to_string(v) + ",0.3,0." +
                              std::to_string(f - 1000) + " 64x48 3 -d half -o '" + out.string() + "' >/dev/null 2>&1";
      // A missing tool also gives a non-zero status, so the test stops at its first assertion
      // instead of waiting for versions that do not exist.
      if (std::system(cmd.c_str()) != 0) return false;
    }
  }
  return true;
}

// Walks down the matrix and returns null where a step is missing, because indexing a constant
// object with an absent key is undefined. The pointer leads into the caller's matrix and is good
// until that is assigned again or destroyed.
const json* Department(const json& matrix, const std::string& seq, const std::string& shot, const std::string& dept) {
  if (!matrix.contains("sequences") || !matrix["sequences"].contains(seq)) return nullptr;
  const json& s = matrix["sequences"][seq];
  if (!s["shots"].contains(shot) || !s["shots"][shot]["departments"].contains(dept)) return nullptr;
  return &s["shots"][shot]["departments"][dept];
}

// An absent department counts as 0, so this can serve as a polling condition before the player has
// filed anything.
size_t VersionCount(const json& matrix, const std::string& seq, const std::string& shot, const std::string& dept) {
  const json* d = Department(matrix, seq, shot, dept);
  return d ? (*d)["versions"].size() : 0;
}

// A naming rule that reads "shot_v001.mov": the shot word is sequence, shot
// and department at once.
void WriteTakeRule(const std::string& root) {
  // This is the config folder inside the home under root, so the call must come after Root has
  // cleared the tree and before the player starts and reads its rules.
  const fs::path profile = fs::path(root) / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  // For "shot_v001.mov", group 1 is "shot" and group 2 is "001", so both takes are filed under
  // shot / shot / shot, the three keys the tests look up. The raw string needs its own delimiter j
  // because the rule contains a closing bracket followed by a quote, which would end a plain one.
  std::ofstream(profile / "naming_rules.json")
      << R"j({"regex": "^([A-Za-z]+)_v([0-9]+)", "groups": {"sequence": 1, "shot": 1, "department": 1, "version": 2}})j";
}

// Opens v001 alone, waits for v002 to be filed from the disk, then steps track B forwards and back
// and tries both ends of the list.
TEST(VersionsE2E, MovieTakesFoundOnDiskAndSteppedOnTrackB) {
  const fs::path media = Media("movies");
  MovieVersions(media);
  const std::string v1 = (media / "shot_v001.mov").string(), v2 = (media / "shot_v002.mov").string();
  const std::string root = Root("movies");
  WriteTakeRule(root);
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, v1);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // Only v001 was opened; v002 comes from the disk, after it.
  json m = p.RequestUntil({{"cmd", "get-matrix"}}, [](const json& r) { return VersionCount(r, "shot", "shot", "shot") == 2; },
                          30);
  // Checked again after the wait, since the next lines follow the department pointer, which is
  // null if nothing was filed.
  ASSERT_EQ(VersionCount(m, "shot", "shot", "shot"), 2u) << m.dump();
  EXPECT_EQ(m.value("naming_regex", ""), "^([A-Za-z]+)_v([0-9]+)");
  // Refers into m, which therefore must not be assigned again while this is in use.
  const json& versions = (*Department(m, "shot", "shot", "shot"))["versions"];
  EXPECT_EQ(versions[0].value("name", ""), "v001");
  EXPECT_EQ(versions[0].value("path", ""), v1);
  EXPECT_EQ(versions[1].value("name", ""), "v002");
  EXPECT_EQ(versions[1].value("path", ""), v2);
  EXPECT_TRUE(versions[1].value("available", false));
  EXPECT_NE(p.Log().find("[Versions] shot shot: 1 other version(s) filed from the disk"), std::string::npos) << p.Log();

  // Stepping B: refusals first, then through the versions.
  const struct {
    const char* direction;
    const char* reason;
  } refusals[] = {{"next", "A/B mode is off"}, {"up", "direction must be \"prev\" or \"next\""}};
  // Both requests run before track B is set. "up" is refused for its direction although A/B mode
  // is off as well, so the direction is tested before the mode.
  for (const auto& r : refusals) {
    const json reply = p.Request({{"cmd", "cycle-b"}, {"direction", r.direction}});
    EXPECT_EQ(reply.value("status", ""), "error") << reply.dump();
    EXPECT_EQ(reply.value("reason", ""), r.reason) << reply.dump();
  }
  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", v1}}).value("status", ""), "ok");
  // The ok above accepts the request; the version shows in the status once track B has taken the
  // clip.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s.contains("track_b") && s["track_b"].value("version", "") == "v001";
  }, 20);
  ASSERT_EQ(st["track_b"].value("version", ""), "v001") << st["track_b"].dump();
  EXPECT_EQ(st["track_b"]["version_next"], "v002");
  // v001 is the first in the list, so there is no earlier neighbour to name.
  EXPECT_TRUE(st["track_b"]["version_prev"].is_null());
  ASSERT_EQ(st["track_b"]["versions"].size(), 2u);
  EXPECT_TRUE(st["track_b"]["versions"][0].value("current", false));

  // Compare turns on with the next drawn frame; a refused step changes nothing.
  json reply = p.RequestUntil({{"cmd", "cycle-b"}, {"direction", "prev"}},
                              [](const json& r) { return r.value("reason", "") != "A/B mode is off"; }, 20);
  // Asking for "prev" makes the repeated request harmless: it is refused while compare is off, and
  // refused again at v001 once it is on, so polling cannot move track B.
  EXPECT_EQ(reply.value("reason", ""), "no version before v001") << reply.dump();
  reply = p.Request({{"cmd", "cycle-b"}, {"direction", "next"}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  EXPECT_EQ(reply.value("from", ""), "v001");
  EXPECT_EQ(reply.value("version", ""), "v002");
  EXPECT_EQ(reply.value("path", ""), v2);
  // The file is on disk, so the step loads it at once and asks nothing of the pipeline.
  EXPECT_FALSE(reply.value("requested", true));
  // Waits for the new version and for the record of the step together, as the checks below read
  // both.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s.contains("track_b") && s["track_b"].value("version", "") == "v002" &&
           s["track_b"]["last_version_step"].is_object();
  }, 20);
  EXPECT_EQ(st["track_b"].value("version", ""), "v002") << st["track_b"].dump();
  ASSERT_TRUE(st["track_b"]["last_version_step"].is_object()) << st["track_b"].dump();
  EXPECT_EQ(st["track_b"]["last_version_step"].value("direction", ""), "next");
  EXPECT_EQ(st["track_b"]["last_version_step"].value("from", ""), "v001");
  EXPECT_EQ(st["track_b"]["last_version_step"].value("to", ""), "v002");
  EXPECT_TRUE(st["track_b"]["versions"][1].value("current", false));
  // Stepping past the last version is refused and does not wrap round to v001, so the "prev" after
  // it still starts from v002.
  reply = p.Request({{"cmd", "cycle-b"}, {"direction", "next"}});
  EXPECT_EQ(reply.value("reason", ""), "no version after v002") << reply.dump();
  reply = p.Request({{"cmd", "cycle-b"}, {"direction", "prev"}});
  EXPECT_EQ(reply.value("version", ""), "v001") << reply.dump();
}

// One player goes through the whole chain, and later parts lean on earlier ones: the board data
// reuses the path of v001, the delivery fills in VER-4, and the drawn board and its click depend
// on both.
TEST(VersionsE2E, SequenceVersionFoldersBoardDataAndTheVersionBoard) {
  const fs::path shot = Media("exr") / "sh0040";
  ASSERT_TRUE(ExrVersions(shot));
  // The first frame is opened in the name of the sequence, and the matrix is expected to file v002
  // by its first frame too.
  const std::string v1 = (shot / "v001" / "sq010_sh0040_comp_v001.1001.exr").string();
  const std::string v2 = (shot / "v002" / "sq010_sh0040_comp_v002.1001.exr").string();
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(Root("exr"), v1);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // v002's folder beside v001's is found and filed after v001.
  json m = p.RequestUntil({{"cmd", "get-matrix"}},
                          [](const json& r) { return VersionCount(r, "sq010", "sh0040", "comp") == 2; }, 30);
  ASSERT_EQ(VersionCount(m, "sq010", "sh0040", "comp"), 2u) << m.dump();
  const json& found = (*Department(m, "sq010", "sh0040", "comp"))["versions"];
  EXPECT_EQ(found[1].value("name", ""), "v002");
  EXPECT_EQ(found[1].value("path", ""), v2) << "the first frame stands for the sequence";

  // Board data round trip, with one version that is not here.
  const json build = {
      {"cmd", "build-matrix"},
      {"sequence", "sq020"},
      {"id", "SEQ-20"},
      {"shots", json::array({json{{"name", "sh0100"},
                                  {"id", "SH-100"},
                                  {"departments",
                                   {{"anim", json::array({json{{"version", "v003"}, {"version_id", "VER-3"},
                                                               {"path", v1}, {"playlist", false}},
                                                          json{{"version", "v004"}, {"version_id", "VER-4"},
                                                               {"available", false}, {"active", true}}})}}}},
                             json{{"departments", {{"light", {{"version", "v001"}, {"available", false}}}}}}})}};
  // The data covers several shapes at once: a version with a path, one marked as not available but
  // active, a shot without a name, and a department given as a single object instead of a list.
  json reply = p.Request(build);
  // Compares the whole reply, so an additional field such as a warning would fail here.
  ASSERT_EQ(reply, (json{{"status", "ok"}, {"cmd", "build-matrix"}})) << reply.dump();
  EXPECT_EQ(p.Request({{"cmd", "build-matrix"}, {"shots", json::array()}}).value("status", ""), "error");
  m = p.Request({{"cmd", "get-matrix"}});
  ASSERT_TRUE(m["sequences"].contains("sq020")) << m.dump();
  EXPECT_EQ(m["sequences"]["sq020"].value("id", ""), "SEQ-20");
  EXPECT_EQ(m["sequences"]["sq020"]["shots"]["sh0100"].value("id", ""), "SH-100");
  EXPECT_TRUE(m["sequences"]["sq020"]["shots"].contains("UnknownShot"));
  const json* anim = Department(m, "sq020", "sh0100", "anim");
  ASSERT_NE(anim, nullptr) << m.dump();
  // An index into the versions, not a version number: v004 carries the active mark and is second
  // in the list.
  EXPECT_EQ(anim->value("active_version", -1), 1);
  ASSERT_EQ((*anim)["versions"].size(), 2u);
  EXPECT_EQ((*anim)["versions"][0].value("id", ""), "VER-3");
  EXPECT_EQ((*anim)["versions"][0].value("path", ""), v1);
  EXPECT_FALSE((*anim)["versions"][1].value("available", true));
  EXPECT_FALSE((*anim)["versions"][1].value("requested", true));
  // VER-3 was sent with the path of v001, which had been filed under comp. A path belongs to one
  // department, so comp drops from 2 versions to 1 and keeps v002.
  EXPECT_EQ(VersionCount(m, "sq010", "sh0040", "comp"), 1u) << "the path moved to the board's department";

  // Asking the pipeline for the missing version, then its delivery.
  const struct {
    json request;
    const char* reason;
  } refusals[] = {
      {{{"cmd", "play-version"}, {"track", "X"}}, "version_id is needed"},
      {{{"cmd", "play-version"}, {"version_id", "VER-4"}, {"track", 2}}, "track must be \"A\" or \"B\""},
      {{{"cmd", "play-version"}, {"version_id", "NOPE"}},
       "no version NOPE on the Version Board, or its format is not in this build"},
      {{{"cmd", "media-ready"}, {"version_id", "VER-4"}}, "version_id, and a path or an error, are needed"},
      {{{"cmd", "media-ready"}, {"version_id", "NOPE"}, {"path", v2}}, "no version NOPE on the Version Board"},
  };
  // None of these may leave a request open, as the good request comes after them. The first has a
  // bad track as well as no id and is refused for the id; the numeric track gets the same plain
  // reason as a wrong letter would.
  for (const auto& r : refusals) {
    reply = p.Request(r.request);
    EXPECT_EQ(reply.value("status", ""), "error") << reply.dump();
    EXPECT_EQ(reply.value("reason", ""), r.reason) << reply.dump();
  }
  // No track is given, and the reply shows that A is the default.
  reply = p.Request({{"cmd", "play-version"}, {"version_id", "VER-4"}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  EXPECT_TRUE(reply.value("requested", false));
  EXPECT_EQ(reply.value("track", ""), "A");
  // The request goes out as an event of its own, apart from the reply, and names shot and
  // department so that the receiver need not look up the id.
  const json event = p.WaitEvent([](const json& e) { return e.value("event", "") == "media-request"; }, 10);
  EXPECT_EQ(event.value("version_id", ""), "VER-4") << event.dump();
  EXPECT_EQ(event.value("shot", ""), "sh0100");
  EXPECT_EQ(event.value("department", ""), "anim");
  EXPECT_EQ(event.value("track", ""), "A");
  m = p.Request({{"cmd", "get-matrix"}});
  // The mark stays on the version until the delivery arrives.
  EXPECT_TRUE((*Department(m, "sq020", "sh0100", "anim"))["versions"][1].value("requested", false));
  // The v002 frames play the part of the delivered media. The reply takes its track from the open
  // request, as this message names none.
  reply = p.Request({{"cmd", "media-ready"}, {"version_id", "VER-4"}, {"path", v2}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  EXPECT_TRUE(reply.value("played", false)) << reply.dump();
  EXPECT_EQ(reply.value("track", ""), "A");
  m = p.Request({{"cmd", "get-matrix"}});
  // Looked up again because m was just replaced. Delivery changes the version in place, so it
  // keeps index 1.
  const json& delivered = (*Department(m, "sq020", "sh0100", "anim"))["versions"][1];
  EXPECT_TRUE(delivered.value("available", false));
  EXPECT_FALSE(delivered.value("requested", true));
  EXPECT_EQ(delivered.value("path", ""), v2);
  // A second answer finds no open request and plays nothing.
  reply = p.Request({{"cmd", "media-ready"}, {"version_id", "VER-4"}, {"path", v2}});
  EXPECT_FALSE(reply.value("played", true)) << reply.dump();
  EXPECT_FALSE(reply.contains("track"));

  // Back on v001's row: the board shows the sequence that holds it, sq020.
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 0}}).value("status", ""), "ok");
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("currentPlaylistIdx", -1) == 0;
  }, 20);
  ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 0);

  // The Version Board, from the Window menu.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Window");
  }, 20);
  // The middle of a left, top, right, bottom rectangle, cut to whole pixels. It returns numbers
  // and not references, so s can be assigned again after each use.
  const auto centre = [](const json& r) {
    return std::pair<int, int>{int((r[0].get<double>() + r[2].get<double>()) / 2),
                               int((r[1].get<double>() + r[3].get<double>()) / 2)};
  };
  auto [wx, wy] = centre(s["main_menu"]["titles"]["Window"]);
  ASSERT_TRUE(p.ClickWindow(wx, wy, 1));
  // Menu items are listed under their full label, including the part after the marks.
  const std::string item = "Versions###Version Board";
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("open", "") == "Window" && st["main_menu"]["items"].contains(item);
  }, 10);
  ASSERT_TRUE(s["main_menu"]["items"].contains(item)) << s["main_menu"].dump();
  auto [ix, iy] = centre(s["main_menu"]["items"][item]);
  ASSERT_TRUE(p.ClickWindow(ix, iy, 1));
  // The board may report no cells, or empty ones, before it is laid out. Testing for an empty list
  // first keeps the index 0 valid.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["version_board_ui"].is_object() && !st["version_board_ui"]["cells"].empty() &&
           st["version_board_ui"]["cells"][0].is_array();
  }, 20);
  ASSERT_TRUE(s["version_board_ui"].is_object()) << s.dump().substr(0, 2000);
  const json& board = s["version_board_ui"];
  EXPECT_EQ(board["frozen"], json::array({1, 1}));
  // Shots sh0100 and UnknownShot, departments anim and light.
  ASSERT_EQ(board["headers"].size(), 3u) << board.dump();
  ASSERT_EQ(board["depts"].size(), 2u) << board.dump();
  // Two departments by two shots, one department after the other: 0 is anim of sh0100, 1 anim of
  // UnknownShot, 2 light of sh0100 and 3 light of UnknownShot.
  ASSERT_EQ(board["cells"].size(), 4u) << board.dump();
  EXPECT_TRUE(board["cells"][0].is_array()) << "sh0100 has anim";
  EXPECT_TRUE(board["cells"][1].is_null()) << "UnknownShot has no anim";
  EXPECT_TRUE(board["cells"][3].is_array()) << "UnknownShot has light";

  // The card is drawn: its pixels differ from the window around the table.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  e2e::SaveWindowPpm(p, Root("board-shot") + "/board.ppm");
  const json& cell = board["cells"][0];
  const int cx = int((cell[0].get<double>() + cell[2].get<double>()) / 2);
  const int cy = int(cell[1].get<double>()) + 20;  // inside the thumbnail area
  // Both points are read from the same captured picture, so a redraw between them cannot cause the
  // difference.
  const e2e::Rgb inside = p.WindowPixel(rgb, w, cx, cy);
  const e2e::Rgb label_cell = p.WindowPixel(rgb, w, int(board["depts"][0][0].get<double>()) + 2,
                                            int(board["depts"][0][1].get<double>()) + 20);
  EXPECT_FALSE(e2e::Near(inside, label_cell, 4)) << e2e::Text(inside) << " vs " << e2e::Text(label_cell);

  // A click on anim's card, the delivered v004 (not on screen), loads its row.
  ASSERT_TRUE(p.InjectClickRect(board["cells"][0]));
  // Row 0 is v001, and the delivery of v004 made row 1. The card stands for the active version, so
  // the click leads to row 1.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("currentPlaylistIdx", -1) == 1;
  }, 20);
  EXPECT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1);
}

// The viewer's "Versions" submenu lists the takes the disk discovery filed
// beside the one on screen and switches track A to the one chosen.
TEST(VersionsE2E, VersionsMenuListsTheTakesAndSwitchesTrackA) {
  // A media folder of its own keeps the discovery from seeing files of the other tests.
  const fs::path media = Media("menu");
  MovieVersions(media);
  const std::string v1 = (media / "shot_v001.mov").string(), v2 = (media / "shot_v002.mov").string();
  const std::string root = Root("menu");
  WriteTakeRule(root);
  std::unique_ptr<e2e::Player> player = e2e::StartWithTallTimeline(root, v1);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json found = p.RequestUntil({{"cmd", "get-matrix"}},
                                    [](const json& r) { return VersionCount(r, "shot", "shot", "shot") == 2; }, 30);
  ASSERT_EQ(VersionCount(found, "shot", "shot", "shot"), 2u) << found.dump();
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    // The picture has no usable size until a frame is shown, and a click in the middle of an empty
    // rectangle could miss it.
    return s.contains("viewport") && s["viewport"].contains("picture_rect") &&
           s["viewport"]["picture_rect"][2].get<double>() > 1;
  }, 20);
  const json& pr = st["viewport"]["picture_rect"];
  // This rectangle is x, y, width, height, unlike the menu rectangles, so half the size is added
  // to the corner: [100, 50, 640, 480] gives (420, 290).
  const int cx = int(pr[0].get<double>() + pr[2].get<double>() / 2), cy = int(pr[1].get<double>() + pr[3].get<double>() / 2);
  // Button 3 is the right one, which opens the viewer's context menu.
  ASSERT_TRUE(p.ClickWindow(cx, cy, 3));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["main_menu"]["context"].value("open", false) && s["main_menu"]["context"]["items"].contains("Versions");
  }, 10);
  ASSERT_TRUE(st["main_menu"]["context"]["items"].contains("Versions")) << st["main_menu"].dump();
  const json& vr = st["main_menu"]["context"]["items"]["Versions"];
  const int mx = int((vr[0].get<double>() + vr[2].get<double>()) / 2), my = int((vr[1].get<double>() + vr[3].get<double>()) / 2);
  // The label carries the index in the list, counted from 0, so v002 is version1 and v001 is
  // version0.
  const std::string item = "v002##version1";
  st = e2e::OpenContextSubmenu(p, mx, my, item, 20);
  ASSERT_TRUE(st["main_menu"]["context"]["items"].contains(item)) << st["main_menu"]["context"].dump();
  EXPECT_TRUE(st["main_menu"]["context"]["items"].contains("v001##version0"));
  const json& ir = st["main_menu"]["context"]["items"][item];
  const int sx = int((ir[0].get<double>() + ir[2].get<double>()) / 2), sy = int((ir[1].get<double>() + ir[3].get<double>()) / 2);
  // The pointer first goes sideways along the "Versions" row into the submenu and then down to the
  // item. A slanted path could cross other rows of the parent menu and close the submenu on the
  // way.
  p.MovePointer(sx, my);
  p.MovePointer(sx, sy);
  ASSERT_TRUE(p.ClickWindow(sx, sy, 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playback"].value("currentPlaylistIdx", -1) == 1; },
                      20);
  EXPECT_EQ(st["playback"].value("currentPlaylistIdx", -1), 1) << "v002 became a row and is on screen";
  const json m = p.Request({{"cmd", "get-matrix"}});
  // The chosen take enters the playlist under a path the matrix already holds, so the count stays
  // at 2 instead of growing to 3.
  EXPECT_EQ(VersionCount(m, "shot", "shot", "shot"), 2u) << "the new row is the version already filed: " << m.dump();
  // The default "x" tells a missing field from an empty one: only a version reported as empty
  // passes.
  EXPECT_EQ(p.Request({{"cmd", "status"}})["track_b"].value("version", "x"), "") << "track B is untouched";
}

}  // namespace
