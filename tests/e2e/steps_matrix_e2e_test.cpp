// A shot whose media all sit in one flat folder, named by no folder rule:
// the steps, the rows of versions and the media warmed beside the picture
// come from the Version Board the pipeline pushes, not from the folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// 24 frames in `colour`, a white bar at x = 10·n so every frame differs.
bool MakeMovie(const fs::path& file, const std::string& colour) {
  fs::create_directories(file.parent_path());
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=" + colour + ":s=320x180:r=24") +
                          " -f lavfi -i " + Q("color=c=white:s=20x180:r=24") + " -filter_complex " +
                          Q("[0][1]overlay=x='t*240':y=0") + " -frames:v 24 -c:v mjpeg -q:v 2 " + Q(file.string());
  return std::system(cmd.c_str()) == 0;
}

struct FlatShot {
  fs::path root;
  std::string blocking, lookdev, take1, take2;
};

FlatShot MakeFlatShot(const std::string& leaf) {
  FlatShot s;
  s.root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-steps-matrix" / leaf;
  fs::remove_all(s.root);
  const fs::path renders = s.root / "renders";
  s.blocking = (renders / "hero_blocking.mov").string();
  s.lookdev = (renders / "hero_lookdev_A.mov").string();
  s.take1 = (renders / "hero_final_take1.mov").string();
  s.take2 = (renders / "hero_final_take2.mov").string();
  if (!MakeMovie(s.blocking, "red") || !MakeMovie(s.lookdev, "green") || !MakeMovie(s.take1, "0x000080") ||
      !MakeMovie(s.take2, "blue"))
    s.root.clear();
  return s;
}

json Board(const FlatShot& s) {
  auto v = [](const char* name, const std::string& path, const char* id) {
    return json{{"version", name}, {"path", path}, {"version_id", id}, {"playlist", false}};
  };
  json comp2 = v("v002", s.take2, "CMP-2");
  comp2["active"] = true;
  const json shot = {{"name", "hero"},
                     {"departments",
                      {{"anim", json::array({v("v003", s.blocking, "ANM-3")})},
                       {"lighting", json::array({v("v001", s.lookdev, "LGT-1")})},
                       {"comp", json::array({v("v001", s.take1, "CMP-1"), comp2})}}}};
  return {{"cmd", "build-matrix"}, {"sequence", "sq100"}, {"shots", json::array({shot})}};
}

std::vector<std::string> StepNames(const json& r) {
  std::vector<std::string> out;
  for (const json& s : r["steps"]) out.push_back(s.value("name", ""));
  return out;
}

TEST(StepsMatrixE2E, StepsOfAShotInAFlatFolderComeFromTheBoard) {
  const FlatShot s = MakeFlatShot("steps");
  ASSERT_FALSE(s.root.empty()) << "fixtures could not be written";
  e2e::Player p((s.root / "player").string(), {s.take2, s.take1});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["playback"].value("out_point", 0) == 23; }, 30);

  // Before the board, nothing names the other steps of the shot.
  json of = p.Request({{"cmd", "steps-of"}});
  ASSERT_EQ(of.value("status", ""), "ok") << of.dump();
  EXPECT_LT(of.value("found", 0), 3) << of.dump();

  const json built = p.Request(Board(s));
  ASSERT_EQ(built.value("status", ""), "ok") << built.dump();
  of = p.RequestUntil({{"cmd", "steps-of"}}, [](const json& r) { return r.value("found", 0) == 3; }, 30);
  ASSERT_EQ(of.value("found", 0), 3) << of.dump();
  EXPECT_EQ(of["sequence"], "sq100");
  EXPECT_EQ(of["shot"], "hero");
  EXPECT_EQ(of["row"], 0);
  EXPECT_EQ(StepNames(of), (std::vector<std::string>{"Anim", "Lighting", "Comp"}));
  EXPECT_EQ(of["current_step"], 2);
  const json& comp = of["steps"][2];
  ASSERT_EQ(comp["versions"].size(), 2u) << comp.dump();
  EXPECT_EQ(comp["versions"][0]["path"], s.take1);
  EXPECT_EQ(comp["versions"][0]["playlist_row"], 1);
  EXPECT_EQ(comp["versions"][1]["playlist_row"], 0);
  EXPECT_TRUE(comp["versions"][1]["board_active"]);
  EXPECT_EQ(comp["default_version"], 1) << "the row on screen";
  EXPECT_EQ(of["steps"][0]["versions"][0]["path"], s.blocking);

  // The second row's own version is the current one there.
  of = p.Request({{"cmd", "steps-of"}, {"row", 1}});
  EXPECT_EQ(of.value("row", -1), 1);
  EXPECT_EQ(of["steps"][2]["default_version"], 0) << of.dump();

  const struct {
    json request;
    std::string reason;
  } refusals[] = {
      {{{"cmd", "steps-of"}, {"row", 2.0}}, "row must be an integer"},
      {{{"cmd", "steps-of"}, {"row", "1"}}, "row must be an integer"},
      {{{"cmd", "steps-of"}, {"row", -1}}, "row -1 is not in the playlist (2 rows)"},
      {{{"cmd", "steps-of"}, {"row", 2}}, "row 2 is not in the playlist (2 rows)"},
  };
  for (const auto& c : refusals) {
    const json r = p.Request(c.request);
    EXPECT_EQ(r.value("status", ""), "error") << c.request.dump();
    EXPECT_EQ(r.value("reason", ""), c.reason) << r.dump();
  }

  // Found by name, the board's steps line up with the playlist.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "steps"}}).value("status", ""), "ok");
  const json r = p.Request({{"cmd", "steps"}, {"action", "find-by-name"}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(StepNames(r), (std::vector<std::string>{"Anim", "Lighting", "Comp"}));
  EXPECT_EQ(r["clock"], 2);
}

TEST(StepsMatrixE2E, BoardVersionsPlayAndTheirNeighboursAreWarmed) {
  const FlatShot s = MakeFlatShot("facts");
  ASSERT_FALSE(s.root.empty()) << "fixtures could not be written";
  e2e::Player p((s.root / "player").string(), {s.take2, s.take1});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request(Board(s)).value("status", ""), "ok");

  // The other departments' active versions are warmed beside the shot on screen.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& x) {
    return x["playback"]["related_clips"].value("count", 0) == 2;
  }, 30);
  EXPECT_EQ(st["playback"]["related_clips"].value("count", 0), 2) << st["playback"].dump();

  // A board version held by a playlist row plays that row.
  json r = p.Request({{"cmd", "play-version"}, {"version_id", "CMP-1"}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& x) {
    return x["playback"].value("currentPlaylistIdx", -1) == 1;
  }, 30);
  EXPECT_EQ(st["playback"].value("currentPlaylistIdx", -1), 1);
  // v001 is not the comp's active version: the comp's own active one is warmed too.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& x) {
    return x["playback"]["related_clips"].value("count", 0) == 3;
  }, 30);
  EXPECT_EQ(st["playback"]["related_clips"].value("count", 0), 3) << st["playback"].dump();

  // A version on the board of a department not in the playlist comes in as a new row.
  r = p.Request({{"cmd", "play-version"}, {"version_id", "ANM-3"}});
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& x) {
    return x["playback"].value("currentPlaylistIdx", -1) == 2;
  }, 30);
  EXPECT_EQ(st["playback"].value("currentPlaylistIdx", -1), 2);
}

}  // namespace
