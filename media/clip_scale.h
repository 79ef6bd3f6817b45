// Proxy scales of clips: the tier vocabulary, the screen tier of a picture,
// the per-clip memos filled by a background measurement and by the playlist
// RAM fit, and how decoders and the main loop resolve the scale a clip is
// decoded at. Also the cache depth and the bytes a cached pixel takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

// Decoded frames are cached at one of four tiers of the source size; index 4
// lets the memory budget choose ("smart").
namespace RamFitTierScales {
inline constexpr float kTiers[4] = {1.0f, 0.5f, 0.25f, 0.125f};
}
inline constexpr int32_t kSmartProxyIdx = 4;

// 0..3 give the tier's scale; any other index -1 (unknown).
float TierScaleForIndex(int32_t index);
// The nearest tier of a scale, ties to the larger tier.
int32_t NearestTierIndex(float scale);
float NearestTierScale(float scale);
// Scales of one tier compare within 0.01.
bool SameTierScale(float a, float b);

// --- process-wide settings, written by the preferences and the interface ---
// The proxy index of clips that have none of their own (starts smart).
extern std::atomic<int32_t> g_proxy_idx;
// The decode scale in force for the picture on screen.
extern std::atomic<float> g_proxy_scale;
extern std::atomic<int32_t> g_cache_bit_depth;  // 8, 16 or 32
extern std::atomic<bool> g_cache_8bit_save_ram;
extern std::atomic<bool> g_force_32bit;
// Set by the main loop every pass while the essential interface level is on:
// every clip is then treated as smart.
extern std::atomic<bool> g_essential_decides_decoding;
// The screen that holds the window, in pixels.
extern std::atomic<int32_t> g_screen_width;
extern std::atomic<int32_t> g_screen_height;
// Any thread asks for a new playlist RAM fit; the fit clears it when it reads it.
extern std::atomic<bool> g_ram_fit_dirty;

// What the main loop publishes every pass for the on-screen tier.
extern std::atomic<int32_t> g_viewer_px_w;
extern std::atomic<int32_t> g_viewer_px_h;
extern std::atomic<bool> g_tier_fullscreen;
extern std::atomic<double> g_shown_px_per_src_px;  // 0 in fit mode
extern std::atomic<bool> g_tier_scopes_open;
extern std::atomic<int32_t> g_rotation;  // quarter turns of the view, 0..3

// --- per-clip maps, keyed by the clip key (backslashes turned into slashes) ---
extern std::mutex g_clip_proxy_idx_mut;
extern std::unordered_map<std::string, int32_t> g_clip_proxy_idx;
// Measurement threads are detached and may still run while the process ends,
// so the maps they touch are never destroyed.
extern std::mutex& g_clip_scale_mut;
extern std::unordered_map<std::string, float>& g_clip_screen_scale;  // measured screen tier
extern std::unordered_map<std::string, float>& g_clip_scale_cache;   // fitted scale (RAM fit)
extern std::mutex& g_source_res_mut;
extern std::unordered_map<std::string, std::pair<int32_t, int32_t>>& g_source_res_cache;
extern std::unordered_map<std::string, bool>& g_source_alpha_cache;
extern std::mutex& g_clip_scale_probe_mut;
extern std::set<std::string>& g_clip_scale_probing;
extern std::unordered_map<std::string, double>& g_clip_scale_failed_at;  // SecondsSinceStart
extern std::atomic<int32_t>& g_clip_scale_probes_in_flight;
// The largest scale the slow-decode tier allows a clip (below 1); no entry, 1.
extern std::mutex g_slow_decode_caps_mut;
extern std::unordered_map<std::string, float> g_slow_decode_caps;
extern std::mutex g_forced_full_mut;
extern std::set<std::string> g_forced_full_keys;

// The row's own index, else g_proxy_idx, ignoring the essential level.
int32_t SavedProxyIdxForClip(const std::string& path);
// 4 while the essential level decides, else SavedProxyIdxForClip.
int32_t ProxyIdxForClip(const std::string& path);
void SetClipProxyIdx(const std::string& path, int32_t tier);

namespace MemoryBudget {

struct SmartTierInput {
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t viewer_width = 0;
  int32_t viewer_height = 0;
  int32_t screen_width = 0;
  int32_t screen_height = 0;
  bool fullscreen = false;
  double shown_px_per_src_px = 0.0;
  bool scopes_open = false;
  bool forced_full = false;
  bool rotated = false;
};

// The smallest tier whose picture still covers what the clip on screen needs.
float SmartScreenTier(const SmartTierInput& in);
// "1/1", "1/2" ... "1/16".
std::string TierLabel(float scale);

}  // namespace MemoryBudget

// The tier input of a clip of the given size from what the loop published.
MemoryBudget::SmartTierInput OnScreenTierInput(const std::string& clip_key, int32_t width, int32_t height);

// The screen tier of a picture size on the current screen.
float ComputeSmartProxyScale(int32_t width, int32_t height);
// The same rule for any screen.
float ScreenTierFor(int32_t width, int32_t height, int32_t screen_width, int32_t screen_height);

// One background measurement of the clip ("vp-clip-measure") unless one runs
// or one failed less than 30 s ago. Returns at once.
void KickClipMeasurement(const std::string& path, bool is_video);
// Measures on the calling thread and memoises; the screen tier, or the
// fallback when the clip cannot be measured.
float ProbeAndMemoizeClipScale(const std::string& key, const std::string& path, bool is_video);

// The decode scale of a clip: a fixed tier, or for a smart clip its fitted
// scale under the slow-decode cap. An unmeasured smart clip decodes at
// g_proxy_scale while a measurement runs (or is measured now on request).
float ResolveClipScale(const std::string& path, bool is_video, bool probe_now);
// The decode scale when known without measuring.
bool TryGetMemoizedClipScale(const std::string& path, float& scale);
// The fitted scale of a smart clip without the slow-decode cap.
bool TryGetSmartTierUncapped(const std::string& path, float& scale);
// The decode scale of the picture on screen, tracks A and B together (B only
// in A/B compare). False while it is not known; `pending` asks the caller to
// request its frames again once a measurement lands.
bool MemoizedOnScreenProxyScale(const std::string& path_a, bool is_video_a, const std::string& path_b,
                                bool is_video_b, bool ab_mode, float& scale, bool& pending);

// Forces the clip on track A to full quality, or releases it.
void ToggleFullQualityOnScreen(const std::string& on_screen_path_a);

// 8, 16 or 32 bits per sample for a picture in the cache.
int32_t EffectiveCacheDepth(const std::string& path);
// Bytes one cached pixel takes (movies 3, or 4 with alpha; pictures by depth).
int32_t CacheBytesPerPixel(bool is_video, const std::string& path, bool has_alpha);

namespace ClipScaleDetail {
// Empties every per-clip memo and setting to its start value (tests).
void ResetForTests();
}  // namespace ClipScaleDetail
