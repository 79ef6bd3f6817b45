/*
 * Checks the sums that decide whether a playlist fits in RAM. Item() builds the rows; the tests go
 * from bytes and budget, through the status and offer of EstimateRamFit, to ApplyTrackBShareToFit,
 * which keeps frames shared by track B and a row from being counted twice. The budget functions
 * read globals that must be set beforehand, and the sharing call changes the items it is given.
 */
#include <gtest/gtest.h>

#include "media/clip_scale.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"

namespace {

// An idx of 0 to 3 fixes the row at that tier; 4 makes it a smart row, whose tier follows the
// screen.
RamFitItem Item(int w, int h, int frames, int bpp, int idx, bool video = false, double seconds = 1.0) {
  RamFitItem it;
  it.width = w;
  it.height = h;
  it.frames = frames;
  it.bytes_per_pixel = bpp;
  it.proxy_idx = idx;
  it.is_video = video;
  it.seconds = seconds;
  return it;
}

TEST(RamFitArithmetic, RatesBytesAndBudget) {
  // The comparison is exact, so the expected value must be the widened float: double(23.976f) is
  // not 23.976. Choice 6 takes its rate from the second argument, and falls back to 24 when that
  // is 0.
  EXPECT_EQ(RateOfRateChoice(0, 0), double(23.976f));
  EXPECT_EQ(RateOfRateChoice(5, 0), 60.0);
  EXPECT_EQ(RateOfRateChoice(6, 29.97f), double(29.97f));
  EXPECT_EQ(RateOfRateChoice(6, 0.0f), 24.0);
  EXPECT_EQ(RateOfRateChoice(-1, -3.0f), 24.0);

  EXPECT_EQ(RamFitBytesAt(Item(1920, 1080, 10, 3, 0), 1.0f), 10ull * 3 * 1920 * 1080);
  // The scale applies to each side, so 0.5 leaves a quarter of the bytes.
  EXPECT_EQ(RamFitBytesAt(Item(1920, 1080, 10, 3, 0), 0.5f), 10ull * 3 * 960 * 540);
  EXPECT_EQ(RamFitBytesAt(Item(3, 3, 2, 4, 0), 0.125f), 2ull * 4);  // each side at least 1
  EXPECT_EQ(RamFitBytesAt(Item(1920, 1080, 0, 3, 0), 1.0f), 0u);

  g_cache_allowance_bytes = 10000000000ull;
  g_ram_fit_cap = ~0ull;
  // The budget is the smaller of the cap and 0.85 of the allowance. 0.85f is slightly above 0.85
  // as a double, which gives 8500000238 and not 8500000000.
  EXPECT_EQ(RamFitBudgetBytes(), std::uint64_t(double(0.85f) * 1e10));
  g_ram_fit_cap = 1000;
  EXPECT_EQ(RamFitBudgetBytes(), 1000u);
  g_ram_fit_cap = ~0ull;

  g_speculative_share_bytes = 500;
  EXPECT_EQ(FitCountedCacheBytesNow(2000, 10000), 1500u);
  EXPECT_EQ(FitCountedCacheBytesNow(2000, 3000), 1700u);  // at most a tenth of the total
  // A share larger than the cached bytes stops at 0 instead of wrapping round the unsigned type.
  EXPECT_EQ(FitCountedCacheBytesNow(300, 10000), 0u);
  g_speculative_share_bytes = 0;
}

TEST(RamFitArithmetic, StatusAndTheProposalForFixedRows) {
  ClipScaleDetail::ResetForTests();
  // 1500 x 1000 x 4 bytes x 1000 frames = 6e9 at 1/1, 1.5e9 at 1/2.
  const RamFitItem fixed_full = Item(1500, 1000, 1000, 4, 0);
  // The total is the need before any lowering, so the cases with an offer still expect 12e9. An
  // offer_tier of -1 means no offer.
  struct Case {
    const char* name;
    std::vector<RamFitItem> items;
    std::vector<float> screen;
    std::vector<std::int32_t> effective;
    std::uint64_t budget;
    std::int32_t status;
    std::int32_t offer_tier;
    std::int32_t offer_items;
    std::uint64_t total;
  } cases[] = {
      {"empty", {}, {}, {}, 100, kRamFitFits, -1, 0, 0},
      {"two fixed 1/1 over 8e9", {fixed_full, fixed_full}, {0, 0}, {0, 0}, 8000000000ull, kRamFitNeedsFixedItems,
       1, 2, 12000000000ull},
      {"they fit", {fixed_full, fixed_full}, {0, 0}, {0, 0}, 12000000000ull, kRamFitFits, -1, 0, 12000000000ull},
      {"the row on screen is not lowered",
       {fixed_full, Item(1500, 1000, 1000, 4, 0)},
       {0, 1.0f},
       {0, 4},
       8000000000ull,
       kRamFitNeedsFixedItems,
       1,
       1,
       12000000000ull},
      {"nothing to lower", {Item(1500, 1000, 1000, 4, 4)}, {0}, {4}, 1000, kRamFitDoesNotFit, -1, 0, 6000000000ull},
      {"too small for any tier", {fixed_full}, {0}, {0}, 1000, kRamFitDoesNotFit, -1, 0, 6000000000ull},
      {"unmeasured", {Item(0, 0, 100, 4, 0), fixed_full}, {0, 0}, {0, 0}, 6000000000ull, kRamFitUnmeasured, -1, 0,
       6000000000ull},
      // A 3-minute film streams; a 90-second one counts.
      {"long film streams", {Item(1920, 1080, 4320, 3, 0, true, 180.0)}, {0}, {0}, 100, kRamFitFits, -1, 0, 0},
      {"short film counts", {Item(1920, 1080, 2160, 3, 0, true, 90.0)}, {0}, {0}, 100, kRamFitDoesNotFit, -1, 0,
       2160ull * 3 * 1920 * 1080},
  };
  // Two fixed rows need 12e9, over the 8e9 budget; at 1/2 they need 3e9, so tier 1 is offered for
  // 2 items. With the second row on screen only the first is lowered, and 1.5e9 + 6e9 = 7.5e9
  // still fits. A total equal to the budget fits. A row without a size adds 0 bytes but makes the
  // status kRamFitUnmeasured.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_screen_width = 1920;
    g_screen_height = 1080;
    const RamFitEstimate e = EstimateRamFit(c.items, c.screen, c.effective, c.items.size(), c.budget, 1920, 1080);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.offer_tier, c.offer_tier);
    EXPECT_EQ(e.offer_items, c.offer_items);
    EXPECT_EQ(e.total, c.total);
    EXPECT_EQ(e.suggested_scale, c.offer_tier >= 0 ? RamFitTierScales::kTiers[c.offer_tier] : 0.0f);
  }
  // A smart row is estimated at the screen tier of its size; the 90 s film is measured, the unknown one not.
  const RamFitEstimate e = EstimateRamFit({Item(4096, 2160, 1, 3, 4), Item(0, 0, 1, 3, 4)}, {0, 0}, {4, 4}, 2,
                                          ~0ull, 1920, 1080);
  // Half of 4096 x 2160 is 2048 x 1080, which still covers the screen; 1/4 would be 1024 x 540. A
  // row of unknown size stays at 1.0.
  EXPECT_EQ(e.scales[0], 0.5f);
  EXPECT_EQ(e.scales[1], 1.0f);
  EXPECT_TRUE(e.measured[0]);
  EXPECT_FALSE(e.measured[1]);
  EXPECT_EQ(e.unmeasured, 1);
}

TEST(RamFitArithmetic, TrackBSharesARowsFrames) {
  RAMCache cache(1 << 20, nullptr);
  const std::vector<std::string> paths = {"C:\\shots\\a.mov", "/shots/b.mov", "/shots/b.mov"};
  // shares can be true with shares_row at -1, when B plays track A's clip and no row matches.
  // promoted is the row raised to B's tier, or -1.
  struct Case {
    const char* name;
    bool video;
    std::string b_path, b_key, a_key;
    float b_scale, b_tier;
    std::vector<float> row_scales;
    std::int32_t shares_row;
    bool shares, zeroed;
    std::int32_t promoted;
  } cases[] = {
      {"same movie, B not above the row", true, "C:/shots/a.mov", "C:/shots/a.mov", "", 0.5f, 0, {0.5f, 1, 1}, 0,
       true, true, -1},
      {"B decodes larger than the row", true, "C:/shots/a.mov", "", "", 1.0f, 0, {0.5f, 1, 1}, 0, true, false, -1},
      {"the first equal row", true, "/shots/b.mov", "", "", 1.0f, 0, {0.5f, 1, 1}, 1, true, true, -1},
      {"no row, but track A's clip", true, "/x.mov", "", "\\x.mov", 1.0f, 0, {}, -1, true, false, -1},
      {"nothing shared", true, "/x.mov", "", "/y.mov", 1.0f, 0, {}, -1, false, false, -1},
      {"a smart B raises the row", true, "/shots/b.mov", "", "", 1.0f, 0.5f, {1, 1, 1}, 1, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Items 0 to 2 are the rows and item 3 is track B. They are built anew for each case because
    // the call writes to them.
    std::vector<RamFitItem> items = {Item(10, 10, 5, 3, 4), Item(10, 10, 5, 3, 4), Item(10, 10, 5, 3, 0),
                                     Item(10, 10, 7, 3, 4)};
    std::vector<float> screen = {0, 0, 0, c.b_tier};
    std::vector<std::int32_t> eff = {4, 4, 0, 4};
    TrackBFitWiring w;
    w.b_is_video = c.video;
    w.b_path = c.b_path;
    w.b_key = c.b_key;
    w.a_key = c.a_key;
    w.b_scale = c.b_scale;
    w.b_screen_tier = c.b_tier;
    w.row_scales = c.row_scales;
    const TrackBFitShare s = ApplyTrackBShareToFit(cache, items, screen, eff, paths, 3, 3, w);
    EXPECT_EQ(s.shares_row, c.shares_row);
    EXPECT_EQ(s.shares, c.shares);
    EXPECT_EQ(s.b_zeroed, c.zeroed);
    // B drops to 0 frames when the row is at least as large, as with 0.5 against 0.5. At 1.0
    // against 0.5 it needs larger frames and keeps its 7.
    EXPECT_EQ(items[3].frames, c.zeroed ? 0 : 7);
    EXPECT_EQ(s.promoted_row, c.promoted);
    // Row 1 starts smart with a screen entry of 0; sharing with B at 0.5 fixes it at tier 1, so it
    // is counted at the size B needs.
    if (c.promoted >= 0) {
      EXPECT_EQ(screen[std::size_t(c.promoted)], 0.5f);
      EXPECT_EQ(items[std::size_t(c.promoted)].proxy_idx, 1);
    }
  }
  // A sequence on B shares the row its cache key is aliased to, unless B holds frames of its own.
  SharedFrame own = MakeFrame();
  // Built here but put into the cache only after the first call, which must find the alias and no
  // frames of B's own.
  own->id = FrameID("seq_b_/s/x.0001.exr", 3, 0);
  own->byte_count = 64;
  own->state = 2;
  cache.set_alias("seq_b_/s/x.0001.exr", "/shots/b.mov");
  std::vector<RamFitItem> items = {Item(10, 10, 5, 3, 4), Item(10, 10, 5, 3, 4), Item(10, 10, 9, 3, 4)};
  std::vector<float> screen = {0, 0, 0};
  std::vector<std::int32_t> eff = {4, 4, 4};
  TrackBFitWiring w;
  w.b_path = "/s/x.0001.exr";
  w.b_key = "seq_b_/s/x.0001.exr";
  w.b_scale = 1.0f;
  w.row_scales = {1, 1};
  TrackBFitShare s = ApplyTrackBShareToFit(cache, items, screen, eff, paths, 2, 2, w);
  EXPECT_EQ(s.shares_row, 1);
  EXPECT_TRUE(s.b_zeroed);
  cache.put(own->id, own);
  // The first call set this to 0, so it is restored before checking that B now keeps its frames.
  items[2].frames = 9;
  s = ApplyTrackBShareToFit(cache, items, screen, eff, paths, 2, 2, w);
  EXPECT_EQ(s.own_bytes, 64u);
  EXPECT_FALSE(s.b_zeroed);
  // The last argument is the index of B's item, and 7 is past the three items here.
  EXPECT_EQ(ApplyTrackBShareToFit(cache, items, screen, eff, paths, 2, 7, w).shares_row, -1);  // no such item
}

}  // namespace
