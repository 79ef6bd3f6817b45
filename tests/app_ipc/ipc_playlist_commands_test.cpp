// The playlist commands: the move and removal rules for the current row,
// the playback-through settings and the save reply, then the handlers over a
// real playlist with the row loader recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_playlist_commands.h"
#include "app/automation_test_support.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

namespace {

TEST(PlaylistCommandRules, MoveKeepsTheCurrentRow) {
  const struct {
    std::int64_t from, to, count;
    std::int32_t current;
    bool moved;
    std::int64_t dest;
    std::int32_t now;
  } cases[] = {
      {2, 3, 3, 1, false, 0, 1},   // to == from + 1: no change
      {1, 1, 3, 1, false, 0, 1},   // to == from
      {0, 3, 3, 1, true, 2, 0},    // first row to the end: row 1 shifts up
      {0, 3, 3, 0, true, 2, 2},    // the moved row stays current
      {2, 0, 3, 0, true, 0, 1},    // last row to the top: row 0 shifts down
      {2, 0, 3, 2, true, 0, 0},
      {0, 2, 4, 3, true, 1, 3},    // a current row outside the span stays
      {3, 1, 4, 0, true, 1, 0},
      {-1, 2, 3, 1, false, 0, 1},  // out of range
      {3, 0, 3, 1, false, 0, 1},
      {0, 4, 3, 1, false, 0, 1},
      {1, 0, 3, -1, true, 0, -1},  // no current row
  };
  for (const auto& k : cases) {
    const IpcRowMove m = IpcPlaylistMove(k.from, k.to, k.count, k.current);
    EXPECT_EQ(m.moved, k.moved) << k.from << "->" << k.to;
    if (k.moved) {
      EXPECT_EQ(m.destination, k.dest) << k.from << "->" << k.to;
    }
    EXPECT_EQ(m.current, k.now) << k.from << "->" << k.to << " current " << k.current;
  }
}

TEST(PlaylistCommandRules, RemovalSelectsTheNeighbour) {
  const struct {
    std::int32_t index;
    std::int64_t count;
    std::int32_t current;
    std::int32_t now, select;
    bool emptied;
  } cases[] = {
      {2, 3, 2, -1, 1, false},   // the current last row: the new last row
      {0, 3, 0, -1, 0, false},   // the current first row: the row now at its place
      {0, 1, 0, -1, -1, true},   // the only row
      {0, 3, 2, 1, -1, false},   // a row before the current one
      {2, 3, 0, 0, -1, false},   // a row after it
      {1, 3, -1, -1, -1, false},
      {3, 3, 1, 1, -1, false},   // out of range: nothing
  };
  for (const auto& k : cases) {
    const IpcRowRemoval r = IpcPlaylistRemove(k.index, k.count, k.current);
    EXPECT_EQ(r.current, k.now) << k.index << " of " << k.count << " current " << k.current;
    EXPECT_EQ(r.select, k.select) << k.index << " of " << k.count << " current " << k.current;
    EXPECT_EQ(r.emptied, k.emptied) << k.index << " of " << k.count;
  }
}

TEST(PlaylistCommandRules, PlaybackSettingsAndSave) {
  PlaylistPlaybackSettings s;
  bool given = false;
  json r = SetPlaylistPlaybackFromIpc(json::parse(R"({"cmd":"x","loop_mode":7,"dont_wait_incomplete_shots":true})"),
                                      s, &given);
  EXPECT_EQ(r, json::parse(R"({"cmd":"set-playlist-playback","continuous":false,"dont_wait_incomplete_shots":true,
                               "loop_mode":0,"reason":"loop_mode must be 0, 1, 2 or 3","status":"error"})"));
  EXPECT_TRUE(given);  // applied despite the refused loop mode
  r = SetPlaylistPlaybackFromIpc(json::parse(R"({"loop_mode":2.9,"continuous":true})"), s, &given);
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["loop_mode"], 2);
  EXPECT_EQ(r["continuous"], true);
  EXPECT_FALSE(given);
  // Wrong types: an ignored loop mode and waiting flag; a refused continuous.
  r = SetPlaylistPlaybackFromIpc(
      json::parse(R"({"loop_mode":"3","dont_wait_incomplete_shots":1,"continuous":"no"})"), s, &given);
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["reason"], "continuous must be true or false");
  EXPECT_EQ(r["loop_mode"], 2);
  EXPECT_EQ(r["continuous"], true);
  EXPECT_EQ(r["dont_wait_incomplete_shots"], true);
  // A later refusal replaces the earlier reason.
  r = SetPlaylistPlaybackFromIpc(json::parse(R"({"loop_mode":-1,"continuous":0})"), s, nullptr);
  EXPECT_EQ(r["reason"], "continuous must be true or false");

  std::vector<std::string> written;
  auto save = [&](const std::string& p) {
    written.push_back(p);
    return p != "/dev/full/x.vpl";
  };
  EXPECT_EQ(SavePlaylistFromIpc("", save), json::parse(R"({"cmd":"save-playlist","reason":"path is required",
                                                           "status":"error"})"));
  EXPECT_EQ(SavePlaylistFromIpc(nullptr, save)["reason"], "path is required");
  EXPECT_EQ(SavePlaylistFromIpc(12, save)["reason"], "path is required");
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(SavePlaylistFromIpc("/dev/full/x.vpl", save)["reason"], "could not write /dev/full/x.vpl");
  EXPECT_EQ(SavePlaylistFromIpc("/r/a.vpl", save),
            json::parse(R"({"cmd":"save-playlist","path":"/r/a.vpl","status":"ok"})"));
}

class PlaylistCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    automation_test::CaptureLog();
    sv_.playlist = &playlist_;
    sv_.current_row = &current_;
    sv_.request_mutex = &requests_;
    sv_.add = [this](const std::string& path) {
      if (path.find("missing") != std::string::npos) return;  // a path that adds no row
      PlaylistItem item;
      item.path = path;
      playlist_.push_back(item);
    };
    sv_.select_row = [this](std::int32_t row) {
      selected_.push_back(row);
      current_.store(row);
    };
    sv_.emptied = [this] { ++emptied_; };
    sv_.clear = [this] {
      playlist_.clear();
      current_.store(-1);
    };
    sv_.loop_mode = &loop_mode_;
    sv_.continuous = &continuous_;
    sv_.dont_wait_incomplete_shots = &dont_wait_;
    sv_.save_session_config = [this] { ++saves_; };
    RegisterPlaylistCommands(handlers_, sv_);
  }
  void TearDown() override { automation_test::StopCapturingLog(); }
  json Ask(const json& request) {
    server_.SubmitConsoleRequest(request.dump());
    ServeIpcRequests(server_, handlers_);
    const auto replies = server_.TakeConsoleReplies();
    EXPECT_EQ(replies.size(), 1u) << request.dump();
    return replies.empty() ? json() : json::parse(replies.back());
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (size_t i = 0; i < playlist_.size(); ++i) out.push_back(playlist_[i].path);
    return out;
  }

  IPCServer server_;
  IpcCommandHandlers handlers_;
  PlaylistManager playlist_;
  std::atomic<std::int32_t> current_{-1};
  std::mutex requests_;
  std::atomic<std::int32_t> loop_mode_{0};
  std::atomic<bool> continuous_{false};
  std::atomic<bool> dont_wait_{false};
  PlaylistCommandServices sv_;
  std::vector<std::int32_t> selected_;
  int emptied_ = 0;
  int saves_ = 0;
};

TEST_F(PlaylistCommands, AddSelectsTheFirstRowAndTakesTracking) {
  EXPECT_EQ(Ask({{"cmd", "playlist-add"}, {"path", "/r/a.mov"}}),
            json::parse(R"({"cmd":"playlist-add","index":0,"status":"ok"})"));
  EXPECT_EQ(selected_, (std::vector<std::int32_t>{0}));
  json tracking = {{"shot_name", "sh010"}, {"version_id", "v7"}};
  EXPECT_EQ(Ask({{"cmd", "playlist-add"}, {"path", "/r/b.mov"}, {"x_tracking", tracking}})["index"], 1);
  EXPECT_EQ(selected_.size(), 1u);  // the selection stays
  EXPECT_EQ(playlist_[1].x_tracking.shot_name, "sh010");
  EXPECT_EQ(playlist_[1].x_tracking.version_id, "v7");
  // Tracking that is not an object is not taken; a path that adds nothing has no index.
  Ask({{"cmd", "playlist-add"}, {"path", "/r/c.mov"}, {"x_tracking", "sh020"}});
  EXPECT_EQ(playlist_[2].x_tracking.shot_name, "");
  EXPECT_EQ(Ask({{"cmd", "playlist-add"}, {"path", "/r/missing.mov"}}),
            json::parse(R"({"cmd":"playlist-add","status":"ok"})"));
  EXPECT_EQ(Ask({{"cmd", "playlist-add"}})["reason"],
            "playlist-add: a required field is missing, nothing was done (see api/README.md)");
  EXPECT_EQ(Ask({{"cmd", "playlist-add"}, {"path", 4}})["status"], "error");
  EXPECT_EQ(playlist_.size(), 3u);
}

TEST_F(PlaylistCommands, PlayMoveRemoveAndClear) {
  for (const char* p : {"/r/a.mov", "/r/b.mov", "/r/c.mov"}) Ask({{"cmd", "playlist-add"}, {"path", p}});
  selected_.clear();
  EXPECT_EQ(Ask({{"cmd", "playlist-play"}, {"index", 1}}).dump(), R"({"cmd":"playlist-play","status":"ok"})");
  EXPECT_EQ(current_.load(), 1);
  // An index that names no row is an error, and nothing is selected.
  for (const json& bad : {json(3), json(-1), json("1"), json(1.5), json(nullptr)}) {
    SCOPED_TRACE(bad.dump());
    const json r = Ask({{"cmd", "playlist-play"}, {"index", bad}});
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["cmd"], "playlist-play");
    EXPECT_NE(r["reason"].get<std::string>().find("names no row (the playlist has 3 rows)"), std::string::npos);
  }
  EXPECT_EQ(selected_, (std::vector<std::int32_t>{1}));

  // A move that moves nothing is an error and leaves the rows.
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{2, 3}, {0, 1}, {1, 1}, {3, 0}, {0, 4}, {-1, 0}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    const json r = Ask({{"cmd", "playlist-move"}, {"from", from}, {"to", to}});
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["reason"].get<std::string>().rfind("nothing moved: from ", 0), 0u);
  }
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/r/a.mov", "/r/b.mov", "/r/c.mov"}));
  EXPECT_EQ(current_.load(), 1);
  EXPECT_EQ(Ask({{"cmd", "playlist-move"}, {"from", 0}, {"to", 3}})["status"], "ok");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/r/b.mov", "/r/c.mov", "/r/a.mov"}));
  EXPECT_EQ(current_.load(), 0);  // b.mov is still the one on screen
  EXPECT_EQ(Ask({{"cmd", "playlist-move"}, {"from", 0}})["reason"],
            "playlist-move: a required field is missing, nothing was done (see api/README.md)");

  // Removing an index that names no row is an error and removes nothing.
  for (const json& bad : {json(3), json(-1), json("0")}) {
    SCOPED_TRACE(bad.dump());
    const json r = Ask({{"cmd", "playlist-remove"}, {"index", bad}});
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["cmd"], "playlist-remove");
  }
  EXPECT_EQ(Paths().size(), 3u);
  EXPECT_EQ(emptied_, 0);

  // Removing the current last row selects the new last row.
  Ask({{"cmd", "playlist-play"}, {"index", 2}});
  selected_.clear();
  EXPECT_EQ(Ask({{"cmd", "playlist-remove"}, {"index", 2}}).dump(), R"({"cmd":"playlist-remove","status":"ok"})");
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/r/b.mov", "/r/c.mov"}));
  EXPECT_EQ(selected_, (std::vector<std::int32_t>{1}));
  // A row before the current one: the current index follows.
  Ask({{"cmd", "playlist-remove"}, {"index", 0}});
  EXPECT_EQ(current_.load(), 0);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/r/c.mov"}));
  // The only row: track A is emptied.
  Ask({{"cmd", "playlist-remove"}, {"index", 0}});
  EXPECT_EQ(emptied_, 1);
  EXPECT_EQ(current_.load(), -1);
  EXPECT_TRUE(playlist_.empty());

  Ask({{"cmd", "playlist-add"}, {"path", "/r/d.mov"}});
  EXPECT_EQ(Ask({{"cmd", "playlist-clear"}}).dump(), R"({"cmd":"playlist-clear","status":"ok"})");
  EXPECT_TRUE(playlist_.empty());
  EXPECT_EQ(current_.load(), -1);
}

TEST_F(PlaylistCommands, PlaybackSettingsAndSaveThroughThePump) {
  json r = Ask({{"cmd", "set-playlist-playback"}, {"loop_mode", 2}, {"continuous", true}});
  EXPECT_EQ(r, json::parse(R"({"cmd":"set-playlist-playback","continuous":true,"dont_wait_incomplete_shots":false,
                               "loop_mode":2,"status":"ok"})"));
  EXPECT_EQ(loop_mode_.load(), 2);
  EXPECT_TRUE(continuous_.load());
  EXPECT_EQ(saves_, 0);
  r = Ask({{"cmd", "set-playlist-playback"}, {"loop_mode", 9}, {"dont_wait_incomplete_shots", true}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["loop_mode"], 2);
  EXPECT_TRUE(dont_wait_.load());
  EXPECT_EQ(saves_, 1);
  // Without members it reads the settings back.
  EXPECT_EQ(Ask({{"cmd", "set-playlist-playback"}})["loop_mode"], 2);

  Ask({{"cmd", "playlist-add"}, {"path", "/r/a.mov"}});
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/tmp/ipc-playlist";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/saved.vpl";
  std::filesystem::remove(file);
  EXPECT_EQ(Ask({{"cmd", "save-playlist"}, {"path", file}}),
            json({{"cmd", "save-playlist"}, {"path", file}, {"status", "ok"}}));
  std::ifstream in(file);
  const json saved = json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_NE(saved.dump().find("a.mov"), std::string::npos);
  // A folder where the file should be: the save fails and says so (true for root too).
  EXPECT_EQ(Ask({{"cmd", "save-playlist"}, {"path", dir}})["reason"], "could not write " + dir);
  EXPECT_EQ(Ask({{"cmd", "save-playlist"}, {"path", ""}})["reason"], "path is required");
}

}  // namespace
