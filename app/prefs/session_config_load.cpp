/*
 * Turns the start-up JSON document into live global settings and puts those settings back into
 * JSON for each save. LoadSessionConfig reads every group over the values already live, so an
 * absent or wrong-typed key mostly leaves the setting alone, and then registers writers that read
 * the globals at save time. The pure conversions in session_config_detail touch no globals; the
 * Live helpers bridge the two sides. LoadSessionConfig has to run before ApplyRamLimitAtStart,
 * which uses the limit it stored, and before KeepWatchedSettings, which does nothing until a first
 * snapshot exists.
 */
#include "app/prefs/session_config_load.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "app/core/log.h"
#include "app/core/save_trouble.h"
#include "app/core/session_config_file.h"
#include "app/core/version.h"
#include "app/prefs/gpu_betas_config.h"
#include "color/input_space_detect.h"
#include "media/decode_speed.h"
#include "playlist/playlist_manager.h"
#include "playlist/timecode_rules.h"
#include "ui/shell/notifications.h"
#include "app/prefs/panel_settings.h"
#include "media/clip_scale.h"
#include "app/prefs/cache_inspector_prefs.h"
#include "media/disk_cache.h"
#include "kevo/player/kvfx_decode.h"
#include "render/gl_ext.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "render/vram_budget.h"
#include "review/onion_skin.h"

using nlohmann::json;

std::atomic<bool> g_ram_limit_chosen{false};
std::atomic<bool> g_kvfx_bc6h_vram_wanted{false};

void ApplyCacheFormat(std::int32_t bit_depth, bool force_32bit, bool save_ram_8bit, bool bc6h_vram) {
  // A depth other than 16 or 32 is stored as 8, so 24 or 0 ends up as 8 and readers of the global
  // see just three values.
  g_cache_bit_depth.store(bit_depth == 16 || bit_depth == 32 ? bit_depth : 8);
  g_force_32bit.store(force_32bit);
  g_cache_8bit_save_ram.store(save_ram_8bit);
  g_kvfx_bc6h_vram_wanted.store(bc6h_vram);
  // Without BPTC textures the blocks could not be sampled: the processor decodes.
  g_kvfx_bc6h_vram_pref = bc6h_vram && g_gl_bptc_supported;
}
std::int32_t g_startup_behavior = 0;
std::string g_config_saved_by_version;

namespace session_config_detail {

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// Strict about type: the number 1 or the string "true" gives the fallback, as does an absent key.
bool Bool(const json& doc, const char* key, bool fallback) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Numbers of any JSON kind, converted; nullopt when absent or not a number.
bool Int(const json& doc, const char* key, std::int64_t* out) {
  // On failure *out stays as it was, so callers use it only after a true result.
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return false;
  // Going through double accepts 16 and 16.7 alike; the cast below drops the fraction, so both
  // give 16. The clamp to 1e15 comes before the cast because converting a double beyond the int64
  // range is undefined, and whole numbers up to that size are still exact in a double.
  const double v = it->get<double>();
  // Only NaN differs from itself; it would pass through the clamp unchanged, so it is turned away
  // first.
  if (!(v == v)) return false;
  *out = static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15));
  return true;
}

}  // namespace

// Starts as a copy of base and overwrites field by field, so one bad key costs only its own
// setting. A document that is not an object returns base whole.
MemoryKeys MemoryKeysFrom(const json& doc, const MemoryKeys& base) {
  MemoryKeys k = base;
  if (!doc.is_object()) return k;
  std::int64_t v = 0;
  // Out-of-range limits are pulled in rather than refused: 0 or -5 becomes 1, and anything above
  // 1048576 becomes 1048576. The clamp runs in 64 bits, before the narrowing cast.
  if (Int(doc, "ram_limit_gb", &v)) k.ram_limit_gb = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 1 << 20));
  // Falls back to false and not to base, so a document without this flag gives an unchosen limit
  // even when base had it set.
  k.ram_limit_chosen = Bool(doc, "ram_limit_chosen", false);
  k.preload_all_to_ram = Bool(doc, "preload_all_to_ram", k.preload_all_to_ram);
  if (Int(doc, "video_lookahead_frames", &v))
    k.video_lookahead_frames = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 600));
  if (Int(doc, "vram_ring_manual_gb", &v))
    k.vram_ring_manual_gb = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 256));
  k.disk_cache_enabled = Bool(doc, "disk_cache_enabled", k.disk_cache_enabled);
  // The file holds the opposite sense of the field: keep = true gives clear_on_exit = false.
  // MemoryKeysInto inverts it again, and the two must stay paired.
  const auto keep = doc.find("disk_cache_keep_across_sessions");
  if (keep != doc.end() && keep->is_boolean()) k.disk_cache_clear_on_exit = !keep->get<bool>();
  // Zero and negative sizes are ignored and base stays, unlike the RAM limit above, which is
  // clamped up to 1.
  if (Int(doc, "disk_cache_max_gb", &v) && v > 0)
    k.disk_cache_max_gb = static_cast<std::int32_t>(std::min<std::int64_t>(v, 1 << 20));
  k.hardware_decode_enabled = Bool(doc, "hardware_decode_enabled", k.hardware_decode_enabled);
  // A depth outside the three known ones is ignored, not rounded: 24 keeps base's depth.
  if (Int(doc, "cache_bit_depth", &v) && (v == 8 || v == 16 || v == 32)) k.cache_bit_depth = static_cast<std::int32_t>(v);
  k.cache_8bit_save_ram = Bool(doc, "cache_8bit_save_ram", k.cache_8bit_save_ram);
  k.kvfx_bc6h_vram = Bool(doc, "kvfx_bc6h_vram", k.kvfx_bc6h_vram);
  return k;
}

// Uses the same key names as MemoryKeysFrom; a setting added to one needs its line in the other,
// or it is lost between runs.
void MemoryKeysInto(json& doc, const MemoryKeys& k, std::int32_t available_gb) {
  doc["ram_limit_gb"] = k.ram_limit_gb;
  // A limit that reaches the available RAM is not recorded as a choice. With 64 GB available, a
  // chosen 32 is written as true, while a chosen 64 fails 64 < 64 and is written as false.
  doc["ram_limit_chosen"] = k.ram_limit_chosen && k.ram_limit_gb < available_gb;
  doc["preload_all_to_ram"] = k.preload_all_to_ram;
  doc["video_lookahead_frames"] = k.video_lookahead_frames;
  doc["vram_ring_manual_gb"] = k.vram_ring_manual_gb;
  doc["disk_cache_enabled"] = k.disk_cache_enabled;
  doc["disk_cache_keep_across_sessions"] = !k.disk_cache_clear_on_exit;
  doc["disk_cache_max_gb"] = k.disk_cache_max_gb;
  doc["hardware_decode_enabled"] = k.hardware_decode_enabled;
  doc["cache_bit_depth"] = k.cache_bit_depth;
  doc["cache_8bit_save_ram"] = k.cache_8bit_save_ram;
  doc["kvfx_bc6h_vram"] = k.kvfx_bc6h_vram;
}

json LastSessionToWrite(const json& rows, std::int32_t current_index, std::int32_t playhead,
                        const json& clip_annotations, std::int64_t saved_at, bool offered_kept,
                        const json& offered) {
  // An empty run never erases the session still on offer.
  if (offered_kept && (!rows.is_array() || rows.empty())) return offered;
  // From here the result is built afresh. The early return above hands back the offered session
  // untouched, including the time it was saved at.
  json s = json::object();
  s["playlist"] = rows.is_array() ? rows : json::array();
  s["current_index"] = current_index;
  // A negative playhead is stored as 0; the index is written as given.
  s["playhead"] = std::max<std::int32_t>(0, playhead);
  s["saved_at"] = saved_at;
  // The key is left out when there are no annotations, so a reader has to accept its absence.
  if (clip_annotations.is_object() && !clip_annotations.empty()) s["clip_annotations"] = clip_annotations;
  return s;
}

// Everything except the word "auto" means Off: a missing key, a wrong type or an unknown word. The
// flag pointer may be null, and is otherwise set on every path.
std::int32_t SlowDecodeTierFrom(const json& doc, bool* migrated_now) {
  if (migrated_now) *migrated_now = false;
  const auto it = doc.is_object() ? doc.find("slow_decode_tier") : doc.end();
  if (it == doc.end() || !it->is_string()) return kSlowDecodeTierOff;
  std::string word = it->get<std::string>();
  // Lower-cases ASCII letters by hand, so "Auto" and "AUTO" match whatever the locale is.
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (word != "auto") return kSlowDecodeTierOff;
  // The writer in LoadSessionConfig always stores this flag as true, so the migration ends with
  // the first save. An "auto" without the flag gives Off; once saved, the file says "off" with the
  // flag, and an "auto" chosen later is honoured at the next start.
  if (Bool(doc, "slow_decode_tier_migrated", false)) return kSlowDecodeTierAuto;
  if (migrated_now) *migrated_now = true;
  return kSlowDecodeTierOff;
}

// Bad entries are skipped one by one and the set merges duplicates: ["a", "a", "", 3] gives just
// "a". A value that is not an array gives an empty set.
std::set<std::string> DismissedNoticesFrom(const json& doc) {
  std::set<std::string> out;
  if (!doc.is_object()) return out;
  const auto it = doc.find("dismissed_notices");
  if (it == doc.end() || !it->is_array()) return out;
  for (const json& item : *it)
    if (item.is_string() && !item.get_ref<const std::string&>().empty()) out.insert(item.get<std::string>());
  return out;
}

// Same scheme as MemoryKeysFrom: base first, then each key that has the right type.
PlainKeys PlainKeysFrom(const json& doc, const PlainKeys& base) {
  PlainKeys k = base;
  if (!doc.is_object()) return k;
  k.timecode_drop_frame = Bool(doc, "timecode_drop_frame", k.timecode_drop_frame);
  k.enable_chat_notifications = Bool(doc, "enable_chat_notifications", k.enable_chat_notifications);
  k.notify_chat_messages = Bool(doc, "notify_chat_messages", k.notify_chat_messages);
  k.notify_hand_raises = Bool(doc, "notify_hand_raises", k.notify_hand_raises);
  k.notify_presence = Bool(doc, "notify_presence", k.notify_presence);
  k.notify_driver_changes = Bool(doc, "notify_driver_changes", k.notify_driver_changes);
  k.notify_reactions = Bool(doc, "notify_reactions", k.notify_reactions);
  k.left_panel_pinned = Bool(doc, "left_panel_pinned", k.left_panel_pinned);
  k.right_panel_pinned = Bool(doc, "right_panel_pinned", k.right_panel_pinned);
  k.top_bar_pinned = Bool(doc, "top_bar_pinned", k.top_bar_pinned);
  k.auto_hide_panels = Bool(doc, "auto_hide_panels", k.auto_hide_panels);
  k.preload_b_versions = Bool(doc, "preload_b_versions", k.preload_b_versions);
  // Only a whole JSON number counts; 2 stays 2, any other number offers.
  const auto sb = doc.find("startup_behavior");
  // 1 becomes 0, while 2.0 is a floating-point value to the JSON library and leaves base in place.
  if (sb != doc.end() && (sb->is_number_integer() || sb->is_number_unsigned()))
    k.startup_behavior = sb->get<std::int64_t>() == 2 ? 2 : 0;
  return k;
}

// Serves both the saved file and the snapshot in WatchedNow, so a key added here is saved and also
// watched for changes.
void PlainKeysInto(json& doc, const PlainKeys& k) {
  doc["timecode_drop_frame"] = k.timecode_drop_frame;
  doc["enable_chat_notifications"] = k.enable_chat_notifications;
  doc["notify_chat_messages"] = k.notify_chat_messages;
  doc["notify_hand_raises"] = k.notify_hand_raises;
  doc["notify_presence"] = k.notify_presence;
  doc["notify_driver_changes"] = k.notify_driver_changes;
  doc["notify_reactions"] = k.notify_reactions;
  doc["left_panel_pinned"] = k.left_panel_pinned;
  doc["right_panel_pinned"] = k.right_panel_pinned;
  doc["top_bar_pinned"] = k.top_bar_pinned;
  doc["auto_hide_panels"] = k.auto_hide_panels;
  doc["preload_b_versions"] = k.preload_b_versions;
  // Normalised as in PlainKeysFrom: a live value other than 2 goes out as 0.
  doc["startup_behavior"] = k.startup_behavior == 2 ? 2 : 0;
}

}  // namespace session_config_detail

namespace {

// Used as the base when loading, as the source when saving and as part of the watched snapshot. A
// setting missing here would be saved with the struct's default instead of its live value.
session_config_detail::PlainKeys LivePlainKeys() {
  session_config_detail::PlainKeys k;
  k.timecode_drop_frame = g_timecode_drop_frame.load();
  k.enable_chat_notifications = g_enable_chat_notifications.load();
  k.notify_chat_messages = g_notify_events.chat_messages.load();
  k.notify_hand_raises = g_notify_events.hand_raises.load();
  k.notify_presence = g_notify_events.presence.load();
  k.notify_driver_changes = g_notify_events.driver_changes.load();
  k.notify_reactions = g_notify_events.reactions.load();
  k.left_panel_pinned = g_left_panel_pinned;
  k.right_panel_pinned = g_right_panel_pinned;
  k.top_bar_pinned = g_top_bar_pinned;
  k.auto_hide_panels = g_auto_hide_panels;
  k.startup_behavior = g_startup_behavior;
  k.preload_b_versions = g_preload_b_versions.load();
  return k;
}

// The settings whose controls save nothing themselves, as last written.
json WatchedNow() {
  json w = json::object();
  session_config_detail::PlainKeysInto(w, LivePlainKeys());
  // The raw number is enough here, since the snapshot is only compared with another snapshot; the
  // file gets the words "off" or "auto" from the writer.
  w["slow_decode_tier"] = g_slow_decode_tier.load();
  w["default_space_scene_linear"] = g_default_space_scene_linear;
  w["default_space_display"] = g_default_space_display;
  // A notice dismissed for good is kept at once.
  w["dismissed_notices"] = json(std::vector<std::string>(g_dismissed_viewer_notices.begin(), g_dismissed_viewer_notices.end()));
  return w;
}
// The snapshot KeepWatchedSettings compares against; first filled at the end of the settings'
// load.
json g_watched_last;
// Holds back automatic saves until the file's values are live; otherwise the defaults could be
// taken for a change and saved.
bool g_watching = false;

session_config_detail::MemoryKeys LiveMemoryKeys() {
  session_config_detail::MemoryKeys k;
  k.ram_limit_gb = g_ram_limit_gb.load();
  k.ram_limit_chosen = g_ram_limit_chosen.load();
  k.preload_all_to_ram = g_preload_all_to_ram.load();
  k.video_lookahead_frames = g_video_lookahead_frames.load();
  k.vram_ring_manual_gb = g_vram_ring_manual_gb;
  k.hardware_decode_enabled = g_hardware_decode_enabled.load();
  // The forced flag wins over the stored depth, so forced decoding is saved as 32 and
  // LoadSessionConfig turns that 32 back into the flag.
  k.cache_bit_depth = g_force_32bit.load() ? 32 : g_cache_bit_depth.load();
  k.cache_8bit_save_ram = g_cache_8bit_save_ram.load();
  k.kvfx_bc6h_vram = g_kvfx_bc6h_vram_wanted.load();
  // Each of these takes the disk cache's lock itself.
  if (DiskCache* disk = g_disk_cache.load()) {
    // Without a disk cache these three fields keep the struct's defaults, which is then what a
    // save writes.
    k.disk_cache_enabled = disk->enabled();
    k.disk_cache_clear_on_exit = disk->clear_on_exit();
    // Bytes to whole GiB, rounded down but at least 1: a quota of 500 MiB shifts to 0 and is
    // reported as 1, which MemoryKeysFrom accepts where it would ignore 0.
    k.disk_cache_max_gb = static_cast<std::int32_t>(std::max<std::uint64_t>(1, disk->quota_bytes() >> 30));
  }
  return k;
}

json LiveLastSession(std::int32_t playhead) {
  json rows = json::array();
  json annotations;
  {
    // Rows and annotations are copied under one lock so that both describe the same playlist;
    // building the session JSON waits until it is released.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    for (const PlaylistItem& row : g_playlist.rows_unlocked()) rows.push_back(SessionItemToJson(row));
    annotations = g_playlist.ClipAnnotationsJson();
  }
  // While a session is on offer or being restored, an empty playlist yields the stored session, so
  // a save in that period does not replace it with nothing.
  return session_config_detail::LastSessionToWrite(rows, g_current_playlist_idx.load(), playhead, annotations,
                                                   static_cast<std::int64_t>(std::time(nullptr)),
                                                   g_last_session_offered || g_is_restoring_session,
                                                   g_last_session_json);
}

}  // namespace

void LoadSessionConfig(DiskCache* disk) {
  const json& doc = SessionConfigAtStart();
  const auto version = doc.find("saved_by_version");
  if (version != doc.end() && version->is_string()) g_config_saved_by_version = version->get<std::string>();

  // The live values serve as fallbacks, so they must be read before the stores below begin.
  session_config_detail::MemoryKeys base = LiveMemoryKeys();
  const session_config_detail::MemoryKeys k = session_config_detail::MemoryKeysFrom(doc, base);
  g_ram_limit_gb.store(k.ram_limit_gb);
  g_ram_limit_chosen.store(k.ram_limit_chosen);
  g_preload_all_to_ram.store(k.preload_all_to_ram);
  g_video_lookahead_frames.store(k.video_lookahead_frames);
  g_vram_ring_manual_gb = k.vram_ring_manual_gb;
  g_hardware_decode_enabled.store(k.hardware_decode_enabled);
  // Depth 32 and forced 32-bit decoding are one setting in the file, so the flag is derived from
  // the depth here.
  ApplyCacheFormat(k.cache_bit_depth, k.cache_bit_depth == 32, k.cache_8bit_save_ram, k.kvfx_bc6h_vram);
  if (disk) {
    // Each setter takes the disk cache's lock; the quota is enforced at once.
    disk->set_enabled(k.disk_cache_enabled);
    disk->set_clear_on_exit(k.disk_cache_clear_on_exit);
    // Widened to 64 bits before the shift: 50 GiB is 53687091200 bytes, which does not fit in 32
    // bits.
    disk->set_quota_bytes(std::uint64_t(k.disk_cache_max_gb) << 30);
  }
  RefreshVRamRingBudget();

  const session_config_detail::PlainKeys plain =
      session_config_detail::PlainKeysFrom(doc, LivePlainKeys());
  g_timecode_drop_frame.store(plain.timecode_drop_frame);
  g_preload_b_versions.store(plain.preload_b_versions);
  g_enable_chat_notifications.store(plain.enable_chat_notifications);
  g_notify_events.chat_messages.store(plain.notify_chat_messages);
  g_notify_events.hand_raises.store(plain.notify_hand_raises);
  g_notify_events.presence.store(plain.notify_presence);
  g_notify_events.driver_changes.store(plain.notify_driver_changes);
  g_notify_events.reactions.store(plain.notify_reactions);
  g_dismissed_viewer_notices = session_config_detail::DismissedNoticesFrom(doc);
  g_left_panel_pinned = plain.left_panel_pinned;
  g_right_panel_pinned = plain.right_panel_pinned;
  g_top_bar_pinned = plain.top_bar_pinned;
  g_auto_hide_panels = plain.auto_hide_panels;
  g_startup_behavior = plain.startup_behavior;
  ReadDefaultSpaceSettings(doc);
  bool migrated = false;
  SetSlowDecodeTier(session_config_detail::SlowDecodeTierFrom(doc, &migrated));
  if (migrated)
    LogMsg("[SlowDecode] a profile of an earlier version said \"auto\": Off now (one-time migration)");

  // The writers capture nothing and read the globals whenever a save runs, so changes made after
  // start-up are included.
  RegisterSessionConfigWriter("panels_decoding_colour", [](json& out, std::int32_t) {
    session_config_detail::PlainKeysInto(out, LivePlainKeys());
    // Any tier other than Off is written as "auto".
    out["slow_decode_tier"] = g_slow_decode_tier.load() == kSlowDecodeTierOff ? "off" : "auto";
    out["slow_decode_tier_migrated"] = true;
    out["default_space_scene_linear"] = g_default_space_scene_linear;
    out["default_space_display"] = g_default_space_display;
  });
  // Taken after all watched settings have been applied, so loading them does not itself count as a
  // change that needs saving.
  g_watched_last = WatchedNow();
  g_watching = true;
  RegisterSessionConfigWriter("dismissed_notices", [](json& out, std::int32_t) {
    out["dismissed_notices"] = json(std::vector<std::string>(g_dismissed_viewer_notices.begin(),
                                                             g_dismissed_viewer_notices.end()));
  });
  RegisterSessionConfigWriter("memory_decoding", [](json& out, std::int32_t) {
    session_config_detail::MemoryKeysInto(out, LiveMemoryKeys(), g_available_ram_gb.load());
  });
  // An empty document when there is no file: every beta starts off.
  GpuBetasFromProfile(doc.is_object() ? doc : json::object());
  RegisterSessionConfigWriter("gpu_betas", [](json& out, std::int32_t) { GpuBetasToProfile(out); });
  g_cache_inspector_prefs = CacheInspectorPrefsFromConfig(doc);
  RegisterSessionConfigWriter("cache_inspector", [](json& out, std::int32_t) {
    out["cache_inspector"] = CacheInspectorPrefsToConfig(g_cache_inspector_prefs);
  });
  // A wrong-typed "onion_skin" was left out by the read: the defaults hold.
  const auto onion = doc.find("onion_skin");
  // An absent key leaves the onion skin settings as they are.
  if (onion != doc.end()) g_onion_skin = OnionSkinFromJson(*onion);
  RegisterSessionConfigWriter("onion_skin",
                              [](json& out, std::int32_t) { out["onion_skin"] = OnionSkinToJson(g_onion_skin); });
  RegisterSessionConfigWriter("saved_by_version",
                              [](json& out, std::int32_t) { out["saved_by_version"] = VestrelVersion::kBuild; });
  const SessionConfigRead& read = SessionConfigLoadResult();
  LogMsg("[Session] session configuration read" + std::string(read.existed ? "" : " (no file yet)") +
         (read.dropped_keys.empty() ? "" : ", " + std::to_string(read.dropped_keys.size()) + " wrong-typed key(s) left out"));
}

// Call it only after the last session's fate is settled: from then on each save replaces the
// stored "last_session". An empty track_b is allowed and adds nothing.
void StartKeepingLastSession(std::function<json()> track_b) {
  RegisterSessionConfigWriter("last_session", [track_b = std::move(track_b)](json& out, std::int32_t playhead) {
    out["last_session"] = LiveLastSession(playhead);
    // The offered session can come back unchanged and need not be an object; indexing a JSON array
    // or string by key throws, hence the type test.
    if (out["last_session"].is_object() && track_b) out["last_session"]["track_b"] = track_b();
  });
}

void ApplyRamLimitAtStart(RAMCache* cache, DiskCache* disk) {
  // At least 1, so the limit is never clamped against zero when the available RAM is still
  // unknown.
  const std::int32_t available = std::max<std::int32_t>(1, g_available_ram_gb.load());
  g_ram_limit_gb.store(MemoryCeilingDetail::ClampLimitGb(g_ram_limit_gb.load(), g_ram_limit_chosen.load(), available));
  ApplyMemoryCeiling(cache, false);
  // Relies on LoadSessionConfig having already given the disk cache its enabled and clear-on-exit
  // settings.
  if (disk && disk->clear_on_exit() && disk->enabled()) disk->clear();
}

json SessionConfigStatusBlock() {
  json r = SessionConfigStatusJson();
  r["save_trouble"] = SaveTroubleStatusJson();
  r["save_trouble"]["autosave_failures_in_a_row"] = g_playlist.AutoSaveFailuresInARow();
  r["save_trouble"]["autosave_retry_pause_s"] = g_playlist.AutoSaveRetryPauseSeconds();
  json kept = json::object();
  session_config_detail::MemoryKeysInto(kept, LiveMemoryKeys(), g_available_ram_gb.load());
  // MemoryKeysInto has just written the flag as the file would hold it; this puts the live one
  // back. A chosen limit equal to the available RAM shows true here but is saved as false.
  kept["ram_limit_chosen"] = g_ram_limit_chosen.load();
  r["kept"] = kept;
  r["saved_by_version_at_start"] = g_config_saved_by_version;
  json rows = json::array();
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    for (const PlaylistItem& row : g_playlist.rows_unlocked())
      rows.push_back({{"path", row.path}, {"notes", row.notes}, {"status", row.status}});
  }
  r["playlist_review"] = rows;
  return r;
}

void KeepWatchedSettings() {
  if (!g_watching) return;
  json now = WatchedNow();
  if (now == g_watched_last) return;
  // The snapshot moves before the save, so one change asks for one save although this runs each
  // frame.
  g_watched_last = std::move(now);
  SaveSessionConfigAuto();
}
