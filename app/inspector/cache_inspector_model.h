// The cache inspector's model: a plain record of how the player uses memory
// and how the clip on screen decodes, copied out of the live state under the
// right locks each frame the inspector is shown. The view reads only this.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/prefs/cache_inspector_prefs.h"
#include "app/prefs/prefs_values.h"
#include "media/decode_speed.h"

struct ImFont;
struct PlayerContext;

struct CiDecodeSnapshot {
  DecodeReading a;
  DecodeReading b;
  bool ab_mode = false;
  double fps = 24.0;
  bool from_ram = false;  // slower than the rate, but the frames come from RAM
  bool skipping = false;  // too slow: frames are skipped
  bool lowered = false;   // the tier was lowered for speed
  float speed_tier = 1.0f;
  float fit_tier = 1.0f;
  bool lowering_off = false;
  std::string last_event;
  double last_event_age_s = -1.0;
  std::int64_t frames_due = 0;
  std::int64_t frames_late = 0;
  std::int64_t frames_lost = 0;
  double longest_loop_ms = 0.0;
  double late_tolerance_s = 0.025;
  std::int32_t display_hz = 60;
};

struct CiMemoryCardState {
  bool known = false;
  std::uint64_t player_counted = 0;
  std::uint64_t player_resident = 0;
  std::uint64_t free_now = 0;
  std::uint64_t total = 0;
  std::string largest_app;
  std::uint64_t largest_app_bytes = 0;
};

struct CiMemoryState {
  std::uint64_t cache_bytes = 0;
  std::uint64_t track_b_bytes = 0;
  bool ab_mode = false;
  std::int32_t ram_limit_gb = 16;
  std::uint64_t vram_used = 0;
  std::uint64_t vram_budget = 0;
  std::int32_t vram_limit_gb = 0;
  std::string vram_budget_source;
  bool disk_cache_on = true;
  std::uint64_t disk_cache_bytes = 0;
  std::int32_t disk_cache_limit_gb = 50;
  std::uint64_t disk_frames_written = 0;
  // "<folder>: <reason>" when the spill folder was refused (another user's,
  // open to others, a link); empty when it was taken.
  std::string disk_cache_refused;
  std::string disk_cache_refused_reason;
  std::uint64_t display_texture_bytes = 0;
  std::uint64_t pool_idle_bytes = 0;
  std::uint64_t pool_idle_cap = 0;
  float ui_fps = 0.0f;
  CiMemoryCardState card;
};

struct CiDetailsState {
  bool has_clip = false;
  std::int64_t frames_in_ram = 0;
  std::int64_t clip_frames = 0;
  bool fit_measured = false;
  std::int32_t fit_verdict = 0;
  std::int32_t unmeasured_count = 0;
  std::uint64_t estimated_bytes = 0;
  std::uint64_t budget_bytes = 0;
  std::int32_t decode_threads = 0;
};

struct GlobalSettingsDigest {
  std::int32_t ram_gb = 16;
  bool preload = true;
  std::int32_t look_ahead = 48;
  std::int32_t vram_gb = 0;
  bool disk_cache_on = true;
  std::int32_t disk_cache_gb = 50;
};

// The regular font and the detail font; null draws with the default font.
struct CiFonts {
  ImFont* regular = nullptr;
  ImFont* detail = nullptr;
};

// The textures showing tracks A and B (0 when none), published by the loop.
extern std::atomic<unsigned> g_current_gpu_texture;
extern std::atomic<unsigned> g_current_gpu_texture_b;

struct CacheInspectorModel {
  float ui_scale = 1.0f;
  CiFonts fonts;
  CiDecodeSnapshot decode;
  CiMemoryState memory;
  bool held = false;  // the fit budget is held below 85 % of the cache allowance
  std::uint64_t held_at_bytes = 0;
  std::int32_t ram_limit_gb = 16;
  std::int32_t ram_limit_max_gb = 16;
  std::uint64_t gpu_textures_bytes = 0;  // video memory taken out of system RAM
  std::uint64_t gpu_upload_bytes = 0;
  bool gpu_engine = false;
  GlobalSettingsDigest settings_digest;
  bool has_clip = false;
  std::int32_t tier_chosen = 4;
  std::int32_t tier_in_effect = 4;
  float proxy_scale = 1.0f;
  bool essential_decides = false;
  bool complete_level = false;
  bool settings_folded = false;
  bool details_folded = false;
  PrefsValues prefs;
  PrefsModel prefs_model;  // only above the essential level with the settings open
  CiDetailsState details;  // only above the essential level with the details open
};

// The decode reading of the clip on screen from the playback metrics. Trims
// the loop-time samples older than their window (UI thread).
CiDecodeSnapshot CacheInspectorDecodeNow();
CiDecodeSnapshot CacheInspectorDecodeNow(double ui_now);

// UI thread, each frame the inspector is shown.
CacheInspectorModel BuildCacheInspectorModel(const PlayerContext& ctx, double ui_now);
CacheInspectorModel BuildCacheInspectorModel(const PlayerContext& ctx);

// Forgets the readings kept between builds (tests).
void ResetCacheInspectorReadings();
