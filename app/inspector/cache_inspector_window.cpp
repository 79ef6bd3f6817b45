/*
 * Shows how playback uses decoding, memory and disk, either as plain text rows or as cards that
 * also take the user's requests. The loop first hands over its textures and a context maker; later
 * in the frame both forms call that maker and build a fresh model from the result. The rows only
 * read the model, while the cards return a record of requests that is carried out here once
 * drawing is done. Until something has been published, both forms draw nothing.
 */
#include "app/inspector/cache_inspector_window.h"

#include <imgui.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "app/inspector/cache_inspector_model.h"
#include "app/inspector/cache_inspector_view.h"
#include "app/core/session_config_file.h"
#include "app/prefs/session_config_keys.h"
#include "app/prefs/prefs_window.h"
#include "media/disk_cache.h"
#include "playlist/clip_tier_choice.h"
#include "app/player_context.h"
#include "app/playback_globals.h"
#include "media/frame_data.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"

namespace {

// Divides by 2 to the power 30, so 1610612736 bytes read as 1.50 GB.
std::string Gb(std::uint64_t bytes) {
  char b[48];
  std::snprintf(b, sizeof b, "%.2f GB", static_cast<double>(bytes) / 1073741824.0);
  return b;
}

// Divides by 2 to the power 20, so 1572864 bytes read as 1.5 MB.
std::string Mb(std::uint64_t bytes) {
  char b[48];
  std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return b;
}

// The fixed offset lines the values up in one column whatever the label's length. The value is
// drawn last, so a hover test right after the call is about the value and not the label.
void Row(const char* label, const std::string& value) {
  ImGui::TextUnformatted(label);
  ImGui::SameLine(210.0f);
  ImGui::TextUnformatted(value.c_str());
}

void Section(const char* name) {
  ImGui::Spacing();
  ImGui::TextDisabled("%s", name);
  ImGui::Separator();
}

// fmt goes to snprintf with a single double, so it must hold exactly one floating-point
// conversion. Text beyond 47 characters is cut.
std::string Num(double v, const char* fmt = "%.1f") {
  char b[48];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

std::string Int(std::int64_t v) { return std::to_string(v); }
const char* YesNo(bool v) { return v ? "yes" : "no"; }

// A reading that is not valid gives fixed words instead of its numbers.
std::string Reading(const DecodeReading& r) {
  if (!r.valid) return "not decoding";
  return Num(r.ms_per_frame) + " ms / frame, " + Num(r.avg_decode_ms) + " ms per call, " + Int(r.samples) +
         " frames, at scale " + Num(r.scale, "%.3g");
}

// There must be no early return between the font push and the pop at the end, since ImGui needs
// the two balanced; the same test guards both.
void Draw(const CacheInspectorModel& m) {
  if (m.fonts.regular) ImGui::PushFont(m.fonts.regular);
  const CiDecodeSnapshot& d = m.decode;
  Section("Decode");
  Row("Track A", Reading(d.a));
  if (d.ab_mode) Row("Track B", Reading(d.b));
  Row("Frame rate", Num(d.fps, "%.3f"));
  Row("From RAM / skipping", std::string(YesNo(d.from_ram)) + " / " + YesNo(d.skipping));
  Row("Lowered for speed", std::string(YesNo(d.lowered)) + " (speed " + Num(d.speed_tier, "%.3g") + ", fit " +
                               Num(d.fit_tier, "%.3g") + ")");
  Row("Lowering when too slow", d.lowering_off ? "off" : "on");
  // A negative age hides the row, and so does an empty event text.
  if (!d.last_event.empty() && d.last_event_age_s >= 0.0)
    Row("Last event", d.last_event + " (" + Num(d.last_event_age_s, "%.0f") + " s ago)");
  Row("Frames due / late / lost", Int(d.frames_due) + " / " + Int(d.frames_late) + " / " + Int(d.frames_lost));
  Row("Longest loop", Num(d.longest_loop_ms, "%.0f") + " ms");

  const CiMemoryState& mem = m.memory;
  Section("Memory");
  Row("RAM cache", Gb(mem.cache_bytes) + " of " + std::to_string(mem.ram_limit_gb) + " GB");
  if (mem.ab_mode) Row("Track B in RAM", Gb(mem.track_b_bytes));
  // A limit below 1 counts as automatic: 0 adds "(auto)", while 6 adds "(set 6 GB)".
  Row("VRAM ring", Gb(mem.vram_used) + " / " + Gb(mem.vram_budget) +
                       (mem.vram_limit_gb < 1 ? std::string(" (auto)") : " (set " + Int(mem.vram_limit_gb) + " GB)"));
  // Asks about the item drawn last, the VRAM value, so no other row may come between.
  if (!mem.vram_budget_source.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", mem.vram_budget_source.c_str());
  // The refused folder is tested first, so its reason shows even if the cache is also marked as
  // on.
  Row("Disk cache", !mem.disk_cache_refused.empty()
                        ? "off, the folder was refused: " + mem.disk_cache_refused
                    : mem.disk_cache_on ? Gb(mem.disk_cache_bytes) + " of " + Int(mem.disk_cache_limit_gb) + " GB, " +
                                            Int(static_cast<std::int64_t>(mem.disk_frames_written)) + " frames written"
                                      : std::string("off"));
  Row("Display textures", Mb(mem.display_texture_bytes));
  Row("Recycled buffers", Gb(mem.pool_idle_bytes) + " / " + Gb(mem.pool_idle_cap));
  Row("Interface", Num(mem.ui_fps, "%.0f") + " fps");

  const CiMemoryCardState& card = mem.card;
  Section("Computer");
  if (!card.known) {
    Row("Memory", "unknown");
  } else {
    Row("Free now", Gb(card.free_now) + " of " + Gb(card.total));
  }
  Row("Player", Gb(card.player_counted) + " counted, " + Gb(card.player_resident) + " resident");
  if (!card.largest_app.empty()) Row("Largest other program", card.largest_app + " " + Gb(card.largest_app_bytes));

  Section("RAM fit and decoding");
  Row("Fit budget", Gb(m.held_at_bytes) + (m.held ? " (held down: little RAM free)" : ""));
  Row("RAM limit", Int(m.ram_limit_gb) + " GB of at most " + Int(m.ram_limit_max_gb) + " GB");
  Row("Proxy tier", "chosen " + Int(m.tier_chosen) + ", in effect " + Int(m.tier_in_effect) + ", scale " +
                        Num(m.proxy_scale, "%.3g"));
  const GlobalSettingsDigest& s = m.settings_digest;
  Row("Settings", "RAM " + Int(s.ram_gb) + " GB, preload " + (s.preload ? "on" : "off") + ", look-ahead " +
                      Int(s.look_ahead) + ", VRAM " + (s.vram_gb < 1 ? std::string("auto") : Int(s.vram_gb) + " GB") +
                      ", disk cache " + (s.disk_cache_on ? Int(s.disk_cache_gb) + " GB" : std::string("off")));
  // The rows from here on need the complete level and their own section unfolded.
  if (m.complete_level && !m.settings_folded)
    Row("Flash exporter", m.prefs_model.ruffle_exporter_found.empty() ? "not found" : m.prefs_model.ruffle_exporter_found);

  if (m.complete_level && !m.details_folded) {
    const CiDetailsState& det = m.details;
    Section("Clip and fit");
    Row("Clip on screen in RAM",
        det.has_clip ? Int(det.frames_in_ram) + " of " + Int(det.clip_frames) + " frames" : "no clip on screen");
    Row("Playlist fit", det.fit_measured ? "verdict " + Int(det.fit_verdict) + ", " + Gb(det.estimated_bytes) + " / " +
                                               Gb(det.budget_bytes) + ", " + Int(det.unmeasured_count) + " not measured"
                                         : std::string("no playlist"));
    Row("Decode threads", Int(det.decode_threads));
  }
  if (m.fonts.regular) ImGui::PopFont();
}

}  // namespace

namespace {

// What the loop holds this frame, for the panel body drawn later in it.
struct InspectorFrame {
  LoopContextMaker loop_context;
};
// Replaced whole on each publish and kept between frames, so whatever the callable captures must
// stay valid until the next publish.
InspectorFrame g_inspector_frame;

}  // namespace

// Has to run before the panels of the same frame, or they would work from the previous frame's
// context.
void PublishCacheInspectorFrame(unsigned texture_a, unsigned texture_b, LoopContextMaker loop_context) {
  g_current_gpu_texture.store(texture_a);
  g_current_gpu_texture_b.store(texture_b);
  g_inspector_frame = {std::move(loop_context)};
}

void DrawCacheInspectorBody() {
  const InspectorFrame& f = g_inspector_frame;
  if (!f.loop_context) return;
  // Folded until the reviewer opens it: its model is costly to build every
  // frame and would take time from playback while nobody reads it.
  if (!ImGui::CollapsingHeader("Cache Inspector")) return;
  const CacheInspectorModel model = BuildCacheInspectorModel(f.loop_context(PlayerContext()));
  Draw(model);
}

// On false nothing was drawn and out is left as it came, so the caller can draw something else in
// its place.
bool DrawCacheInspectorCards(CacheInspectorOut& out) {
  const InspectorFrame& f = g_inspector_frame;
  if (!f.loop_context) return false;
  // Shared by all callers, so the docked panel and its copies work on one view state.
  static CacheInspectorViewState state;
  // Kept after the model is built, because the requests below need its upload marks and the
  // context itself.
  PlayerContext ctx = f.loop_context(PlayerContext());
  const CacheInspectorModel model = BuildCacheInspectorModel(ctx);
  out = DrawCacheInspector(state, model, CacheInspectorMetrics{});

  // What the reviewer asked for, applied after the frame's drawing.
  if (out.tier_request >= 0) {
    // A request of -1 means none, while 0 is a tier like the others and is applied.
    ClipTierTargets targets;
    targets.last_uploaded_a = ctx.last_uploaded_a;
    targets.last_uploaded_b = ctx.last_uploaded_b;
    // Handed over as a callback, so this save happens when the tier code calls it and not at this
    // point.
    targets.save_session = [] { SaveSessionConfigAuto(); };
    ApplyClipProxyTier(targets, out.tier_request);
  }
  if (out.open_global_settings) {
    g_prefs_view.page = PrefsPage::Cache;
    g_show_preferences = true;
  }
  bool save = false;
  // 3 flips the settings card and 4 the details card; other values neither flip nor save. The
  // model was built before the flip, so the new fold can show from the next frame at the earliest.
  if (out.fold_toggle == 3) g_cache_inspector_prefs.settings_folded = !g_cache_inspector_prefs.settings_folded;
  if (out.fold_toggle == 4) g_cache_inspector_prefs.details_folded = !g_cache_inspector_prefs.details_folded;
  if (out.fold_toggle == 3 || out.fold_toggle == 4) save = true;
  if (save) SaveSessionConfigAuto();
  if (out.prefs_changed) {
    // Read before the write, because both calls below take the old values beside the new ones.
    // Read afterwards, the old values would be gone.
    const PrefsValues before = ReadPrefsValues();
    WritePrefsValues(before, out.prefs, ctx);
    // Values can be applied without being saved, but save_config has no effect unless
    // prefs_changed is set too.
    if (out.save_config) SaveSessionConfigMembers(PrefsOwnerMembers(before, out.prefs));
  }
  // The pointer is loaded once, so the null test and the call use the same one. With no disk cache
  // the request is dropped.
  if (out.clear_disk_cache)
    if (DiskCache* disk = g_disk_cache.load()) disk->clear();
  return true;
}
