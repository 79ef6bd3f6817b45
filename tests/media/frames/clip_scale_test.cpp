/*
 * Checks which scale a clip is decoded at, from the plain tier arithmetic up to measurements made
 * on background threads. A measurement stores the tier that the screen needs; a separate fitted
 * scale, held under a slow-decode cap, is what the resolving functions hand out. The
 * ClipScaleRules tests pass their sizes in as arguments, while the ClipScaleTest ones set and read
 * global caches and settings, so these are reset around them. Background probes write to the same
 * caches, which is why the tests wait for them before reading a result or resetting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/thread_names.h"
#include "media/clip_scale.h"
#include "media/frames/still_fixtures.h"
#include "media/movie_fixtures.h"

namespace {

// The screen is set to 1920x1080 before the body runs, so measured tiers are predictable: a
// 4096x2160 source gives 0.5. A test that needs another screen sets it after its own reset.
class ClipScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waiting comes before the reset: a probe that is still running could otherwise store its
    // result in caches that were just emptied.
    WaitForMeasurements();
    ClipScaleDetail::ResetForTests();
    g_screen_width = 1920;
    g_screen_height = 1080;
  }
  void TearDown() override {
    WaitForMeasurements();
    ClipScaleDetail::ResetForTests();
  }
  // Polls until no probe is in flight, for at most 30 seconds. A failed ASSERT leaves only this
  // helper, so the calling test carries on after it.
  static void WaitForMeasurements() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_clip_scale_probes_in_flight.load() > 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(g_clip_scale_probes_in_flight.load(), 0);
  }
  // Plants a fitted scale without any measurement. The key must be spelled with forward slashes,
  // the form under which the resolving functions look a path up.
  static void Fit(const std::string& key, float scale) {
    std::lock_guard<std::mutex> lock(g_clip_scale_mut);
    g_clip_scale_cache[key] = scale;
  }
  // Plants the upper limit for a clip that decodes slowly. It lives in its own map under its own
  // mutex, so the fitted scale stays readable without it.
  static void Cap(const std::string& key, float scale) {
    std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
    g_slow_decode_caps[key] = scale;
  }
  // Reads the measured screen tier, not the fitted scale. It uses find so that asking adds no
  // entry, and it leaves tier untouched when there is none.
  static bool Measured(const std::string& key, float& tier) {
    std::lock_guard<std::mutex> lock(g_clip_scale_mut);
    auto it = g_clip_screen_scale.find(key);
    if (it == g_clip_screen_scale.end()) return false;
    tier = it->second;
    return true;
  }
};

TEST(ClipScaleRules, NearestTierTiesGoToTheLargerTier) {
  struct Case {
    float scale;
    int32_t index;
  } cases[] = {
      {1.0f, 0},  {2.0f, 0},   {0.75f, 0},    {0.74f, 1}, {0.5f, 1},     {0.375f, 1},
      {0.37f, 2}, {0.25f, 2},  {0.1875f, 2},  {0.18f, 3}, {0.125f, 3},   {0.0625f, 3},
      {0.0f, 3},
  };
  // The tiers are 1, 0.5, 0.25 and 0.125, and the switch lies halfway between neighbours: 0.375 is
  // the middle of 0.5 and 0.25 and still gives index 1. Scales beyond either end take the end
  // tier.
  for (const Case& c : cases) EXPECT_EQ(NearestTierIndex(c.scale), c.index) << c.scale;
  EXPECT_EQ(TierScaleForIndex(2), 0.25f);
  // Indexes outside 0 to 3 give -1, which is no usable scale.
  EXPECT_EQ(TierScaleForIndex(4), -1.0f);
  EXPECT_EQ(TierScaleForIndex(-1), -1.0f);
}

TEST(ClipScaleRules, ScreenTierByMeasurement) {
  struct Case {
    int w, h, sw, sh;
    float tier;
  } cases[] = {
      {4096, 2160, 1920, 1080, 0.5f},   // r = 0.469
      {4096, 2160, 3840, 2160, 1.0f},
      {3840, 2160, 1920, 1080, 0.5f},   // exactly 0.5
      {7680, 4320, 1920, 1080, 0.25f},  // exactly 0.25, not 0.5
      {15360, 8640, 1920, 1080, 0.125f},
      {40000, 30000, 1920, 1080, 0.125f},
      {0, 1080, 1920, 1080, 1.0f},
      {1920, 1080, 0, 0, 1.0f},
  };
  // The ratio is the smaller of screen width / source width and screen height / source height, and
  // the smallest tier not below it wins. For 4096x2160 that is min(0.469, 0.5), so 0.5. Ratios
  // under 0.125 stay at 0.125, and an unknown size gives full scale.
  for (const Case& c : cases) EXPECT_EQ(ScreenTierFor(c.w, c.h, c.sw, c.sh), c.tier) << c.w << "x" << c.h;
}

TEST(ClipScaleRules, OnScreenTier) {
  using MemoryBudget::SmartTierInput;
  auto in = [](int sw, int sh, int vw, int vh, int scw, int sch) {
    SmartTierInput i;
    i.source_width = sw;
    i.source_height = sh;
    i.viewer_width = vw;
    i.viewer_height = vh;
    i.screen_width = scw;
    i.screen_height = sch;
    return i;
  };
  // Fit mode in a small viewer still needs the screen's size.
  EXPECT_EQ(MemoryBudget::SmartScreenTier(in(1920, 1080, 960, 540, 1920, 1080)), 1.0f);
  // The viewer alone would need 960 / 7680 = 0.125; the screen's 1920 / 7680 = 0.25 decides.
  EXPECT_EQ(MemoryBudget::SmartScreenTier(in(7680, 4320, 960, 540, 1920, 1080)), 0.25f);
  // The height limits a square source: 1080 / 8000 = 0.135, just above 0.125, so the next tier up
  // is taken.
  EXPECT_EQ(MemoryBudget::SmartScreenTier(in(8000, 8000, 960, 540, 1920, 1080)), 0.25f);
  // 1920 / 16000 = 0.12 gives the lowest tier, so each override tried on this size below shows
  // clearly when it raises the result.
  SmartTierInput forced = in(16000, 9000, 960, 540, 1920, 1080);
  EXPECT_EQ(MemoryBudget::SmartScreenTier(forced), 0.125f);
  forced.forced_full = true;
  EXPECT_EQ(MemoryBudget::SmartScreenTier(forced), 1.0f);
  SmartTierInput scopes = in(16000, 9000, 960, 540, 1920, 1080);
  scopes.scopes_open = true;
  EXPECT_EQ(MemoryBudget::SmartScreenTier(scopes), 1.0f);
  SmartTierInput zoom = in(16000, 9000, 960, 540, 1920, 1080);
  zoom.shown_px_per_src_px = 2.0;
  EXPECT_EQ(MemoryBudget::SmartScreenTier(zoom), 1.0f);
  zoom.shown_px_per_src_px = 0.3;  // the zoom asks more than the screen does
  // 0.3 is larger than the screen's 0.12, and the smallest tier that covers it is 0.5.
  EXPECT_EQ(MemoryBudget::SmartScreenTier(zoom), 0.5f);
  // Full screen takes the screen as the target, whatever the viewer.
  SmartTierInput full = in(4096, 2160, 0, 0, 1920, 1080);
  full.fullscreen = true;
  EXPECT_EQ(MemoryBudget::SmartScreenTier(full), 0.5f);
  EXPECT_EQ(MemoryBudget::SmartScreenTier(in(0, 0, 960, 540, 1920, 1080)), 1.0f);
  EXPECT_EQ(MemoryBudget::SmartScreenTier(in(4096, 2160, 0, 0, 0, 0)), 1.0f);
  // A turned view swaps the sides of the fit, not of the target.
  SmartTierInput turned = in(1000, 4000, 4000, 1000, 4000, 1000);
  // Unturned, the height limits the fit: 1000 / 4000 = 0.25. Turned, the source counts as
  // 4000x1000 and fills the target exactly.
  EXPECT_EQ(MemoryBudget::SmartScreenTier(turned), 0.25f);
  turned.rotated = true;
  EXPECT_EQ(MemoryBudget::SmartScreenTier(turned), 1.0f);

  EXPECT_EQ(MemoryBudget::TierLabel(0.125f), "1/8");
  EXPECT_EQ(MemoryBudget::TierLabel(0.999999f), "1/1");
  EXPECT_EQ(MemoryBudget::TierLabel(0.0625f), "1/16");
}

TEST_F(ClipScaleTest, FixedAndSmartClipsResolve) {
  SetClipProxyIdx("C:\\shots\\fixed.mov", 2);
  // Index 7 lies outside the tier table, so the clip counts as fixed but resolves to -1.
  SetClipProxyIdx("/odd.mov", 7);
  g_proxy_scale = 0.5f;
  EXPECT_EQ(ResolveClipScale("C:/shots/fixed.mov", true, false), 0.25f);
  EXPECT_EQ(ResolveClipScale("/odd.mov", true, false), -1.0f);
  float s = 0;
  // True means only that the answer is known; the scale itself can still be -1.
  EXPECT_TRUE(TryGetMemoizedClipScale("/odd.mov", s));
  EXPECT_EQ(s, -1.0f);
  EXPECT_FALSE(TryGetSmartTierUncapped("C:/shots/fixed.mov", s));

  // A smart clip: the fitted scale under the slow-decode cap.
  Fit("/smart.mov", 0.5f);
  EXPECT_EQ(ResolveClipScale("/smart.mov", true, false), 0.5f);
  // The cap wins when it is lower: min(0.5, 0.25) = 0.25. The uncapped query below still reports
  // 0.5.
  Cap("/smart.mov", 0.25f);
  EXPECT_EQ(ResolveClipScale("\\smart.mov", true, false), 0.25f);
  EXPECT_TRUE(TryGetMemoizedClipScale("/smart.mov", s));
  EXPECT_EQ(s, 0.25f);
  EXPECT_TRUE(TryGetSmartTierUncapped("/smart.mov", s));
  EXPECT_EQ(s, 0.5f);
  // Smart without a memo or without a path is not known.
  EXPECT_FALSE(TryGetMemoizedClipScale("", s));
  EXPECT_FALSE(TryGetSmartTierUncapped("", s));
  // An empty path has no cache entry, so the current g_proxy_scale is returned.
  EXPECT_EQ(ResolveClipScale("", false, false), 0.5f);

  // The essential level makes every clip smart.
  Fit("C:/shots/fixed.mov", 1.0f);
  // The flag overrides the saved choice without erasing it: the clip reports the smart index 4 and
  // uses its fitted scale of 1.0, while index 2 stays saved.
  g_essential_decides_decoding = true;
  EXPECT_EQ(ResolveClipScale("C:/shots/fixed.mov", true, false), 1.0f);
  EXPECT_TRUE(TryGetSmartTierUncapped("C:/shots/fixed.mov", s));
  EXPECT_EQ(ProxyIdxForClip("C:/shots/fixed.mov"), 4);
  EXPECT_EQ(SavedProxyIdxForClip("C:/shots/fixed.mov"), 2);
}

TEST_F(ClipScaleTest, OnScreenScaleOfTracksAandB) {
  Fit("/a.mov", 0.25f);
  Fit("/b.mov", 0.5f);
  // answers and pending are independent: with A fitted and B unmeasured, there is a scale to use
  // now and a measurement still to wait for.
  struct Case {
    const char* a;
    const char* b;
    bool ab;
    float cap_a;
    bool answers;
    float scale;
    bool pending;
  } cases[] = {
      {"/a.mov", "/b.mov", false, 1.0f, true, 0.25f, false},  // B only counts in compare
      {"/a.mov", "/b.mov", true, 1.0f, true, 0.5f, false},    // the larger of the two
      {"/a.mov", "/b.mov", true, 0.125f, true, 0.125f, false},
      {"/a.mov", "/nob.mov", true, 1.0f, true, 0.25f, true},  // B still measured
      {"/noa.mov", "/b.mov", true, 1.0f, true, 0.5f, true},
      {"/noa.mov", "/b.mov", false, 1.0f, false, -7.0f, true},
      {"", "/b.mov", true, 1.0f, true, 0.5f, false},
      {"", "/nob.mov", true, 1.0f, false, -7.0f, true},
      {"", "", false, 1.0f, false, -7.0f, false},
  };
  for (const Case& c : cases) {
    {
      // The caps are cleared for each row, or the cap on A from the third row would also limit the
      // fourth. In that third row the cap is applied after the larger scale is picked: max(0.25,
      // 0.5) is cut to 0.125.
      std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
      g_slow_decode_caps.clear();
      if (c.cap_a < 1.0f) g_slow_decode_caps[c.a] = c.cap_a;
    }
    // -7 is no real scale, so finding it again afterwards shows that a call without an answer
    // leaves the output alone.
    float scale = -7.0f;
    bool pending = false;
    EXPECT_EQ(MemoizedOnScreenProxyScale(c.a, true, c.b, true, c.ab, scale, pending), c.answers)
        << c.a << " " << c.b << " ab " << c.ab;
    EXPECT_EQ(scale, c.scale) << c.a << " " << c.b;
    EXPECT_EQ(pending, c.pending) << c.a << " " << c.b;
  }
}

TEST_F(ClipScaleTest, ForcedFullToggles) {
  MemoryBudget::SmartTierInput in = OnScreenTierInput("C:\\x\\big.exr", 16000, 9000);
  EXPECT_FALSE(in.forced_full);
  ToggleFullQualityOnScreen("C:\\x\\big.exr");
  // The exchange checks that the toggle asked for a new fit and also clears the flag. The path was
  // toggled with backslashes and is read back with forward ones, so both must lead to the same
  // entry.
  EXPECT_TRUE(g_ram_fit_dirty.exchange(false));
  in = OnScreenTierInput("C:/x/big.exr", 16000, 9000);
  EXPECT_TRUE(in.forced_full);
  ToggleFullQualityOnScreen("C:/x/big.exr");
  EXPECT_FALSE(OnScreenTierInput("C:/x/big.exr", 16000, 9000).forced_full);
  // The second toggle may have raised the flag again; it is cleared so that the next check sees
  // only what the empty path does.
  g_ram_fit_dirty = false;
  ToggleFullQualityOnScreen("");
  EXPECT_FALSE(g_ram_fit_dirty.load());
}

TEST_F(ClipScaleTest, CacheDepthAndBytesPerPixel) {
  // The first argument, not the extension, selects the movie layout: 3 bytes, or 4 when the third
  // argument is set. Otherwise a pixel has four channels at the effective depth, so 16 bits take 8
  // bytes.
  EXPECT_EQ(CacheBytesPerPixel(true, "/a.exr", false), 3);
  EXPECT_EQ(CacheBytesPerPixel(true, "/a.mov", true), 4);
  EXPECT_EQ(EffectiveCacheDepth("/a.exr"), 16);  // scene-linear keeps 16 bits
  EXPECT_EQ(CacheBytesPerPixel(false, "/a.exr", false), 8);
  EXPECT_EQ(CacheBytesPerPixel(false, "/a.png", true), 4);
  g_cache_8bit_save_ram = true;
  EXPECT_EQ(EffectiveCacheDepth("/a.EXR"), 8);
  // From here the settings pile up, as none is switched back: a 16-bit cache depth beats the RAM
  // saving, and forced 32 bits beat both, giving 4 x 4 = 16 bytes.
  g_cache_bit_depth = 16;
  EXPECT_EQ(EffectiveCacheDepth("/a.png"), 16);
  g_force_32bit = true;
  EXPECT_EQ(CacheBytesPerPixel(false, "/a.png", false), 16);
  EXPECT_EQ(CacheBytesPerPixel(true, "/a.mov", false), 3);  // movies whatever the depth
}

TEST_F(ClipScaleTest, MeasuresPicturesAndMoviesInTheBackground) {
  const std::string png = still_fixtures::Make("measure_4096x2160.png", "--create 4096x2160 3");
  const std::filesystem::path mov = moviefix::Clip(
      "measure_4096x2160.mov", "-f lavfi -i color=c=gray:size=4096x2160:rate=1 -frames:v 1 -c:v mjpeg -pix_fmt yuvj420p");
  ASSERT_FALSE(mov.empty());
  const std::filesystem::path braw = mov.parent_path() / "measure_4096x2160.braw";
  // The copy has the same content as the .mov, so a different tier can only come from its
  // extension.
  std::filesystem::copy_file(mov, braw, std::filesystem::copy_options::overwrite_existing);

  // Unmeasured smart clips decode at the current scale while a measurement runs.
  g_proxy_scale = 0.75f;
  EXPECT_EQ(ResolveClipScale(png, false, false), 0.75f);
  EXPECT_EQ(ResolveClipScale(mov.string(), false, false), 0.75f);  // the extension says movie
  // Starts the measurement directly, without asking for a scale first.
  KickClipMeasurement(braw.string(), true);
  WaitForMeasurements();
  float tier = 0;
  ASSERT_TRUE(Measured(png, tier));
  EXPECT_EQ(tier, 0.5f);
  ASSERT_TRUE(Measured(mov.string(), tier));
  EXPECT_EQ(tier, 0.5f);
  ASSERT_TRUE(Measured(braw.string(), tier));
  EXPECT_EQ(tier, 0.25f);  // camera RAW decodes one tier lower
  EXPECT_TRUE(g_ram_fit_dirty.load());
  {
    std::lock_guard<std::mutex> lock(g_source_res_mut);
    EXPECT_EQ(g_source_res_cache[png], std::make_pair(4096, 2160));
    // The alpha cache gets an entry for the movie but none for the still.
    EXPECT_EQ(g_source_alpha_cache.count(png), 0u);
    EXPECT_EQ(g_source_alpha_cache.count(mov.string()), 1u);
  }
  // Measured but not fitted yet: still not known to the decoders.
  float s = 0;
  // The measurement filled g_clip_screen_scale, while this query needs the fitted scale, which
  // nothing has stored yet.
  EXPECT_FALSE(TryGetMemoizedClipScale(png, s));
  // On request the measurement runs on the caller's thread.
  ClipScaleDetail::ResetForTests();
  g_screen_width = 3840;
  g_screen_height = 2160;
  // The larger screen gives 3840 / 4096 = 0.94, which rounds up to full scale. The answer is the
  // measured tier at once, with no probe left in flight.
  EXPECT_EQ(ResolveClipScale(png, false, true), 1.0f);
  EXPECT_EQ(g_clip_scale_probes_in_flight.load(), 0);
}

TEST_F(ClipScaleTest, UnreadableClipsWaitThirtySecondsBeforeTheNextTry) {
  const std::string bad = std::string(VP_BINARY_DIR) + "/fixtures/stills/not_a_picture.exr";
  std::filesystem::create_directories(std::filesystem::path(bad).parent_path());
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // probe opens the file.
  std::ofstream(bad) << "this is not a picture";
  g_proxy_scale = 0.5f;
  EXPECT_EQ(ProbeAndMemoizeClipScale(bad, bad, false), 0.5f);  // will not open: the fallback
  {
    std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
    ASSERT_EQ(g_clip_scale_failed_at.count(bad), 1u);
  }
  // The failure was recorded a moment ago, so this request starts no probe and leaves no mark in
  // the probing set.
  KickClipMeasurement(bad, false);
  EXPECT_EQ(g_clip_scale_probes_in_flight.load(), 0);
  {
    std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
    EXPECT_EQ(g_clip_scale_probing.count(bad), 0u);
    // Once the 30 s have passed, a request measures again.
    g_clip_scale_failed_at[bad] = SecondsSinceStart() - 31.0;
  }
  KickClipMeasurement(bad, false);
  WaitForMeasurements();
  KickClipMeasurement("", false);
  // Taken only after the wait and held to the end of the test, so the checks below read a settled
  // state.
  std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
  ASSERT_EQ(g_clip_scale_failed_at.count(bad), 1u);
  // The entry was set back to 31 seconds ago; a time within the last 30 proves that the second try
  // ran, failed and restarted the wait.
  EXPECT_GT(g_clip_scale_failed_at[bad], SecondsSinceStart() - 30.0);
  EXPECT_TRUE(g_clip_scale_probing.empty());
}

}  // namespace
