/*
 * Turns requests to read or steer the player's memory into changes of shared settings and JSON
 * replies. The small rules near the top clamp limits, choose switch states and word the answers
 * without touching the socket side. The read-out gathers playlist rows, RAM cache contents, fill
 * states, track B, the VRAM ring and the disk cache into one object, taking short locks one after
 * another, so its numbers are not from a single instant. The handlers at the bottom store a
 * setting first, then let its budget or ceiling be worked out again, and only then build the
 * reply, so that the client sees the values in force.
 */
#include "app/ipc/ipc_memory_commands.h"
#include "app/prefs/session_config_load.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "app/ipc/ipc_commands.h"
#include "app/core/text.h"
#include "app/status/status_memory.h"
#include "app/status/status_ram_fit.h"
#include "media/background_fill.h"
#include "media/clip_scale.h"
#include "media/decode_speed.h"
#include "media/decode_workers.h"
#include "media/disk_cache.h"
#include "media/fill_environment.h"
#include "media/frame_data.h"
#include "media/memory_ledger.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/play_clock.h"
#include "media/preload_window.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_ram_fit.h"
#include "render/grading_shader.h"
#include "render/vram_budget.h"
#include "render/vram_ring.h"

using nlohmann::json;

// With 64 GB usable, a request for 500 gives 64 and one for 0 gives 1. The upper bound is raised
// to at least 1 because std::clamp needs its low bound not above its high one, so an available
// amount of 0 yields 1. Clamping is done in 64 bits, before the cast, so that a huge number is
// limited and not cut down to its low bits.
std::int32_t IpcRamLimitGb(std::int64_t value, std::int32_t available_gb) {
  const std::int64_t top = std::max<std::int32_t>(available_gb, 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, top));
}

// A request for 300 gives 256 and one for -5 gives 0. As with the RAM limit, the clamp comes
// before the narrowing cast.
std::int32_t IpcVramRingLimitGb(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 256));
}

// Only a JSON boolean counts as a given value. A "value" of 1 or "true" is treated like a missing
// one and flips the current state.
bool IpcWantedSwitch(const json& request, bool current) {
  if (request.is_object()) {
    const auto v = request.find("value");
    if (v != request.end() && v->is_boolean()) return v->get<bool>();
  }
  return !current;
}

// The flag is written on both paths, so the caller need not set it first. The comparison also
// turns down a NaN scale, which is not greater than 0. The reply names the proxy tier nearest to
// the suggestion, not the raw scale.
std::string RamFitApplyReply(float suggested_scale, bool& apply) {
  apply = suggested_scale > 0.0f;
  if (apply) return IpcOkReplyWith("ram-fit-apply", "tier", std::to_string(NearestProxyTier(suggested_scale)));
  return "{\"status\":\"error\",\"cmd\":\"ram-fit-apply\",\"reason\":\"nothing to apply: the fit has no "
         "suggestion\",\"message\":\"nothing to apply: the fit has no suggestion\"}";
}

// The map is searched by normalized path, so the raw path of a playlist row can be passed in. The
// status is returned as a copy made under the lock, which leaves the caller with no reference into
// a map that fills may change. The lock is not recursive: a caller must not already hold
// g_bg_fill_mut.
std::string FillStateOf(const std::string& path) {
  const std::string key = NormalizePath(path);
  std::lock_guard<std::mutex> lock(g_bg_fill_mut);
  const auto it = g_bg_fill_status.find(key);
  return it == g_bg_fill_status.end() ? std::string("no fill thread") : it->second;
}

// The GPU tag decides first, and the GL type is looked at only for frames without one. A tag that
// is none of the three named here reads as "bc6h", and an unlisted GL type reads as "u8", so a new
// kind of frame needs its own case to be told apart.
const char* RamInfoPixelType(std::uint32_t gpu_tag, std::uint32_t gl_type) {
  if (gpu_tag != GpuTag::kNone) {
    if (gpu_tag == GpuTag::kKevoGpu) return "gpu-packed";
    if (gpu_tag == GpuTag::kYuvPlanes) return "yuv-planes";
    if (gpu_tag == GpuTag::kProResPacket) return "prores-packet";
    return "bc6h";
  }
  switch (gl_type) {
    case GlType::kUnsignedShort:
      return "u16";
    case GlType::kFloat:
      return "float";
    case GlType::kHalfFloat:
      return "half";
    default:
      return "u8";
  }
}

// Works in two passes: the first makes one item per playlist row and notes which cache key belongs
// to which row, the second walks the cache's breakdown and charges its bytes to those items.
// Breakdown entries whose clip is in no row are kept with index -1 and added up as unlisted.
void RamInfoItemsAndBreakdown(json& reply, RAMCache& cache, const RamInfoInputs& in) {
  std::map<std::string, std::int32_t> row_of_key;
  json items = json::array();
  for (std::size_t i = 0; i < in.rows.size(); ++i) {
    const RamInfoRow& row = in.rows[i];
    // The key takes the form FrameID gives a path, since the breakdown's clip ids are compared
    // with it below.
    const std::string key = FrameID(row.path, 0).path;
    // emplace keeps the first row of a key. When rows 0 and 3 hold the same path, both show its
    // frame count, but the breakdown bytes are charged to row 0 alone and so are not counted
    // twice.
    row_of_key.emplace(key, static_cast<std::int32_t>(i));
    json item = json::object();
    item["index"] = i;
    item["path"] = row.path;
    item["duration"] = row.duration;
    std::vector<std::int32_t> frames = cache.get_cached_frames(key, 0);
    item["cached_frames"] = frames.size();
    if (in.frames) {
      std::sort(frames.begin(), frames.end());
      item["cached_frame_numbers"] = frames;
    }
    item["placeholder_frames"] = cache.count_placeholder_frames(key, 0);
    item["fill_state"] = row.fill_state;
    // These three must exist as numbers before the second pass, which reads them back with get and
    // adds to them; get on a missing, and so null, member would throw.
    item["cached_bytes"] = 0.0;
    item["other_layer_frames"] = 0;
    item["other_layer_bytes"] = 0.0;
    items.push_back(std::move(item));
  }

  std::uint64_t counted = 0;
  const std::vector<RAMCache::BreakdownRow> rows = cache.breakdown(&counted);
  double unlisted = 0, other_layer = 0;
  json breakdown = json::array();
  for (const RAMCache::BreakdownRow& r : rows) {
    const auto it = row_of_key.find(r.clip);
    const std::int32_t index = it == row_of_key.end() ? -1 : it->second;
    json b = json::object();
    b["clip_id"] = r.clip;
    b["layer"] = r.layer;
    b["scale"] = static_cast<double>(r.scale);
    b["pixel_type"] = RamInfoPixelType(r.gpu_tag, r.gl_type);
    b["placeholder"] = r.placeholder;
    b["from_video"] = r.from_movie;
    b["frames"] = r.frames;
    b["bytes"] = static_cast<double>(r.bytes);
    b["buffer_bytes"] = static_cast<double>(r.buffer_bytes);
    b["item_index"] = index;
    if (index < 0) {
      b["role"] = "unlisted";
      unlisted += static_cast<double>(r.bytes);
    } else {
      // This reference into the array stays valid because items is not grown during this loop and
      // is moved into the reply only after it.
      json& item = items[static_cast<std::size_t>(index)];
      const bool on_screen = index == in.on_screen_row;
      // The row on screen is expected to hold the layer being shown, other rows layer 0. With row
      // 2 on screen at layer 3, its layer 3 entry is "on_screen" and its layer 0 entry
      // "other_layer", while a layer 0 entry of row 5 is "playlist_item".
      const std::int32_t expected = on_screen ? in.screen_layer : 0;
      if (r.layer == expected) {
        b["role"] = on_screen ? "on_screen" : "playlist_item";
      } else {
        b["role"] = "other_layer";
        other_layer += static_cast<double>(r.bytes);
        item["other_layer_bytes"] = item["other_layer_bytes"].get<double>() + static_cast<double>(r.bytes);
        item["other_layer_frames"] = item["other_layer_frames"].get<std::uint64_t>() + r.frames;
      }
      // Added for both roles, so an item's other_layer_bytes is a part of its cached_bytes and not
      // an amount on top. An entry of 100 bytes at the expected layer and one of 40 at another
      // give 140 cached and 40 of other layers.
      item["cached_bytes"] = item["cached_bytes"].get<double>() + static_cast<double>(r.bytes);
    }
    breakdown.push_back(std::move(b));
  }
  reply["items"] = std::move(items);
  reply["breakdown"] = std::move(breakdown);
  reply["cache_bytes_counted"] = static_cast<double>(counted);
  reply["unlisted_bytes"] = unlisted;
  reply["other_layer_bytes"] = other_layer;
}

// Looks for a movie on track B first and falls back to the first file of its image sequence when
// there is no movie path. With neither, the reply holds "present": false and nothing else, so a
// reader must check that member before the rest.
json TrackBRamInfo(RAMCache& cache, bool frames, bool shown, float proxy_scale) {
  std::string path;
  bool movie = false;
  if (g_is_video_b.load()) {
    // The path is copied under its lock, and the cache and fill look-ups below run on the copy
    // after the lock is gone.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    path = g_video_path_b;
    movie = !path.empty();
  }
  if (!movie && !g_sequence_store_b.Empty()) path = g_sequence_store_b.First();
  json b = json::object();
  b["present"] = !path.empty();
  if (path.empty()) return b;
  const std::string key = FrameID(path, 0).path;
  // Movies are counted at layer 0; a sequence is counted at the layer track B has active.
  const std::int32_t layer = movie ? 0 : g_active_layer_idx_b.load();
  b["kind"] = movie ? "video" : "sequence";
  b["path"] = path;
  b["clip_id"] = key;
  b["duration"] = movie ? g_video_total_frames_b.load() : static_cast<std::int64_t>(g_sequence_store_b.Size());
  b["layer"] = layer;
  std::vector<std::int32_t> held = cache.get_cached_frames(key, layer);
  b["cached_frames"] = held.size();
  b["placeholder_frames"] = cache.count_placeholder_frames(key, layer);
  b["cached_bytes"] = cache.bytes_of_clip(key);
  // A movie's share is measured at its own decode scale.
  b["fit_share_bytes"] = FillEnv::TrackBFitShareBytes(*CurrentFillEnvironment(), path, movie ? -1.0f : proxy_scale);
  b["fit_budget_bytes"] = RamFitBudgetBytes();
  b["shown"] = shown;
  b["fill_state"] = movie ? FillStateOf(path) : TrackFillStateNow(1);
  const DecodeReading& r = g_playback_metrics.reading_b;
  b["valid"] = r.valid;
  b["ms_per_frame"] = r.ms_per_frame;
  b["avg_decode_ms"] = r.avg_decode_ms;
  b["samples"] = r.samples;
  b["scale"] = static_cast<double>(r.scale);
  b["newest_age_s"] = r.newest_age_s;
  // Sorting the frame numbers and asking about shared frames is done only on request.
  // "shared_from" and "shared_frames" are left out altogether when the cache names no clip that
  // this one shares from.
  if (frames) {
    std::sort(held.begin(), held.end());
    b["cached_frame_numbers"] = held;
    const std::string from = cache.shared_from(key);
    if (!from.empty()) {
      b["shared_from"] = from;
      b["shared_frames"] = cache.shared_frame_count(key, layer);
    }
  }
  return b;
}

// Reads the names through a reference, so the caller must hold the lock of that layer list until
// this returns, as the "layer-info" handler does.
json LayerInfoJson(std::int64_t track, const std::vector<std::string>& layers, std::int32_t active,
                   bool has_layers) {
  return json{{"status", "ok"},        {"cmd", "layer-info"},          {"track", track},
              {"layer_count", layers.size()}, {"layers", layers}, {"active_layer_idx", active},
              {"has_layers_flag", has_layers}};
}

// The reply echoes the clip id as it was sent, while the look-up uses the form FrameID gives it,
// the same one the items of "ram-info" are looked up by.
json CacheClipFramesJson(RAMCache& cache, const std::string& clip_id) {
  json r = json::object();
  r["status"] = "ok";
  r["cmd"] = "cache-clip-frames";
  r["clip_id"] = clip_id;
  r["frame_count"] = cache.get_cached_frames(FrameID(clip_id, 0).path, 0).size();
  r["ram_current_bytes"] = cache.used_bytes();
  r["ram_max_bytes"] = cache.get_max_bytes();
  return r;
}

namespace {

const char* Bool(bool v) { return v ? "true" : "false"; }

// Copies path and duration under the playlist's lock, so that the slower cache and fill look-ups
// can run without holding it. The fill state keeps its default here and is set by FillStates.
std::vector<RamInfoRow> PlaylistRows() {
  std::vector<RamInfoRow> rows;
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const std::vector<PlaylistItem>& items = g_playlist.rows_unlocked();
  rows.reserve(items.size());
  for (const PlaylistItem& item : items) {
    RamInfoRow r;
    r.path = item.path;
    r.duration = item.duration_frames;
    rows.push_back(std::move(r));
  }
  return rows;
}

// The fill states of the rows: their movie fills, and for the row on screen
// while track A shows an image sequence, the sequence fill of track A.
void FillStates(std::vector<RamInfoRow>& rows, std::int32_t on_screen) {
  // Each row first gets the status filed under its path; the row on screen is then overwritten if
  // track A shows a sequence. The index is checked against the copied rows because it is read
  // apart from them, and the playlist may have become shorter in between.
  for (RamInfoRow& r : rows) r.fill_state = FillStateOf(r.path);
  if (!g_is_video.load() && on_screen >= 0 && static_cast<std::size_t>(on_screen) < rows.size())
    rows[static_cast<std::size_t>(on_screen)].fill_state = TrackFillStateNow(0);
}

// Needs both service pointers to be set, which RegisterMemoryCommands checks before it binds the
// handler.
json RamInfo(const MemoryCommandServices& sv, bool frames) {
  RAMCache& cache = *sv.cache;
  const LoopState& st = *sv.loop;
  json r = json::object();
  r["status"] = "ok";
  r["cmd"] = "ram-info";
  r["available_ram_gb"] = g_available_ram_gb.load();
  r["ram_limit_gb"] = g_ram_limit_gb.load();
  r["cache_bytes"] = static_cast<double>(cache.used_bytes());
  r["cache_max_bytes"] = static_cast<double>(cache.get_max_bytes());

  RamInfoInputs in;
  in.rows = PlaylistRows();
  in.on_screen_row = g_current_playlist_idx.load();
  FillStates(in.rows, in.on_screen_row);
  in.screen_layer = g_is_video.load() ? 0 : g_active_layer_idx.load();
  in.frames = frames;
  RamInfoItemsAndBreakdown(r, cache, in);

  // A player that gives no scrubbing callback counts as not scrubbing; calling an empty
  // std::function would throw.
  const bool scrubbing = sv.scrubbing && sv.scrubbing();
  // The seek flags are loaded once into locals, so "viewer_watching" is worked out from the same
  // values that are reported beside it.
  const bool seek_a = g_streaming_seek_requested.load();
  const bool seek_b = g_streaming_seek_requested_b.load();
  r["viewer_watching"] = ViewerIsWatching(st.playing, scrubbing, seek_a, seek_b);
  r["is_playing_state"] = g_is_playing_state.load();
  r["streaming_seek_requested"] = seek_a;
  r["streaming_seek_requested_b"] = seek_b;
  r["scrubbing_tracks"] = scrubbing;
  {
    // The block ends this lock before track B is read: TrackBRamInfo may call FillStateOf, which
    // takes the same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> lock(g_bg_fill_mut);
    r["bg_fills_running"] = g_bg_fill_running;
  }
  r["preload_all_to_ram"] = g_preload_all_to_ram.load();
  // Track B counts as shown only in A/B mode with a compare view other than 0.
  r["track_b"] = TrackBRamInfo(cache, frames, st.ab_mode && g_viewer_compare.ab_view != 0, st.proxy_scale);

  r["vram_ring_used_bytes"] = g_vram_ring_bytes_used;
  r["vram_ring_frames"] = g_vram_ring_a.size();
  r["vram_rings_parked"] = g_vram_rings_parked.size();
  r["vram_ring_budget_bytes"] = g_vram_ring_budget_bytes.load();
  r["vram_ring_budget_source"] = g_vram_ring_budget_source;
  r["vram_process_budget_bytes"] = g_vram_process_budget_bytes;
  r["vram_process_usage_bytes"] = g_vram_process_usage_bytes;
  r["vram_ring_manual_gb"] = g_vram_ring_manual_gb;
  r["vram_ring_failed_uploads"] = g_vram_ring_failed_uploads.load();
  r["vram_ring_auto_bytes"] = g_vram_ring_auto_bytes;

  // These stay 0 when there is no disk cache, so the members are present in the reply either way.
  std::uint64_t disk_bytes = 0, written = 0, skipped = 0;
  double rate = 0;
  if (DiskCache* disk = g_disk_cache.load()) {
    disk_bytes = disk->disk_bytes();  // takes the disk cache's lock
    written = disk->files_written();
    skipped = disk->spills_skipped().load();
    rate = disk->read_rate();
  }
  r["disk_cache_bytes"] = disk_bytes;
  r["disk_spills_written"] = written;
  r["disk_spills_skipped_cheap"] = skipped;
  // Turns bytes per millisecond into gigabytes per second: a rate of 2000000 becomes 2.0.
  r["disk_read_gbps"] = rate * 1000.0 / 1e9;

  r["memory"] = MemoryStatusBlock(st.proxy_scale);
  r["sequence_decodes"] = static_cast<double>(g_seq_decodes_total.load());
  r["sequence_decodes_skipped"] = static_cast<double>(g_seq_decodes_skipped.load());
  return r;
}

}  // namespace

// Registers nothing when the loop or the cache is absent, which is why the handlers use both
// pointers unchecked. Handlers that need the services capture a copy of the struct, so the struct
// itself may go away afterwards, but not what its pointers refer to.
void RegisterMemoryCommands(IpcCommandHandlers& h, const MemoryCommandServices& sv) {
  if (!sv.loop || !sv.cache) return;
  h.Set("set-vram-ring-limit-gb", [sv](IpcCall& c) {
    std::int64_t v = 0;
    if (!IpcReadInt(c.request(), "value", v)) return;
    // The manual limit has to be stored before the refresh, and the reply reads the ring budget
    // after it, so the two reported values belong together.
    g_vram_ring_manual_gb = IpcVramRingLimitGb(v);
    RefreshVRamRingBudget();
    if (sv.save_session_config) sv.save_session_config(sv.loop->playhead);
    c.Reply(IpcOkReplyWith("set-vram-ring-limit-gb", {{"value", std::to_string(g_vram_ring_manual_gb)},
                                                      {"vram_ring_budget_bytes",
                                                       std::to_string(g_vram_ring_budget_bytes.load())}}));
  });
  h.Set("set-ram-limit-gb", [sv](IpcCall& c) {
    std::int64_t v = 0;
    if (!IpcReadInt(c.request(), "value", v)) return;
    // The limit is stored before the ceiling is applied, and the reply reads it back, so a client
    // that asked for too much learns the clamped number.
    g_ram_limit_gb.store(IpcRamLimitGb(v, g_available_ram_gb.load()));
    g_ram_limit_chosen.store(true);
    ApplyMemoryCeiling(sv.cache, false);
    if (sv.save_session_config) sv.save_session_config(sv.loop->playhead);
    c.Reply(IpcOkReplyWith("set-ram-limit-gb", "value", std::to_string(g_ram_limit_gb.load())));
  });
  h.Set("precache-playlist", [](IpcCall& c) {
    // The only way to change this switch here is to toggle it, so the wanted state is compared
    // with the current one first; without that, sending true twice would turn it off again.
    if (IpcWantedSwitch(c.request(), g_precache_whole_playlist) != g_precache_whole_playlist)
      TogglePrecacheWholePlaylist();
    c.Reply(IpcOkReplyWith("precache-playlist", "value", Bool(g_precache_whole_playlist)));
  });
  h.Set("full-quality", [](IpcCall& c) {
    const std::string clip = OnScreenClipPathA();
    bool now = false;
    if (!clip.empty()) {
      // The forced state is asked for by normalized key, while the toggle takes the clip path as
      // it is. With no clip on screen nothing is toggled and the reply says false.
      const std::string key = NormalizeClipKey(clip);
      if (IpcWantedSwitch(c.request(), ClipForcedFull(key)) != ClipForcedFull(key)) ToggleFullQualityOnScreen(clip);
      now = ClipForcedFull(key);
    }
    c.Reply(IpcOkReplyWith("full-quality", "value", Bool(now)));
  });
  h.Set("ram-fit-apply", [](IpcCall& c) {
    float suggested = 0.0f;
    {
      // The suggestion is copied under the lock, and the same copy decides both the reply and the
      // request flag, even if a new fit arrives meanwhile.
      std::lock_guard<std::mutex> lock(g_ram_fit_mut);
      suggested = g_ram_fit.suggested_fixed_scale;
    }
    bool apply = false;
    const std::string reply = RamFitApplyReply(suggested, apply);
    // Only a request is left here; the reply does not mean that the scale has already changed.
    if (apply) g_ram_fit_apply_requested.store(true);
    c.Reply(reply);
  });
  h.Set("set-hardware-decode", [sv](IpcCall& c) {
    bool v = false;
    if (!IpcReadBool(c.request(), "value", v)) return;
    g_hardware_decode_enabled.store(v);
    // Decoders already open keep their choice; the next opened follows it.
    if (sv.save_session_config) sv.save_session_config(sv.loop->playhead);
    c.Reply(IpcOkReplyWith("set-hardware-decode", "value", Bool(v)));
  });
  h.Set("ram-info", [sv](IpcCall& c) {
    bool frames = false;
    // The result is ignored on purpose: "frames" is optional, and the list of numbers is left out
    // without it.
    IpcReadBool(c.request(), "frames", frames);
    c.Reply(RamInfo(sv, frames));
  });
  h.Set("layer-info", [](IpcCall& c) {
    // Track A is the default, and any number other than 1 also reads track A.
    std::int64_t track = 0;
    IpcReadInt(c.request(), "track", track);
    json reply;
    if (track == 1) {
      std::lock_guard<std::mutex> lock(g_video_layers_b_mut);
      reply = LayerInfoJson(track, g_video_layers_b, g_active_layer_idx_b.load(), g_current_media_has_layers_b.load());
    } else {
      std::lock_guard<std::mutex> lock(g_video_layers_mut);
      reply = LayerInfoJson(track, g_video_layers, g_active_layer_idx.load(), g_current_media_has_layers.load());
    }
    c.Reply(reply);
  });
  h.Set("cache-clip-frames", [sv](IpcCall& c) {
    std::string clip;
    IpcReadString(c.request(), "clip_id", clip);
    c.Reply(CacheClipFramesJson(*sv.cache, clip));
  });
}
