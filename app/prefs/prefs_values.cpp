/*
 * Carries the preferences between three places: the live globals the player runs on, the session
 * config JSON, and the PrefsValues copy that a dialog edits. At start LoadPrefsKeys reads the
 * config into the globals and registers the writer that puts them back at a save. After that,
 * ReadPrefsValues takes a copy, and WritePrefsValues compares the copies from before and after the
 * edit and applies the difference, with its side effects on caches and decoders. BuildPrefsModel
 * gathers the facts shown beside the controls, and PrefsResetPage puts one page of a copy back
 * without touching the globals.
 */
#include "app/prefs/prefs_values.h"

#include "app/routes/kevo_gpu_route.h"
#include "app/prefs/prefs_settings.h"
#include "app/playback_globals.h"
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "compare/ab_labels.h"
#include "app/core/launch_handoff.h"
#include "app/dictation/dictation_control.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/profile_identity.h"
#include "app/core/session_config_file.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "app/core/update_check.h"
#include "app/globals.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/prefs/panel_settings.h"
#include "app/prefs/session_config_load.h"
#include "app/routes/swf_wiring.h"
#include "color/input_space_detect.h"
#include "export/swf_render.h"
#include "export/viewport_watermark.h"
#include "media/clip_scale.h"
#include "media/decode_speed.h"
#include "kevo/player/kvfx_decode.h"
#include "media/decode_workers.h"
#include "media/disk_cache.h"
#include "media/drop_decoded_frames.h"
#include "render/gl_ext.h"
#include "media/gpu_decode_route.h"
#include "media/gpu_prores_route.h"
#include "media/gpu_yuv_playback.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "media/sequence_detect.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "playlist/shot_numbering.h"
#include "playlist/timecode_rules.h"
#include "render/vram_budget.h"
#include "render/vram_ring.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/notifications.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_style.h"

using nlohmann::json;

// BuildPrefsModel copies this into the model as `factory` and marks it valid without a check, so
// it has to be filled before the first model is built.
PrefsValues g_prefs_factory;

// A row's position is the page number PrefsPageInfoOf looks it up by, so rows must stay in the
// numeric order of the pages. The third-last kind of text, the group, has to be spelled as in
// PrefsGroups. The closing flag is false for just the two pages that PrefsResetPage leaves as they
// are. The table is built on the first call and the reference stays good for the rest of the run.
const std::vector<PrefsPageInfo>& PrefsPages() {
  static const std::vector<PrefsPageInfo> pages = {
      {PrefsPage::General, "general", "General", "Player",
       "What the player does when it starts, the Flash exporter, your name and e-mail.", true},
      {PrefsPage::Playback, "playback", "Playback", "Player", "How clips play, resume and are numbered.", true},
      {PrefsPage::Appearance, "appearance", "Appearance", "Player",
       "The display mode, the interface level, the panels and the size of the interface.", true},
      {PrefsPage::InfoBar, "info_bar", "Info Bar & Overlays", "Player",
       "What is written over the picture: the info bar and its burn-in, the A/B labels.", true},
      {PrefsPage::Color, "color", "Color", "Image", "The color space a clip is read in when it states none.", true},
      {PrefsPage::Watermark, "watermark", "Watermark", "Image", "The viewer's identity over the picture.", true},
      {PrefsPage::Cache, "cache", "Cache & Performance", "Image",
       "Everything that makes playback smooth, in one place. The Inspector's settings lead here.", true},
      {PrefsPage::Keyboard, "keyboard", "Keyboard Mapping", "Work", "Every shortcut, in its own window.", false},
      {PrefsPage::Sessions, "sessions", "Review Sessions", "Work",
       "Reviewing together, online or on the studio's network.", false},
      {PrefsPage::Trackers, "trackers", "Trackers", "Work", "Kitsu, ftrack and Flow, and the previews they download.",
       true},
      {PrefsPage::Notifications, "notifications", "Notifications", "Work",
       "Which events of a review session show a notification.", true},
  };
  return pages;
}

// An out-of-range number is pulled to the nearest page, so -1 gives the first row and 99 the last.
// This holds as long as the table has at least kPrefsPageCount rows.
const PrefsPageInfo& PrefsPageInfoOf(int page) {
  return PrefsPages()[static_cast<std::size_t>(std::clamp(page, 0, kPrefsPageCount - 1))];
}

const std::vector<const char*>& PrefsGroups() {
  static const std::vector<const char*> groups = {"Player", "Image", "Work"};
  return groups;
}

namespace PrefsDetail {

// The finite test comes first because std::clamp would hand a NaN straight back. Infinity
// therefore gives 24 and not 240, while 0.5 becomes 1 and 1000 becomes 240.
float SequenceFpsClamped(float fps) {
  if (!std::isfinite(fps)) return 24.0f;
  return std::clamp(fps, 1.0f, 240.0f);
}

// Both the load and the apply path pass through here, so the stored value stays within 0 to 10
// whichever way it came.
std::int32_t StillSecondsClamped(std::int32_t seconds) { return std::clamp<std::int32_t>(seconds, 0, 10); }

std::int32_t TrackerCacheDaysClamped(std::int32_t days) { return std::clamp<std::int32_t>(days, 1, 365); }

// The inner max treats an unknown or zero amount of memory as 1 GB, and the outer one keeps the
// limit from reaching 0. With 32 available, 64 becomes 32 and 0 becomes 1; with 0 available, the
// result is 1 whatever was asked.
std::int32_t RamLimitClamped(std::int32_t gb, std::int32_t available_gb) {
  return std::max<std::int32_t>(1, std::min(gb, std::max<std::int32_t>(1, available_gb)));
}

// Turns the engine's language number into the position in the window's list. Numbers 1 and 2 trade
// places, 0, 3 and 4 stay, and an unknown number falls back to 0.
std::int32_t DictationEngineToIndex(std::int32_t engine) {
  switch (engine) {
    case 1: return 2;
    case 2: return 1;
    case 0:
    case 3:
    case 4: return engine;
    default: return 0;
  }
}

// Swapping 1 and 2 twice gives back the start, so the same switch serves both directions: index 2
// gives engine 1, which maps to index 2 again. If the orders ever differ by more than a swap, this
// needs a table of its own.
std::int32_t DictationIndexToEngine(std::int32_t index) {
  // The two orders differ only in French and English.
  return (index >= 0 && index <= 4) ? DictationEngineToIndex(index) : 0;
}

// Starts from a copy of `base` and replaces a field when its key is present with a fitting type,
// so a missing or mistyped key keeps the base value and does not throw. A document that is not an
// object gives `base` back unchanged. The numbers are brought into range here, which lets
// LoadPrefsKeys store them without further checks.
OwnKeys OwnKeysFrom(const json& doc, const OwnKeys& base) {
  OwnKeys k = base;
  if (!doc.is_object()) return k;
  const auto vsync = doc.find("vsync_enabled");
  if (vsync != doc.end() && vsync->is_boolean()) k.vsync_enabled = vsync->get<bool>();
  const auto start = doc.find("default_start_number");
  // A fraction is not taken here, so 1001.0 written as a float leaves the base value, unlike the
  // keys read through `whole` below.
  if (start != doc.end() && (start->is_number_integer() || start->is_number_unsigned())) {
    // Read in 64 bits and clamped before narrowing: 5000000000 becomes 10000000 and does not wrap
    // to some other 32-bit number.
    const std::int64_t v = start->get<std::int64_t>();
    k.default_start_number = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 10000000));
  }
  const auto fps = doc.find("sequence_default_fps");
  if (fps != doc.end() && fps->is_number()) k.sequence_default_fps = SequenceFpsClamped(fps->get<float>());
  const auto detect = doc.find("auto_detect_sequence");
  if (detect != doc.end() && detect->is_boolean()) k.auto_detect_sequence = detect->get<bool>();
  const auto flag = [&doc](const char* key, bool& into) {
    const auto it = doc.find(key);
    if (it != doc.end() && it->is_boolean()) into = it->get<bool>();
  };
  // Takes whole and fractional numbers alike and cuts the fraction off, so 2.9 gives 2. The clamp
  // to the 32-bit range has to come before the cast, since converting a double that does not fit
  // is undefined in C++.
  const auto whole = [&doc](const char* key, std::int32_t& into) {
    const auto it = doc.find(key);
    if (it != doc.end() && it->is_number()) {
      const double v = it->get<double>();
      if (std::isfinite(v)) into = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
  };
  flag("check_for_updates", k.check_for_updates);
  flag("resume_playback_by_default", k.resume_playback_by_default);
  flag("start_playback_on_open", k.start_playback_on_open);
  flag("realtime_playback", k.realtime_playback);
  flag("present_through_dwm", k.present_through_dwm);
  flag("double_click_fullscreen", k.double_click_fullscreen);
  flag("bilinear_filtering", k.bilinear_filtering);
  flag("load_alpha", k.load_alpha);
  whole("still_seconds", k.still_seconds);
  // Clamped outside the key test, so a value that came from `base` is brought into range too. A
  // file with 1e12 gives 2147483647 in `whole` and 10 here.
  k.still_seconds = StillSecondsClamped(k.still_seconds);
  whole("tracker_cache_days", k.tracker_cache_days);
  k.tracker_cache_days = TrackerCacheDaysClamped(k.tracker_cache_days);
  const auto dictation = doc.find("dictated_notes");
  if (dictation != doc.end() && dictation->is_object()) {
    const auto on = dictation->find("enabled");
    if (on != dictation->end() && on->is_boolean()) k.dictated_notes_enabled = on->get<bool>();
    // The language is passed on as raw JSON with no type test, because LanguageFromJson does the
    // reading; the other keys are tested here.
    const auto language = dictation->find("language");
    if (language != dictation->end()) k.dictated_notes_language = DictationEngine::LanguageFromJson(*language);
  }
  return k;
}

// Counterpart of OwnKeysFrom: a key added to one has to be added to the other under the same name,
// or the setting is lost between runs. The values are written as they are, since the reader does
// the clamping. `doc` must be an object or null, because indexing any other JSON type by name
// throws.
void OwnKeysInto(json& doc, const OwnKeys& k) {
  doc["vsync_enabled"] = k.vsync_enabled;
  doc["default_start_number"] = k.default_start_number;
  doc["sequence_default_fps"] = k.sequence_default_fps;
  doc["auto_detect_sequence"] = k.auto_detect_sequence;
  doc["check_for_updates"] = k.check_for_updates;
  doc["resume_playback_by_default"] = k.resume_playback_by_default;
  doc["start_playback_on_open"] = k.start_playback_on_open;
  doc["realtime_playback"] = k.realtime_playback;
  doc["present_through_dwm"] = k.present_through_dwm;
  doc["still_seconds"] = k.still_seconds;
  doc["double_click_fullscreen"] = k.double_click_fullscreen;
  doc["bilinear_filtering"] = k.bilinear_filtering;
  doc["load_alpha"] = k.load_alpha;
  doc["tracker_cache_days"] = k.tracker_cache_days;
  // The block's other members (the model mirror) belong to dictation itself.
  json& dictation = doc["dictated_notes"];
  // Indexing a missing key creates a null member, and this turns it, or a value of a wrong type,
  // into an object. Replacing the block unconditionally would wipe the members that dictation
  // keeps there.
  if (!dictation.is_object()) dictation = json::object();
  dictation["enabled"] = k.dictated_notes_enabled;
  dictation["language"] = DictationEngine::LanguageText(k.dictated_notes_language);
}

}  // namespace PrefsDetail

namespace {

// Gives the position within ThemeModesSelectable(), which WritePrefsValues uses to turn the index
// back into a mode. A wanted mode that is not offered shows as the first entry, yet it is not
// overwritten by that, since the mode is requested just when the index changes between the two
// copies.
int ThemeModeIndex(ThemeMode wanted) {
  const std::vector<ThemeMode>& offered = ThemeModesSelectable();
  int index = 0;  // not offered: the first
  for (std::size_t i = 0; i < offered.size(); ++i)
    if (offered[i] == wanted) index = static_cast<int>(i);  // the last occurrence wins
  return index;
}

// Serves three callers: the save, ReadPrefsValues, and LoadPrefsKeys, where the globals' initial
// values act as the defaults for keys the file lacks. Each global is loaded separately, so this is
// not one consistent snapshot if another thread changes several of them.
PrefsDetail::OwnKeys LiveOwnKeys() {
  PrefsDetail::OwnKeys k;
  // The global is a number and any nonzero value counts as on.
  k.vsync_enabled = g_vsync_wanted.load() != 0;
  k.default_start_number = g_default_start_frame.load();
  k.sequence_default_fps = SequenceLogic::SequenceDefaultFps().load();
  k.auto_detect_sequence = SequenceLogic::AutoDetectSequenceSetting().load();
  k.check_for_updates = g_check_for_updates.load();
  k.dictated_notes_enabled = g_dictation_on.load();
  k.dictated_notes_language = g_dictation_language.load();
  k.resume_playback_by_default = g_resume_playback_by_default.load();
  k.start_playback_on_open = g_start_playback_on_open.load();
  k.realtime_playback = g_realtime_playback.load();
  k.present_through_dwm = g_present_through_dwm.load();
  k.still_seconds = g_still_seconds.load();
  k.double_click_fullscreen = g_double_click_fullscreen.load();
  k.bilinear_filtering = g_bilinear_filtering.load();
  k.load_alpha = g_load_alpha.load();
  k.tracker_cache_days = g_tracker_cache_days.load();
  return k;
}

// The keys the Preferences window edits whose owners have no writer of
// their own. The scale, theme and level are left to the saves of their
// owners (an untouched scale stays the first-launch guess).
void PreferenceKeysInto(json& doc) {
  // Takes the live globals at the moment of the save, not a dialog's copy, so changes made outside
  // the Preferences window are saved as well.
  PrefsDetail::OwnKeysInto(doc, LiveOwnKeys());
  DictationSettingToConfig(doc);  // the block with its mirror
  {
    // The path is a string shared under this mutex, so it is copied into the document with the
    // lock held and released before the remaining keys.
    std::lock_guard<std::mutex> lock(g_ruffle_exporter_path_mut);
    doc["ruffle_exporter_path"] = g_ruffle_exporter_path;
  }
  doc["open_in_running_player"] = g_open_in_running_player;
  // An emptied field must reach the file too, or the old name comes back.
  doc["user_name"] = g_profile_identity.name;
  doc["user_email"] = g_profile_identity.email;
  doc["show_hover_indicators"] = g_show_hover_indicators;
  doc["ab_label_mode"] = AbLabelModeName(g_ab_label_mode);
  doc["ab_label_show_clip_name"] = g_ab_label_show_clip_name;
}

}  // namespace

// Builds the copy that a dialog edits. Some globals change form on the way: language and theme
// become list positions, the interface level and the slow-decode tier become switches, and the
// disk quota becomes whole gigabytes. Such forms can lose detail, which is why WritePrefsValues
// writes these back on a difference between the two copies.
PrefsValues ReadPrefsValues() {
  PrefsValues v;
  v.startup_behavior = g_startup_behavior;
  v.open_in_running_player = g_open_in_running_player;
  v.ruffle_exporter_path = RuffleExporterPath();
  v.user_name = g_profile_identity.name;
  v.user_email = g_profile_identity.email;

  const PrefsDetail::OwnKeys own = LiveOwnKeys();
  v.check_for_updates = own.check_for_updates;
  v.dictated_notes_enabled = own.dictated_notes_enabled;
  // LiveOwnKeys holds the engine's number, while the window's copy holds the position in its list.
  v.dictated_notes_language = PrefsDetail::DictationEngineToIndex(own.dictated_notes_language);
  v.resume_playback_by_default = own.resume_playback_by_default;
  v.start_playback_on_open = own.start_playback_on_open;
  v.realtime_playback = own.realtime_playback;
  v.present_through_dwm = own.present_through_dwm;
  v.still_seconds = own.still_seconds;
  v.double_click_fullscreen = own.double_click_fullscreen;
  v.bilinear_filtering = own.bilinear_filtering;
  v.load_alpha = own.load_alpha;
  v.tracker_cache_days = own.tracker_cache_days;
  v.vsync_enabled = own.vsync_enabled;
  v.default_start_number = own.default_start_number;
  v.timecode_drop_frame = g_timecode_drop_frame.load();
  v.preload_b_versions = g_preload_b_versions.load();
  v.sequence_default_fps = own.sequence_default_fps;
  v.auto_detect_sequence = own.auto_detect_sequence;

  v.show_hover_indicators = g_show_hover_indicators;
  v.auto_hide_panels = g_auto_hide_panels;
  v.dpi_scale = g_dpi_scale.load();
  v.appearance = ThemeModeIndex(g_theme_mode_wanted);
  // Level 0 reads as essential and every other level as not essential.
  v.ui_level_essential = g_ui_level.load() == 0;

  v.info_bar_enabled = g_show_info_bar;
  v.info_bar = g_info_bar_spec;
  v.info_bar_on_top = g_info_bar_on_top;
  v.ab_label_mode = g_ab_label_mode;
  v.ab_label_show_clip_name = g_ab_label_show_clip_name;

  v.default_space_scene_linear = g_default_space_scene_linear;
  v.default_space_display = g_default_space_display;

  v.show_watermark = g_show_watermark;
  v.watermark_type = g_watermark_type;
  v.watermark_source = g_watermark_source;
  v.watermark_show_name = g_watermark_show_name;
  v.watermark_show_email = g_watermark_show_email;
  v.watermark_show_ip = g_watermark_show_ip;
  v.watermark_show_time = g_watermark_show_time;
  v.watermark_custom_text = g_watermark_custom_text;
  v.watermark_image_path = g_watermark_image_path;
  v.watermark_pos_mode = g_watermark_pos_mode;
  v.watermark_fixed_pos = g_watermark_fixed_pos;
  v.watermark_scale = g_watermark_scale;
  v.watermark_opacity = g_watermark_opacity;
  v.watermark_cell = g_watermark_cell;
  v.watermark_tile_angle = g_watermark_tile_angle;
  v.watermark_tile_spacing = g_watermark_tile_spacing;
  v.watermark_legibility = g_watermark_legibility;
  v.watermark_presets = g_watermark_presets;

  v.enable_chat_notifications = g_enable_chat_notifications.load();
  v.notify_chat_messages = g_notify_events.chat_messages.load();
  v.notify_hand_raises = g_notify_events.hand_raises.load();
  v.notify_presence = g_notify_events.presence.load();
  v.notify_driver_changes = g_notify_events.driver_changes.load();
  v.notify_reactions = g_notify_events.reactions.load();

  v.ram_limit_gb = g_ram_limit_gb.load();
  v.preload_all_to_ram = g_preload_all_to_ram.load();
  // Any tier other than automatic reads as false. A specific tier set elsewhere survives unrelated
  // edits, because the tier is written back just when this switch changes.
  v.slow_decode_tier_auto = g_slow_decode_tier.load() == kSlowDecodeTierAuto;
  // Without a disk cache the three fields keep the defaults of PrefsValues.
  if (DiskCache* disk = g_disk_cache.load()) {
    // Each getter takes the disk cache's lock.
    v.disk_cache_enabled = disk->enabled();
    v.disk_cache_clear_on_exit = disk->clear_on_exit();
    // Shifting by 30 gives whole gigabytes, rounded down: 1610612736 bytes, one and a half, shows
    // as 1, and anything smaller than one shows as 0.
    v.disk_cache_max_gb = static_cast<std::int32_t>(disk->quota_bytes() >> 30);
  }
  v.cache_bit_depth = g_cache_bit_depth.load();
  v.force_32bit = g_force_32bit.load();
  v.cache_8bit_save_ram = g_cache_8bit_save_ram.load();
  v.kvfx_bc6h_vram = g_kvfx_bc6h_vram_wanted.load();
  v.hardware_decode_enabled = g_hardware_decode_enabled.load();
  v.gpu_yuv_upload = g_gpu_yuv.on.load();
  v.kevo_gpu_decode = g_kevo_gpu.enabled.load();
  v.gpu_video_decode = gpu_decode::Engine::The().enabled();
  v.gpu_prores_decode = g_gpu_prores.on.load();
  v.video_lookahead_frames = g_video_lookahead_frames.load();
  v.vram_ring_manual_gb = g_vram_ring_manual_gb;
  return v;
}

// Applies an edited copy. Plain settings are stored outright; those whose setter has effects, or
// whose copy holds less than the global, are guarded by a comparison with `before`. `before` must
// therefore be the copy read before the edit: passing the same values twice skips the guarded
// work. The config file is not written here.
void WritePrefsValues(const PrefsValues& before, const PrefsValues& after, PlayerContext& ctx) {
  // Just 0 and 2 are stored; any other number, 1 included, becomes 0.
  g_startup_behavior = after.startup_behavior == 2 ? 2 : 0;
  g_open_in_running_player = after.open_in_running_player;
  g_check_for_updates.store(after.check_for_updates);
  // Starts, restarts or stops the dictation service.
  DictationPrefsApply(before.dictated_notes_enabled, before.dictated_notes_language, after.dictated_notes_enabled,
                      after.dictated_notes_language);
  {
    std::lock_guard<std::mutex> lock(g_ruffle_exporter_path_mut);
    g_ruffle_exporter_path = after.ruffle_exporter_path;
  }
  // Both fields are cleaned again when either one changed. The log line tells whether each is
  // filled and leaves the name and the address themselves out.
  if (before.user_name != after.user_name || before.user_email != after.user_email) {
    g_profile_identity.name = IdentityFieldText(Utf8Sanitize(after.user_name));
    g_profile_identity.email = IdentityFieldText(Utf8Sanitize(after.user_email));
    LogMsg(std::string("[UI] Preferences: identity ") +
           (g_profile_identity.name.empty() ? "default name" : "name given") + ", " +
           (g_profile_identity.email.empty() ? "no e-mail" : "an e-mail given"));
  }

  g_resume_playback_by_default.store(after.resume_playback_by_default);
  g_start_playback_on_open.store(after.start_playback_on_open);
  g_realtime_playback.store(after.realtime_playback);
  g_present_through_dwm.store(after.present_through_dwm);
  // Guarded because the copy is a plain switch: a nonzero value other than 1 in the global would
  // otherwise be flattened to 1 by any unrelated edit.
  if (before.vsync_enabled != after.vsync_enabled) g_vsync_wanted.store(after.vsync_enabled ? 1 : 0);
  g_default_start_frame.store(after.default_start_number);
  SequenceLogic::SequenceDefaultFps().store(PrefsDetail::SequenceFpsClamped(after.sequence_default_fps));
  // The caller saves; the setter's own save hook is for its other callers.
  if (after.auto_detect_sequence != SequenceLogic::AutoDetectSequenceSetting().load())
    SetAutoDetectSequence(after.auto_detect_sequence, false);
  // Clamped again, since this value comes from a control and has not been through OwnKeysFrom.
  g_still_seconds.store(PrefsDetail::StillSecondsClamped(after.still_seconds));
  g_timecode_drop_frame.store(after.timecode_drop_frame);
  g_preload_b_versions.store(after.preload_b_versions);
  g_show_hover_indicators = after.show_hover_indicators;
  g_double_click_fullscreen.store(after.double_click_fullscreen);
  g_auto_hide_panels = after.auto_hide_panels;
  g_bilinear_filtering.store(after.bilinear_filtering);

  // A NaN differs from everything, itself included, so it passes the first comparison and is
  // stopped by the finite test. A scale that is refused leaves the current one in place.
  if (before.dpi_scale != after.dpi_scale && std::isfinite(after.dpi_scale) && after.dpi_scale > 0.0f)
    g_dpi_scale.store(after.dpi_scale);
  if (before.appearance != after.appearance) {
    const std::vector<ThemeMode>& offered = ThemeModesSelectable();
    // An index outside the offered list is ignored, so the theme stays as it was.
    if (after.appearance >= 0 && after.appearance < static_cast<int>(offered.size()))
      RequestThemeMode(offered[static_cast<std::size_t>(after.appearance)]);
  }
  if (before.ui_level_essential != after.ui_level_essential) SetUiLevel(after.ui_level_essential ? 0 : 1);

  g_show_info_bar = after.info_bar_enabled;
  g_info_bar_spec = after.info_bar;
  g_info_bar_on_top = after.info_bar_on_top;
  if (before.ab_label_mode != after.ab_label_mode) {
    // A number beyond the three names the model lists is pulled to the nearest one, so 5 becomes
    // 2.
    g_ab_label_mode = std::clamp<std::int32_t>(after.ab_label_mode, 0, 2);
    // The labels show at once.
    g_ab_label_interaction_time = SecondsSinceStart();
  }
  g_ab_label_show_clip_name = after.ab_label_show_clip_name;
  // Both default spaces are kept within 0 to 7, so 9 becomes 7 and -1 becomes 0.
  g_default_space_scene_linear = std::clamp<std::int32_t>(after.default_space_scene_linear, 0, 7);
  g_default_space_display = std::clamp<std::int32_t>(after.default_space_display, 0, 7);

  g_show_watermark = after.show_watermark;
  g_watermark_type = after.watermark_type;
  g_watermark_source = after.watermark_source;
  g_watermark_show_name = after.watermark_show_name;
  g_watermark_show_email = after.watermark_show_email;
  g_watermark_show_ip = after.watermark_show_ip;
  g_watermark_show_time = after.watermark_show_time;
  // The text and the image path are cut to their maximum lengths when they change; what the user
  // left alone is not cut again.
  if (before.watermark_custom_text != after.watermark_custom_text)
    g_watermark_custom_text = Utf8Prefix(after.watermark_custom_text, kWatermarkCustomTextMax);
  if (before.watermark_image_path != after.watermark_image_path)
    g_watermark_image_path = Utf8Prefix(after.watermark_image_path, kWatermarkImagePathMax);
  g_watermark_pos_mode = after.watermark_pos_mode;
  g_watermark_scale = after.watermark_scale;
  g_watermark_fixed_pos = after.watermark_fixed_pos;
  g_watermark_opacity = after.watermark_opacity;
  g_watermark_cell = after.watermark_cell;
  g_watermark_tile_angle = after.watermark_tile_angle;
  g_watermark_legibility = after.watermark_legibility;
  g_watermark_tile_spacing = after.watermark_tile_spacing;
  // Compared first so that the presets are not copied on every edit of some other setting.
  if (before.watermark_presets != after.watermark_presets) g_watermark_presets = after.watermark_presets;

  g_enable_chat_notifications.store(after.enable_chat_notifications);
  g_notify_events.chat_messages.store(after.notify_chat_messages);
  g_notify_events.hand_raises.store(after.notify_hand_raises);
  g_notify_events.presence.store(after.notify_presence);
  g_notify_events.driver_changes.store(after.notify_driver_changes);
  g_notify_events.reactions.store(after.notify_reactions);

  // Steps in order: mark the limit as the user's choice, store it clamped to the available memory,
  // then apply it. ApplyMemoryCeiling is not given the limit as an argument, so the new one has to
  // be stored before the call. With 48 GB available, an entry of 64 is stored as 48.
  if (before.ram_limit_gb != after.ram_limit_gb) {
    g_ram_limit_chosen.store(true);
    g_ram_limit_gb.store(PrefsDetail::RamLimitClamped(after.ram_limit_gb, g_available_ram_gb.load()));
    // The context's cache is the one published here.
    ApplyMemoryCeiling(g_ram_cache_ptr.load(), false);
  }
  g_preload_all_to_ram.store(after.preload_all_to_ram);
  // The switch knows two states, so turning it off sets the tier to off and does not bring back an
  // earlier specific tier.
  if (before.slow_decode_tier_auto != after.slow_decode_tier_auto)
    SetSlowDecodeTier(after.slow_decode_tier_auto ? kSlowDecodeTierAuto : kSlowDecodeTierOff);
  // Without a disk cache these edits have nothing to act on and are dropped. The quota is widened
  // to 64 bits before the shift, since 20 << 30 is 21474836480 and would not fit in 32 bits. A
  // quota of 0 is not passed on, which also covers a small one that was rounded down when read.
  if (DiskCache* disk = g_disk_cache.load()) {
    if (before.disk_cache_enabled != after.disk_cache_enabled) disk->set_enabled(after.disk_cache_enabled);
    if (before.disk_cache_clear_on_exit != after.disk_cache_clear_on_exit)
      disk->set_clear_on_exit(after.disk_cache_clear_on_exit);
    // The setter enforces the new limit at once.
    if (before.disk_cache_max_gb != after.disk_cache_max_gb && after.disk_cache_max_gb > 0)
      disk->set_quota_bytes(std::uint64_t(after.disk_cache_max_gb) << 30);
  }
  g_hardware_decode_enabled.store(after.hardware_decode_enabled);
  // Any of these five changes makes the frames already decoded unfit. The order matters: the new
  // alpha choice and format are in place before the frames are dropped, since dropping first would
  // let a decoder refill the cache in the old form.
  if (before.cache_bit_depth != after.cache_bit_depth || before.force_32bit != after.force_32bit ||
      before.cache_8bit_save_ram != after.cache_8bit_save_ram || before.kvfx_bc6h_vram != after.kvfx_bc6h_vram ||
      before.load_alpha != after.load_alpha) {
    // The alpha choice is stored inside this branch because a change of it is one of the
    // conditions that lead here; outside it the value is the same as before.
    g_load_alpha.store(after.load_alpha);
    // Frames spilled to disk were decoded with the other alpha choice and
    // would be served again as they are.
    if (before.load_alpha != after.load_alpha)
      if (DiskCache* disk = g_disk_cache.load()) disk->clear();
    // The 32-bit switch wins over the chosen depth: with 16 chosen and the switch on, 32 is
    // passed. The chosen depth itself stays in the copy.
    ApplyCacheFormat(after.force_32bit ? 32 : after.cache_bit_depth, after.force_32bit, after.cache_8bit_save_ram,
                     after.kvfx_bc6h_vram);
    // Decoded again in the new form.
    DropDecodedFrames(g_ram_cache_ptr.load(), nullptr, nullptr);
    // So are the copies in video memory, or the picture would come from there.
    ClearVRamRing();
    // Reads the globals back after ApplyCacheFormat, so the log shows what is in effect and not
    // what was asked for.
    LogMsg("[UI] Preferences: cache format " + std::to_string(g_cache_bit_depth.load()) + "-bit" +
           (g_cache_8bit_save_ram.load() ? ", 8-bit to save RAM" : "") +
           (g_kvfx_bc6h_vram_pref ? ", BC6H in video memory" : "") +
           (g_load_alpha.load() ? ", alpha loaded" : ", alpha left out") + ": decoded frames dropped");
    // The picture on screen is decoded again too.
    ForcePictureUploads(ctx);
  }
  // These four go through setter functions and not plain stores, so they are called just for a
  // real change.
  if (before.gpu_yuv_upload != after.gpu_yuv_upload) SetGpuYuvUpload(after.gpu_yuv_upload);
  if (before.kevo_gpu_decode != after.kevo_gpu_decode) SetKevoGpuDecode(after.kevo_gpu_decode);
  if (before.gpu_video_decode != after.gpu_video_decode) SetGpuVideoDecode(after.gpu_video_decode);
  if (before.gpu_prores_decode != after.gpu_prores_decode) SetGpuProResDecode(after.gpu_prores_decode);
  g_video_lookahead_frames.store(after.video_lookahead_frames);
  // A negative size is stored as 0. RefreshVRamRingBudget takes no argument, so the new size has
  // to be in the global before it runs.
  if (before.vram_ring_manual_gb != after.vram_ring_manual_gb) {
    g_vram_ring_manual_gb = std::max<std::int32_t>(0, after.vram_ring_manual_gb);
    RefreshVRamRingBudget();
  }
  g_tracker_cache_days.store(PrefsDetail::TrackerCacheDaysClamped(after.tracker_cache_days));
}

// Gathers what the window shows but does not edit: shortcuts, cache use, decoder lines, the
// current clip. Each shared source is read under its own lock for a short time, and a cache that
// does not exist leaves its fields at their defaults. The exporter search below keeps unlocked
// statics, so calls have to come from one thread.
PrefsModel BuildPrefsModel(const PlayerContext& ctx) {
  PrefsModel m;
  m.dpi_scale = g_dpi_scale.load();
  m.factory = g_prefs_factory;
  m.factory_valid = true;
  m.update_forced_off_note = g_update_forced_off_note;
  // The search looks at every PATH folder: once a second is enough for a
  // model built every frame.
  static std::string found;
  // The earliest possible time stands for "not searched yet". It is tested on its own before the
  // subtraction, because taking it away from the current time would overflow the clock's duration.
  static auto found_at = std::chrono::steady_clock::time_point::min();
  const auto now = std::chrono::steady_clock::now();
  if (found_at == std::chrono::steady_clock::time_point::min() || now - found_at >= std::chrono::seconds(1)) {
    // The result is held for up to a second, so a newly entered path can show the old answer for
    // that long.
    found = FindRuffleExporter(RuffleExporterPath(), GetExecutableDir());
    found_at = now;
  }
  m.ruffle_exporter_found = found;
  m.fullscreen_keys = FullscreenShortcutString(true);
  m.timeline_keys = GetShortcutStringAtLevel(Act::ToggleTimeline);
  m.media_panel_keys = GetShortcutStringAtLevel(Act::ToggleMediaPanel);
  m.inspector_panel_keys = GetShortcutStringAtLevel(Act::ToggleInspector);
  m.ab_label_mode_names = {"Always", "On interaction", "Never"};
  m.burn_in_token_names = {"clip",   "version", "frame",      "source_frame", "file_number", "timecode",
                           "fps",    "resolution", "width",   "height",       "status",      "notes",
                           "date",   "time",    "user",       "input_space",  "display_space", "layer",
                           "range",  "duration", "path",      "codec"};
  m.profile_dir = GetUserDataDir();
  m.available_ram_gb = g_available_ram_gb.load();
  if (RAMCache* cache = g_ram_cache_ptr.load()) {
    // used_bytes_locked() leaves the locking to its caller, as its name says. The lock ends with
    // this block, so the rest of the model is built without holding up the cache.
    std::lock_guard<std::mutex> lock(cache->mutex());
    m.ram_cache_bytes = static_cast<std::int64_t>(cache->used_bytes_locked());
  }
  if (DiskCache* disk = g_disk_cache.load()) {
    m.disk_cache_bytes = static_cast<std::int64_t>(disk->disk_bytes());  // under the disk cache's lock
    m.disk_cache_dir = disk->folder();
    m.disk_cache_frames_written = disk->files_written();
    m.disk_cache_frames_skipped = disk->spills_skipped().load();
  }
  m.vram_ring_bytes_used = g_vram_ring_bytes_used;
  m.vram_ring_budget_bytes = g_vram_ring_budget_bytes.load();
  m.vram_ring_auto_bytes = g_vram_ring_auto_bytes;
  m.vram_process_budget_bytes = g_vram_process_budget_bytes;
  m.vram_ring_budget_source = g_vram_ring_budget_source;
  m.essential_decides_decoding = g_essential_decides_decoding.load();
  {
    // One lock covers both the range test and the read of the row, or the list could shrink
    // between them. An index of -1 means no current row here, and so does 3 in a list of three;
    // the proxy tier then keeps its default.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::int32_t row = g_current_playlist_idx.load();
    m.has_current_row = row >= 0 && std::size_t(row) < g_playlist.size();
    if (m.has_current_row) m.effective_proxy_tier = g_playlist[std::size_t(row)].effective_proxy_idx;
  }
  m.proxy_tier = g_proxy_idx.load();
  m.media_high_bit_depth = g_current_media_is_high_bit_depth.load();
  m.bptc_supported = g_gl_bptc_supported;
  m.gpu_yuv_line = GpuYuvPrefsLine();
  m.kevo_gpu_line = KevoGpuPrefsLine();
  {
    const auto a = GpuDecodeRouteOfTrack(false);
    m.gpu_decode_line = GpuDecodePrefsLine(a.first, a.second);
  }
  m.gpu_prores_line = GpuProResPrefsLine();
  m.identity_name = g_profile_identity.name;
  m.identity_email = g_profile_identity.email;
  // "A/B: Previous Version on B" and "A/B: Next Version on B".
  m.prev_version_b_keys = GetShortcutString(ActionID{75});
  m.next_version_b_keys = GetShortcutString(ActionID{76});
  m.ab_mode = g_ab_mode_on.load();
  // Runs after most of the model is filled and receives the model by reference; just the frame
  // rate and the alpha flag are set after it.
  FillPrefsModelFromContext(m, ctx);
  // ImGui's GetIO needs a current context, so the test lets a model be built without one, with a
  // frame rate of 0.
  m.ui_frame_rate = ImGui::GetCurrentContext() ? ImGui::GetIO().Framerate : 0.0f;
  m.media_has_alpha = g_current_media_has_alpha.load();
  return m;
}

// Copies the fields of one page from `d` to `v` and leaves the other pages alone. Nothing takes
// effect until the copy goes through WritePrefsValues. A new preference has to be added under its
// page here, or a reset passes it by. There is no default case, so a number that is no known page
// changes nothing.
void PrefsResetPage(PrefsPage page, PrefsValues& v, const PrefsValues& d) {
  switch (page) {
    // The user's name and e-mail are on this page too but are left out, so a reset does not erase
    // the identity.
    case PrefsPage::General:
      v.startup_behavior = d.startup_behavior;
      v.open_in_running_player = d.open_in_running_player;
      v.check_for_updates = d.check_for_updates;
      v.ruffle_exporter_path = d.ruffle_exporter_path;
      v.dictated_notes_enabled = d.dictated_notes_enabled;
      v.dictated_notes_language = d.dictated_notes_language;
      break;
    case PrefsPage::Playback:
      v.resume_playback_by_default = d.resume_playback_by_default;
      v.start_playback_on_open = d.start_playback_on_open;
      v.realtime_playback = d.realtime_playback;
      v.vsync_enabled = d.vsync_enabled;
      v.present_through_dwm = d.present_through_dwm;
      v.default_start_number = d.default_start_number;
      v.timecode_drop_frame = d.timecode_drop_frame;
      v.sequence_default_fps = d.sequence_default_fps;
      v.auto_detect_sequence = d.auto_detect_sequence;
      v.still_seconds = d.still_seconds;
      v.preload_b_versions = d.preload_b_versions;
      break;
    // The theme and the interface level are not among the fields put back here; the interface
    // scale is.
    case PrefsPage::Appearance:
      v.show_hover_indicators = d.show_hover_indicators;
      v.auto_hide_panels = d.auto_hide_panels;
      v.double_click_fullscreen = d.double_click_fullscreen;
      v.bilinear_filtering = d.bilinear_filtering;
      v.dpi_scale = d.dpi_scale;
      break;
    case PrefsPage::InfoBar:
      v.info_bar_enabled = d.info_bar_enabled;
      v.info_bar = d.info_bar;
      v.info_bar_on_top = d.info_bar_on_top;
      v.ab_label_mode = d.ab_label_mode;
      v.ab_label_show_clip_name = d.ab_label_show_clip_name;
      break;
    case PrefsPage::Color:
      v.default_space_scene_linear = d.default_space_scene_linear;
      v.default_space_display = d.default_space_display;
      break;
    // The saved presets are kept, so a reset of the watermark's look does not delete them.
    case PrefsPage::Watermark:
      v.show_watermark = d.show_watermark;
      v.watermark_type = d.watermark_type;
      v.watermark_source = d.watermark_source;
      v.watermark_show_name = d.watermark_show_name;
      v.watermark_show_email = d.watermark_show_email;
      v.watermark_show_ip = d.watermark_show_ip;
      v.watermark_show_time = d.watermark_show_time;
      v.watermark_custom_text = d.watermark_custom_text;
      v.watermark_image_path = d.watermark_image_path;
      v.watermark_pos_mode = d.watermark_pos_mode;
      v.watermark_fixed_pos = d.watermark_fixed_pos;
      v.watermark_scale = d.watermark_scale;
      v.watermark_opacity = d.watermark_opacity;
      v.watermark_cell = d.watermark_cell;
      v.watermark_tile_angle = d.watermark_tile_angle;
      v.watermark_tile_spacing = d.watermark_tile_spacing;
      v.watermark_legibility = d.watermark_legibility;
      break;
    case PrefsPage::Cache:
      v.ram_limit_gb = d.ram_limit_gb;
      v.preload_all_to_ram = d.preload_all_to_ram;
      v.slow_decode_tier_auto = d.slow_decode_tier_auto;
      v.disk_cache_enabled = d.disk_cache_enabled;
      v.disk_cache_clear_on_exit = d.disk_cache_clear_on_exit;
      v.disk_cache_max_gb = d.disk_cache_max_gb;
      v.cache_bit_depth = d.cache_bit_depth;
      v.force_32bit = d.force_32bit;
      v.cache_8bit_save_ram = d.cache_8bit_save_ram;
      v.kvfx_bc6h_vram = d.kvfx_bc6h_vram;
      v.kevo_gpu_decode = d.kevo_gpu_decode;
      v.gpu_yuv_upload = d.gpu_yuv_upload;
      v.gpu_video_decode = d.gpu_video_decode;
      v.gpu_prores_decode = d.gpu_prores_decode;
      v.hardware_decode_enabled = d.hardware_decode_enabled;
      v.load_alpha = d.load_alpha;
      v.video_lookahead_frames = d.video_lookahead_frames;
      v.vram_ring_manual_gb = d.vram_ring_manual_gb;
      break;
    // These pages have no fields here to put back; naming them keeps the switch complete for the
    // enum.
    case PrefsPage::Keyboard:
    case PrefsPage::Sessions:
      break;
    case PrefsPage::Trackers:
      v.tracker_cache_days = d.tracker_cache_days;
      break;
    case PrefsPage::Notifications:
      v.enable_chat_notifications = d.enable_chat_notifications;
      v.notify_chat_messages = d.notify_chat_messages;
      v.notify_hand_raises = d.notify_hand_raises;
      v.notify_presence = d.notify_presence;
      v.notify_driver_changes = d.notify_driver_changes;
      v.notify_reactions = d.notify_reactions;
      break;
  }
}

// Has to run at start, before anything relies on these settings. The writer is registered after
// the globals are filled, so a save cannot put initial values over the ones in the file.
void LoadPrefsKeys() {
  // The live values are the fallback, so a key missing from the file keeps the global's initial
  // value. The dictation fields in `k` are not stored below; DictationSettingFromConfig takes them
  // from the same config.
  const PrefsDetail::OwnKeys k = PrefsDetail::OwnKeysFrom(SessionConfigAtStart(), LiveOwnKeys());
  g_vsync_wanted.store(k.vsync_enabled ? 1 : 0);
  g_default_start_frame.store(k.default_start_number);
  SequenceLogic::SequenceDefaultFps().store(k.sequence_default_fps);
  // The false keeps the setter from saving, as the value has just come from the file.
  SetAutoDetectSequence(k.auto_detect_sequence, false);
  g_check_for_updates.store(k.check_for_updates);
  // Starts the service when the kept switch is on.
  DictationSettingFromConfig(SessionConfigAtStart());
  g_resume_playback_by_default.store(k.resume_playback_by_default);
  g_start_playback_on_open.store(k.start_playback_on_open);
  g_realtime_playback.store(k.realtime_playback);
  g_present_through_dwm.store(k.present_through_dwm);
  g_still_seconds.store(k.still_seconds);
  g_double_click_fullscreen.store(k.double_click_fullscreen);
  g_bilinear_filtering.store(k.bilinear_filtering);
  g_load_alpha.store(k.load_alpha);
  g_tracker_cache_days.store(k.tracker_cache_days);
  // The lambda captures nothing and reads the globals each time it is called, so it cannot write
  // stale values.
  RegisterSessionConfigWriter("preferences", [](json& doc, std::int32_t) { PreferenceKeysInto(doc); });
  // The media panel's checkbox saves through this.
  SequenceLogic::SetSessionSaveHook([] { SaveSessionConfigAuto(); });
}

// Returns the members for the scale, theme and level, which PreferenceKeysInto leaves out, and
// just those that changed; with no change the object is empty. It must be called after
// WritePrefsValues, because the values come from the globals and not from `after`.
json PrefsOwnerMembers(const PrefsValues& before, const PrefsValues& after) {
  json m = json::object();
  // An edit that was refused is thus reported with the scale in force: a scale of 0 differs from
  // `before`, but the member carries the old, still valid number.
  if (before.dpi_scale != after.dpi_scale) m["dpi_scale"] = static_cast<double>(g_dpi_scale.load());
  if (before.appearance != after.appearance) m["appearance"] = std::string(ThemeModeKey(g_theme_mode_wanted));
  if (before.ui_level_essential != after.ui_level_essential) m["ui_level"] = UiLevelName(g_ui_level.load());
  return m;
}
