// What a start shows first, the update restart's restore marker, the
// immediate restore of the last session, the viewer's notices and the
// content check that sequence listing asks of an armed path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/routes/media_hooks.h"
#include "app/shell/session_restore.h"
#include "app/shell/update_restore.h"
#include "app/viewer/viewer_notices.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "review/review_notes.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path TmpDir(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "session_start" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(StartMode, DecidedFromFilesSessionUpdateAndChoice) {
  struct Case {
    bool files, content, reopened;
    int behavior;
    StartMode mode;
  };
  const Case cases[] = {
      {true, true, true, 0, StartMode::LaunchFiles},     {true, false, false, 2, StartMode::LaunchFiles},
      {false, true, true, 0, StartMode::RestoreAtOnce},  {false, true, true, 2, StartMode::RestoreAtOnce},
      {false, true, false, 0, StartMode::OfferCard},     {false, true, false, 1, StartMode::OfferCard},
      {false, true, false, 2, StartMode::Nothing},       {false, false, true, 0, StartMode::Nothing},
      {false, false, false, 0, StartMode::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + std::to_string(c.content) + std::to_string(c.reopened) +
                 std::to_string(c.behavior));
    EXPECT_EQ(DecideStartMode(c.files, c.content, c.reopened, c.behavior), c.mode);
  }
}

TEST(RestoreMarker, OnlyTheExactFirstLineAsksForARestore) {
  struct Case {
    const char* text;
    bool restore, unsaved;
    const char* playlist;
  };
  const Case cases[] = {
      {"restore_session=1 review_unsaved=0\n/r/a.vpl\n", true, false, "/r/a.vpl"},
      {"restore_session=1 review_unsaved=1\r\n/r/b.vpl\r\n", true, true, "/r/b.vpl"},
      {"restore_session=1 review_unsaved=0", true, false, ""},
      {"restore_session=1 review_unsaved=0\n\n", true, false, ""},
      {"restore_session=1 review_unsaved=2\n/r/a.vpl\n", false, false, ""},
      {"restore_session=0 review_unsaved=0\n", false, false, ""},
      {"restore_session=1  review_unsaved=0\n", false, false, ""},
      {"restore_session=1 review_unsaved=0 \n", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UpdateInstall::RestoreMarker m = UpdateInstall::ParseRestoreMarker(c.text);
    EXPECT_EQ(m.restore, c.restore);
    EXPECT_EQ(m.review_unsaved, c.unsaved);
    EXPECT_EQ(m.playlist_path, c.playlist);
  }
}

TEST(RestoreMarker, ReadOnceAtLaunchAndDeleted) {
  const fs::path updates = TmpDir("marker") / "updates";
  fs::create_directories(updates);
  { std::ofstream(updates / "restore_session.txt", std::ios::binary) << "restore_session=1 review_unsaved=1\n/x.vpl\n"; }
  g_update_restore = {};
  ReadRestoreMarkerAtLaunch(updates.string());
  EXPECT_TRUE(ReopenedByUpdate());
  EXPECT_EQ(g_update_restore_step, 1);
  EXPECT_EQ(g_update_restore.playlist_path, "/x.vpl");
  EXPECT_FALSE(fs::exists(updates / "restore_session.txt"));

  // A malformed marker is deleted too and asks for nothing.
  { std::ofstream(updates / "restore_session.txt", std::ios::binary) << "restore_session=1\n"; }
  ReadRestoreMarkerAtLaunch(updates.string());
  EXPECT_FALSE(ReopenedByUpdate());
  EXPECT_EQ(g_update_restore_step, 0);
  EXPECT_FALSE(fs::exists(updates / "restore_session.txt"));
  g_update_restore = {};
}

TEST(SessionRestore, CardDotsCycleThreeTimesASecond) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "Restoring session"},      {0.34, "Restoring session."},   {0.67, "Restoring session.."},
      {1.0, "Restoring session..."},   {1.34, "Restoring session"},    {2.1, "Restoring session.."},
      {-1.0, "Restoring session"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(RestoreCardText(t), text) << t;
}

TEST(SessionRestore, SingleFrameFlagOfTheFirstMatchingRow) {
  const json s = {{"playlist",
                   {{{"path", "/a/x.0001.exr"}, {"single_frame", true}},
                    {{"path", "/a/y.0001.exr"}},
                    {{"path", "/a/z.0001.exr"}, {"single_frame", 1}},
                    {{"path", "/a/x.0001.exr"}, {"single_frame", false}}}}};
  EXPECT_TRUE(SessionRowSingleFrame(s, "/a/x.0001.exr"));
  EXPECT_FALSE(SessionRowSingleFrame(s, "/a/y.0001.exr"));
  EXPECT_FALSE(SessionRowSingleFrame(s, "/a/z.0001.exr"));  // not a boolean
  EXPECT_FALSE(SessionRowSingleFrame(s, "/a/w.0001.exr"));
  EXPECT_FALSE(SessionRowSingleFrame(json::array(), "/a/x.0001.exr"));
  EXPECT_FALSE(SessionRowSingleFrame({{"playlist", json::object()}}, "/a/x.0001.exr"));
}

// One row a pass; the kept values go back on the row made from each session
// row even when a row without a path came before it.
TEST(SessionRestore, OneRowAPassThenTheKeptValuesAndTheCurrentRow) {
  const fs::path dir = TmpDir("restore");
  g_playlist.clear();
  g_last_session_json = {{"playlist",
                          {{{"notes", "no path here"}},
                           {{"path", (dir / "a.mov").string()}, {"notes", "first"}, {"status", 1}},
                           {{"path", (dir / "b.mov").string()}, {"notes", "second"}, {"status", 2}}}},
                         {"current_index", 1},
                         {"playhead", 12}};
  BeginImmediateRestore();
  EXPECT_TRUE(g_is_restoring_session);
  EXPECT_EQ(g_restore_queue.size(), 2u);
  EXPECT_FLOAT_EQ(RestoreProgress(), 1.0f / 3.0f);  // the row without a path is never queued

  RestorePass r = RestoreSessionPass((dir / "session_config.json").string());
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(g_playlist.size(), 1u);
  EXPECT_FLOAT_EQ(RestoreProgress(), 2.0f / 3.0f);
  r = RestoreSessionPass((dir / "session_config.json").string());
  EXPECT_EQ(g_playlist.size(), 2u);
  EXPECT_TRUE(g_is_restoring_session);
  EXPECT_FLOAT_EQ(RestoreProgress(), 1.0f);

  r = RestoreSessionPass((dir / "session_config.json").string());
  EXPECT_TRUE(r.finished);
  EXPECT_FALSE(g_is_restoring_session);
  EXPECT_EQ(r.row, 1);
  EXPECT_EQ(r.playhead, 12);
  ASSERT_EQ(g_playlist.size(), 2u);
  PlaylistItem a, b;
  ASSERT_TRUE(g_playlist.GetItemCopy(0, a));
  ASSERT_TRUE(g_playlist.GetItemCopy(1, b));
  EXPECT_EQ(a.notes, "first");
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(b.notes, "second");
  EXPECT_EQ(b.status, 2);
  // Nothing more happens once it ended.
  r = RestoreSessionPass((dir / "session_config.json").string());
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.row, -1);

  // A current row past the end shows row none; the playhead stays 0.
  g_playlist.clear();
  g_last_session_json = {{"playlist", {{{"path", (dir / "c.mov").string()}}}}, {"current_index", 5}};
  BeginImmediateRestore();
  RestoreSessionPass("");
  r = RestoreSessionPass("");
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.row, -1);
  EXPECT_EQ(r.playhead, 0);
  g_playlist.clear();
  g_last_session_json = json();
}

// A movie saved under a still-picture name lists as itself alone once it is
// armed; the check is used up, and its finding stays for the add.
TEST(MediaHooks, ArmedMovieUnderAPictureNameListsAlone) {
  const fs::path dir = TmpDir("sniff");
  const fs::path movie = dir / "clip.0001.png";
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 6 -f mp4 '" +
                           movie.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // A real frame beside it, so a listing that did not ask would find two.
  const std::string still = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=64x48 -frames:v 1 '" +
                            (dir / "clip.0002.png").string() + "'";
  ASSERT_EQ(std::system(still.c_str()), 0);
  InstallPlaylistMediaHooks();
  std::vector<std::string> notices;
  g_content_notice_sink = [&](const std::string& t) { notices.push_back(t); };

  EXPECT_FALSE(ArmedSniffFindsMovie(movie.string()));  // not armed: nothing read
  ArmContentSniff(movie.string());
  const std::vector<std::string> listed = DetectSequence(movie.string());
  EXPECT_EQ(listed, std::vector<std::string>{movie.string()});
  EXPECT_FALSE(ArmedSniffFindsMovie(movie.string()));  // the arming is used up
  ContentFound found;
  ASSERT_TRUE(TakeContentFound(movie.string(), found));
  EXPECT_TRUE(found.took_over);
  EXPECT_TRUE(found.probe.is_video);
  EXPECT_EQ(found.probe.frames, 6);

  // A real picture armed lists its sequence as usual.
  ArmContentSniff((dir / "clip.0002.png").string());
  EXPECT_FALSE(ArmedSniffFindsMovie((dir / "clip.0002.png").string()));
  SequenceLogic::SetSniffArmedHook(nullptr);
  g_content_notice_sink = nullptr;
}

}  // namespace

namespace {

// After the restore the marker's playlist file and unsaved review come back;
// a marker whose restore never ran changes nothing.
TEST(RestoreMarker, TheSessionIsGivenBackItsFileAndUnsavedReview) {
  const fs::path dir = TmpDir("given_back");
  const fs::path vpl = dir / "review.vpl";
  { std::ofstream(vpl) << "{}"; }
  g_current_playlist_path.clear();
  g_review_dirty.MarkSaved();
  g_update_restore = UpdateInstall::ParseRestoreMarker("restore_session=1 review_unsaved=1\n" + vpl.string() + "\n");
  g_update_restore_step = 1;
  UpdateRestoreFrameStep(true);
  EXPECT_EQ(g_update_restore_step, 1);
  EXPECT_TRUE(g_current_playlist_path.empty());
  UpdateRestoreFrameStep(false);
  EXPECT_EQ(g_update_restore_step, 2);
  EXPECT_EQ(g_current_playlist_path, vpl.string());
  EXPECT_TRUE(g_review_dirty.dirty.load());

  g_current_playlist_path.clear();
  g_review_dirty.MarkSaved();
  g_update_restore = UpdateInstall::ParseRestoreMarker("restore_session=1 review_unsaved=1\n" + vpl.string() + "\n");
  g_update_restore_step = 1;
  UpdateRestoreFrameStep(false);  // the restore never ran
  EXPECT_EQ(g_update_restore_step, 2);
  EXPECT_TRUE(g_current_playlist_path.empty());
  EXPECT_FALSE(g_review_dirty.dirty.load());

  // A file that is gone leaves the session without one.
  g_update_restore = UpdateInstall::ParseRestoreMarker("restore_session=1 review_unsaved=0\n" + (dir / "gone.vpl").string());
  g_update_restore_step = 1;
  UpdateRestoreFrameStep(true);
  UpdateRestoreFrameStep(false);
  EXPECT_TRUE(g_current_playlist_path.empty());
  EXPECT_FALSE(g_review_dirty.dirty.load());
  g_update_restore = {};
  g_update_restore_step = 0;
}

}  // namespace
