// The cache inspector's model: where each value comes from, the readings
// that are reused for a while, and the facts built only at the complete
// interface level with their card open.
#include "app/inspector/cache_inspector_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "app/playback_globals.h"
#include "app/player_context.h"
#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/memory_ceiling.h"
#include "media/memory_facts.h"
#include "media/memory_pool.h"
#include "media/presentation.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/ram_fit_banner.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"

namespace {

// The byte count is free of the 2 x 2 size, so a test can put exact sums into the cache. The
// buffer and byte_count get the same number and must stay equal.
SharedFrame Frame(const std::string& clip, int n, std::uint64_t bytes, bool alpha = false) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(clip, n, 0);
  f->width = 2;
  f->height = 2;
  f->pixels = std::make_shared<PixelBuffer>(bytes, 7);
  f->byte_count = bytes;
  f->state = FrameData::kComplete;
  f->from_movie = true;
  f->has_alpha = alpha;
  return f;
}

// The model reads process-wide globals as well as the context, so the fixture puts them in a known
// state before each test and clears them again afterwards. A test that changes a global not listed
// here has to restore it itself.
class CacheInspector : public ::testing::Test {
 protected:
  void SetUp() override {
    // Readings are reused by the time passed in, and the tests pass small made-up times. Without
    // this reset a reading from an earlier test could still count as fresh.
    ResetCacheInspectorReadings();
    ctx_.ram_cache = &cache_;
    ctx_.memory_pool = &pool_;
    ctx_.clip_key_a = "/clips/a.mov";
    ctx_.clip_key_b = "/clips/b.mov";
    g_ab_mode_on.store(false);
    g_ui_level.store(1);
    g_dpi_scale.store(1.0f);
    g_cache_inspector_prefs = CacheInspectorPrefs();
    g_current_gpu_texture.store(0);
    g_current_gpu_texture_b.store(0);
    g_playlist.clear();
    g_current_playlist_idx.store(-1);
    // Tests overwrite these two limits, and they have no fixed neutral value here, so the values
    // found are kept for TearDown.
    allowance_ = g_cache_allowance_bytes.load();
    fit_cap_ = g_ram_fit_cap.load();
  }
  void TearDown() override {
    g_ab_mode_on.store(false);
    g_ui_level.store(1);
    g_dpi_scale.store(1.0f);
    g_cache_inspector_prefs = CacheInspectorPrefs();
    g_current_gpu_texture.store(0);
    g_current_gpu_texture_b.store(0);
    g_playlist.clear();
    g_current_playlist_idx.store(-1);
    g_cache_allowance_bytes.store(allowance_);
    g_ram_fit_cap.store(fit_cap_);
    {
      // The inner block releases this mutex before the next one is taken, so the two are not held
      // together.
      std::lock_guard<std::mutex> lock(g_ram_fit_mut);
      g_ram_fit = RamFitSnapshot();
    }
    std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
    g_ram_fit_resident.clear();
  }
  // Must be declared before cache_, which takes its address. Members are destroyed in reverse
  // order, so the pool also outlives the cache.
  MemoryPool pool_;
  RAMCache cache_{1ull << 30, &pool_};
  PlayerContext ctx_;
  std::uint64_t allowance_ = 0, fit_cap_ = 0;
};

TEST_F(CacheInspector, TrackBBytesOnlyInCompareWithAnotherClipReadAtMostEveryQuarterSecond) {
  cache_.put(FrameID("/clips/a.mov", 0, 0), Frame("/clips/a.mov", 0, 1000));
  cache_.put(FrameID("/clips/b.mov", 0, 0), Frame("/clips/b.mov", 0, 400));
  // The three refused calls use the same time as the first real reading below. None may store its
  // zero as the reading, or the 400 would not appear at 10.0.
  EXPECT_EQ(TrackBRamBytes(ctx_, 10.0), 0u);  // not comparing
  g_ab_mode_on.store(true);
  PlayerContext same = ctx_;
  same.clip_key_b = same.clip_key_a;
  EXPECT_EQ(TrackBRamBytes(same, 10.0), 0u);
  PlayerContext none = ctx_;
  none.clip_key_b.clear();
  EXPECT_EQ(TrackBRamBytes(none, 10.0), 0u);

  EXPECT_EQ(TrackBRamBytes(ctx_, 10.0), 400u);
  cache_.put(FrameID("/clips/b.mov", 1, 0), Frame("/clips/b.mov", 1, 600));
  // The cache already holds 400 + 600 bytes for track B, but the reading is only 0.2 s old. At
  // 10.25 its age is exactly 0.25 s, which already counts as expired.
  EXPECT_EQ(TrackBRamBytes(ctx_, 10.2), 400u);   // the last reading stands
  EXPECT_EQ(TrackBRamBytes(ctx_, 10.25), 1000u);  // read again
  const CacheInspectorModel m = BuildCacheInspectorModel(ctx_, 11.0);
  // Both clips count here: 1000 for A plus 400 + 600 for B.
  EXPECT_EQ(m.memory.cache_bytes, 2000u);
  EXPECT_EQ(m.memory.track_b_bytes, 1000u);
  EXPECT_TRUE(m.memory.ab_mode);
}

TEST_F(CacheInspector, MachineFiguresAreReusedForHalfASecondAndOneScanRunsAtATime) {
  // The counter belongs to the whole process and may already be above zero, so only the difference
  // is checked.
  const std::uint64_t scans = ProcessRamScan::ScansStarted();
  const CacheInspectorModel first = BuildCacheInspectorModel(ctx_, 50.0);
  // Something else takes memory meanwhile; the card does not move yet.
  std::vector<char> held(64 << 20, 1);
  const CacheInspectorModel second = BuildCacheInspectorModel(ctx_, 50.4);
  EXPECT_TRUE(first.memory.card.known);
  EXPECT_GT(first.memory.card.total, 0u);
  // 50.4 is 0.4 s after the first build, inside the half second, so the figures must be identical
  // even though 64 MiB were taken in between.
  EXPECT_EQ(second.memory.card.free_now, first.memory.card.free_now);
  EXPECT_EQ(second.memory.card.total, first.memory.card.total);
  EXPECT_LE(ProcessRamScan::ScansStarted() - scans, 1u);
  // Reading the buffer back keeps it in use until both models are built.
  EXPECT_EQ(held[12345], 1);
}

TEST_F(CacheInspector, FitBudgetHeldBelowTheAllowanceByTheFitCap) {
  g_cache_allowance_bytes.store(10ull << 30);
  g_ram_fit_cap.store(4ull << 30);
  CacheInspectorModel m = BuildCacheInspectorModel(ctx_, 1.0);
  EXPECT_TRUE(m.held);
  EXPECT_EQ(m.held_at_bytes, 4ull << 30);
  // The largest value stands for no cap. The budget is then 85% of the allowance: 0.85 * 10 GiB =
  // 8.5 GiB, where the 4 GiB cap held it lower before.
  g_ram_fit_cap.store(~0ull);
  m = BuildCacheInspectorModel(ctx_, 2.0);
  EXPECT_FALSE(m.held);
  EXPECT_EQ(m.held_at_bytes, static_cast<std::uint64_t>(0.85 * double(10ull << 30)));
}

// 100 x 50 is 5000 pixels: 3 bytes each make 15000, 4 with alpha make 20000, and both tracks in
// compare 15000 + 20000 = 35000. The size comes from the context's texture, not from the 2 x 2
// frames.
TEST_F(CacheInspector, DisplayTextureBytesFollowTheTexturesOnScreen) {
  ctx_.texture_width = 100;
  ctx_.texture_height = 50;
  struct Case {
    const char* name;
    unsigned tex_a, tex_b;
    bool compare;
    SharedFrame frame_a, frame_b;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {"nothing_shown", 0, 0, false, nullptr, nullptr, 0},
      {"rgb_frame", 7, 0, false, Frame("a", 0, 4), nullptr, 15000},
      {"alpha_frame", 7, 0, false, Frame("a", 0, 4, true), nullptr, 20000},
      {"no_frame_counts_four_bytes", 7, 0, false, nullptr, nullptr, 20000},
      {"track_b_outside_compare", 7, 9, false, Frame("a", 0, 4), Frame("b", 0, 4), 15000},
      {"both_in_compare", 7, 9, true, Frame("a", 0, 4), Frame("b", 0, 4, true), 35000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_current_gpu_texture.store(c.tex_a);
    g_current_gpu_texture_b.store(c.tex_b);
    g_ab_mode_on.store(c.compare);
    ctx_.frame_a = c.frame_a;
    ctx_.frame_b = c.frame_b;
    EXPECT_EQ(BuildCacheInspectorModel(ctx_, 1.0).memory.display_texture_bytes, c.bytes);
  }
}

TEST_F(CacheInspector, SettingsAndClipFactsOnlyAboveTheEssentialLevelWithTheirCardOpen) {
  PlaylistItem row;
  row.path = "/shots/a.0001.exr";
  row.duration_frames = 120;
  g_playlist.push_back(row);
  g_current_playlist_idx.store(0);
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit = RamFitSnapshot();
    g_ram_fit.paths = {row.path};
    g_ram_fit.count = 1;
    g_ram_fit.status = 3;
    g_ram_fit.unmeasured_count = 1;
    g_ram_fit.estimated_bytes = 5000;
    g_ram_fit.budget_bytes = 9000;
  }
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
    // The frames in RAM shown in the details come from this map, keyed by the row's path. The
    // fixture's cache stays empty in this test.
    g_ram_fit_resident[row.path] = 48;
  }
  // A scale other than the default 1 marks whether the settings model was filled in: it stays at 1
  // when that part is skipped.
  g_dpi_scale.store(2.0f);

  struct Case {
    const char* name;
    int level;
    bool settings_folded, details_folded;
    bool settings_built, details_built;
  };
  const std::vector<Case> cases = {
      {"complete_open", 1, false, false, true, true},
      {"essential", 0, false, false, false, false},
      {"settings_folded", 1, true, false, false, true},
      {"details_folded", 1, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ui_level.store(c.level);
    g_cache_inspector_prefs.settings_folded = c.settings_folded;
    g_cache_inspector_prefs.details_folded = c.details_folded;
    const CacheInspectorModel m = BuildCacheInspectorModel(ctx_, 1.0);
    EXPECT_EQ(m.complete_level, c.level > 0);
    // The fold flags are passed on as they are, even at the essential level where neither card is
    // built.
    EXPECT_EQ(m.settings_folded, c.settings_folded);
    EXPECT_EQ(m.details_folded, c.details_folded);
    EXPECT_TRUE(m.has_clip);
    EXPECT_FLOAT_EQ(m.ui_scale, 2.0f);
    EXPECT_FLOAT_EQ(m.prefs_model.dpi_scale, c.settings_built ? 2.0f : 1.0f);
    const CiDetailsState& d = m.details;
    if (c.details_built) {
      EXPECT_TRUE(d.has_clip);
      EXPECT_EQ(d.frames_in_ram, 48);
      EXPECT_EQ(d.clip_frames, 120);
      EXPECT_TRUE(d.fit_measured);
      EXPECT_EQ(d.fit_verdict, 3);
      EXPECT_EQ(d.unmeasured_count, 1);
      EXPECT_EQ(d.estimated_bytes, 5000u);
      EXPECT_EQ(d.budget_bytes, 9000u);
      EXPECT_EQ(d.decode_threads, g_decode_worker_count.load());
    } else {
      // Skipped details keep their defaults, so this flag is false although the model's own
      // has_clip is true.
      EXPECT_FALSE(d.has_clip);
      EXPECT_EQ(d.frames_in_ram, 0);
      EXPECT_EQ(d.clip_frames, 0);
      EXPECT_FALSE(d.fit_measured);
      EXPECT_EQ(d.budget_bytes, 0u);
    }
  }
  g_current_playlist_idx.store(1);  // names no row
  EXPECT_FALSE(BuildCacheInspectorModel(ctx_, 1.0).has_clip);
}

TEST_F(CacheInspector, TiersAndSettingsComeFromTheLiveState) {
  // The fixture does not reset these three, so the test saves them and puts them back at the end.
  const std::int32_t idx = g_proxy_idx.load();
  const float scale = g_proxy_scale.load();
  const std::int32_t limit = g_ram_limit_gb.load();
  g_proxy_idx.store(2);
  g_proxy_scale.store(0.25f);
  g_ram_limit_gb.store(24);
  g_essential_decides_decoding.store(false);
  CacheInspectorModel m = BuildCacheInspectorModel(ctx_, 1.0);
  EXPECT_EQ(m.tier_chosen, 2);
  EXPECT_EQ(m.tier_in_effect, 2);
  EXPECT_FLOAT_EQ(m.proxy_scale, 0.25f);
  EXPECT_EQ(m.ram_limit_gb, 24);
  EXPECT_EQ(m.memory.ram_limit_gb, 24);
  EXPECT_EQ(m.settings_digest.ram_gb, 24);
  EXPECT_EQ(m.prefs.ram_limit_gb, 24);
  g_essential_decides_decoding.store(true);
  m = BuildCacheInspectorModel(ctx_, 1.0);
  EXPECT_TRUE(m.essential_decides);
  // While the essential level decides, tier 4 is in effect, but the user's choice of 2 is kept and
  // comes back when it stops deciding.
  EXPECT_EQ(m.tier_in_effect, 4);
  EXPECT_EQ(m.tier_chosen, 2);
  g_essential_decides_decoding.store(false);
  g_proxy_idx.store(idx);
  g_proxy_scale.store(scale);
  g_ram_limit_gb.store(limit);
}

TEST_F(CacheInspector, DecodeSnapshotReadsThePlaybackMetrics) {
  PlaybackMetricsState& pm = g_playback_metrics;
  // The metrics are globals, so whole copies are kept and written back at the end. The checks are
  // all EXPECT, which lets a failing test still reach the restore.
  const PlaybackMetricsState kept = pm;
  PresentationMetrics& pr = g_presentation_metrics;
  const PresentationMetrics kept_pr = pr;
  pm.reading_a.valid = true;
  pm.reading_a.ms_per_frame = 50.0;
  pm.target_fps = 25.0;
  pm.too_slow = true;
  pm.warning = false;
  pm.rule_active = true;
  pm.base_scale = 1.0f;
  pm.tier_cap = 0.5f;
  pm.last_notice = "Decode too slow for 25 fps: switched to 1/2";
  // The event's age is measured on the real steady clock, not on the 100.0 passed in below. Hence
  // the range check: at least 3 s, with room for a slow machine.
  pm.last_change_at = SteadyNowSeconds() - 3.0;
  pr.frames_due = 100;
  pr.late_frames = 4;
  pr.lost_frames = 2;
  pr.longest.clear();
  pr.longest.push_back({80.0, 0.5});    // older than the window at 100 s
  pr.longest.push_back({99.0, 0.030});
  const std::int32_t tier = g_slow_decode_tier.load();
  g_slow_decode_tier.store(kSlowDecodeTierOff);
  g_ab_mode_on.store(true);

  const CiDecodeSnapshot d = CacheInspectorDecodeNow(100.0);
  EXPECT_TRUE(d.a.valid);
  EXPECT_DOUBLE_EQ(d.a.ms_per_frame, 50.0);
  EXPECT_TRUE(d.ab_mode);
  EXPECT_DOUBLE_EQ(d.fps, 25.0);
  EXPECT_TRUE(d.from_ram);
  EXPECT_FALSE(d.skipping);
  // 50 ms a frame is over the 40 ms that 25 fps allows. The cap of 0.5 is reported as the speed
  // tier and the base scale of 1 as the fit tier, even with lowering switched off.
  EXPECT_TRUE(d.lowered);
  EXPECT_FLOAT_EQ(d.speed_tier, 0.5f);
  EXPECT_FLOAT_EQ(d.fit_tier, 1.0f);
  EXPECT_TRUE(d.lowering_off);
  EXPECT_EQ(d.last_event, pm.last_notice);
  EXPECT_GE(d.last_event_age_s, 3.0);
  EXPECT_LT(d.last_event_age_s, 60.0);
  EXPECT_EQ(d.frames_due, 100);
  EXPECT_EQ(d.frames_late, 4);
  EXPECT_EQ(d.frames_lost, 2);
  // The sample of 0.5 s is 20 s old and expired, so the largest left is 0.030 s, given in
  // milliseconds. Taking a snapshot also removes expired samples from the shared metrics.
  EXPECT_DOUBLE_EQ(d.longest_loop_ms, 30.0);
  EXPECT_EQ(pr.longest.size(), 1u);  // the expired sample is gone

  // A negative time means no change has happened yet, and the age is then -1 instead of a time
  // difference.
  pm.last_change_at = -1.0;
  EXPECT_DOUBLE_EQ(CacheInspectorDecodeNow(100.0).last_event_age_s, -1.0);
  g_slow_decode_tier.store(tier);
  pm = kept;
  pr = kept_pr;
}

}  // namespace
