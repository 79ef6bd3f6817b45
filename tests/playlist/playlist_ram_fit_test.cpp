/*
 * Tests how a playlist's decoded frames are fitted into the memory budget: which scale each clip
 * gets, what is offered for fixed rows, and what becomes of frames already cached. Tests add rows
 * with Row, run one pass through Fit, then read the published result with Snapshot, the fitted
 * scales with Fitted and the log with LinesWith. The fit works through process-wide globals, so
 * the fixture sets them before each test and waits for running measurements before it resets the
 * memos. A pass with unchanged inputs logs nothing new, so line counts show when a verdict was
 * really reached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/log.h"
#include "media/clip_scale.h"
#include "media/memory_ceiling.h"
#include "media/memory_ledger.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/old_tier_frames.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/sequence_store.h"
#include "playlist/decode_scale.h"
#include "playlist/playlist_ram_fit.h"
#include "playlist/tier_loop_hooks.h"
#include "playlist_test_support.h"

namespace {

std::mutex g_lines_mut;
std::vector<std::string> g_lines;
// Stands in as the console sink. The lock is needed because measurement threads may log while a
// test is reading the lines.
void Capture(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(line));
}
// Returns copies taken under the lock, so the result stays valid while more lines arrive. The bare
// tag "[RamFit]" counts every verdict line, a longer prefix only one kind.
std::vector<std::string> LinesWith(const std::string& part) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  std::vector<std::string> out;
  for (const std::string& l : g_lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// Builds a finished frame whose byte_count equals its real buffer size. At the default 100 bytes a
// frame, the eviction tests can work out by hand how many frames must go.
SharedFrame Frame(const std::string& clip, int f, float scale, std::uint64_t bytes = 100) {
  SharedFrame fr = MakeFrame();
  fr->id = FrameID(clip, f, 0);
  fr->byte_count = bytes;
  fr->scale = scale;
  fr->pixels = std::make_shared<PixelBuffer>(bytes, std::uint8_t(f));
  fr->state = 2;
  return fr;
}

// Copies the whole result under its lock. A copy taken earlier does not change when a later pass
// publishes, so tests must call this again after each Fit.
RamFitSnapshot Snapshot() {
  std::lock_guard<std::mutex> lock(g_ram_fit_mut);
  return g_ram_fit;
}

// Gives -1 when the clip has no fitted scale, which tells a fixed row apart from a smart one, as
// real scales are positive.
float Fitted(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_clip_scale_mut);
  auto it = g_clip_scale_cache.find(key);
  return it == g_clip_scale_cache.end() ? -1.0f : it->second;
}

class PlaylistRamFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink goes in before the resets and the line store is emptied after it, so a test counts
    // only lines logged from here on.
    logdetail::SetConsoleSink(&Capture);
    {
      std::lock_guard<std::mutex> lock(g_lines_mut);
      g_lines.clear();
    }
    ClipScaleDetail::ResetForTests();
    RamFitDetail::ResetForTests();
    SetTierLoopHooks({});
    g_ram_cache_ptr = nullptr;
    g_screen_width = 1920;
    g_screen_height = 1080;
    g_viewer_px_w = 960;
    g_viewer_px_h = 540;
    g_cache_allowance_bytes = 20000000000ull;  // a budget of 17e9
    g_is_playing_state = false;
    g_is_playing_reverse = false;
    g_current_playhead_atomic = 0;
    g_is_video_b = false;
    g_sequence_store_b.Clear();
    g_current_playlist_idx = 0;
    dir = pltest::TestDir();
    playlist.SetAutoSavePath(dir + "/fit.vpl");
  }
  void TearDown() override {
    // Measurements the fit started end before the memos are reset.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A measurement that ended after the resets below could write into the next test's memos. The
    // 30 second limit keeps a stuck one from hanging the run.
    while (g_clip_scale_probes_in_flight.load() > 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    logdetail::SetConsoleSink(nullptr);
    // The cache is a member of the fixture and dies after TearDown, so the global pointer must not
    // outlive it.
    g_ram_cache_ptr = nullptr;
    SequenceLogic::SetTrackPlaceReader(nullptr);
    g_current_playlist_idx = -1;
    ClipScaleDetail::ResetForTests();
    RamFitDetail::ResetForTests();
  }
  // A row the measurement has seen.
  void Row(const std::string& path, bool video, int w, int h, int frames, int proxy_idx) {
    // Files size, alpha and screen scale by hand, so the fit finds the row already measured
    // without opening a file. Index 4 makes the row smart; 0, 1 and 2 fix it at 1/1, 1/2 and 1/4.
    PlaylistItem r = pltest::Row(path, video);
    r.duration_frames = frames;
    r.effective_proxy_idx = proxy_idx;
    playlist.push_back(r);
    std::lock_guard<std::mutex> res(g_source_res_mut);
    g_source_res_cache[path] = {w, h};
    if (video) g_source_alpha_cache[path] = false;
    // Taken while g_source_res_mut is still held, so code running alongside must not take these
    // two locks in the opposite order.
    std::lock_guard<std::mutex> scale(g_clip_scale_mut);
    g_clip_screen_scale[path] = ScreenTierFor(w, h, 1920, 1080);
  }
  // Runs one pass with the clips on tracks A and B; an empty path means nothing is shown there.
  void Fit(const std::string& a, const std::string& b = "") { ApplyPlaylistRamFit(playlist, cache, a, b); }

  std::string dir;
  PlaylistManager playlist;
  RAMCache cache{1 << 20, nullptr};
};

TEST_F(PlaylistRamFitTest, AnEmptyPlaylistFits) {
  Fit("");
  const RamFitSnapshot s = Snapshot();
  EXPECT_EQ(s.status, kRamFitFits);
  EXPECT_EQ(s.estimated_bytes, 0u);
  EXPECT_EQ(s.count, 0u);
  EXPECT_TRUE(LinesWith("[RamFit]").empty());
}

// Rows b and c need about 14.2e9 bytes each, 28.3e9 together against a budget of 17e9. At 1/2 each
// takes a quarter, about 3.5e9, and with the two smart rows the total is near 8.3e9, which fits.
TEST_F(PlaylistRamFitTest, FixedRowsThatDoNotFitAreOfferedOneTierAndApplyingItKeepsTheirOldFrames) {
  Row("/shots/a.mov", true, 1920, 1080, 100, 4);         // smart, on screen
  Row("/shots/b.0001.exr", false, 4096, 2160, 200, 0);   // fixed at 1/1, 16-bit
  Row("/shots/c.0001.exr", false, 4096, 2160, 200, 0);
  Row("/shots/d.mov", true, 3840, 2160, 100, 4);         // smart, off screen
  // Set beforehand to show that a new verdict brings a dismissed banner back.
  g_ram_fit_banner_dismissed = true;
  Fit("/shots/a.mov");
  RamFitSnapshot s = Snapshot();
  const std::uint64_t exr_full = 200ull * 8 * 4096 * 2160;
  EXPECT_EQ(s.status, kRamFitNeedsFixedItems);
  EXPECT_EQ(s.fixed_offer_tier, 1);
  EXPECT_EQ(s.fixed_offer_items, 2);
  EXPECT_EQ(s.suggested_fixed_scale, 0.5f);
  EXPECT_EQ(s.row_bytes[1], exr_full);
  EXPECT_EQ(s.row_bytes[0], 100ull * 3 * 1920 * 1080);  // the screen's tier: full size
  EXPECT_EQ(s.row_scales[3], 0.5f);                      // off screen: the measurement's tier
  EXPECT_EQ(s.on_screen_words, MemoryBudget::kWordsFits);
  EXPECT_EQ(s.on_screen_tier, 0);
  EXPECT_EQ(g_on_screen_screen_tier.load(), 1.0f);
  EXPECT_EQ(s.effective_proxy_idx, (std::vector<std::int32_t>{4, 0, 0, 4}));
  EXPECT_EQ(s.count, 4u);
  EXPECT_EQ(s.track_b_index, -1);
  EXPECT_FALSE(g_ram_fit_banner_dismissed.load());
  EXPECT_EQ(LinesWith("[RamFit] does not fit: ").size(), 1u);
  // Smart clips get their fitted scales, fixed ones none.
  EXPECT_EQ(Fitted("/shots/a.mov"), 1.0f);
  EXPECT_EQ(Fitted("/shots/d.mov"), 0.5f);
  EXPECT_EQ(Fitted("/shots/b.0001.exr"), -1.0f);
  EXPECT_EQ(ResolveClipScale("/shots/d.mov", true, false), 0.5f);

  // An unchanged frame costs only the check.
  Fit("/shots/a.mov");
  EXPECT_EQ(LinesWith("[RamFit]").size(), 1u);

  // Row b's frames are in RAM at 1/1 while the cache is over its ceiling.
  for (int f = 0; f < 6; ++f) cache.put(FrameID("/shots/b.0001.exr", f, 0), Frame("/shots/b.0001.exr", f, 1.0f));
  // Six frames of 100 bytes against a cap of 350: dropping three leaves 300. The playhead is at 0,
  // so frames 3, 4 and 5 are the farthest and go first.
  cache.set_system_cap(cache.used_bytes() - 250);
  g_ram_cache_ptr = &cache;
  const std::uint64_t dropped = g_old_tier_dropped_frames.load();
  ApplyRamFitSuggestionToFixedItems(playlist, s.suggested_fixed_scale);
  g_ram_cache_ptr = nullptr;
  // Lifts the cap before the next pass, because the fit also takes the cache's system cap into
  // account and would otherwise be judged against a few hundred bytes.
  cache.set_system_cap(~0ull);
  EXPECT_EQ(playlist[1].effective_proxy_idx, 1);
  EXPECT_EQ(playlist[2].effective_proxy_idx, 1);
  EXPECT_EQ(playlist[0].effective_proxy_idx, 4);
  EXPECT_EQ(SavedProxyIdxForClip("/shots/c.0001.exr"), 1);
  EXPECT_TRUE(g_ram_fit_banner_dismissed.load());
  // The farthest three go (250 bytes over), the rest stays until 1/2 frames come.
  EXPECT_EQ(g_old_tier_dropped_frames.load() - dropped, 3u);
  EXPECT_EQ(cache.get_cached_frames("/shots/b.0001.exr", 0).size(), 3u);
  EXPECT_TRUE(cache.get(FrameID("/shots/b.0001.exr", 0)));
  EXPECT_FALSE(cache.get(FrameID("/shots/b.0001.exr", 5)));

  // The playlist is refitted with the new tiers at once and now fits.
  RefreshClipProxyIdxMap(playlist);
  Fit("/shots/a.mov");
  s = Snapshot();
  EXPECT_EQ(s.status, kRamFitFits);
  EXPECT_EQ(s.row_bytes[1], exr_full / 4);
  EXPECT_EQ(s.fixed_offer_tier, -1);
  EXPECT_EQ(LinesWith("[RamFit] fits: ").size(), 1u);
  EXPECT_FALSE(g_ram_fit_banner_dismissed.load());

  ApplyRamFitSuggestionToFixedItems(playlist, 0.0f);  // nothing offered, nothing changes
  EXPECT_EQ(playlist[1].effective_proxy_idx, 1);
  // 0.3 is 0.05 away from 1/4 but 0.2 away from 1/2.
  ApplyRamFitSuggestionToFixedItems(playlist, 0.3f);  // the nearest tier, 1/4
  EXPECT_EQ(playlist[1].effective_proxy_idx, 2);
}

TEST_F(PlaylistRamFitTest, AClipThatLeavesTheScreenKeepsItsFramesUntilItsNewTierArrives) {
  Row("/shots/a.mov", true, 1920, 1080, 100, 4);
  Row("/shots/d.mov", true, 3840, 2160, 100, 4);
  g_shown_px_per_src_px = 1.0;  // one source pixel per screen pixel: d needs 1/1 on screen
  Fit("/shots/d.mov");
  EXPECT_EQ(Fitted("/shots/d.mov"), 1.0f);
  for (int f = 0; f < 4; ++f) cache.put(FrameID("/shots/d.mov", f, 0), Frame("/shots/d.mov", f, 1.0f));
  // The cache is 100 bytes over its cap, so one old frame must go when d falls to 1/2. It is the
  // last one, frame 3, and the other three stay usable at their old scale.
  cache.set_system_cap(cache.used_bytes() - 100);
  const std::uint64_t kept = g_old_tier_kept_frames.load();
  const std::uint64_t dropped = g_old_tier_dropped_frames.load();
  Fit("/shots/a.mov");
  EXPECT_EQ(Fitted("/shots/d.mov"), 0.5f);  // off screen it fits the screen at 1/2
  EXPECT_EQ(g_old_tier_dropped_frames.load() - dropped, 1u);
  EXPECT_EQ(g_old_tier_kept_frames.load() - kept, 3u);
  EXPECT_FALSE(cache.get(FrameID("/shots/d.mov", 3)));
  EXPECT_TRUE(cache.get(FrameID("/shots/d.mov", 0)));
}

TEST_F(PlaylistRamFitTest, UnmeasuredRowsLeaveTheFitOpenUntilMeasured) {
  Row("/shots/a.mov", true, 1920, 1080, 100, 4);
  // Added without Row, so no size is filed for it, and the file does not exist, so opening it
  // cannot supply one.
  PlaylistItem unknown = pltest::Row(dir + "/missing.mov", true);
  unknown.duration_frames = 50;
  playlist.push_back(unknown);
  Fit("/shots/a.mov");
  EXPECT_EQ(Snapshot().status, kRamFitUnmeasured);
  EXPECT_EQ(Snapshot().unmeasured_count, 1);
  EXPECT_EQ(LinesWith("[RamFit] not all measured: ").size(), 1u);
  // The measurement lands (as its thread would file it).
  {
    std::lock_guard<std::mutex> lock(g_source_res_mut);
    g_source_res_cache[unknown.path] = {1280, 720};
  }
  // The rows themselves have not changed, so without this flag the pass would take its short way
  // out and keep the old verdict.
  g_ram_fit_dirty = true;
  Fit("/shots/a.mov");
  EXPECT_EQ(Snapshot().status, kRamFitFits);
  EXPECT_EQ(LinesWith("[RamFit] fits: ").size(), 1u);
  EXPECT_EQ(LinesWith("[RamFit]").size(), 2u);
}

TEST_F(PlaylistRamFitTest, LongFilmsStreamAndTheClipOnScreenMayNotFitWhole) {
  Row("/shots/film.mov", true, 1920, 1080, 4320, 4);  // 3 minutes at 24
  Row("/shots/short.mov", true, 1920, 1080, 2160, 0);  // 90 s, fixed
  g_cache_allowance_bytes = 1000000000ull;
  Fit("/shots/short.mov");
  RamFitSnapshot s = Snapshot();
  EXPECT_TRUE(s.row_streamed[0]);
  // A streamed row counts as measured although it has 0 bytes, so a zero alone does not mean the
  // size is unknown.
  EXPECT_TRUE(s.row_measured[0]);
  EXPECT_EQ(s.row_bytes[0], 0u);
  EXPECT_EQ(s.row_bytes[1], 2160ull * 3 * 1920 * 1080);
  EXPECT_EQ(s.on_screen_words, MemoryBudget::kWordsNone);  // a fixed clip on screen says nothing
  EXPECT_EQ(g_on_screen_screen_tier.load(), 0.0f);
  Fit("/shots/film.mov");
  EXPECT_EQ(Snapshot().on_screen_words, MemoryBudget::kWordsStreams);
  playlist.clear();
  // 2000 frames take about 12.4e9 bytes at 1/1 and still 3.1e9 at 1/2, against an allowance of
  // 1e9.
  Row("/shots/big.mov", true, 1920, 1080, 2000, 4);
  Fit("/shots/big.mov");
  s = Snapshot();
  EXPECT_EQ(s.on_screen_words, MemoryBudget::kWordsNotEnoughRam);
  EXPECT_EQ(s.status, kRamFitDoesNotFit);
}

TEST_F(PlaylistRamFitTest, InCompareTheSameMovieOnBothTracksCountsOnce) {
  SequenceLogic::SetTrackPlaceReader([] { return SequenceLogic::TrackPlace{true, true, true}; });
  Row("/shots/a.mov", true, 1920, 1080, 100, 0);
  RefreshClipProxyIdxMap(playlist);
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path_b = "/shots/a.mov";
  }
  g_is_video_b = true;
  g_video_total_frames_b = 100;
  g_proxy_scale = 1.0f;
  Fit("/shots/a.mov", "/shots/a.mov");
  RamFitSnapshot s = Snapshot();
  // The clip on track B is appended after the playlist's single row, at index 1. Later checks
  // index by it, hence the ASSERT.
  ASSERT_EQ(s.track_b_index, 1);
  EXPECT_EQ(s.paths.size(), 2u);
  EXPECT_TRUE(s.shares);
  EXPECT_EQ(s.shares_row, 0);
  // The shared row adds nothing, so the estimate is one copy: 100 * 3 * 1920 * 1080 = 622,080,000
  // bytes.
  EXPECT_EQ(s.row_bytes[1], 0u);
  EXPECT_EQ(s.estimated_bytes, 100ull * 3 * 1920 * 1080);
  g_is_video_b = false;
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    // SetUp resets the flag for track B but not this path, so it is emptied here for the tests
    // that follow.
    g_video_path_b.clear();
  }
}

TEST_F(PlaylistRamFitTest, TheFitCapFollowsTheSystemCapWhilePaused) {
  Row("/shots/a.mov", true, 1920, 1080, 10, 4);
  cache.set_system_cap(10000000000ull);
  Fit("/shots/a.mov");  // the clip opens
  EXPECT_EQ(g_ram_fit_cap.load(), 10000000000ull);
  EXPECT_EQ(LinesWith("[RamFit] system cap taken: 10.000000 GB (clip opened)").size(), 1u);
  cache.set_system_cap(9500000000ull);  // 5 % lower: kept
  Fit("/shots/a.mov");
  EXPECT_EQ(g_ram_fit_cap.load(), 10000000000ull);
  // The drop is measured from the cap in use, still 10e9, not from the 9.5e9 that was passed over.
  cache.set_system_cap(8500000000ull);  // 15 % lower: taken
  Fit("/shots/a.mov");
  EXPECT_EQ(g_ram_fit_cap.load(), 8500000000ull);
  EXPECT_EQ(LinesWith("[RamFit] system cap taken: 8.500000 GB (paused)").size(), 1u);
  // Playing on without a jump, the cap stays whatever the system says.
  g_is_playing_state = true;
  g_current_playhead_atomic = 1;
  // This pass records playhead 1 while playing, so the next one at 2 reads as steady playback and
  // ignores the fall to 4e9. Going from 2 back to 0 then lets the new cap in.
  Fit("/shots/a.mov");
  g_current_playhead_atomic = 2;
  cache.set_system_cap(4000000000ull);
  Fit("/shots/a.mov");
  EXPECT_EQ(g_ram_fit_cap.load(), 8500000000ull);
  // A loop back to the start is a jump.
  g_current_playhead_atomic = 0;
  Fit("/shots/a.mov");
  EXPECT_EQ(g_ram_fit_cap.load(), 4000000000ull);
  EXPECT_EQ(LinesWith("(loop)").size(), 1u);
}

TEST_F(PlaylistRamFitTest, PrecacheOfTheWholePlaylistToggles) {
  std::vector<std::pair<std::string, std::int32_t>> told;
  TierLoopHooks hooks;
  hooks.notify = [&](const std::string& text, std::int32_t role) { told.emplace_back(text, role); };
  SetTierLoopHooks(hooks);
  g_precache_whole_playlist = false;
  // Starts as true so that the first toggle can be seen to clear it, which lets the ceiling
  // message be given again.
  g_precache_ceiling_said = true;
  TogglePrecacheWholePlaylist();
  EXPECT_TRUE(g_precache_whole_playlist);
  EXPECT_FALSE(g_precache_ceiling_said);
  TogglePrecacheWholePlaylist();
  EXPECT_FALSE(g_precache_whole_playlist);
  // Stops the test before told is indexed if a message is missing.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], std::make_pair(std::string("Precaching the whole playlist, within the memory ceiling"), 56));
  EXPECT_EQ(told[1].first, "Precache of the whole playlist stopped: the clips around the one on screen only");
  EXPECT_EQ(LinesWith("[Memory] precache whole playlist on").size(), 1u);
  EXPECT_EQ(LinesWith("[Memory] precache whole playlist off").size(), 1u);
  // The hook holds a reference to the local vector told, so it is removed before that goes out of
  // scope.
  SetTierLoopHooks({});
}

}  // namespace
