/*
 * Checks how a playlist position becomes an ordered preload plan, how that plan is published for
 * the fills, and how the RAM cache is told which movies are on the tracks. The first tests call
 * the planner directly with plain inputs. The next group installs hooks in a fill environment,
 * calls the refresh, and then looks paths up in the published window, so a changed environment
 * counts only after another refresh. The last group points the global cache pointer at its own
 * cache and watches the waiting tier, the preload scale and the ring uploads. Because much of this
 * state is process-wide, the fixtures put it back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/clip_scale.h"
#include "media/fill_environment.h"
#include "media/memory_ledger.h"
#include "media/memory_pool.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/preload_window.h"
#include "media/ram_cache.h"

namespace {

using MemoryBudget::PlanPreloadWindow;
using MemoryBudget::PreloadInputs;
using MemoryBudget::WindowEntry;

// "item:frames:why" per entry.
std::vector<std::string> Texts(const MemoryBudget::PreloadPlan& plan) {
  // A count of -1 stands for the whole clip and is printed as it is. Keeping the entries in plan
  // order makes the comparisons check priority as well as content.
  std::vector<std::string> out;
  for (const WindowEntry& e : plan.entries) {
    out.push_back(std::to_string(e.item) + ":" + std::to_string(e.frames) + ":" + e.why);
  }
  return out;
}

using Texts_ = std::vector<std::string>;

TEST(PreloadPlanTest, RowsHeadsAndReasons) {
  const std::vector<std::int32_t> five = {100, 48, 49, 0, 10};
  struct Case {
    const char* name;
    // Filled by position: current row, durations, loop playlist, continuous playback, whole
    // playlist, playing. Reordering the fields of PreloadInputs would silently change what these
    // cases test.
    PreloadInputs in;
    Texts_ want;
  } cases[] = {
      {"one row, whatever the settings", {0, {100}, true, true, true, true, false}, {"0:-1:on screen"}},
      {"no row on screen", {-1, five}, {}},
      {"row past the end", {5, five}, {}},
      {"middle row: next and previous heads", {2, five},
       {"2:-1:on screen", "3:48:next, start", "1:-1:previous, start"}},
      // 48 frames are planned whole, 49 get the head, an unknown count gets the head.
      {"heads by duration", {1, five}, {"1:-1:on screen", "2:48:next, start", "0:48:previous, start"}},
      {"last row, no loop", {4, five}, {"4:-1:on screen", "3:48:previous, start"}},
      {"last row, loop playlist", {4, five, true},
       {"4:-1:on screen", "0:48:next, start", "3:48:previous, start"}},
      {"two rows with wrap: once, as next", {0, {10, 20}, true}, {"0:-1:on screen", "1:-1:next, start"}},
      {"continuous playback, playing", {2, five, false, true, false, true},
       {"2:-1:on screen", "3:-1:next, plays next", "1:-1:previous, start"}},
      {"continuous playback, paused", {2, five, false, true, false, false},
       {"2:-1:on screen", "3:48:next, start", "1:-1:previous, start"}},
      // The whole playlist wraps, turns the heads whole and adds the rest in
      // playlist order after the row on screen.
      {"whole playlist from the first row", {0, five, false, false, true},
       {"0:-1:on screen", "1:-1:next, start", "4:-1:previous, start", "2:-1:whole playlist",
        "3:-1:whole playlist"}},
      {"whole playlist from the middle", {3, five, false, false, true},
       {"3:-1:on screen", "4:-1:next, start", "2:-1:previous, start", "0:-1:whole playlist",
        "1:-1:whole playlist"}},
  };
  // For current row 2 of {100, 48, 49, 0, 10}, the next row has an unknown count of 0 and gets a
  // 48-frame head, while the previous row has exactly 48 frames and is planned whole as -1.
  for (const Case& c : cases) EXPECT_EQ(Texts(PlanPreloadWindow(c.in)), c.want) << c.name;
}

// Pausing is carried as a flag beside the entries and does not shorten the plan: row 1 of three
// still yields itself, the next row and the previous one.
TEST(PreloadPlanTest, PausedStillPlansTheRows) {
  PreloadInputs in{1, {10, 10, 10}};
  in.paused = true;
  const MemoryBudget::PreloadPlan plan = PlanPreloadWindow(in);
  EXPECT_TRUE(plan.paused);
  EXPECT_EQ(plan.entries.size(), 3u);
}

class PreloadWindowTest : public ::testing::Test {
 protected:
  // The refresh comes last because it rebuilds the published window from the environment and the
  // flag, which must be cleared by then.
  void TearDown() override {
    SetFillEnvironment({});
    g_precache_whole_playlist = false;
    RefreshPreloadWindow(false, false);
  }
  // Only installs the hooks; the caller must still refresh before looking anything up.
  static void Rows(std::vector<std::string> paths, std::vector<std::int32_t> durations, std::int32_t current,
                   bool scrubbing = false) {
    FillEnvironment env;
    // Captures by value because the hook runs after this function has returned, when references to
    // its parameters would dangle.
    env.preload_rows = [=] { return PreloadRows{paths, durations, current}; };
    env.scrubbing = [scrubbing] { return scrubbing; };
    SetFillEnvironment(env);
  }
};

TEST_F(PreloadWindowTest, PublishesThePlanWithSlashedPathsForTheFills) {
  // Row 1 is on screen, so rows 2 and 0 are its neighbours. Row 3 repeats row 0's path but has no
  // entry of its own, and it still shows up in the published durations.
  Rows({"C:\\shots\\a.mov", "/shots/b.0001.exr", "/shots/c.mov", "C:\\shots\\a.mov"}, {100, 30, 200, 100}, 1);
  RefreshPreloadWindow(false, false);
  {
    std::lock_guard<std::mutex> lock(g_preload_window_mut);
    EXPECT_EQ(g_preload_window_paths[0], "C:/shots/a.mov");
    EXPECT_EQ(g_preload_window_durations, (std::vector<std::int32_t>{100, 30, 200, 100}));
    EXPECT_FALSE(g_preload_window.paused);
  }
  struct Case {
    std::string path;
    bool found;
    std::int32_t frames;
  } cases[] = {
      {"/shots/b.0001.exr", true, -1},  // on screen
      {"/shots/c.mov", true, 48},       // next
      {"C:/shots/a.mov", true, 48},     // previous (row 0), the first entry with the path
      {"C:\\shots\\a.mov", false, -1},  // callers pass the slashed form
      {"/shots/other.mov", false, -1},
  };
  for (const Case& c : cases) {
    // The outputs start at values no case expects, so the two misses also prove that a failed
    // lookup writes -1 and clears both flags.
    std::int32_t frames = 7;
    bool paused = true, plays_next = true;
    EXPECT_EQ(PreloadWindowFor(c.path, frames, paused, plays_next), c.found) << c.path;
    EXPECT_EQ(frames, c.frames) << c.path;
    EXPECT_FALSE(paused);
    EXPECT_FALSE(plays_next);
  }
}

TEST_F(PreloadWindowTest, ASharedPathAnswersFromTheFirstEntryInEntryOrder) {
  // Row 3 plays next (whole), row 1 is the previous row's head: the path of
  // both answers from "next".
  FillEnvironment env;
  env.preload_rows = [] { return PreloadRows{{"/x.mov", "/a.mov", "/y.mov", "/a.mov"}, {500, 500, 500, 500}, 2}; };
  env.continuous_playback = [] { return true; };
  SetFillEnvironment(env);
  // Continuous playback makes the next row whole only while playing, hence the true. The entries
  // run 2, 3, 1; a search in row order would meet row 1 first and answer 48 frames and not playing
  // next.
  RefreshPreloadWindow(true, false);
  std::int32_t frames = 0;
  bool paused = false, plays_next = false;
  ASSERT_TRUE(PreloadWindowFor("/a.mov", frames, paused, plays_next));
  EXPECT_EQ(frames, -1);
  EXPECT_TRUE(plays_next);
}

TEST_F(PreloadWindowTest, ScrubbingOrPaintingHoldsTheFillsBack) {
  for (bool scrubbing : {false, true}) {
    for (bool painting : {false, true}) {
      Rows({"/a.mov", "/b.mov"}, {10, 10}, 0, scrubbing);
      RefreshPreloadWindow(false, painting);
      std::int32_t frames = 0;
      bool paused = false, plays_next = false;
      EXPECT_TRUE(PreloadWindowFor("/b.mov", frames, paused, plays_next));
      // Either cause alone is enough to pause, yet the neighbour is still found, so a fill can
      // tell "wait" from "not wanted".
      EXPECT_EQ(paused, scrubbing || painting);
    }
  }
}

TEST_F(PreloadWindowTest, WholePlaylistPrecacheAndAnEmptyPlan) {
  // With row 0 on screen the wrapped neighbours are rows 1 and 3. Row 2, /c.mov, can therefore be
  // in the window only through the whole-playlist setting.
  Rows({"/a.mov", "/b.mov", "/c.mov", "/d.mov"}, {500, 500, 500, 500}, 0);
  g_precache_whole_playlist = true;
  RefreshPreloadWindow(false, false);
  std::int32_t frames = 0;
  bool paused = false, plays_next = false;
  ASSERT_TRUE(PreloadWindowFor("/c.mov", frames, paused, plays_next));
  EXPECT_EQ(frames, -1);
  // The setting is still on here: without a current row even the whole playlist plans nothing, and
  // the refresh replaces the earlier plan, in which /a.mov was on screen.
  Rows({"/a.mov"}, {10}, -1);  // nothing on screen
  RefreshPreloadWindow(false, false);
  EXPECT_FALSE(PreloadWindowFor("/a.mov", frames, paused, plays_next));
}

// Makes the smallest complete frame, one pixel of four bytes. The scale is what places it in a
// tier.
SharedFrame Frame(const std::string& clip, int f, float scale) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, 0);
  fr->width = 1;
  fr->height = 1;
  fr->byte_count = 4;
  fr->scale = scale;
  fr->pixels = std::make_shared<PixelBuffer>(4, std::uint8_t(f));
  fr->state = FrameData::kComplete;
  return fr;
}

// The cache learns what plays from the movies on the tracks.
class TellTheCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClipScaleDetail::ResetForTests();
    PreloadWindowDetail::ResetForTests();
    g_ram_cache_ptr.store(&cache_);
    Show(kMovie, "");
    // The order matters: track A gets its playhead at frame 10 first, then the full-size frame
    // there sets the shown tier, and only then does a half-size arrival count as another tier that
    // has to wait.
    cache_.set_track_a(kMovie, 0, 10, 100);
    cache_.put(FrameID(kMovie, 10, 0), Frame(kMovie, 10, 1.0f));  // shown at full size
    cache_.put(FrameID(kMovie, 11, 0), Frame(kMovie, 11, 0.5f));  // a half-size frame waits
    // Functions ending in _locked expect the caller to hold the cache's mutex. The assertion
    // confirms the starting point that both tests rely on.
    std::lock_guard<std::mutex> lock(cache_.mutex());
    ASSERT_EQ(cache_.track_locked(0).waiting.size(), 1u);
  }
  void TearDown() override {
    // The cache is a member of the fixture and dies with it, so the global pointer must be cleared
    // before that.
    g_ram_cache_ptr.store(nullptr);
    Show("", "");
    // Drops hooks that hold references to locals of the test body, which has already ended.
    SetFillEnvironment({});
    ClipScaleDetail::ResetForTests();
  }
  // An empty path means no movie on that track; the flags follow from the paths, so the two cannot
  // disagree.
  static void Show(const std::string& a, const std::string& b) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = a;
    g_video_path_b = b;
    g_is_video.store(!a.empty());
    g_is_video_b.store(!b.empty());
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> lock(cache_.mutex());
    return cache_.track_locked(0).waiting.size();
  }
  float PreloadScale(int t) {
    std::lock_guard<std::mutex> lock(cache_.mutex());
    return cache_.track_locked(t).preload_scale;
  }

  const std::string kMovie = "/shots/a.mov";
  // Declared before the cache, which keeps a pointer to it: members are destroyed in reverse
  // order, so the pool outlives the cache.
  MemoryPool pool_;
  RAMCache cache_{1ull << 30, &pool_};
};

TEST_F(TellTheCacheTest, TheWaitingTierGoesWhenThePreloadTierIsBackAtTheShownOne) {
  struct Case {
    const char* name;
    int proxy_idx;  // of the movie on A; 4 smart and not fitted yet
    float preload;
    size_t waiting;
  } cases[] = {
      {"half size wanted", 1, 0.5f, 1},
      {"not known yet", 4, 0.0f, 1},
      {"full size wanted again", 0, 1.0f, 0},
  };
  // Differs from every scale the cases expect on track A, so 0.25 on track B can only come from
  // this fallback.
  g_proxy_scale.store(0.25f);
  // The cases share one cache and must run in this order: the last one discards the waiting frame,
  // and nothing puts it back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetClipProxyIdx(kMovie, c.proxy_idx);
    TellTheCacheWhatPlays(false);
    EXPECT_FLOAT_EQ(PreloadScale(0), c.preload);
    EXPECT_FLOAT_EQ(PreloadScale(1), 0.25f);  // no movie on B: the scale in force
    EXPECT_EQ(Waiting(), c.waiting);
  }
}

TEST_F(TellTheCacheTest, PlayingIsToldAndAHandOverPutsThePlayheadFrameIntoTheRingAgain) {
  std::vector<std::pair<int, float>> uploads;
  std::string ring;
  FillEnvironment env;
  // Reads the local through a reference, so assigning to it later changes which clip the ring
  // claims to hold.
  env.vram_ring_clip = [&] { return ring; };
  env.vram_ring_upload = [&](const SharedFrame& f, const std::string& clip, std::int32_t playhead) {
    EXPECT_EQ(clip, kMovie);
    uploads.push_back({playhead, f->scale});
  };
  SetFillEnvironment(env);
  SetClipProxyIdx(kMovie, 1);
  // Frame 11 is cached at half size only, while 10 and 12 are full size, so an upload at scale 0.5
  // must be the playhead frame from the tier handed over.
  g_current_playhead_atomic.store(11);
  cache_.put(FrameID(kMovie, 12, 0), Frame(kMovie, 12, 1.0f));

  TellTheCacheWhatPlays(true);
  {
    std::lock_guard<std::mutex> lock(cache_.mutex());
    EXPECT_TRUE(cache_.playing_locked());
    // Hand the half-size tier over, as the cache does once it covers what plays.
    cache_.swap_waiting_in_locked(0, true);
  }
  TellTheCacheWhatPlays(true);  // the ring holds no clip: nothing, and the hand-over is kept for later
  EXPECT_TRUE(uploads.empty());
  ring = kMovie;
  TellTheCacheWhatPlays(true);
  // Stops the test here if nothing was uploaded, since the next lines index the first element.
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].first, 11);
  EXPECT_FLOAT_EQ(uploads[0].second, 0.5f);
  TellTheCacheWhatPlays(true);  // no new hand-over
  EXPECT_EQ(uploads.size(), 1u);
}

}  // namespace
