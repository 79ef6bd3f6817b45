// A playlist of ten thousand rows, loaded into the real player on a slow
// share (each probe step waits): the rows are listed at once, the player
// answers "status" while they are read, the playlist panel shows how far
// the reading is, and its Cancel stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kRows = 10000;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-large-playlist" / leaf).string();
}

// Ten thousand names of one clip, each its own path (a link), so that
// every row is a probe of its own.
fs::path ManyClips(const std::string& clip) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e_many_clips";
  fs::create_directories(dir);
  const e2e::FixtureLock lock(dir.string());
  for (int i = 0; i < kRows; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%05d.mp4", i);
    std::error_code ec;
    if (!fs::is_symlink(dir / name, ec)) fs::create_symlink(clip, dir / name, ec);
  }
  return dir;
}

const json* ViewWithRowProbes(const json& status) {
  if (!status.contains("playlist_ui") || !status["playlist_ui"].contains("views")) return nullptr;
  for (const json& v : status["playlist_ui"]["views"])
    if (v.contains("row_probes") && v["row_probes"].is_object()) return &v;
  return nullptr;
}

json Probes(const json& status) {
  return status.contains("playlist_ui") ? status["playlist_ui"].value("row_probes", json::object()) : json::object();
}

}  // namespace

TEST(LargePlaylistE2E, RowsShowAtOnceWhileTheyAreReadAndCancelStopsIt) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path dir = ManyClips(clip);
  const fs::path vpl = fs::path(Root("lists")) / "ten_thousand.vpl";
  fs::create_directories(vpl.parent_path());
  {
    json rows = json::array();
    for (int i = 0; i < kRows; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "shot_%05d.mp4", i);
      rows.push_back({{"path", (dir / name).string()}});
    }
    std::ofstream(vpl) << json{{"playlist", rows}, {"current_idx", 0}}.dump();
  }
  const std::string root = Root("player");
  // A slow share: every probe step of the player waits 40 ms, so reading
  // ten thousand rows takes minutes and each stage can be seen.
  e2e::Player p(root, root, {"VESTREL_TEST_PROBE_DELAY_MS=40"}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  const json loaded = p.Request({{"cmd", "load-playlist"}, {"path", vpl.string()}}, 30);
  ASSERT_TRUE(loaded.is_object()) << "load-playlist was not answered within 30 s";
  ASSERT_EQ(loaded.value("status", ""), "ok") << loaded.dump();
  EXPECT_EQ(loaded.value("rows", 0), kRows);

  // Answered while the rows are read, with the progress in it. The reply
  // lists the rows once the RAM fit has weighed them, a turn or more after
  // the load on a busy machine: asked until it does.
  const json reading = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("playlist") && s["playlist"].size() == size_t(kRows); }, 10);
  ASSERT_TRUE(reading.is_object()) << "status was not answered while the rows are read";
  const json first = Probes(reading);
  EXPECT_TRUE(first.value("running", false)) << first.dump();
  EXPECT_EQ(first.value("total", 0), kRows);
  EXPECT_LT(first.value("done", kRows), kRows);
  EXPECT_EQ(reading["playlist"].size(), size_t(kRows));

  // The reading moves on, and the panel says so.
  const json moving = p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& s) {
        const json* v = ViewWithRowProbes(s);
        return Probes(s).value("done", 0) > first.value("done", 0) && v != nullptr;
      },
      60);
  const json* view = ViewWithRowProbes(moving);
  ASSERT_NE(view, nullptr) << "no progress line in the playlist panel";
  const std::string line = (*view)["row_probes"].value("line", "");
  EXPECT_EQ(line.rfind("Reading clips: ", 0), 0u) << line;
  EXPECT_NE(line.find(" of 10,000"), std::string::npos) << line;
  // The pointer rests on Cancel before the click, as a hand's would.
  const json cancel = (*view)["row_probes"]["cancel"];
  ASSERT_TRUE(p.DebugMouse({{"x", 0.5 * (cancel[0].get<double>() + cancel[2].get<double>())},
                            {"y", 0.5 * (cancel[1].get<double>() + cancel[3].get<double>())}})
                  .is_object());
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ViewWithRowProbes(s) != nullptr; }, 10);
  ASSERT_TRUE(p.InjectClickRect(cancel)) << view->dump();

  // Cancel: the probes under way land, no further one starts.
  const json stopped = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return !Probes(s).value("running", true); }, 60);
  const json after = Probes(stopped);
  EXPECT_FALSE(after.value("running", true)) << after.dump();
  EXPECT_TRUE(after.value("cancelled", false)) << after.dump();
  const int64_t done = after.value("done", int64_t(kRows));
  EXPECT_LT(done, kRows / 2) << after.dump();
  EXPECT_GT(done, 0);
  const json later = p.Request({{"cmd", "status"}}, 10);
  EXPECT_EQ(Probes(later).value("done", int64_t(-1)), done) << "rows went on being read after Cancel";
  EXPECT_EQ(ViewWithRowProbes(later), nullptr) << "the progress line stays after the reading stopped";
  EXPECT_EQ(later["playlist"].size(), size_t(kRows));
}

// A short playlist of each format is read to the end on its own: its rows
// learn their frame counts, and the progress line goes away.
TEST(LargePlaylistE2E, EveryRowOfEachFormatIsReadToTheEnd) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path dir = fs::path(Root("short"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    const fs::path one = dir / ("take_" + std::to_string(i) + ".mp4");
    fs::create_symlink(clip, one);
    paths.push_back(one.string());
  }
  paths.push_back(paths[1]);  // the same media twice: both rows learn its facts
  std::ofstream(dir / "list.csv") << "path\n" << paths[0] << "\n" << paths[1] << "\n" << paths[2] << "\n" << paths[3] << "\n";
  const std::string root = Root("short-player");
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json loaded = p.Request({{"cmd", "load-playlist"}, {"path", (dir / "list.csv").string()}}, 20);
  ASSERT_EQ(loaded.value("status", ""), "ok") << loaded.dump();
  EXPECT_EQ(loaded.value("rows", 0), 4);
  const json s = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& j) { return !Probes(j).value("running", true) && Probes(j).value("done", 0) == 4; }, 30);
  EXPECT_EQ(Probes(s).value("done", 0), 4) << Probes(s).dump();
  EXPECT_FALSE(Probes(s).value("cancelled", true));
  // Every row knows the clip's 48 frames: the edit of the playlist adds them up.
  const json edit = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& j) { return j.contains("edit") && j["edit"].value("total", 0) == 4 * 48; },
      20);
  EXPECT_EQ(edit["edit"].value("total", 0), 4 * 48) << edit["edit"].dump();
  EXPECT_EQ(edit["edit"].value("shots", 0), 4);
}
