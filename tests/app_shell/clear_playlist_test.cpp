// Clearing the playlist: rows leave with their work kept, the track state
// and the shared stores go back to their start, and the review marker tells
// whether any work remains.
#include "app/shell/clear_playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/globals.h"
#include "compare/versions/version_matrix_state.h"
#include "media/audio_device.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "playlist/row_removal.h"
#include "review/review_notes.h"

namespace {

PlaylistItem Row(const std::string& path) {
  PlaylistItem r;
  r.path = path;
  r.is_video = true;
  return r;
}

// The playlist, its kept notes and the hooks are shared by the whole process, so the fixture
// clears them before and after a test. The three hooks do no real work here; they append a word to
// calls, which lets a test compare both the order and the number of the calls.
class ClearPlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/clear_playlist";
    std::filesystem::create_directories(d);
    g_playlist.SetAutoSavePath(d + "/autosave.vpl");
    g_playlist.clear();
    // Kept notes live apart from the rows and outlast ClearPlaylist, so they are dropped key by
    // key. A leftover from one test could otherwise satisfy a HasKeptNotes check in another.
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
    ClearPlaylistHooks h;
    h.let_go_of_typed_note = [this] { calls.push_back("let go"); };
    h.delete_track_pictures = [this] { calls.push_back("pictures"); };
    h.reset_loop_tracks = [this] { calls.push_back("loop"); };
    InstallClearPlaylistHooks(std::move(h));
  }
  void TearDown() override {
    // The installed hooks capture this fixture. Putting an empty set in their place keeps a later
    // ClearPlaylist from calling into a destroyed object.
    InstallClearPlaylistHooks(ClearPlaylistHooks());
    g_playlist.clear();
    for (auto& [k, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(k);
  }
  std::vector<std::string> calls;
};

// The state below is first moved away from its start value, because a field that ClearPlaylist
// skipped would otherwise pass unnoticed.
TEST_F(ClearPlaylistTest, TrackStateGoesBackToItsStart) {
  g_playlist.push_back(Row("/shows/a.mov"));
  g_playlist.push_back(Row("/shows/b.mov"));
  g_current_playlist_idx = 1;
  g_current_playlist_path = "/shows/review.vpl";
  {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    g_video_path = "/shows/b.mov";
    g_video_path_b = "/shows/a.mov";
  }
  g_is_video = true;
  g_is_video_b = true;
  g_video_total_frames = 48;
  g_video_total_frames_b = 24;
  g_video_native_width = 1920;
  g_source_native_width = 1920;
  g_audio_media_fps_a = 24.0;
  g_decoded_audio_samples = 4800;
  g_audio_sample_index = 960;
  {
    std::lock_guard<std::mutex> lk(g_audio_mut);
    // 64 samples of 0.5 make both later checks meaningful: the size must still be 64 and the
    // content must have turned to 0.
    g_audio_ring_buffer.assign(64, 0.5f);
  }
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    g_matrix["DefaultSeq"].shots["a"].departments["Base"].versions.resize(1);
    g_matrix["DefaultSeq"].shots["a"].departments["Base"].versions[0].item.path = "/shows/a_v1.mov";
    g_matrix["DefaultSeq"].shots["a"].departments["Base"].versions[0].id = "id-a";
    // The pending request uses the same id as the version above, and is written while g_matrix_mut
    // is still held.
    g_version_requests.pending["id-a"] = {0, 1.0, ""};
  }
  g_resume_layers.armed["/shows/a.mov"] = "beauty";
  const uint64_t generation = g_matrix_generation.load();
  int32_t playhead = 30;
  bool playing = true;
  // The transport is reached through global pointers. They are aimed at two locals for the call,
  // and the old values are saved because the locals die with the test.
  std::int32_t* old_playhead = g_current_playhead_ptr;
  bool* old_playing = g_is_playing_ptr;
  g_current_playhead_ptr = &playhead;
  g_is_playing_ptr = &playing;

  ClearPlaylist();

  // Restored before the checks, so no global pointer is left aimed at a local of this test,
  // whatever the checks do.
  g_current_playhead_ptr = old_playhead;
  g_is_playing_ptr = old_playing;
  EXPECT_EQ(g_playlist.size(), 0u);
  EXPECT_EQ(g_current_playlist_idx.load(), -1);
  EXPECT_TRUE(g_current_playlist_path.empty());
  {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    EXPECT_TRUE(g_video_path.empty());
    EXPECT_TRUE(g_video_path_b.empty());
  }
  EXPECT_FALSE(g_is_video.load());
  EXPECT_FALSE(g_is_video_b.load());
  EXPECT_EQ(g_video_total_frames.load(), 0);
  EXPECT_EQ(g_video_total_frames_b.load(), 0);
  EXPECT_EQ(g_video_native_width.load(), 0);
  EXPECT_EQ(g_source_native_width.load(), 0);
  EXPECT_EQ(g_audio_media_fps_a.load(), 0.0);
  EXPECT_EQ(g_decoded_audio_samples.load(), 0);
  EXPECT_EQ(g_audio_sample_index.load(), 0);
  {
    std::lock_guard<std::mutex> lk(g_audio_mut);
    EXPECT_EQ(g_audio_ring_buffer.size(), 64u);  // the ring keeps its size, silent
    EXPECT_TRUE(std::all_of(g_audio_ring_buffer.begin(), g_audio_ring_buffer.end(), [](float v) { return v == 0.0f; }));
  }
  EXPECT_TRUE(g_matrix.empty());
  EXPECT_TRUE(g_version_requests.pending.empty()) << "versions asked of the pipeline are forgotten too";
  // Exactly one step is expected: a clear that left the generation alone, or raised it twice,
  // would fail here.
  EXPECT_EQ(g_matrix_generation.load(), generation + 1);
  EXPECT_TRUE(g_resume_layers.armed.empty());
  EXPECT_EQ(playhead, 0);
  EXPECT_FALSE(playing);
  EXPECT_EQ(calls, (std::vector<std::string>{"let go", "pictures", "loop"}));
}

// A row with non-empty notes counts as work. The row itself goes, but its notes stay reachable
// under the media key of its path, so the review must still read as dirty after the clear.
TEST_F(ClearPlaylistTest, WorkStaysKeptAndMarked) {
  PlaylistItem worked = Row("/shows/a.mov");
  worked.notes = "too dark";
  g_playlist.push_back(worked);
  g_review_dirty.MarkAll();
  const int32_t epoch = g_playlist.KeptNotesEpoch();
  ClearPlaylist();
  EXPECT_TRUE(g_playlist.HasKeptNotes(PlaylistManager::MediaKeyOf("/shows/a.mov")));
  // The comparison is greater than, not plus one, so the test leaves open how many steps the epoch
  // takes.
  EXPECT_GT(g_playlist.KeptNotesEpoch(), epoch);
  EXPECT_TRUE(SessionHasReviewData());
  EXPECT_TRUE(g_review_dirty.dirty.load());
}

TEST_F(ClearPlaylistTest, NoWorkLeavesTheReviewUnchanged) {
  g_playlist.push_back(Row("/shows/a.mov"));
  g_review_dirty.MarkAll();
  // Read after MarkAll, so the single step expected below belongs to ClearPlaylist alone.
  const uint64_t counter = g_review_dirty.changeCount.load();
  ClearPlaylist();
  EXPECT_FALSE(g_review_dirty.dirty.load());
  EXPECT_EQ(g_review_dirty.changeCount.load(), counter + 1);

  // An already empty playlist: nothing kept, the epoch stays.
  const int32_t epoch = g_playlist.KeptNotesEpoch();
  ClearPlaylist();
  EXPECT_EQ(g_playlist.KeptNotesEpoch(), epoch);
  EXPECT_EQ(g_playlist.size(), 0u);
}

// Row a is removed with its notes and can be undone. Clearing the remaining row b keeps nothing,
// so the offer stands; clearing row c, which has notes, ends it.
TEST_F(ClearPlaylistTest, APendingUndoSurvivesAClearThatKeptNothing) {
  PlaylistItem worked = Row("/shows/a.mov");
  worked.notes = "too dark";
  g_playlist.push_back(worked);
  g_playlist.push_back(Row("/shows/b.mov"));
  PlaylistRowServices s;
  double clock = 100.0;
  // The clock is a local that stays at 100.0, so the undo offer cannot lapse through time and any
  // change in it comes from the clear.
  s.now = [&] { return clock; };
  std::mutex m;
  s.request_mutex = &m;
  RemoveRowKeepingNotes(0, s);
  ASSERT_TRUE(MediaNotesUndoOffered(clock));
  ClearPlaylist();  // the other row held no work
  EXPECT_TRUE(MediaNotesUndoOffered(clock));
  UndoRowRemoval(s);
  // One row and not two: the undo brings back a, while b went with the clear.
  ASSERT_EQ(g_playlist.size(), 1u);
  EXPECT_EQ(g_playlist[0].path, "/shows/a.mov");
  EXPECT_EQ(g_playlist[0].notes, "too dark");

  // A clear that keeps work makes the undo stale: the row's work is kept.
  RemoveRowKeepingNotes(0, s);
  PlaylistItem other = Row("/shows/c.mov");
  other.notes = "approved";
  g_playlist.push_back(other);
  ASSERT_TRUE(MediaNotesUndoOffered(clock));
  ClearPlaylist();
  EXPECT_FALSE(MediaNotesUndoOffered(clock));
  EXPECT_TRUE(g_playlist.HasKeptNotes(PlaylistManager::MediaKeyOf("/shows/a.mov")));
  EXPECT_TRUE(g_playlist.HasKeptNotes(PlaylistManager::MediaKeyOf("/shows/c.mov")));
  // SetUp and TearDown do not touch the undo and toast globals, so they are put back by hand for
  // the tests that follow.
  g_media_notes_undo = MediaNotesUndo();
  g_media_notes_toast = MediaNotesToast();
}

}  // namespace
