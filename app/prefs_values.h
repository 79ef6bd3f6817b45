// The live settings as one record, read from where each setting lives, and
// the read-only facts shown beside them.
#pragma once

#include <cstdint>
#include <string>

struct PlayerContext;

struct PrefsValues {
  std::int32_t ram_limit_gb = 16;
  bool preload_all_to_ram = true;
  std::int32_t look_ahead_frames = 48;
  std::int32_t vram_ring_gb = 0;  // below 1: automatic
  bool disk_cache_enabled = true;
  std::int32_t disk_cache_limit_gb = 50;
};

PrefsValues ReadPrefsValues();

// The built-in values, captured at start-up before the profile is read.
extern PrefsValues g_prefs_factory;

struct PrefsModel {
  float dpi_scale = 1.0f;
  std::string ruffle_exporter_found;  // the SWF exporter actually found, empty when none
};

PrefsModel BuildPrefsModel(const PlayerContext& ctx);
