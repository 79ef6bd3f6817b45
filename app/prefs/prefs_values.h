// The live settings as one record, read from where each setting lives and
// applied back, the read-only facts shown beside them, and the pages of the
// Preferences window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/burn_in.h"
#include "export/watermark_presets.h"

struct PlayerContext;

// One field per setting, named after its "session_config.json" key. The
// default values are the built-in ones, except the three noted.
struct PrefsValues {
  // General
  std::int32_t startup_behavior = 0;
  bool open_in_running_player = true;
  bool check_for_updates = true;
  std::string ruffle_exporter_path;
  bool dictated_notes_enabled = false;
  std::int32_t dictated_notes_language = 0;  // "Auto", "English", "French", "Spanish", "German"
  std::string user_name;
  std::string user_email;
  // Playback
  bool resume_playback_by_default = true;
  bool start_playback_on_open = true;
  bool realtime_playback = true;
  bool vsync_enabled = true;
  bool present_through_dwm = false;
  std::int32_t default_start_number = 1001;
  bool timecode_drop_frame = false;
  float sequence_default_fps = 24.0f;
  bool auto_detect_sequence = true;
  std::int32_t still_seconds = 0;
  bool preload_b_versions = true;
  // Appearance
  bool show_hover_indicators = true;
  bool auto_hide_panels = false;
  bool double_click_fullscreen = false;
  bool bilinear_filtering = true;
  float dpi_scale = 1.0f;
  std::int32_t appearance = 0;  // index into ThemeModesOffered()
  bool ui_level_essential = false;
  // Info bar and overlays
  bool info_bar_enabled = false;
  BurnInSpec info_bar;  // six empty slots by default; the built-in is DefaultBurnInSpec()
  bool info_bar_on_top = false;
  std::int32_t ab_label_mode = 1;  // 0 always, 1 on interaction, 2 never
  bool ab_label_show_clip_name = false;
  // Color
  std::int32_t default_space_scene_linear = 5;
  std::int32_t default_space_display = 1;
  // Watermark
  bool show_watermark = true;  // the built-in is false
  std::int32_t watermark_type = 0;
  std::int32_t watermark_source = 0;
  bool watermark_show_name = true;
  bool watermark_show_email = true;
  bool watermark_show_ip = true;
  bool watermark_show_time = true;
  std::string watermark_custom_text = "CONFIDENTIAL";
  std::string watermark_image_path;
  std::int32_t watermark_pos_mode = 1;
  std::int32_t watermark_fixed_pos = 2;
  float watermark_scale = 1.0f;
  float watermark_opacity = 0.25f;
  std::int32_t watermark_cell = 6;
  float watermark_tile_angle = -30.0f;
  float watermark_tile_spacing = 2.0f;
  std::int32_t watermark_legibility = 2;
  std::vector<WatermarkPreset> watermark_presets;
  // Notifications
  bool enable_chat_notifications = true;
  bool notify_chat_messages = true;
  bool notify_hand_raises = true;
  bool notify_presence = true;
  bool notify_driver_changes = true;
  bool notify_reactions = true;
  // Cache and performance
  std::int32_t ram_limit_gb = 16;
  bool preload_all_to_ram = true;
  bool slow_decode_tier_auto = false;
  bool disk_cache_enabled = true;
  bool disk_cache_clear_on_exit = false;
  std::int32_t disk_cache_max_gb = 50;
  std::int32_t cache_bit_depth = 8;
  bool force_32bit = false;
  bool cache_8bit_save_ram = false;
  bool kvfx_bc6h_vram = false;
  bool kevo_gpu_decode = false;
  bool gpu_yuv_upload = false;
  bool gpu_video_decode = false;
  bool gpu_prores_decode = false;
  bool hardware_decode_enabled = false;
  bool load_alpha = false;
  std::int32_t video_lookahead_frames = 48;
  std::int32_t vram_ring_manual_gb = 0;  // 0: automatic
  // Trackers
  std::int32_t tracker_cache_days = 7;
};

// The built-in values, captured at start-up before the profile is read; its
// scale is 1 and its RAM limit the machine's RAM.
extern PrefsValues g_prefs_factory;

enum class PrefsPage : std::int32_t {
  General = 0,
  Playback,
  Appearance,
  InfoBar,
  Color,
  Watermark,
  Cache,
  Keyboard,
  Sessions,
  Trackers,
  Notifications,
};
inline constexpr int kPrefsPageCount = 11;

struct PrefsPageInfo {
  PrefsPage page;
  const char* id;
  const char* title;
  const char* group;
  const char* summary;
  bool has_settings;
};
const std::vector<PrefsPageInfo>& PrefsPages();
// The row of a page number, clamped into the table.
const PrefsPageInfo& PrefsPageInfoOf(int page);
// "Player", "Image", "Work".
const std::vector<const char*>& PrefsGroups();

struct PrefsModel {
  float dpi_scale = 1.0f;
  bool* window_open = nullptr;
  PrefsValues factory;
  bool factory_valid = false;
  std::string ruffle_exporter_found;  // the SWF exporter actually found, empty when none
  std::string fullscreen_keys;
  std::string timeline_keys;
  std::string media_panel_keys;
  std::string inspector_panel_keys;
  std::vector<std::string> ab_label_mode_names;
  std::vector<std::string> burn_in_token_names;
  std::string profile_dir;
  std::int32_t available_ram_gb = 16;
  std::int64_t ram_cache_bytes = 0;
  std::int64_t disk_cache_bytes = 0;
  std::string disk_cache_dir;
  std::uint64_t disk_cache_frames_written = 0;
  std::uint64_t disk_cache_frames_skipped = 0;
  std::uint64_t vram_ring_bytes_used = 0;
  std::uint64_t vram_ring_budget_bytes = 0;
  std::uint64_t vram_ring_auto_bytes = 0;
  std::uint64_t vram_process_budget_bytes = 0;
  std::string vram_ring_budget_source;
  bool essential_decides_decoding = false;
  bool has_current_row = false;
  std::int32_t proxy_tier = 4;            // the tier the pass uses (0..3 fixed, 4 the RAM fit)
  std::int32_t effective_proxy_tier = 4;  // the current row's tier in force
  bool media_high_bit_depth = false;
  bool bptc_supported = false;
  std::string gpu_yuv_line;
  std::string kevo_gpu_line;
  std::string gpu_decode_line;
  std::string gpu_prores_line;
  std::string identity_name;
  std::string identity_email;
  std::string prev_version_b_keys;
  std::string next_version_b_keys;
  std::int64_t track_b_ram_bytes = 0;
  bool ab_mode = false;
  std::int64_t pool_idle_bytes = 0;
  std::int64_t pool_idle_cap_bytes = 0;
  std::int64_t texture_bytes = 0;
  float ui_frame_rate = 0.0f;
  bool media_has_alpha = false;
  std::string tracker_name;
  bool sso_signed_in = false;
  std::string update_forced_off_note;
};

struct PrefsOutput {
  bool changed = false;
  bool browse_ruffle = false;
  bool browse_watermark_image = false;
  bool clear_disk_cache = false;
  std::int32_t proxy_tier = -1;
  bool open_keymap = false;
  bool open_tracker = false;
  bool open_session_review = false;
  bool reset_dismissed_notices = false;
  bool close = false;
};

// Fills `values` from the live settings.
PrefsValues ReadPrefsValues();
// Carries every difference between `before` and `after` into the live
// settings and their owners. Saves nothing.
void WritePrefsValues(const PrefsValues& before, const PrefsValues& after, PlayerContext& ctx);
// The members a save must carry for the edits whose owners keep them only in
// saves of their own (scale, theme, interface level); empty when none moved.
nlohmann::json PrefsOwnerMembers(const PrefsValues& before, const PrefsValues& after);
PrefsModel BuildPrefsModel(const PlayerContext& ctx);
// The facts of the loop's context: track B's bytes, the pool, the textures.
void FillPrefsModelFromContext(PrefsModel& model, const PlayerContext& ctx);
// Bytes of track B's clip in the RAM cache: only in compare mode with a
// track-B clip other than track A's; read again at most every 0.25 s of
// `ui_now` (the interface clock, seconds). Also shown by the cache inspector.
std::uint64_t TrackBRamBytes(const PlayerContext& ctx, double ui_now);
std::uint64_t TrackBRamBytes(const PlayerContext& ctx);
// Forgets the last reading (tests).
void ResetTrackBRamReading();
// The pictures on screen are uploaded again on the next frame.
void ForcePictureUploads(PlayerContext& ctx);
// Copies the page's fields from `defaults` into `values`; the others stay.
void PrefsResetPage(PrefsPage page, PrefsValues& values, const PrefsValues& defaults);

namespace PrefsDetail {
// The clamps the apply step uses.
float SequenceFpsClamped(float fps);
std::int32_t StillSecondsClamped(std::int32_t seconds);
std::int32_t TrackerCacheDaysClamped(std::int32_t days);
std::int32_t RamLimitClamped(std::int32_t gb, std::int32_t available_gb);
// Dictation: the list index against the engine's order (auto, French,
// English, Spanish, German); unknown values give 0.
std::int32_t DictationEngineToIndex(std::int32_t engine);
std::int32_t DictationIndexToEngine(std::int32_t index);

// The preference keys whose owners have no reader or writer of their own,
// read from a session configuration document (a wrong type keeps `base`'s
// value) and written back.
struct OwnKeys {
  bool vsync_enabled = true;
  std::int32_t default_start_number = 1001;
  float sequence_default_fps = 24.0f;
  bool auto_detect_sequence = true;
  bool check_for_updates = true;
  bool dictated_notes_enabled = false;
  std::int32_t dictated_notes_language = 0;  // the engine's order
  bool resume_playback_by_default = true;
  bool start_playback_on_open = true;
  bool realtime_playback = true;
  bool present_through_dwm = false;
  std::int32_t still_seconds = 0;
  bool double_click_fullscreen = false;
  bool bilinear_filtering = true;
  bool load_alpha = false;
  std::int32_t tracker_cache_days = 7;
};
OwnKeys OwnKeysFrom(const nlohmann::json& doc, const OwnKeys& base);
void OwnKeysInto(nlohmann::json& doc, const OwnKeys& keys);
}  // namespace PrefsDetail

// Start-up: applies the keys above from the session configuration and
// registers their writer; installs the sequence detection's save hook.
void LoadPrefsKeys();
