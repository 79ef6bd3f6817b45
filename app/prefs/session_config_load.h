// The start-up read of the session configuration for the settings that have
// no reader of their own (memory, cache, decoding, the version that wrote the
// file) and the last session that every save writes back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

class RAMCache;
class DiskCache;

// The user chose the RAM limit (rather than keeping the untouched default).
extern std::atomic<bool> g_ram_limit_chosen;
// The user's choice of BC6H blocks in video memory for kvfx frames (in force
// only where the graphics card offers BPTC textures).
extern std::atomic<bool> g_kvfx_bc6h_vram_wanted;
// Sets the cache format settings together: the bit depth (8, 16 or 32),
// forced 32-bit decoding, 8 bits to save RAM, and the BC6H route.
void ApplyCacheFormat(std::int32_t bit_depth, bool force_32bit, bool save_ram_8bit, bool bc6h_vram);

// "saved_by_version" of the file at start, empty when none.
extern std::string g_config_saved_by_version;

namespace session_config_detail {

// The memory, cache and decoding keys as read from a document; each field
// keeps `base`'s value when its key is absent or of the wrong type.
struct MemoryKeys {
  std::int32_t ram_limit_gb = 16;
  bool ram_limit_chosen = false;
  bool preload_all_to_ram = true;
  std::int32_t video_lookahead_frames = 48;
  std::int32_t vram_ring_manual_gb = 0;
  bool disk_cache_enabled = true;
  bool disk_cache_clear_on_exit = false;
  std::int32_t disk_cache_max_gb = 50;
  bool hardware_decode_enabled = true;
  std::int32_t cache_bit_depth = 8;  // 8, 16 or 32; 32 also forces 32-bit decoding
  bool cache_8bit_save_ram = false;
  bool kvfx_bc6h_vram = false;       // the user's choice; in force only with BPTC textures
};
MemoryKeys MemoryKeysFrom(const nlohmann::json& doc, const MemoryKeys& base);
// Writes them; `available_gb` decides whether the limit counts as chosen.
void MemoryKeysInto(nlohmann::json& doc, const MemoryKeys& keys, std::int32_t available_gb);

// The "last_session" a save writes: the rows given, or, when a session is
// still on offer and the playlist is empty, the offered one unchanged.
nlohmann::json LastSessionToWrite(const nlohmann::json& rows, std::int32_t current_index, std::int32_t playhead,
                                  const nlohmann::json& clip_annotations, std::int64_t saved_at,
                                  bool offered_kept, const nlohmann::json& offered);

// The slow-decode tier from "slow_decode_tier" and its migrated flag: "auto"
// only when the flag is true (a file of an earlier version said "auto" for
// every user); `migrated_now` tells that the one-time migration happened.
std::int32_t SlowDecodeTierFrom(const nlohmann::json& doc, bool* migrated_now);

// The notices dismissed for good: the strings of "dismissed_notices".
std::set<std::string> DismissedNoticesFrom(const nlohmann::json& doc);

// The panel, timecode, notification and colour keys read straight into
// their owners' settings.
struct PlainKeys {
  bool timecode_drop_frame = false;
  bool enable_chat_notifications = true;
  bool notify_chat_messages = true;
  bool notify_hand_raises = true;
  bool notify_presence = true;
  bool notify_driver_changes = true;
  bool notify_reactions = true;
  bool left_panel_pinned = false;
  bool right_panel_pinned = false;
  bool top_bar_pinned = false;
  bool auto_hide_panels = false;
  std::int32_t startup_behavior = 0;  // 0 offer the last session, 2 start empty
  bool preload_b_versions = true;
};
PlainKeys PlainKeysFrom(const nlohmann::json& doc, const PlainKeys& base);
void PlainKeysInto(nlohmann::json& doc, const PlainKeys& keys);

}  // namespace session_config_detail

// What a launch without files does with the last session (0 offer, 2 empty).
extern std::int32_t g_startup_behavior;

// Each frame: a kept setting changed by a control that saves nothing itself
// (a pin button, a menu switch) is written out once.
void KeepWatchedSettings();

// Start-up step "preferences": applies the keys above from the document read
// once, and registers their writers and the last session's.
void LoadSessionConfig(DiskCache* disk);

// Once the start has decided what happens to the last session (offered,
// restored, set aside), every save writes the playlist as the last session,
// with `track_b` (track B's part of it, from the compare folder) inside.
void StartKeepingLastSession(std::function<nlohmann::json()> track_b);

// "session_config" of the status reply: the file's facts, the kept memory
// and decoding settings as live now, and each row's review state (notes,
// status), which the last session brings back.
nlohmann::json SessionConfigStatusBlock();

// Start-up step "RAM limit": the kept limit (or the whole available RAM for
// an untouched default) is applied to the cache; a disk cache that is cleared
// at exit is emptied now as well.
void ApplyRamLimitAtStart(RAMCache* cache, DiskCache* disk);
