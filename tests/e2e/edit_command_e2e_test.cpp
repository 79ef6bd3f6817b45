// The "edit" command in the real player: the playlist of two clips read as
// one film, its shot list laid end to end, the same block as "status", and a
// request with a field refused without changing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-edit-command" / leaf).string();
}

TEST(EditCommandE2E, ListsTheShotsOfThePlaylistAsOneFilm) {
  const std::string a = e2e::FrameCodedClip("edit_cmd_24f.mp4", 320, 240, "24", 24);
  const std::string b = e2e::FrameCodedClip("edit_cmd_36f.mp4", 320, 240, "24", 36);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  e2e::Player p(Root("list"), {a, b});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  json r = p.RequestUntil({{"cmd", "edit"}}, [](const json& e) { return e.value("shots_listed", 0) == 2; }, 30);
  ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
  ASSERT_EQ(r["shot_list"].size(), 2u) << r.dump();
  EXPECT_EQ(r["shot_list"][0], (json{{"row", 0}, {"first", 0}, {"length", 24}, {"start", 0}, {"edit_length", 24},
                                     {"fps", 24.0}}));
  EXPECT_EQ(r["shot_list"][1], (json{{"row", 1}, {"first", 0}, {"length", 36}, {"start", 24}, {"edit_length", 36},
                                     {"fps", 24.0}}));
  EXPECT_EQ(r.value("total", 0), 60);
  EXPECT_EQ(r.value("total_timecode", ""), "00:00:02:12");
  EXPECT_TRUE(r["band"].is_null()) << "the band is drawn only in the edit layout";

  // A field is refused and nothing changes.
  const json bad = p.Request({{"cmd", "edit"}, {"row", 1}});
  EXPECT_EQ(bad.value("status", ""), "error");
  EXPECT_EQ(bad.value("reason", ""), "edit reads only: it takes no field");
  EXPECT_FALSE(bad.contains("shot_list"));

  // In the edit layout, on the second shot, the playhead stands on the edit clock.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "edit"}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}}).value("status", ""), "ok");
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playback"].value("currentPlaylistIdx", -1) == 1; },
                 20);
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 5}}).value("status", ""), "ok");
  r = p.RequestUntil({{"cmd", "edit"}}, [](const json& e) {
    return e.value("shot", -1) == 1 && e.value("frame", -1) == 29 && e["band"].is_object();
  }, 30);
  EXPECT_EQ(r.value("shot", -1), 1) << r.dump();
  EXPECT_EQ(r.value("frame", -1), 29) << r.dump();
  ASSERT_TRUE(r["band"].is_object()) << r.dump();
  EXPECT_EQ(r["band"].value("segments", 0), 2);
  // The status reply carries the same block.
  const json st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(st["edit"].value("total", 0), 60);
  EXPECT_EQ(st["view"].value("layout", ""), "edit");
}

}  // namespace
