/*
 * Drives LoadPlaylistItem on the global playlist and checks what a row change hands on: the
 * dropped media with state 2 for the main loop, the start frame, the reset upload markers, the
 * warmed neighbours, and the position and layer remembered for the row left behind. The fixture
 * installs a RowSwitchContext whose pointers and callbacks lead to its own members, and a test
 * that alters ctx installs it again before the next load. The search for the next row with media,
 * stepping through still rows and the check of a pinned clip are called directly.
 */
#include <chrono>
#include <condition_variable>
#include <thread>

#include "media/decode_workers.h"
#include "media/movie_thread_a.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/add_media.h"
#include "playlist/playback_history.h"
#include "playlist/previous_session.h"
#include "playlist/row_switch.h"
#include "playlist_test_support.h"

namespace {

class RowSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlaybackHistory::SetHistoryFileForTests(pltest::TestDir() + "/history.json");
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_is_video = false;
    g_sequence_store_a.Clear();
    {
      std::lock_guard<std::mutex> h(g_playback_history.lock);
      g_playback_history.entries.clear();
    }
    ctx = RowSwitchContext();
    ctx.playhead = &playhead;
    ctx.last_uploaded_frame_a = &uploaded_a;
    ctx.last_uploaded_frame_b = &uploaded_b;
    ctx.warm_up_movie = [this](int32_t row, const std::string&) { warmed.push_back(row); };
    ctx.resume_playback_by_default = [this] { return resume; };
    SetRowSwitchContext(ctx);
  }
  void TearDown() override {
    // The installed context points at members of this fixture and its callbacks capture it, so it
    // is replaced before the fixture is destroyed.
    SetRowSwitchContext(RowSwitchContext());
    PlaybackHistory::SetHistoryFileForTests("");
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_probed_listings.clear();
  }
  RowSwitchContext ctx;
  // The upload markers start at 5, a value a load has to replace with -1, so an untouched marker
  // shows.
  int32_t playhead = 0, uploaded_a = 5, uploaded_b = 5;
  bool resume = true;
  std::vector<int32_t> warmed;
};

TEST_F(RowSwitchTest, HandsTheRowToTheMainLoop) {
  PlaylistItem movie = pltest::Row("/m/a.mov");
  movie.duration_frames = 100;
  g_playlist.push_back(movie);
  PlaylistItem still = pltest::Row("/s/b.0001.exr", false);
  still.duration_frames = 3;
  g_playlist.push_back(still);
  g_drop_state = 0;
  LoadPlaylistItem(0, false);
  EXPECT_EQ(g_current_playlist_idx.load(), 0);
  EXPECT_EQ(g_drop_state.load(), 2);
  EXPECT_TRUE(g_dropped_is_video);
  EXPECT_EQ(g_dropped_video, "/m/a.mov");
  EXPECT_TRUE(g_dropped_sequence.empty());
  EXPECT_EQ(uploaded_a, -1);
  EXPECT_EQ(uploaded_b, -1);
  {
    std::lock_guard<std::mutex> lk(g_movie_gate_mut);
    EXPECT_EQ(g_movie_gate_clip, "/m/a.mov");  // nothing of it in RAM yet
  }
  // The three frames come from this seeded listing, keyed by the row's own path; the test writes
  // no such files to disk.
  g_probed_listings["/s/b.0001.exr"] = {"/s/b.0001.exr", "/s/b.0002.exr", "/s/b.0003.exr"};
  // These values describe the movie being left. Its position has to be stored under its own path
  // before the load moves the playhead for the new row.
  playhead = 42;
  g_is_video = true;
  g_video_total_frames = 100;
  LoadPlaylistItem(1, false);
  EXPECT_EQ(g_dropped_sequence.size(), 3u);
  EXPECT_TRUE(g_dropped_video.empty());
  {
    std::lock_guard<std::mutex> h(g_playback_history.lock);
    EXPECT_EQ(g_playback_history.entries.at("/m/a.mov").playhead, 42);  // the row left behind
  }
  // A single-frame row hands over just its own file, although its listing gave three a moment ago.
  g_playlist[1].single_frame = true;
  LoadPlaylistItem(1, false);
  EXPECT_EQ(g_dropped_sequence, (std::vector<std::string>{"/s/b.0001.exr"}));
}

TEST_F(RowSwitchTest, RefusalsAndOutOfRange) {
  g_playlist.push_back(pltest::Row("/m/a.mov"));
  g_playlist.push_back(pltest::Row(""));
  // Row 5 is past the end of two rows and -1 is before the start. A refused load leaves the
  // current index as it was, here -1.
  LoadPlaylistItem(5, false);
  LoadPlaylistItem(-1, false);
  LoadPlaylistItem(1, false);  // no path
  EXPECT_EQ(g_current_playlist_idx.load(), -1);
  ctx.may_change_row = [] { return false; };
  SetRowSwitchContext(ctx);
  LoadPlaylistItem(0, false);
  EXPECT_EQ(g_current_playlist_idx.load(), -1);
  LoadPlaylistItem(0, true);  // a queued load is not refused
  EXPECT_EQ(g_current_playlist_idx.load(), 0);
}

// The cases fix the order in which the start frame is chosen. A kept playhead of 50 stays, but 120
// in a clip of 100 frames gives 0, not the remembered 60. Without keeping, an in point of 0 beats
// the remembered 60, and resuming has to be on for 60 to be used. Reversed play with nothing to
// resume starts on the last frame, 99, or on 0 when the length is 0.
TEST_F(RowSwitchTest, StartFrames) {
  {
    std::lock_guard<std::mutex> h(g_playback_history.lock);
    g_playback_history.entries["/h.mov"] = {60, 100, 1};
    // Frame 96 of 100 is so near the end that resuming there would show almost nothing, so that
    // clip starts again at 0.
    g_playback_history.entries["/end.mov"] = {96, 100, 1};
  }
  struct Case {
    bool keep;
    int32_t playhead, count, in;
    bool reversed, resume;
    std::string path;
    int32_t want;
  } cases[] = {
      {true, 50, 100, -1, false, true, "/h.mov", 50},  {true, 120, 100, -1, false, true, "/h.mov", 0},
      {true, 5, 0, -1, false, true, "/h.mov", 0},      {false, 50, 100, 0, false, true, "/h.mov", 0},
      {false, 50, 100, -1, false, true, "/h.mov", 60}, {false, 50, 100, -1, false, false, "/h.mov", 0},
      {false, 50, 100, -1, true, false, "/x.mov", 99}, {false, 50, 100, -1, false, true, "/end.mov", 0},
      {false, 0, 0, -1, true, false, "/x.mov", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SwitchStartFrame(c.keep, c.playhead, c.count, c.in, c.reversed, c.resume, c.path), c.want)
        << c.path << " keep=" << c.keep << " playhead=" << c.playhead << " in=" << c.in;
  PlaylistItem r = pltest::Row("/h.mov");
  r.duration_frames = 100;
  g_playlist.push_back(r);
  // The same choice through a whole load: the remembered 60 reaches both the playhead and the
  // streaming target, so the two agree from the first frame.
  LoadPlaylistItem(0, false);
  EXPECT_EQ(playhead, 60);
  EXPECT_EQ(g_streaming_target_frame.load(), 60);
}

TEST_F(RowSwitchTest, NeighboursWarmUp) {
  g_playlist.push_back(pltest::Row("/a.mov"));
  LoadPlaylistItem(0, false);
  EXPECT_TRUE(warmed.empty());
  g_playlist.push_back(pltest::Row("/b.mov"));
  LoadPlaylistItem(0, false);
  EXPECT_EQ(warmed, (std::vector<int32_t>{1}));
  warmed.clear();
  ctx.loop_mode = [] { return 2; };
  SetRowSwitchContext(ctx);
  LoadPlaylistItem(0, false);
  // In loop mode 2 row 1 is warmed twice: with two rows it is the one after row 0 and, round the
  // end, also the one before it.
  EXPECT_EQ(warmed, (std::vector<int32_t>{1, 1}));
}

TEST_F(RowSwitchTest, LayerOnScreenIsRememberedForTheRowLeft) {
  g_playlist.push_back(pltest::Row("/s/a.exr", false));
  g_playlist.push_back(pltest::Row("/s/b.exr", false));
  LoadPlaylistItem(0, false);
  {
    std::lock_guard<std::mutex> lk(g_video_layers_mut);
    g_video_layers = {"rgba", "diffuse"};
  }
  g_active_layer_idx = 1;
  LoadPlaylistItem(1, false);
  // The layer is remembered by name under the path of the row left, not by index: index 1 of
  // {"rgba", "diffuse"} is stored as "diffuse". The index itself returns to 0 for the new row.
  EXPECT_EQ(g_resume_layers.left_on.at("/s/a.exr"), "diffuse");
  EXPECT_EQ(g_active_layer_idx.load(), 0);
  // SetUp does not reset this global, so it is emptied here to keep the remembered layer out of
  // later tests.
  g_resume_layers = ResumeLayer::Rows();
}

TEST_F(RowSwitchTest, NextRowWithMedia) {
  EXPECT_EQ(NextPlaylistRowWithMedia(1, true), -1);
  // Rows 1 and 3 have no path and are skipped. From row 0 a step forward lands on 2, and a step
  // back with wrapping passes 3 and lands on 2 as well.
  for (const char* p : {"/a.mov", "", "/c.mov", ""}) g_playlist.push_back(pltest::Row(p));
  g_current_playlist_idx = 0;
  EXPECT_EQ(NextPlaylistRowWithMedia(1, false), 2);
  EXPECT_EQ(NextPlaylistRowWithMedia(-1, false), -1);
  EXPECT_EQ(NextPlaylistRowWithMedia(-1, true), 2);
  g_current_playlist_idx = 2;
  EXPECT_EQ(NextPlaylistRowWithMedia(1, true), 0);
  EXPECT_EQ(NextPlaylistRowWithMedia(1, false), -1);
  g_playlist.clear();
  g_playlist.push_back(pltest::Row("/only.mov"));
  g_current_playlist_idx = 0;
  // A lone row is not its own neighbour, even with wrapping, so the caller gets -1 instead of a
  // reload of the same row.
  EXPECT_EQ(NextPlaylistRowWithMedia(1, true), -1);
}

TEST_F(RowSwitchTest, FrameStepsWalkStillRows) {
  for (const char* p : {"/a.png", "/b.png"}) g_playlist.push_back(pltest::Row(p, false));
  g_current_playlist_idx = 1;
  g_is_video = false;
  g_sequence_store_a.Install({"/b.png"});
  std::vector<int32_t> loads;
  // With one image in the store a frame step becomes a row step: from row 1, the last, it goes to
  // row 0. With two images the call returns false and asks for no load, which leaves the step to
  // the sequence.
  EXPECT_TRUE(StepOntoStillRow(1, [&](int32_t r) { loads.push_back(r); }));
  EXPECT_EQ(loads, (std::vector<int32_t>{0}));  // wraps at the end
  g_sequence_store_a.Install({"/s.0001.exr", "/s.0002.exr"});
  EXPECT_FALSE(StepOntoStillRow(1, [&](int32_t r) { loads.push_back(r); }));
  g_sequence_store_a.Clear();
}

TEST(PinCheck, ReportsWhetherTheClipExists) {
  const std::string dir = pltest::TestDir();
  pltest::WriteText(dir + "/b.mov", "x");
  std::mutex m;
  std::condition_variable cv;
  std::map<std::string, bool> answers;
  // The answers may arrive in either order, so they are kept by path, under the lock, and the
  // callback wakes the waiting test.
  for (const std::string& p : {dir + "/b.mov", dir + "/gone.mov"})
    StartTrackBPinCheck(p, [&](const std::string& path, bool exists) {
      std::lock_guard<std::mutex> lk(m);
      answers[path] = exists;
      cv.notify_all();
    });
  std::unique_lock<std::mutex> lk(m);
  // The predicate is tested before the first sleep, so answers that came before the wait are not
  // missed.
  ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return answers.size() == 2; }));
  EXPECT_TRUE(answers.at(dir + "/b.mov"));
  EXPECT_FALSE(answers.at(dir + "/gone.mov"));
}

}  // namespace
