// The background movie fills against real movies: which frames they file, in
// which order, that the pictures are the frames they claim to be, and when
// they stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_state.h"
#include "media/background_fill.h"
#include "media/claim_latency.h"
#include "media/clip_scale.h"
#include "media/disk_cache.h"
#include "media/fill_environment.h"
#include "media/frame_queues.h"
#include "media/memory_ledger.h"
#include "media/memory_pool.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/out_of_memory.h"
#include "media/preload_window.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"
#include "movie_fixtures.h"

namespace {

namespace fs = std::filesystem;

// testsrc draws its frame counter into every picture; 160 x 120 keeps the
// fills quick.
fs::path IntraClip() {
  // MJPEG codes each picture on its own, so a fill can decode these 100 frames in any order. The
  // clip lasts four seconds, and its full-range pixels are why tests pass true to
  // ExpectFramesMatchFfmpeg.
  return moviefix::Clip("fill_mjpeg_numbered.avi",
                        "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 100 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p");
}
fs::path LongGopClip() {
  // The keyframe options put keyframes at 0, 50 and 100, so a frame in between needs those before
  // it decoded first. Its pixels are limited range, hence false in the comparison.
  return moviefix::Clip("fill_h264_gop50.mp4",
                        "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 120 -c:v libx264 -preset ultrafast -g 50 "
                        "-keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p");
}

// Describes how ffmpeg should convert a clip to RGB. The range must be that of the clip, or the
// reference differs from the fill's picture in far more than rounding.
moviefix::Reference RefOf(bool full_range) {
  moviefix::Reference r;
  r.width = 160;
  r.height = 120;
  r.matrix = "bt601";
  r.full_range = full_range;
  return r;
}

// Runs real fill threads against global player state. A test sets the playlist and tracks, starts
// a fill, then calls Drain, which stands in for the UI thread: it moves frames from upload_queue
// to the cache and logs their order. The fills report through status texts, and the tests wait on
// those texts. As the state is global, SetUp and TearDown put it back around each test.
class BackgroundFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BackgroundFillDetail::SetPauseDivisorForTests(10);
    BackgroundFillDetail::SetHardwareThreadsForTests(2);  // one decoder: a fixed order
    ClipScaleDetail::ResetForTests();
    g_proxy_idx.store(0);  // full size, no measurement
    g_preload_all_to_ram.store(true);
    g_precache_whole_playlist = false;
    g_is_playing_state.store(false);
    g_ram_cache_ptr.store(&cache_);
    ShowOnTracks("", "");
    SharedFrame f;
    // The queue outlives a test, so a frame left there would be logged as if the next fill had
    // made it.
    while (upload_queue.try_pop(f)) {
    }
  }

  void TearDown() override {
    // Must come first: the fill threads use pool_ and cache_, which are destroyed soon after this
    // function.
    StopAllFills();
    g_ram_cache_ptr.store(nullptr);
    ShowOnTracks("", "");
    // Drops the playlist callbacks of the test, and the next line plans the window again without
    // them.
    SetFillEnvironment({});
    RefreshPreloadWindow(false, false);
    g_preload_all_to_ram.store(false);
    g_precache_whole_playlist = false;
    BackgroundFillDetail::SetPauseDivisorForTests(1);
    BackgroundFillDetail::SetHardwareThreadsForTests(0);
    ClipScaleDetail::ResetForTests();
    // Statuses are kept by path and tests share clips. An old "complete" would end the next test's
    // Drain before its fill had done anything.
    std::lock_guard<std::mutex> lock(g_bg_fill_mut);
    g_bg_fill_status.clear();
  }

  // Ends the fills by telling them the application is closing, waits up to 10 seconds for the
  // threads, and sets the flag back so that later fills can run. EXPECT is used because ASSERT
  // would return before the flag is restored.
  static void StopAllFills() {
    g_application_running.store(false);
    EXPECT_EQ(g_movie_fills_alive.WaitForZero(10000), 0);
    g_application_running.store(true);
  }

  // An empty path means that the track shows no movie. The paths change together under the mutex,
  // so a thread that holds it sees both old or both new.
  static void ShowOnTracks(const std::string& a, const std::string& b) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = a;
    g_video_path_b = b;
    g_is_video.store(!a.empty());
    g_is_video_b.store(!b.empty());
  }

  // A playlist of the given rows (path, duration) with `current` on screen;
  // the preload window is planned from it.
  void Playlist(std::vector<std::pair<std::string, int>> rows, int current, FillEnvironment env = {}) {
    PreloadRows pr;
    for (const auto& [p, d] : rows) {
      pr.paths.push_back(p);
      pr.durations.push_back(d);
    }
    pr.current = current;
    // The rows are captured by copy: the environment keeps these callbacks after this function
    // returns, when a reference to pr would dangle.
    env.preload_rows = [pr] { return pr; };
    env.playlist_holds_movie = [pr](const std::string& p) {
      return std::find(pr.paths.begin(), pr.paths.end(), p) != pr.paths.end();
    };
    // The environment goes in before the refresh, which plans from the new rows. A caller's other
    // settings in env, such as ab_mode, are kept.
    SetFillEnvironment(env);
    RefreshPreloadWindow(false, false);
  }

  // Files what the fills decoded, as the UI thread does, until `done` holds
  // or the time runs out.
  bool Drain(const std::function<bool()>& done, int timeout_ms = 20000) {
    // Each pass empties the queue, then tests the condition, then the clock. A condition that
    // becomes true on the last pass therefore still counts as success.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      SharedFrame f;
      while (upload_queue.try_pop(f)) {
        if (!f) continue;
        // Filing the frame in the cache is part of the fill's working: the RAM limit tests depend
        // on the cache growing as frames arrive.
        cache_.put(f->id, f);
        IntraPlayback::RecordClaimToRamNow(*f);
        // The list keeps order and repeats, while the map keeps the latest picture of each number.
        // A frame decoded twice thus shows as a list longer than its set.
        filed_.push_back(f->id.frame);
        frames_[f->id.frame] = f;
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool StatusIs(const std::string& path, const std::string& text) { return BgFillStatusOf(path) == text; }

  // Our pictures against ffmpeg's decode of the same frame numbers.
  void ExpectFramesMatchFfmpeg(const fs::path& clip, const std::vector<int>& numbers, bool full_range) {
    for (int n : numbers) {
      // A missing frame ends this helper, not the calling test. The check also comes before
      // operator[], which would insert an empty entry.
      ASSERT_TRUE(frames_.count(n)) << "frame " << n << " was not filed";
      const SharedFrame& f = frames_[n];
      EXPECT_EQ(f->width, 160);
      EXPECT_EQ(f->height, 120);
      EXPECT_EQ(f->byte_count, 160u * 120u * 3u);
      const std::vector<uint8_t> ref = moviefix::FfmpegFrame(clip, n, RefOf(full_range));
      ASSERT_EQ(ref.size(), f->byte_count);
      size_t differ = 0;
      // Counts bytes that are off by more than 1. A difference of 1 is allowed, as two conversions
      // to RGB can round differently.
      for (size_t i = 0; i < ref.size(); ++i) differ += std::abs(int((*f->pixels)[i]) - int(ref[i])) > 1;
      EXPECT_EQ(differ, 0u) << "frame " << n;
    }
  }

  // Declared before cache_, which holds its address: members are destroyed in reverse order, so
  // the pool outlives the cache.
  MemoryPool pool_;
  RAMCache cache_{1ull << 32, &pool_};
  std::vector<int> filed_;
  std::map<int, SharedFrame> frames_;
};

TEST_F(BackgroundFillTest, OffScreenWholeFilmHeadFirstThenCoarseToFineWithTheRightPictures) {
  const fs::path clip = IntraClip();
  ASSERT_FALSE(clip.empty());
  const std::string path = clip.string();
  // Has to be set before Playlist, which plans the window.
  g_precache_whole_playlist = true;  // the film's row is planned whole
  Playlist({{"/shots/on_screen.mov", 10}, {path, 100}}, 0);
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return StatusIs(path, "complete at this proxy scale"); }));

  ASSERT_EQ(filed_.size(), 100u);
  EXPECT_EQ(std::set<int>(filed_.begin(), filed_.end()).size(), 100u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(filed_[size_t(i)], i);  // two seconds at 25 fps
  // After the head come the last frame, then multiples of 64, 32, 16 and 8 that are not filed yet.
  // Step 32 gives only 96, as 32 is in the head; step 16 gives 80; step 8 gives 56, 72 and 88.
  EXPECT_EQ(std::vector<int>(filed_.begin() + 50, filed_.begin() + 57), (std::vector<int>{99, 64, 96, 80, 56, 72, 88}));
  ExpectFramesMatchFfmpeg(clip, {0, 1, 49, 50, 64, 98, 99}, true);
  const SharedFrame& f = frames_[64];
  EXPECT_TRUE(f->from_movie);
  EXPECT_TRUE(f->intra_only);
  EXPECT_FALSE(f->from_track_b);
  EXPECT_FLOAT_EQ(f->scale, 1.0f);
  ASSERT_TRUE(f->aux_object);
  EXPECT_GE(f->aux_object->count.load(), 100u);  // the latency record saw every frame land
}

TEST_F(BackgroundFillTest, APositiveWindowFillsOnlyItsHead) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{"/shots/on_screen.mov", 10}, {path, 100}}, 0);  // next row: its first 48 frames
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return StatusIs(path, "complete at this proxy scale"); }));
  // Two seconds would be 50 frames, but the window ends at 48 and the fill stops there. "Complete"
  // therefore means that the planned window is filled, not the film.
  std::vector<int> want(48);
  for (int i = 0; i < 48; ++i) want[size_t(i)] = i;
  EXPECT_EQ(filed_, want);
}

TEST_F(BackgroundFillTest, OnScreenStoppedBisectsWithoutAHead) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{path, 100}}, 0);
  ShowOnTracks(path, "");
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return StatusIs(path, "complete at this proxy scale"); }));
  ASSERT_EQ(filed_.size(), 100u);
  // Both ends come first, then steps of 64, 32, 16 and 8. Without a head nothing is skipped, so
  // step 16 gives 16, 48 and 80.
  EXPECT_EQ(std::vector<int>(filed_.begin(), filed_.begin() + 11),
            (std::vector<int>{0, 99, 64, 32, 96, 16, 48, 80, 8, 24, 40}));
  EXPECT_EQ(std::set<int>(filed_.begin(), filed_.end()).size(), 100u);
  ExpectFramesMatchFfmpeg(clip, {0, 8, 99}, true);
}

TEST_F(BackgroundFillTest, ExtraDecodersShareTheFilmWithoutDecodingAFrameTwice) {
  BackgroundFillDetail::SetHardwareThreadsForTests(6);  // four decoders
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{path, 100}}, 0);
  ShowOnTracks(path, "");
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  int most_extras = 0;
  ASSERT_TRUE(Drain([&] {
    // Sampled on each pass of Drain, since the number of extra decoders is back at 0 by the time
    // the test can look. The condition also waits for them to leave.
    most_extras = std::max(most_extras, g_intra_fill_extras_running.load());
    return StatusIs(path, "complete at this proxy scale") && g_intra_fill_extras_running.load() == 0;
  }));
  // Four decoders are the fill's own thread and three extras. The order of frames is not checked
  // here, as it depends on thread timing.
  EXPECT_EQ(most_extras, 3);
  EXPECT_EQ(filed_.size(), 100u);
  EXPECT_EQ(std::set<int>(filed_.begin(), filed_.end()).size(), 100u);
  ExpectFramesMatchFfmpeg(clip, {1, 50, 77}, true);
}

TEST_F(BackgroundFillTest, OneThreadPerPathAndItEndsWithTheApplication) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{"/shots/on_screen.mov", 10}, {path, 100}}, 0);
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  // A second start for a path that is already being filled must not add a thread.
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  {
    std::lock_guard<std::mutex> lock(g_movie_fills_alive.mutex);
    EXPECT_EQ(g_movie_fills_alive.count, 1);
  }
  // Waits for a few frames so that the stop arrives in the middle of the work.
  ASSERT_TRUE(Drain([&] { return filed_.size() >= 3; }));
  StopAllFills();
  // rfind with position 0 tests for a prefix; the text after it is the reason for leaving and is
  // shown if the check fails.
  EXPECT_EQ(BgFillStatusOf(path).rfind("thread exited: ", 0), 0u) << BgFillStatusOf(path);
  std::lock_guard<std::mutex> lock(g_coarse_fill_mut);
  EXPECT_EQ(g_coarse_fill_active_paths.count(path), 0u);
}

TEST_F(BackgroundFillTest, AFilmThatLeavesTheTracksAndThePlaylistEndsItsFill) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{path, 100}}, 0);
  ShowOnTracks(path, "");
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return filed_.size() >= 5; }));
  // Another clip takes track A and the row goes.
  ShowOnTracks("/shots/other.mov", "");
  Playlist({{"/shots/other.mov", 10}}, 0);
  // The application flag stays true here, so the thread has to notice by itself that neither a
  // track nor the playlist holds the film.
  EXPECT_EQ(g_movie_fills_alive.WaitForZero(10000), 0);
  EXPECT_EQ(BgFillStatusOf(path).rfind("thread exited: ", 0), 0u) << BgFillStatusOf(path);
}

TEST_F(BackgroundFillTest, WaitsOutsideTheWindowAndWhenPreloadToRamIsOff) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{"/a.mov", 10}, {"/b.mov", 10}, {"/c.mov", 10}, {path, 100}}, 0);  // not a neighbour
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  EXPECT_TRUE(Drain([&] { return StatusIs(path, "waiting: outside the preload window"); }, 5000));
  g_preload_all_to_ram.store(false);
  // The film is now the next row and inside the window, so the switched-off preload is the one
  // reason left to wait. The thread started above reports the new reason without a second start.
  Playlist({{"/a.mov", 10}, {path, 100}}, 0);
  EXPECT_TRUE(Drain([&] { return StatusIs(path, "waiting: preload to RAM is off"); }, 5000));
  EXPECT_TRUE(filed_.empty());
}

TEST_F(BackgroundFillTest, TheRamSoftLimitStopsTheFill) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  const std::uint64_t frame = 160u * 120u * 3u;
  // One frame is 160 * 120 * 3 = 57600 bytes, so the cache takes 1152000 bytes and the soft limit
  // lies at 85 percent of that.
  cache_.set_max_bytes(20 * frame);  // soft limit: 17 frames
  cache_.set_track_a(path, 0, 0, 100);
  Playlist({{path, 100}}, 0);
  ShowOnTracks(path, "");
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return StatusIs(path, "waiting: RAM soft limit reached"); })) << BgFillStatusOf(path);
  // The fill may overshoot the soft limit by frames already on their way, but must stay within the
  // 20 that the cache can hold.
  EXPECT_GE(filed_.size(), 17u);
  EXPECT_LE(filed_.size(), 20u);
}

TEST_F(BackgroundFillTest, PlayingOnTrackAFollowsJustAheadOfThePlayheadWithinWhatFits) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  const std::uint64_t frame = 160u * 120u * 3u;
  cache_.set_max_bytes(20 * frame);
  cache_.set_track_a(path, 0, 40, 100);
  Playlist({{path, 100}}, 0);
  ShowOnTracks(path, "");
  // Must agree with the playhead of 40 given to the cache above, as the fill and the cache each
  // have their own record of it.
  g_current_playhead_atomic.store(40);
  g_is_playing_state.store(true);
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  const bool waited = Drain([&] { return StatusIs(path, "waiting: the frames ahead are in RAM (the film does not fit)"); });
  // Cleared before the assertion, which would otherwise return with the player still marked as
  // playing.
  g_is_playing_state.store(false);
  ASSERT_TRUE(waited) << BgFillStatusOf(path);
  ASSERT_GE(filed_.size(), 17u);
  // Ahead of the playhead by the lead, in play order, never behind it.
  EXPECT_GE(filed_.front(), 41);
  EXPECT_LE(filed_.front(), 45);
  EXPECT_TRUE(std::is_sorted(filed_.begin(), filed_.end()));
  EXPECT_LE(filed_.back(), 40 + 48 + 20);
  EXPECT_GE(g_intra_fill_lead_a.load(), 1);
  ExpectFramesMatchFfmpeg(clip, {filed_.front(), filed_.back()}, true);
}

TEST_F(BackgroundFillTest, ARefusedAllocationIsRelievedAndTheFillGoesOn) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{path, 100}}, 0);
  ShowOnTracks(path, "");
  // Set before the start so that the new thread meets the failures from its first allocation on.
  OutOfMemory::Injected.countdown.store(3);  // the first allocations of the fill thread fail
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return StatusIs(path, "complete at this proxy scale"); }));
  // Zero shows that all three failures were really used up; otherwise the test would pass without
  // trying the recovery.
  EXPECT_EQ(OutOfMemory::Injected.countdown.load(), 0);
  EXPECT_EQ(std::set<int>(filed_.begin(), filed_.end()).size(), 100u);
}

TEST(FillSlotTest, FourOffScreenSlotsGivenBackOnEveryWayOut) {
  std::int32_t before = 0;
  {
    // The count is read under its mutex, and the braces release it before any slot is taken.
    std::lock_guard<std::mutex> lock(g_bg_fill_mut);
    before = g_bg_fill_running;
  }
  {
    OffScreenFillSlot s[5];
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(s[i].Take()) << i;
    EXPECT_FALSE(s[4].Take());
    // A slot given back by hand is free at once. Its object is destroyed later and must not give
    // it back again, or the final count would fall below the starting one.
    s[0].Release();
    EXPECT_TRUE(s[4].Take());
    try {
      OffScreenFillSlot thrown;
      // Makes room for the slot inside the try block. The exception then unwinds that slot, whose
      // destructor has to give it back.
      s[1].Release();
      ASSERT_TRUE(thrown.Take());
      throw std::runtime_error("the fill leaves");
    } catch (const std::runtime_error&) {
    }
  }
  {
    RawFillSlot raw, second;
    EXPECT_TRUE(raw.Take());
    EXPECT_FALSE(second.Take());  // one camera-RAW fill at a time
  }
  OffScreenFillSlot never_taken;  // gives back nothing
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  EXPECT_EQ(g_bg_fill_running, before);
  EXPECT_EQ(g_bg_raw_fill_running, 0);
}

TEST_F(BackgroundFillTest, AFifthOffScreenFillWaitsForASlot) {
  const fs::path clip = IntraClip();
  const std::string path = clip.string();
  Playlist({{"/shots/on_screen.mov", 10}, {path, 100}}, 0);
  // Occupies all four off-screen slots, so the fill started below finds none.
  std::vector<OffScreenFillSlot> others(4);
  for (OffScreenFillSlot& s : others) ASSERT_TRUE(s.Take());
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  EXPECT_TRUE(Drain([&] { return StatusIs(path, "waiting: no free off-screen fill slot"); }, 5000));
  EXPECT_TRUE(filed_.empty());
  // Destroying one element frees its slot, and the waiting fill goes on without being started
  // again.
  others.pop_back();
  EXPECT_TRUE(Drain([&] { return StatusIs(path, "complete at this proxy scale"); }));
  EXPECT_EQ(filed_.size(), 48u);
}

TEST_F(BackgroundFillTest, FramesTheSpillCacheServesCountAsFilled) {
  const fs::path clip = moviefix::Clip(
      "fill_prores4444_alpha.mov", "-f lavfi -i testsrc=size=160x120:rate=24 -frames:v 20 -vf format=yuva444p10le "
                                   "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le");
  ASSERT_FALSE(clip.empty());
  const std::string path = clip.string();
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path folder = moviefix::Root() / ("spill_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  DiskCache disk(folder.string());
  ASSERT_TRUE(disk.enabled()) << disk.refusal_reason();
  const std::uint64_t signature = SourceSignature(path);
  ASSERT_NE(signature, 0u);
  auto spill = [&](int f, std::uint64_t sig) {
    SharedFrame fr = MakeFrame();
    fr->id = FrameID(path, f, 0);
    fr->state = FrameData::kComplete;
    fr->width = 160;
    fr->height = 120;
    fr->byte_count = 160u * 120u * 4u;
    // The pixels are a plain value of 7, not a real picture: these frames are checked by number
    // and not by content.
    fr->pixels = std::make_shared<PixelBuffer>(fr->byte_count, 7);
    fr->source_signature = sig;
    fr->from_movie = true;
    ASSERT_TRUE(disk.queue_write(fr->id, fr));
  };
  spill(0, signature);
  spill(19, signature);
  spill(10, signature + 1);  // another version of the file
  // Writes are queued, so without this wait the fill could look for a frame before it is on disk
  // and decode it.
  ASSERT_TRUE(disk.wait_idle(10000));
  g_disk_cache.store(&disk);
  Playlist({{path, 20}}, 0);
  ShowOnTracks(path, "");
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  const bool done = Drain([&] { return StatusIs(path, "complete at this proxy scale"); });
  // The fills end before the global pointer is cleared, and both happen before the assertion: an
  // early return would destroy disk while a thread could still use it.
  StopAllFills();
  g_disk_cache.store(nullptr);
  ASSERT_TRUE(done);
  const std::set<int> filed(filed_.begin(), filed_.end());
  // Of 20 frames, 0 and 19 come from the spill cache. Frame 10 has another signature, so it is
  // decoded again, which leaves 18.
  EXPECT_EQ(filed.size(), 18u);
  EXPECT_EQ(filed.count(0) + filed.count(19), 0u);
  EXPECT_EQ(filed.count(10), 1u);
  disk.clear();
  fs::remove_all(folder);
}

TEST_F(BackgroundFillTest, LongGopHeadFillDecodesTheFirstSecondsInOrder) {
  const fs::path clip = LongGopClip();
  ASSERT_FALSE(clip.empty());
  const std::string path = clip.string();
  Playlist({{"/shots/on_screen.mov", 10}, {path, 120}}, 0);  // next row: a window of 48
  StartVideoCoarseToFineBackgroundCache(path, &pool_);
  ASSERT_TRUE(Drain([&] { return StatusIs(path, "long-GOP: first 50 frames in memory"); }));
  std::vector<int> want(50);
  for (int i = 0; i < 50; ++i) want[size_t(i)] = i;
  EXPECT_EQ(filed_, want);  // two seconds at 25 fps, the longer of that and the window
  ExpectFramesMatchFfmpeg(clip, {0, 1, 24, 48, 49}, false);
  EXPECT_FALSE(frames_[10]->intra_only);

  // Shown on track B, the film's own playback fills it.
  FillEnvironment env;
  // Handed to Playlist below instead of being set directly, because Playlist replaces the whole
  // environment.
  env.ab_mode = [] { return true; };
  ShowOnTracks("/shots/on_screen.mov", path);
  Playlist({{"/shots/on_screen.mov", 10}, {path, 120}}, 0, env);
  EXPECT_TRUE(Drain([&] { return StatusIs(path, "long-GOP: on screen, filled by its playback"); }, 5000));
  // The count has not moved from the 50 of the head: on screen, the fill leaves the remaining
  // frames to playback.
  EXPECT_EQ(filed_.size(), 50u);
}

}  // namespace
