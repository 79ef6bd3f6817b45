// The cache inspector's texts and meters as pure functions of the model.
#include "app/inspector/cache_inspector_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// The 12 samples and the 3.25 ms average are fixed because the tooltip expectations for the decode
// rows quote them. Changing either here means changing those texts too.
DecodeReading Reading(double ms, float scale = 1.0f) {
  DecodeReading r;
  r.valid = true;
  r.ms_per_frame = ms;
  r.scale = scale;
  r.samples = 12;
  r.avg_decode_ms = 3.25;
  return r;
}

TEST(CacheInspectorTexts, MillisecondsAndThousands) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One decimal is kept and a trailing ".0" is dropped, so 40.04 becomes "40". 99.95 and 99.94 sit
  // on the two sides of a rounding step, "100" and "99.9". Negative values and NaN both have to
  // come out as "0" instead of reaching the panel.
  const struct {
    double ms;
    const char* text;
  } ms[] = {{100.0, "100"}, {41.70, "41.7"}, {40.04, "40"}, {99.95, "100"}, {99.94, "99.9"},
            {0.0, "0"},     {-3.0, "0"},     {nan, "0"},    {5.0, "5"}};
  for (const auto& c : ms) EXPECT_EQ(CiMs(c.ms), c.text) << c.ms;

  // The smallest 64-bit value has no positive counterpart, so code that negates it before grouping
  // the digits would overflow. The last row guards that, and the six-digit and shorter rows check
  // that no comma lands right after the minus sign or at the front.
  const struct {
    std::int64_t v;
    const char* text;
  } th[] = {{0, "0"},         {999, "999"},       {1000, "1,000"},  {-1000, "-1,000"}, {1234567, "1,234,567"},
            {-12345, "-12,345"}, {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"}};
  for (const auto& c : th) EXPECT_EQ(CiThousands(c.v), c.text) << c.v;

  // Unlike the millisecond text, a gigabyte text keeps its decimal, even for zero.
  EXPECT_EQ(CiGb(1610612736ull), "1.5");
  EXPECT_EQ(CiGb(0), "0.0");
}

TEST(CacheInspectorTexts, DecodeRowsToneTheBudgetBar) {
  // 24 fps: a budget of 41.67 ms.
  const double budget = 1000.0 / 24.0;
  // Each load is a share of the budget and is turned into milliseconds by the multiplication
  // below, so 0.8 means about 33.3 ms. Tone 1 starts at exactly 0.8 and still holds at exactly
  // 1.0; only above that comes tone 2. The bar's fraction stops at 1 however slow the decode is,
  // as the 3.0 row shows.
  const struct {
    double load;
    std::int32_t tone;
    float fraction;
  } cases[] = {{0.79, 0, 0.79f}, {0.8, 1, 0.8f}, {1.0, 1, 1.0f}, {1.01, 2, 1.0f}, {3.0, 2, 1.0f}, {0.0, 0, 0.0f}};
  for (const auto& c : cases) {
    const CiDecodeRow row = DecodeRowFor(false, Reading(c.load * budget), 24.0);
    EXPECT_TRUE(row.active);
    EXPECT_TRUE(row.has_budget);
    EXPECT_EQ(row.tone, c.tone) << c.load;
    EXPECT_NEAR(row.fraction, c.fraction, 1e-4) << c.load;
  }
  // The flag selects the label for track B, and a scale of 0.5 is written as 1/2. The reading of
  // 41.7 ms and the budget of 1000 / 24 = 41.67 ms print alike, although the reading is slightly
  // above the budget.
  const CiDecodeRow half = DecodeRowFor(true, Reading(41.7, 0.5f), 24.0);
  EXPECT_EQ(half.label, "Decode B");
  // The two escaped bytes are the UTF-8 form of the middle dot. The space after them also ends the
  // hex escape: a letter from a to f or a digit directly behind it would be read as part of the
  // escape.
  EXPECT_EQ(half.value, "41.7 ms / frame \xC2\xB7 budget 41.7 ms \xC2\xB7 at 1/2");
  EXPECT_NE(half.tooltip.find("(12 frames)"), std::string::npos);
  // 3.25 is exact in binary, so one decimal is a true tie, and the expected text takes the even
  // digit, 3.2 and not 3.3.
  EXPECT_NE(half.tooltip.find("3.2 ms per decode call"), std::string::npos);
  EXPECT_NE(half.tooltip.find("keep 24 fps"), std::string::npos);

  // No frame rate: no budget part, no budget bar.
  const CiDecodeRow no_rate = DecodeRowFor(false, Reading(12.0), 0.0);
  EXPECT_EQ(no_rate.value, "12 ms / frame \xC2\xB7 at 1/1");
  EXPECT_FALSE(no_rate.has_budget);
  // Tone 3 lies outside the 0 to 2 scale of load. It is expected where there is nothing to measure
  // against: here without a frame rate, and below in the idle row.
  EXPECT_EQ(no_rate.tone, 3);
  EXPECT_EQ(no_rate.fraction, 0.0f);

  // An untouched reading gives an inactive row even though a frame rate is passed, so the missing
  // reading decides before the budget does.
  const CiDecodeRow idle = DecodeRowFor(false, DecodeReading{}, 24.0);
  EXPECT_EQ(idle.label, "Decode A");
  EXPECT_EQ(idle.value, "nothing being decoded (in RAM, or paused)");
  EXPECT_FALSE(idle.active);
  EXPECT_TRUE(idle.tooltip.empty());
  EXPECT_EQ(idle.tone, 3);
}

TEST(CacheInspectorTexts, HealthRule) {
  CiDecodeSnapshot d;
  EXPECT_EQ(CiHealthOf(d), kCiIdle);
  d.lowered = true;  // a lowered tier with nothing decoding is still idle
  EXPECT_EQ(CiHealthOf(d), kCiIdle);
  d = {};
  // The snapshot's own default frame rate applies here, so 30 ms and 50 ms have to fall on
  // opposite sides of its budget. A different default could break these checks without any change
  // to the rule.
  d.a = Reading(30.0);
  EXPECT_EQ(CiHealthOf(d), kCiKeepsUp);
  d.a = Reading(50.0);
  EXPECT_EQ(CiHealthOf(d), kCiFromRam);
  // Track A still reads 50 ms, so this also shows that skipped frames outrank a slow decode.
  d.skipping = true;
  EXPECT_EQ(CiHealthOf(d), kCiFramesSkipped);
  // Without a frame rate only the flags speak.
  d = {};
  d.fps = 0.0;
  // With no rate there is no budget to exceed, so even 500 ms counts as keeping up until a flag
  // says otherwise.
  d.a = Reading(500.0);
  EXPECT_EQ(CiHealthOf(d), kCiKeepsUp);
  d.from_ram = true;
  EXPECT_EQ(CiHealthOf(d), kCiFromRam);
  // Compare mode: track B's slowness counts, track A's only when valid.
  d = {};
  d.ab_mode = true;
  d.b = Reading(50.0);
  EXPECT_EQ(CiHealthOf(d), kCiFromRam);
  // Track B is made fast again so that the next result can come only from track A's 60 ms.
  d.b = Reading(10.0);
  d.a = Reading(60.0);
  EXPECT_EQ(CiHealthOf(d), kCiFromRam);
  // The 60 ms stays in the reading and only its valid flag goes, which proves that a stale number
  // is ignored.
  d.a.valid = false;
  EXPECT_EQ(CiHealthOf(d), kCiKeepsUp);
  EXPECT_STREQ(CiHealthKey(kCiFramesSkipped), "frames_skipped");
  EXPECT_STREQ(CiHealthWords(kCiFromRam), "From RAM, decoding is slower");
  // An unknown health value falls back to the idle key, whereas an element number out of range
  // gives an empty key.
  EXPECT_STREQ(CiHealthKey(17), "idle");
}

TEST(CacheInspectorTexts, SettingsSummary) {
  // A default-built digest is compared with a full text, so this line also pins the default
  // settings. Changing a default there breaks it even if the wording stays the same.
  EXPECT_EQ(GlobalSettingsSummary(GlobalSettingsDigest{}),
            "RAM 16 GB \xC2\xB7 preload on \xC2\xB7 look-ahead 48 \xC2\xB7 VRAM auto \xC2\xB7 disk cache 50 GB");
  GlobalSettingsDigest d;
  d.ram_gb = 64;
  d.preload = false;
  d.look_ahead = 600;
  // A limit above zero replaces "auto", and switching the disk cache off replaces its size with
  // "off".
  d.vram_gb = 3;
  d.disk_cache_on = false;
  EXPECT_EQ(GlobalSettingsSummary(d),
            "RAM 64 GB \xC2\xB7 preload off \xC2\xB7 look-ahead 600 \xC2\xB7 VRAM 3 GB \xC2\xB7 disk cache off");
}

TEST(CacheInspectorTexts, RamMeterSplitsTheTracks) {
  CiMemoryState m;
  // The cache size covers both tracks. Outside compare mode all of it belongs to A, so the bar is
  // 3 / 16 = 0.1875 and B's part is exactly 0.
  m.cache_bytes = 3 * kGiB;
  m.ram_limit_gb = 16;
  CiMeter r = CiRamMeter(m);
  EXPECT_STREQ(r.label, "Player RAM");
  EXPECT_EQ(r.value, "3.0 / 16 GB");
  EXPECT_EQ(r.caption, "A 3.0 GB");
  EXPECT_NEAR(r.fraction_a, 3.0 / 16.0, 1e-6);
  EXPECT_EQ(r.fraction_b, 0.0f);
  // A limit of 0 or 1 scales the bar to 1 GiB, unclamped.
  for (int limit : {0, 1}) {
    m.ram_limit_gb = limit;
    // 3 GiB on a 1 GiB scale gives 3.0, so whoever draws the bar has to cope with a fraction above
    // 1.
    EXPECT_NEAR(CiRamMeter(m).fraction_a, 3.0, 1e-6) << limit;
  }
  // Track B larger than the cache: all of it counts as B.
  m.ram_limit_gb = 16;
  m.ab_mode = true;
  // B claims 5 GiB of a 3 GiB cache. B is cut to 3 and A gets 3 - 3 = 0; taking 5 from 3 directly
  // would go below zero.
  m.track_b_bytes = 5 * kGiB;
  r = CiRamMeter(m);
  EXPECT_EQ(r.caption, "A 0.0 GB \xC2\xB7 B 3.0 GB");
  EXPECT_EQ(r.fraction_a, 0.0f);
  EXPECT_NEAR(r.fraction_b, 3.0 / 16.0, 1e-6);
  // The detail row has to show the same split as the meter's caption, including the cut.
  EXPECT_EQ(CiDetailValue(kCiTrackMemory, m, {}), "A 0.0 GB \xC2\xB7 B 3.0 GB");
  // With the computer's memory known the meter shows what the player counts.
  m.card.known = true;
  m.card.total = 64 * kGiB;
  // The scale moves from the player's limit to the computer's total: 8 / 64 = 0.125, where the 16
  // GB limit would give 0.5. The caption gains the word "cache" because its parts add up to 3 GB
  // and not to the 8 GB shown as the value.
  m.card.player_counted = 8 * kGiB;
  r = CiRamMeter(m);
  EXPECT_EQ(r.value, "8.0 GB");
  EXPECT_EQ(r.caption, "cache A 0.0 GB \xC2\xB7 B 3.0 GB");
  EXPECT_NEAR(r.fraction_a, 0.125, 1e-6);
}

TEST(CacheInspectorTexts, VramAndDiskMeters) {
  CiMemoryState m;
  m.vram_used = kGiB;
  m.vram_budget = 4 * kGiB;
  CiMeter v = CiVramMeter(m);
  EXPECT_EQ(v.value, "1.0 / 4.0 GB");
  // No limit has been set yet, so the caption reads "Auto"; a limit above zero turns it into the
  // cap.
  EXPECT_EQ(v.caption, "Auto");
  EXPECT_NEAR(v.fraction_a, 0.25, 1e-6);
  m.vram_limit_gb = 2;
  m.vram_budget = 0;  // counts as one byte
  v = CiVramMeter(m);
  EXPECT_EQ(v.caption, "Capped at 2 GB");
  // 2^30 bytes over a budget of one byte is about a thousand million, so the check asks only for
  // more than full. Counting zero as one byte avoids a division by zero.
  EXPECT_GT(v.fraction_a, 1.0f);

  m.disk_cache_bytes = 5 * kGiB;
  m.disk_cache_limit_gb = 10;
  m.disk_frames_written = 321;
  CiMeter d = CiDiskMeter(m);
  EXPECT_EQ(d.value, "5.0 / 10 GB");
  EXPECT_EQ(d.caption, "321 frames written");
  EXPECT_NEAR(d.fraction_a, 0.5, 1e-6);
  m.disk_cache_limit_gb = 1;  // below 2: a 1 GiB scale
  EXPECT_NEAR(CiDiskMeter(m).fraction_a, 5.0, 1e-6);
  // The spill folder was not taken: says why, the setting on or off.
  m.disk_cache_on = false;
  // This text carries the path as well, while the field below holds the reason alone. The caption
  // is built from the short one, so the path does not show up in the meter.
  m.disk_cache_refused = "/tmp/VestrelCache-0: the folder belongs to another user";
  m.disk_cache_refused_reason = "the folder belongs to another user";
  d = CiDiskMeter(m);
  EXPECT_EQ(d.value, "Off");
  EXPECT_EQ(d.caption, "Folder refused: the folder belongs to another user");
  // 5 GiB are still recorded as used, yet the bar is empty whenever the value reads "Off".
  EXPECT_EQ(d.fraction_a, 0.0f);
  // Only the long text is cleared and the short reason stays set. The plain "off" caption below
  // therefore requires the long text to decide whether the folder was refused.
  m.disk_cache_refused.clear();
  m.disk_cache_on = false;
  d = CiDiskMeter(m);
  EXPECT_EQ(d.value, "Off");
  EXPECT_EQ(d.caption, "The L2 disk cache is off");
  EXPECT_EQ(d.fraction_a, 0.0f);
}

TEST(CacheInspectorTexts, ComputerLineCutsLongNames) {
  CiMemoryCardState c;
  // A default-built card counts as not known, and then no numbers are shown at all.
  EXPECT_EQ(CiMemComputerLine(c), "Computer: unknown");
  c.known = true;
  c.total = 64 * kGiB;
  c.free_now = 40 * kGiB;
  c.player_resident = 12 * kGiB;  // others: 64 - 40 - 12 = 12 GB
  EXPECT_EQ(CiMemComputerLine(c), "Computer 64 GB \xC2\xB7 other apps 12.0 GB");
  c.largest_app = "editor";
  // A fifth of a GiB on top of 3 reads as 3.2.
  c.largest_app_bytes = 3 * kGiB + kGiB / 5;
  EXPECT_EQ(CiMemComputerLine(c), "Computer 64 GB \xC2\xB7 other apps 12.0 GB (largest: editor 3.2 GB)");
  // More than the others' total is capped at it.
  c.largest_app_bytes = 20 * kGiB;
  EXPECT_NE(CiMemComputerLine(c).find("editor 12.0 GB)"), std::string::npos);
  // Names of up to 24 bytes are shown whole. Longer ones keep 21 bytes plus three dots, which
  // makes 24 again. In the last row the two-byte character fills the 21st and 22nd bytes, so a cut
  // after 21 would split it; the cut goes back to 20.
  const struct {
    std::string name, shown;
  } names[] = {
      {std::string(24, 'a'), std::string(24, 'a')},
      {std::string(25, 'b'), std::string(21, 'b') + "..."},
      // A two-byte character over the cut moves the cut back before it.
      {std::string(20, 'c') + "\xC3\xA9" + std::string(10, 'd'), std::string(20, 'c') + "..."},
  };
  for (const auto& n : names) {
    c.largest_app = n.name;
    // The space after the name makes sure that nothing more of it follows the shown part.
    EXPECT_NE(CiMemComputerLine(c).find("(largest: " + n.shown + " "), std::string::npos) << n.name;
  }
  // The player's resident bytes above the used bytes: no others.
  c.player_resident = 30 * kGiB;
  c.largest_app.clear();
  EXPECT_EQ(CiMemComputerLine(c), "Computer 64 GB \xC2\xB7 other apps 0.0 GB");
}

TEST(CacheInspectorTexts, DetailValues) {
  CiMemoryState m;
  m.ui_fps = 59.6f;
  // 8294400 / 1048576 is 7.91, hence "7.9 MB" below.
  m.display_texture_bytes = 8294400;  // 1920 x 1080 x 4
  m.pool_idle_bytes = kGiB / 4;
  m.pool_idle_cap = 2 * kGiB;
  CiDetailsState d;
  EXPECT_EQ(CiDetailValue(kCiUiFps, m, d), "60 fps");
  EXPECT_EQ(CiDetailValue(kCiDisplayTexture, m, d), "7.9 MB");
  // Recycled buffers get two decimals, unlike the other gigabyte texts, so a quarter of a GiB
  // stays readable as 0.25.
  EXPECT_EQ(CiDetailValue(kCiRecycledBuffers, m, d), "0.25 / 2.00 GB");
  EXPECT_EQ(CiDetailValue(kCiClipInRam, m, d), "No clip on screen");
  EXPECT_EQ(CiDetailValue(kCiRamFit, m, d), "No playlist");
  EXPECT_EQ(CiDetailValue(kCiDecodeThreads, m, d), "0");
  // An unknown row number gives an empty text.
  EXPECT_EQ(CiDetailValue(99, m, d), "");
  // A negative rate is shown as zero.
  m.ui_fps = -5.0f;
  EXPECT_EQ(CiDetailValue(kCiUiFps, m, d), "0 fps");

  d.has_clip = true;
  // A count above the clip's length is cut to it, so 2500 of 2000 reads 100 %. With a length of 0
  // the total and the percentage are left out, since there is nothing to divide by, and a negative
  // count becomes 0.
  const struct {
    std::int64_t in_ram, frames;
    const char* text;
  } clips[] = {{2500, 2000, "2,000 / 2,000 frames \xC2\xB7 100 %"},
               {12, 0, "12 frames"},
               {-4, 0, "0 frames"},
               {1, 3, "1 / 3 frames \xC2\xB7 33 %"}};
  for (const auto& c : clips) {
    d.frames_in_ram = c.in_ram;
    d.clip_frames = c.frames;
    EXPECT_EQ(CiDetailValue(kCiClipInRam, m, d), c.text);
  }
  d.fit_measured = true;
  d.estimated_bytes = 3 * kGiB;
  d.budget_bytes = 12 * kGiB;
  // Verdict 3 names the number of unmeasured clips, in the singular for 1 and with grouped
  // thousands. An unknown verdict such as 7 is treated the same way, and a negative count is shown
  // as 0. The sizes follow whatever the verdict is.
  const struct {
    std::int32_t verdict, unmeasured;
    const char* text;
  } fits[] = {{0, 0, "Fits \xC2\xB7 3.0 / 12.0 GB"},
              {1, 0, "Fits if fixed clips go lower \xC2\xB7 3.0 / 12.0 GB"},
              {2, 0, "Does not fit, even at 1/8 \xC2\xB7 3.0 / 12.0 GB"},
              {3, 1, "1 clip not measured yet \xC2\xB7 3.0 / 12.0 GB"},
              {3, 1200, "1,200 clips not measured yet \xC2\xB7 3.0 / 12.0 GB"},
              {7, -2, "0 clips not measured yet \xC2\xB7 3.0 / 12.0 GB"}};
  for (const auto& f : fits) {
    d.fit_verdict = f.verdict;
    d.unmeasured_count = f.unmeasured;
    EXPECT_EQ(CiDetailValue(kCiRamFit, m, d), f.text);
  }
  d.decode_threads = -1;
  EXPECT_EQ(CiDetailValue(kCiDecodeThreads, m, d), "0");
}

TEST(CacheInspectorTexts, NoticesAndReservedSlots) {
  CiDecodeSnapshot d;
  CiNotices n = CiNoticesFor(d);
  EXPECT_TRUE(n.list.empty());
  EXPECT_FALSE(n.reserve_tier);
  EXPECT_FALSE(n.reserve_event);

  d.lowered = true;
  // The notice names both tiers: the speed tier as what is used now, the fit tier as what would
  // otherwise apply.
  d.fit_tier = 1.0f;
  d.speed_tier = 0.5f;
  n = CiNoticesFor(d);
  // The size is asserted because the next lines index the list and must not run on an empty one.
  ASSERT_EQ(n.list.size(), 1u);
  EXPECT_EQ(n.list[0].text, "Lowered to 1/2 for speed (Smart RAM-Fit: 1/1)");
  EXPECT_EQ(n.list[0].tone, 1);
  EXPECT_EQ(n.list[0].slot, 0);
  EXPECT_TRUE(n.reserve_tier);
  EXPECT_TRUE(n.reserve_event);  // a lowered tier keeps the event line's place

  // Lowering off while skipping; the tier line never doubles.
  d = {};
  d.skipping = true;
  d.lowering_off = true;
  d.last_event = "Decode too slow for 24 fps at 1/1: down to 1/2";
  // The age is shown in whole seconds, so 12.4 becomes "12 s ago".
  d.last_event_age_s = 12.4;
  n = CiNoticesFor(d);
  ASSERT_EQ(n.list.size(), 2u);
  EXPECT_EQ(n.list[0].text, "Lowering the tier when too slow is Off (Preferences > Cache & Performance).");
  EXPECT_EQ(n.list[0].tone, 3);
  EXPECT_EQ(n.list[1].text, "Last: Decode too slow for 24 fps at 1/1: down to 1/2 (12 s ago)");
  EXPECT_EQ(n.list[1].slot, 1);

  // An event without lowering still reserves and shows slot 1.
  d.skipping = false;
  d.lowering_off = false;
  n = CiNoticesFor(d);
  ASSERT_EQ(n.list.size(), 1u);
  // The event is now first in the list but keeps slot 1. Placing notices by list position instead
  // of by slot would make the line jump when the tier line goes away.
  EXPECT_EQ(n.list[0].slot, 1);
  EXPECT_FALSE(n.reserve_tier);
  EXPECT_TRUE(n.reserve_event);
}

TEST(CacheInspectorTexts, WindowTexts) {
  CiDecodeSnapshot d;
  d.frames_due = 1234567;
  d.frames_late = 3;
  d.frames_lost = 0;
  // The longest loop is rounded to whole milliseconds, so 16.6 reads 17.
  d.longest_loop_ms = 16.6;
  EXPECT_EQ(CiCadenceText(d),
            "Since the clip opened: 1,234,567 due \xC2\xB7 3 late \xC2\xB7 0 lost \xC2\xB7 longest loop 17 ms");
  // Only tier 4 adds the active resolution; tier 1 keeps the plain heading even at half scale. The
  // 0.255 row shows that a scale need not match a quarter exactly.
  const struct {
    std::int32_t tier;
    float scale;
    const char* text;
  } res[] = {{4, 1.0f, "Decode resolution \xC2\xB7 Smart active: full res"},
             {4, 0.5f, "Decode resolution \xC2\xB7 Smart active: half res"},
             {4, 0.255f, "Decode resolution \xC2\xB7 Smart active: quarter res"},
             {4, 0.125f, "Decode resolution \xC2\xB7 Smart active: eighth res"},
             {1, 0.5f, "Decode resolution"}};
  for (const auto& r : res) EXPECT_EQ(CiResolutionText(r.tier, r.scale), r.text);

  CacheInspectorModel m;
  EXPECT_EQ(CiInEffectText(m), "");
  m.has_clip = true;
  m.essential_decides = true;
  m.tier_chosen = 4;
  m.tier_in_effect = 4;
  EXPECT_EQ(CiInEffectText(m), "");  // Smart RAM-Fit chosen: nothing to say
  m.tier_chosen = 1;
  EXPECT_EQ(CiInEffectText(m), "In effect: Smart RAM-Fit (Essential decides how clips decode)");
  // The chosen tier is still 1 and the one in effect 4, so the difference alone does not bring up
  // the line.
  m.essential_decides = false;
  EXPECT_EQ(CiInEffectText(m), "");

  CiMemoryState mem;
  mem.display_texture_bytes = 3 * 1048576;
  mem.pool_idle_bytes = kGiB;
  mem.pool_idle_cap = 2 * kGiB;
  mem.ui_fps = 60.0f;
  EXPECT_EQ(CiMemoryFooterText(mem),
            "Active display texture 3.0 MB \xC2\xB7 recycled buffers 1.00 / 2.00 GB \xC2\xB7 UI 60 fps");
  // A card that is not known gives words here too, and not a zero.
  EXPECT_EQ(CiFreeNowText(CiMemoryCardState{}), "Free now: unknown");
}

TEST(CacheInspectorTexts, RamButtonsAndWarnings) {
  // The limit is first brought into the range 1 to max, and the rest follows from that number. A
  // limit of 48 with a max of 32 shows 32, minus asks for 31, plus stays at 32 and is disabled.
  // Auto asks for the max, and it is selected once the shown value has reached it.
  const struct {
    std::int32_t limit, max;
    std::int32_t shown, auto_asks, minus_asks, plus_asks;
    bool auto_on, plus_on;
  } cases[] = {
      {16, 32, 16, 32, 15, 17, false, true},
      {32, 32, 32, 32, 31, 32, true, false},  // at the top: Auto, no plus
      {1, 32, 1, 32, 1, 2, false, true},      // minus at 1 asks for 1 again
      {0, 32, 1, 32, 1, 2, false, true},
      {48, 32, 32, 32, 31, 32, true, false},  // a limit above what is allowed
      {8, 1, 1, 1, 1, 1, true, false},
  };
  for (const auto& c : cases) {
    const CiRamButtons b = CiRamButtonsFor(c.limit, c.max);
    EXPECT_EQ(b.shown_gb, c.shown) << c.limit << "/" << c.max;
    EXPECT_EQ(b.auto_asks, c.auto_asks) << c.limit << "/" << c.max;
    EXPECT_EQ(b.minus_asks, c.minus_asks) << c.limit << "/" << c.max;
    EXPECT_EQ(b.plus_asks, c.plus_asks) << c.limit << "/" << c.max;
    EXPECT_EQ(b.auto_selected, c.auto_on) << c.limit << "/" << c.max;
    EXPECT_EQ(b.plus_enabled, c.plus_on) << c.limit << "/" << c.max;
  }
  CacheInspectorModel m;
  m.memory.card.known = true;
  m.memory.card.free_now = 4 * kGiB;
  m.memory.card.player_resident = 2 * kGiB;
  // The player can use the 4 GB free plus the 2 GB it already holds. A limit of 8 is above these
  // 6, hence the warning.
  m.ram_limit_gb = 8;
  m.ram_limit_max_gb = 16;
  EXPECT_EQ(CiSwapText(m), "The system will use the disk: slower, may crash.");
  m.ram_limit_gb = 6;  // exactly what is free plus what the player holds
  EXPECT_EQ(CiSwapText(m), "");
  m.ram_limit_gb = 16;  // at the top: no warning
  EXPECT_EQ(CiSwapText(m), "");
  EXPECT_EQ(CiHeldText(m), "");
  m.held = true;
  // The two figures in the text have different sources: 3.0 is this held size, 4.0 is the card's
  // free memory.
  m.held_at_bytes = 3 * kGiB;
  EXPECT_EQ(CiHeldText(m),
            "Held at 3.0 GB: only 4.0 GB left free on the computer.\nClose other apps to give the player more.");
  // The held flag is still set, but without the computer's memory there is no free figure to
  // quote, so nothing is said.
  m.memory.card.known = false;
  EXPECT_EQ(CiHeldText(m), "");
}

TEST(CacheInspectorTexts, KeysAndLabels) {
  EXPECT_STREQ(CiElementKey(kCiClipTitle), "clip_title");
  EXPECT_STREQ(CiElementKey(kCiMemoryLimitPlus), "memory_limit_plus");
  EXPECT_STREQ(CiElementKey(kCiGlobalSummary), "global_summary");
  // The count is one past the last element, so this checks the upper bound of the key lookup.
  EXPECT_STREQ(CiElementKey(kCiElementCount), "");
  EXPECT_STREQ(CiCardKey(kCiCardDetails), "details");
  EXPECT_STREQ(CiDetailKey(kCiRamFit), "ram_fit");
  EXPECT_STREQ(CiDetailLabel(kCiClipInRam), "Clip on screen in RAM");
  EXPECT_STREQ(CiTierShortLabel(3), "1/8");
  // A tier out of range falls back to the Smart RAM-Fit label.
  EXPECT_STREQ(CiTierShortLabel(9), "Smart RAM-Fit");
}

}  // namespace
