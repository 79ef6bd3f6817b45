/*
 * Checks the preferences record from its defaults, through clamping and JSON reading, to the live
 * settings it drives. Most tests are pure: they build a PrefsValues or an OwnKeys, pass it through
 * a conversion and compare the result. The last test changes process-wide settings, so it takes a
 * snapshot first, writes edited records, reads them back and finally writes the snapshot again.
 * The dictation language has two numberings here: PrefsValues holds the list order, while OwnKeys
 * and g_dictation_language hold the engine order.
 */
#include "app/dictation/dictation_control.h"
#include "app/prefs/prefs_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/globals.h"
#include "app/prefs/prefs_settings.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_style.h"
#include "app/prefs/panel_settings.h"
#include "app/timeline/timeline_context.h"
#include "app/prefs/session_config_load.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/shot_numbering.h"
#include "playlist/timecode_rules.h"

using nlohmann::json;

namespace {

// The expected values are written out as literals, so changing a default in the record fails here
// until the number is changed in both places.
TEST(PrefsValues, DefaultRecordHoldsTheBuiltInValues) {
  const PrefsValues v;
  EXPECT_EQ(v.startup_behavior, 0);
  EXPECT_TRUE(v.open_in_running_player);
  EXPECT_TRUE(v.check_for_updates);
  EXPECT_TRUE(v.ruffle_exporter_path.empty());
  EXPECT_EQ(v.dictated_notes_language, 0);
  EXPECT_TRUE(v.vsync_enabled);
  EXPECT_FALSE(v.present_through_dwm);
  EXPECT_EQ(v.default_start_number, 1001);
  EXPECT_FLOAT_EQ(v.sequence_default_fps, 24.0f);
  EXPECT_TRUE(v.auto_detect_sequence);
  EXPECT_EQ(v.still_seconds, 0);
  EXPECT_TRUE(v.show_hover_indicators);
  EXPECT_FALSE(v.auto_hide_panels);
  EXPECT_FLOAT_EQ(v.dpi_scale, 1.0f);
  EXPECT_EQ(v.appearance, 0);
  EXPECT_FALSE(v.ui_level_essential);
  EXPECT_EQ(v.ab_label_mode, 1);
  EXPECT_EQ(v.default_space_scene_linear, 5);
  EXPECT_EQ(v.default_space_display, 1);
  // The three exceptions of a default record.
  EXPECT_TRUE(v.show_watermark);
  for (const std::string& slot : v.info_bar.slots) EXPECT_TRUE(slot.empty());
  EXPECT_FLOAT_EQ(v.info_bar.scale, 1.0f);
  EXPECT_TRUE(v.info_bar.background);
  EXPECT_EQ(v.watermark_custom_text, "CONFIDENTIAL");
  EXPECT_EQ(v.watermark_cell, 6);
  EXPECT_FLOAT_EQ(v.watermark_opacity, 0.25f);
  EXPECT_FLOAT_EQ(v.watermark_tile_angle, -30.0f);
  EXPECT_EQ(v.ram_limit_gb, 16);
  EXPECT_EQ(v.disk_cache_max_gb, 50);
  EXPECT_EQ(v.cache_bit_depth, 8);
  EXPECT_EQ(v.video_lookahead_frames, 48);
  EXPECT_EQ(v.vram_ring_manual_gb, 0);
  EXPECT_EQ(v.tracker_cache_days, 7);
}

// Lookup by number must give a usable entry even outside the table, so the test covers the table's
// own order first and then numbers such as -1.
TEST(PrefsValues, PagesTableIsClampedAndOnlyTwoPagesHoldNothing) {
  ASSERT_EQ(PrefsPages().size(), static_cast<std::size_t>(kPrefsPageCount));
  for (int i = 0; i < kPrefsPageCount; ++i) {
    const PrefsPageInfo& info = PrefsPages()[static_cast<std::size_t>(i)];
    // The page number doubles as the table index. An entry inserted out of order would break this
    // and give one page the title and group of another.
    EXPECT_EQ(static_cast<int>(info.page), i);
    // These two pages have nothing to reset, so has_settings must be false for them and true for
    // the rest.
    const bool holds = !(i == 7 || i == 8);
    EXPECT_EQ(info.has_settings, holds) << info.id;
  }
  EXPECT_STREQ(PrefsPageInfoOf(11).id, "notifications");
  EXPECT_STREQ(PrefsPageInfoOf(-1).id, "general");
  EXPECT_STREQ(PrefsPageInfoOf(6).title, "Cache & Performance");
  EXPECT_STREQ(PrefsPageInfoOf(3).group, "Player");
  EXPECT_STREQ(PrefsPageInfoOf(4).group, "Image");
  EXPECT_STREQ(PrefsPageInfoOf(9).group, "Work");
}

TEST(PrefsValues, ClampsOfTheApplyStep) {
  // NaN compares false with everything, so a plain minimum and maximum can't be relied on to bring
  // it into range; it needs its own case.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct FpsCase {
    float in, out;
  };
  // A finite rate goes to the nearer edge of 1 to 240, but a non-finite one has no nearest edge
  // and takes the default. That is why negative infinity gives 24 and not 1.
  for (const FpsCase& c : {FpsCase{nan, 24.0f}, FpsCase{0.5f, 1.0f}, FpsCase{500.0f, 240.0f},
                           FpsCase{23.976f, 23.976f}, FpsCase{-INFINITY, 24.0f}})
    EXPECT_FLOAT_EQ(PrefsDetail::SequenceFpsClamped(c.in), c.out) << c.in;
  struct IntCase {
    std::int32_t in, still, days;
  };
  // Each input goes through both clamps, whose ranges differ: 0 to 10 for still seconds and 1 to
  // 365 for days. So 11 is cut to 10 seconds yet stays 11 days, and 0 stays 0 seconds but becomes
  // 1 day.
  for (const IntCase& c : {IntCase{-3, 0, 1}, IntCase{0, 0, 1}, IntCase{5, 5, 5}, IntCase{11, 10, 11},
                           IntCase{400, 10, 365}}) {
    EXPECT_EQ(PrefsDetail::StillSecondsClamped(c.in), c.still) << c.in;
    EXPECT_EQ(PrefsDetail::TrackerCacheDaysClamped(c.in), c.days) << c.in;
  }
  // The second argument is the ceiling: asking for 64 where there are 12 gives 12.
  EXPECT_EQ(PrefsDetail::RamLimitClamped(64, 12), 12);
  EXPECT_EQ(PrefsDetail::RamLimitClamped(0, 12), 1);
  // With a ceiling of 0 the floor wins, so the limit is never less than 1 here.
  EXPECT_EQ(PrefsDetail::RamLimitClamped(8, 0), 1);
  EXPECT_EQ(PrefsDetail::RamLimitClamped(8, 12), 8);
}

TEST(PrefsValues, DictationLanguageBetweenTheListAndTheEngine) {
  // List: Auto, English, French, Spanish, German; engine: auto, French, English, Spanish, German.
  const std::int32_t engine_of_index[] = {0, 2, 1, 3, 4};
  // Only entries 1 and 2 trade places: English is 1 in the list and 2 in the engine, French the
  // reverse. Checking both directions catches a conversion that is applied twice or left out.
  for (std::int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(PrefsDetail::DictationIndexToEngine(i), engine_of_index[i]);
    EXPECT_EQ(PrefsDetail::DictationEngineToIndex(engine_of_index[i]), i);
  }
  // A number outside the list becomes 0 in either direction, which is automatic in both orders.
  for (std::int32_t bad : {-1, 5, 99}) {
    EXPECT_EQ(PrefsDetail::DictationIndexToEngine(bad), 0);
    EXPECT_EQ(PrefsDetail::DictationEngineToIndex(bad), 0);
  }
}

TEST(PrefsValues, OwnKeysReadWriteAndPassOverWrongTypes) {
  using PrefsDetail::OwnKeys;
  // The last four members are what the reader should return for doc, laid over a default base.
  struct Case {
    const char* name;
    json doc;
    bool vsync;
    std::int32_t start;
    float fps;
    bool detect;
  };
  // An untouched base makes a passed-over key visible: it comes back as true, 1001, 24 or true.
  const OwnKeys base;
  const Case cases[] = {
      {"absent keys keep the base", json::object(), true, 1001, 24.0f, true},
      {"kept values", {{"vsync_enabled", false}, {"default_start_number", 1}, {"sequence_default_fps", 25},
                       {"auto_detect_sequence", false}}, false, 1, 25.0f, false},
      {"start number clamped", {{"default_start_number", -5}}, true, 0, 24.0f, true},
      {"start number clamped above", {{"default_start_number", 20000000}}, true, 10000000, 24.0f, true},
      {"rate clamped", {{"sequence_default_fps", 500.0}}, true, 1001, 240.0f, true},
      {"wrong types passed over", {{"vsync_enabled", "no"}, {"default_start_number", 12.5},
                                   {"sequence_default_fps", "30"}, {"auto_detect_sequence", 0}},
       true, 1001, 24.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading is strict about kind but not about number form for the rate: the integer 25 is taken
    // as 25.0. A start number of 12.5 is ignored rather than cut to 12, and a 0 is not taken as
    // false for a bool key.
    const OwnKeys k = PrefsDetail::OwnKeysFrom(c.doc, base);
    EXPECT_EQ(k.vsync_enabled, c.vsync);
    EXPECT_EQ(k.default_start_number, c.start);
    EXPECT_FLOAT_EQ(k.sequence_default_fps, c.fps);
    EXPECT_EQ(k.auto_detect_sequence, c.detect);
  }
  // Each value set below differs from the base, so a key the writer forgot would come back as the
  // default and fail.
  OwnKeys changed;
  changed.vsync_enabled = false;
  changed.default_start_number = 86400;
  changed.sequence_default_fps = 29.97f;
  changed.auto_detect_sequence = false;
  // The writer merges into a document that other code also fills, so a key it doesn't know must
  // survive.
  json doc = {{"unrelated", 3}};
  PrefsDetail::OwnKeysInto(doc, changed);
  EXPECT_EQ(doc["unrelated"], 3);
  const OwnKeys back = PrefsDetail::OwnKeysFrom(doc, base);
  EXPECT_EQ(back.vsync_enabled, false);
  EXPECT_EQ(back.default_start_number, 86400);
  EXPECT_FLOAT_EQ(back.sequence_default_fps, 29.97f);
  EXPECT_EQ(back.auto_detect_sequence, false);
  // A document that is an array has no keys to look up. The reader must return the base instead of
  // throwing.
  EXPECT_EQ(PrefsDetail::OwnKeysFrom(json::array({1}), base).default_start_number, 1001);
}

// The settings with no owner of their own: each key read back from the
// profile, wrong types passed over, and the ranges brought in.
TEST(PrefsValues, PlaybackPictureAndKeptKeysReadFromTheProfile) {
  using PrefsDetail::OwnKeys;
  const OwnKeys base;
  // An empty document gives the defaults, which the next document then reverses so that a key that
  // isn't read shows up.
  const OwnKeys none = PrefsDetail::OwnKeysFrom(json::object(), base);
  EXPECT_TRUE(none.resume_playback_by_default);
  EXPECT_TRUE(none.start_playback_on_open);
  EXPECT_TRUE(none.realtime_playback);
  EXPECT_TRUE(none.bilinear_filtering);
  EXPECT_FALSE(none.double_click_fullscreen);
  EXPECT_FALSE(none.load_alpha);
  EXPECT_EQ(none.still_seconds, 0);
  EXPECT_EQ(none.tracker_cache_days, 7);

  const json kept = {{"resume_playback_by_default", false}, {"start_playback_on_open", false},
                     {"realtime_playback", false},          {"present_through_dwm", true},
                     {"still_seconds", 4},                  {"double_click_fullscreen", true},
                     {"bilinear_filtering", false},         {"load_alpha", true},
                     {"check_for_updates", false},          {"tracker_cache_days", 30},
                     {"dictated_notes", {{"enabled", true}, {"language", 1}, {"model_mirror", "m"}}}};
  const OwnKeys k = PrefsDetail::OwnKeysFrom(kept, base);
  EXPECT_FALSE(k.resume_playback_by_default);
  EXPECT_FALSE(k.start_playback_on_open);
  EXPECT_FALSE(k.realtime_playback);
  EXPECT_TRUE(k.present_through_dwm);
  EXPECT_EQ(k.still_seconds, 4);
  EXPECT_TRUE(k.double_click_fullscreen);
  EXPECT_FALSE(k.bilinear_filtering);
  EXPECT_TRUE(k.load_alpha);
  EXPECT_FALSE(k.check_for_updates);
  EXPECT_EQ(k.tracker_cache_days, 30);
  EXPECT_TRUE(k.dictated_notes_enabled);
  // A stored integer is already in engine order, so 1 is kept as it is and means French.
  EXPECT_EQ(k.dictated_notes_language, 1);

  // Holds the three ranged results of one document; a key missing from doc is expected at its
  // default of 0, 7 or 0.
  struct Range {
    json doc;
    std::int32_t still;
    std::int32_t days;
    std::int32_t language;
  };
  // Numbers out of range are clamped, so 25 still seconds become 10 and 1000 days become 365,
  // while wrong types keep the base: true is not read as 1 day. The language behaves differently,
  // since 9 falls back to 0 instead of the nearest valid number. Its text form is matched by exact
  // case, so "fr" gives 1 but "FR" gives 0.
  const Range ranges[] = {
      {{{"still_seconds", 25}, {"tracker_cache_days", 0}}, 10, 1, 0},
      {{{"still_seconds", -3}, {"tracker_cache_days", 1000}}, 0, 365, 0},
      {{{"still_seconds", "5"}, {"tracker_cache_days", true}, {"dictated_notes", {{"language", 9}}}}, 0, 7, 0},
      {{{"dictated_notes", "on"}}, 0, 7, 0},
      // The language is kept as text; earlier builds wrote the integer.
      {{{"dictated_notes", {{"language", "fr"}}}}, 0, 7, 1},
      {{{"dictated_notes", {{"language", "de"}}}}, 0, 7, 4},
      {{{"dictated_notes", {{"language", "FR"}}}}, 0, 7, 0},
      {{{"dictated_notes", {{"language", "auto"}}}}, 0, 7, 0},
      {{{"dictated_notes", {{"language", 3}}}}, 0, 7, 3},
  };
  for (const Range& r : ranges) {
    const OwnKeys got = PrefsDetail::OwnKeysFrom(r.doc, base);
    EXPECT_EQ(got.still_seconds, r.still) << r.doc.dump();
    EXPECT_EQ(got.tracker_cache_days, r.days) << r.doc.dump();
    EXPECT_EQ(got.dictated_notes_language, r.language) << r.doc.dump();
  }
  // Wrong types keep the base, whatever it is.
  OwnKeys off = base;
  // The built-in value is true, so a base of false tells keeping the base apart from going back to
  // the default.
  off.bilinear_filtering = false;
  EXPECT_FALSE(PrefsDetail::OwnKeysFrom({{"bilinear_filtering", 0}}, off).bilinear_filtering);

  // The dictation block keeps the members dictation itself owns.
  json doc = kept;
  OwnKeys changed = k;
  changed.dictated_notes_enabled = false;
  // In engine order 4 is German, which is why the block below holds "de" and no number.
  changed.dictated_notes_language = 4;
  PrefsDetail::OwnKeysInto(doc, changed);
  // Comparing the whole block shows that the writer updates its two members in place. Replacing
  // the block would drop model_mirror.
  EXPECT_EQ(doc["dictated_notes"], json({{"enabled", false}, {"language", "de"}, {"model_mirror", "m"}}));
  EXPECT_EQ(doc["still_seconds"], 4);
  EXPECT_EQ(doc["load_alpha"], true);
}

// Every field of a record moved off its default, to see which a reset puts back.
PrefsValues AllMoved() {
  PrefsValues v;
  v.startup_behavior = 2;
  v.open_in_running_player = false;
  v.ruffle_exporter_path = "/opt/exporter";
  v.dictated_notes_enabled = true;
  v.user_name = "Ana";
  v.user_email = "ana@example.com";
  v.vsync_enabled = false;
  v.default_start_number = 1;
  v.sequence_default_fps = 30.0f;
  v.still_seconds = 4;
  v.show_hover_indicators = false;
  v.auto_hide_panels = true;
  v.dpi_scale = 2.0f;
  v.appearance = 2;
  v.ui_level_essential = true;
  v.info_bar_enabled = true;
  v.info_bar.slots[0] = "{clip}";
  v.ab_label_mode = 0;
  v.default_space_display = 3;
  v.watermark_cell = 1;
  v.watermark_presets = {WatermarkPreset{"A", {}}};
  v.notify_reactions = false;
  // Neither the record's default of 16 nor the factory's 12 used in the reset test, so the result
  // tells which source a reset took.
  v.ram_limit_gb = 3;
  v.disk_cache_max_gb = 7;
  v.vram_ring_manual_gb = 2;
  v.tracker_cache_days = 30;
  return v;
}

// A reset copies the page's fields from the factory record passed in, not from a default
// PrefsValues; the two differ where a value depends on the machine or on set-up. Each page starts
// from a fresh AllMoved, so one reset can't hide what the next one does or leaves alone.
TEST(PrefsValues, ResetPutsBackOnlyThePageFields) {
  PrefsValues factory;
  factory.dpi_scale = 1.0f;
  factory.ram_limit_gb = 12;  // the machine's RAM, not 16
  // The built-in slots are empty, so finding this text after the reset proves that it came from
  // the factory record.
  factory.info_bar.slots[0] = "{clip}  {version}";

  PrefsValues v = AllMoved();
  PrefsResetPage(PrefsPage::Appearance, v, factory);
  EXPECT_FLOAT_EQ(v.dpi_scale, 1.0f);
  EXPECT_TRUE(v.show_hover_indicators);
  EXPECT_FALSE(v.auto_hide_panels);
  EXPECT_EQ(v.appearance, 2);  // not part of the reset
  EXPECT_TRUE(v.ui_level_essential);
  EXPECT_EQ(v.default_start_number, 1);  // another page

  v = AllMoved();
  PrefsResetPage(PrefsPage::General, v, factory);
  EXPECT_EQ(v.startup_behavior, 0);
  EXPECT_TRUE(v.open_in_running_player);
  EXPECT_TRUE(v.ruffle_exporter_path.empty());
  EXPECT_FALSE(v.dictated_notes_enabled);
  EXPECT_EQ(v.user_name, "Ana");  // the identity stays
  EXPECT_EQ(v.user_email, "ana@example.com");

  v = AllMoved();
  PrefsResetPage(PrefsPage::Playback, v, factory);
  EXPECT_TRUE(v.vsync_enabled);
  EXPECT_EQ(v.default_start_number, 1001);
  EXPECT_FLOAT_EQ(v.sequence_default_fps, 24.0f);
  EXPECT_EQ(v.still_seconds, 0);
  EXPECT_FLOAT_EQ(v.dpi_scale, 2.0f);

  v = AllMoved();
  PrefsResetPage(PrefsPage::Cache, v, factory);
  EXPECT_EQ(v.ram_limit_gb, 12);
  EXPECT_EQ(v.disk_cache_max_gb, 50);
  EXPECT_EQ(v.vram_ring_manual_gb, 0);
  // The days belong to the Trackers page, so the Cache reset must leave them; the Trackers reset
  // further down puts them back to 7.
  EXPECT_EQ(v.tracker_cache_days, 30);

  v = AllMoved();
  PrefsResetPage(PrefsPage::InfoBar, v, factory);
  EXPECT_EQ(v.info_bar.slots[0], "{clip}  {version}");
  EXPECT_FALSE(v.info_bar_enabled);
  EXPECT_EQ(v.ab_label_mode, 1);

  v = AllMoved();
  PrefsResetPage(PrefsPage::Watermark, v, factory);
  EXPECT_EQ(v.watermark_cell, 6);
  EXPECT_EQ(v.watermark_presets.size(), 1u);  // presets are kept

  // For pages without settings the reset must be harmless, so fields from three other pages are
  // sampled.
  for (PrefsPage none : {PrefsPage::Keyboard, PrefsPage::Sessions}) {
    v = AllMoved();
    PrefsResetPage(none, v, factory);
    EXPECT_EQ(v.startup_behavior, 2);
    EXPECT_FLOAT_EQ(v.dpi_scale, 2.0f);
    EXPECT_EQ(v.ram_limit_gb, 3);
  }
  v = AllMoved();
  PrefsResetPage(PrefsPage::Trackers, v, factory);
  EXPECT_EQ(v.tracker_cache_days, 7);
  v = AllMoved();
  PrefsResetPage(PrefsPage::Notifications, v, factory);
  EXPECT_TRUE(v.notify_reactions);
  v = AllMoved();
  PrefsResetPage(PrefsPage::Color, v, factory);
  EXPECT_EQ(v.default_space_display, 1);
}

// The live settings this build owns follow an edited record, clamped, and
// read back the same.
TEST(PrefsValues, WriteAppliesTheEditsToTheLiveSettingsAndReadGivesThemBack) {
  PlayerContext& ctx = TimelinePlayerContext();
  // Serves twice: as the old side of the first write and as the state to restore at the end.
  const PrefsValues before = ReadPrefsValues();
  PrefsValues after = before;
  after.startup_behavior = 1;  // any number but 2 offers
  // Flipping the value read, instead of setting a fixed one, makes sure there is a change whatever
  // state the program is in.
  after.vsync_enabled = !before.vsync_enabled;
  after.default_start_number = 86400;
  after.sequence_default_fps = 500.0f;
  after.auto_detect_sequence = !before.auto_detect_sequence;
  after.timecode_drop_frame = !before.timecode_drop_frame;
  after.show_hover_indicators = !before.show_hover_indicators;
  // The write takes the old and the new record, so it can tell which fields were edited.
  WritePrefsValues(before, after, ctx);

  EXPECT_EQ(g_startup_behavior, 0);
  EXPECT_EQ(g_vsync_wanted.load(), after.vsync_enabled ? 1 : 0);
  EXPECT_EQ(g_default_start_frame.load(), 86400);
  EXPECT_FLOAT_EQ(SequenceLogic::SequenceDefaultFps().load(), 240.0f);
  EXPECT_EQ(SequenceLogic::AutoDetectSequenceSetting().load(), after.auto_detect_sequence);
  EXPECT_EQ(g_timecode_drop_frame.load(), after.timecode_drop_frame);
  EXPECT_EQ(g_show_hover_indicators, after.show_hover_indicators);

  // Reading again shows the stored values and not the edited ones: the rate asked for was 500 but
  // comes back as 240.
  const PrefsValues read = ReadPrefsValues();
  EXPECT_EQ(read.vsync_enabled, after.vsync_enabled);
  EXPECT_EQ(read.default_start_number, 86400);
  EXPECT_FLOAT_EQ(read.sequence_default_fps, 240.0f);
  EXPECT_EQ(read.auto_detect_sequence, after.auto_detect_sequence);
  EXPECT_EQ(read.show_hover_indicators, after.show_hover_indicators);

  // The owners of the playback, picture and decoding settings see them.
  PrefsValues more = ReadPrefsValues();
  // A second baseline, taken after the first edit, so that undoing this group leaves the first
  // group in force.
  const PrefsValues more_before = more;
  more.resume_playback_by_default = false;
  more.realtime_playback = false;
  more.still_seconds = 40;
  more.double_click_fullscreen = true;
  more.bilinear_filtering = false;
  more.load_alpha = true;
  more.tracker_cache_days = 0;
  more.dictated_notes_language = 2;  // French in the list, 1 in the engine's order
  more.dictated_notes_enabled = true;
  WritePrefsValues(more_before, more, ctx);
  EXPECT_FALSE(g_resume_playback_by_default.load());
  EXPECT_FALSE(g_realtime_playback.load());
  EXPECT_EQ(g_still_seconds.load(), 10);
  EXPECT_TRUE(g_double_click_fullscreen.load());
  EXPECT_FALSE(g_bilinear_filtering.load());
  EXPECT_TRUE(g_load_alpha.load());
  EXPECT_EQ(g_tracker_cache_days.load(), 1);
  EXPECT_EQ(g_dictation_language.load(), 1);
  const PrefsValues more_read = ReadPrefsValues();
  EXPECT_EQ(more_read.still_seconds, 10);
  // The trip crosses both orders: list 2 is stored as engine 1 above and must read back as list 2.
  EXPECT_EQ(more_read.dictated_notes_language, 2);
  EXPECT_TRUE(more_read.load_alpha);
  // Swapping the two records undoes the group. The old side is the record just read, since
  // clamping made it differ from the one written.
  WritePrefsValues(more_read, more_before, ctx);
  EXPECT_FALSE(g_load_alpha.load());

  // The classic look is the last selectable mode, read back as its index.
  const ThemeMode wanted = g_theme_mode_wanted;
  g_theme_mode_wanted = ThemeMode::Classic;
  const PrefsValues classic = ReadPrefsValues();
  EXPECT_EQ(classic.appearance, 4);
  PrefsValues dark = classic;
  dark.appearance = 0;
  // Appearance is the one field that differs, so this write does nothing but move the mode from
  // index 4 to 0.
  WritePrefsValues(classic, dark, ctx);
  EXPECT_EQ(g_theme_mode_wanted, ThemeMode::Dark);
  g_theme_mode_wanted = wanted;

  // The live settings that did not move stay; then everything goes back.
  EXPECT_EQ(PrefsOwnerMembers(before, after), json::object());
  // The old side is read and not after, because it holds what is really live, such as the clamped
  // 240. It is valid again here since the later edits were undone.
  WritePrefsValues(read, before, ctx);
  EXPECT_EQ(ReadPrefsValues().default_start_number, before.default_start_number);
  EXPECT_EQ(SequenceLogic::AutoDetectSequenceSetting().load(), before.auto_detect_sequence);
}

}  // namespace
