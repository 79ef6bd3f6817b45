/*
 * Decides at what fraction of its size a clip is decoded, and how deep its pictures are cached. A
 * clip with a fixed index gets that tier at once. A smart clip needs a fitted scale in
 * g_clip_scale_cache, which this code only reads; until one exists, a background measurement
 * records screen tier, source size and alpha, then raises g_ram_fit_dirty. Results are held under
 * NormalizePath keys, so every lookup has to normalise its path first. Each map group has its own
 * mutex, and no function here holds two of them at once.
 */
#include "media/clip_scale.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "app/core/timecode.h"
#include "color/input_space_detect.h"
#include "media/ffmpeg_decoder.h"
#include "media/media_kind.h"
#include "media/picture_header.h"

std::atomic<int32_t> g_proxy_idx{kSmartProxyIdx};
std::atomic<float> g_proxy_scale{1.0f};
std::atomic<int32_t> g_cache_bit_depth{8};
std::atomic<bool> g_cache_8bit_save_ram{false};
std::atomic<bool> g_force_32bit{false};
std::atomic<bool> g_essential_decides_decoding{false};
std::atomic<int32_t> g_screen_width{0};
std::atomic<int32_t> g_screen_height{0};
std::atomic<bool> g_ram_fit_dirty{false};

std::atomic<int32_t> g_viewer_px_w{0};
std::atomic<int32_t> g_viewer_px_h{0};
std::atomic<bool> g_tier_fullscreen{false};
std::atomic<double> g_shown_px_per_src_px{0.0};
std::atomic<bool> g_tier_scopes_open{false};
std::atomic<int32_t> g_rotation{0};

// The measurement in ProbeAndMemoizeClipScale does not touch this map, the slow-decode caps or the
// forced keys, so these can be ordinary statics, unlike the heap-allocated maps between them.
std::mutex g_clip_proxy_idx_mut;
std::unordered_map<std::string, int32_t> g_clip_proxy_idx;
std::mutex& g_clip_scale_mut = *new std::mutex;
std::unordered_map<std::string, float>& g_clip_screen_scale = *new std::unordered_map<std::string, float>;
std::unordered_map<std::string, float>& g_clip_scale_cache = *new std::unordered_map<std::string, float>;
std::mutex& g_source_res_mut = *new std::mutex;
std::unordered_map<std::string, std::pair<int32_t, int32_t>>& g_source_res_cache =
    *new std::unordered_map<std::string, std::pair<int32_t, int32_t>>;
std::unordered_map<std::string, bool>& g_source_alpha_cache = *new std::unordered_map<std::string, bool>;
std::mutex& g_clip_scale_probe_mut = *new std::mutex;
std::set<std::string>& g_clip_scale_probing = *new std::set<std::string>;
std::unordered_map<std::string, double>& g_clip_scale_failed_at = *new std::unordered_map<std::string, double>;
std::atomic<int32_t>& g_clip_scale_probes_in_flight = *new std::atomic<int32_t>(0);
std::mutex g_slow_decode_caps_mut;
std::unordered_map<std::string, float> g_slow_decode_caps;
std::mutex g_forced_full_mut;
std::set<std::string> g_forced_full_keys;

namespace {

constexpr double kRetryAfterFailureS = 30.0;

// Only a dot after the last slash counts, so "dir.v1/clip" gives an empty string while "A.R3D"
// gives "r3d". Only ASCII letters are folded, whatever the locale.
std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string e = path.substr(dot + 1);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

float SlowDecodeCapOf(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
  auto it = g_slow_decode_caps.find(key);
  return it == g_slow_decode_caps.end() ? 1.0f : it->second;
}

// Leaves `scale` untouched when the clip has no fitted scale yet.
bool FittedScaleOf(const std::string& key, float& scale) {
  std::lock_guard<std::mutex> lock(g_clip_scale_mut);
  auto it = g_clip_scale_cache.find(key);
  if (it == g_clip_scale_cache.end()) return false;
  scale = it->second;
  return true;
}

// While the essential level decides, even a clip saved with a fixed tier counts as smart; its
// saved index stays in the map and applies again afterwards.
bool IsSmart(int32_t index) { return g_essential_decides_decoding.load() || index == kSmartProxyIdx; }

// Measurement threads are detached: a process that ends while one still reads
// a file would tear the decoders down under it, so the end waits a little.
void WaitForMeasurementsAtExit() {
  // Polls every 5 ms and gives up after 3 s, so a measurement stuck on a slow file cannot hold up
  // the end of the process for longer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (g_clip_scale_probes_in_flight.load() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

float TierScaleForIndex(int32_t index) {
  return index >= 0 && index < 4 ? RamFitTierScales::kTiers[index] : -1.0f;
}

int32_t NearestTierIndex(float s) {
  // The strict comparisons keep the earlier, larger tier on a tie: 0.75 is equally far from 1 and
  // 0.5 and gives index 0, and 0.375 stays at index 1.
  int32_t pick = std::fabs(s - 0.5f) < std::fabs(s - 1.0f) ? 1 : 0;
  for (int32_t i = 2; i < 4; ++i) {
    if (std::fabs(s - RamFitTierScales::kTiers[i]) < std::fabs(s - RamFitTierScales::kTiers[pick])) pick = i;
  }
  return pick;
}

float NearestTierScale(float scale) { return RamFitTierScales::kTiers[NearestTierIndex(scale)]; }

bool SameTierScale(float a, float b) { return std::fabs(a - b) <= 0.01f; }

int32_t SavedProxyIdxForClip(const std::string& path) {
  if (path.empty()) return g_proxy_idx.load();
  std::lock_guard<std::mutex> lk(g_clip_proxy_idx_mut);
  auto it = g_clip_proxy_idx.find(NormalizePath(path));
  return it != g_clip_proxy_idx.end() ? it->second : g_proxy_idx.load();
}

int32_t ProxyIdxForClip(const std::string& path) {
  const int32_t saved = SavedProxyIdxForClip(path);
  return g_essential_decides_decoding.load() ? kSmartProxyIdx : saved;
}

void SetClipProxyIdx(const std::string& path, int32_t tier) {
  if (path.empty()) return;
  // The key is normalised exactly as in SavedProxyIdxForClip, otherwise the entry would never be
  // found. No new RAM fit is requested here.
  std::lock_guard<std::mutex> lk(g_clip_proxy_idx_mut);
  g_clip_proxy_idx[NormalizePath(path)] = tier;
}

namespace MemoryBudget {

float SmartScreenTier(const SmartTierInput& in) {
  if (in.source_width <= 0 || in.source_height <= 0) return 1.0f;
  // r is the number of screen pixels per source pixel: the published zoom if there is one, else
  // the fit into the viewer, else the fit into the screen in fullscreen. It stays 0 when none is
  // known, and the choice then rests on the target size below.
  double r = 0.0;
  if (in.shown_px_per_src_px > 0) {
    r = in.shown_px_per_src_px;
  } else {
    const double w = in.rotated ? in.source_height : in.source_width;
    const double h = in.rotated ? in.source_width : in.source_height;
    if (in.viewer_width >= 1 && in.viewer_height >= 1) {
      r = std::min(in.viewer_height / h, in.viewer_width / w);
    } else if (in.fullscreen && in.screen_width > 0 && in.screen_height > 0) {
      r = std::min(in.screen_height / h, in.screen_width / w);
    }
  }
  // At one screen pixel per source pixel or more, a reduced copy would lose visible detail. The
  // margin below 1 absorbs rounding in the division.
  if (in.scopes_open || in.forced_full || r >= 0.999999) return 1.0f;
  int32_t tw, th;
  if (in.fullscreen && in.screen_width > 0 && in.screen_height > 0) {
    tw = in.screen_width;
    th = in.screen_height;
  } else {
    // In a window the target is the larger of screen and viewer on each axis, so resizing the
    // viewer within the screen does not change the tier in fit mode.
    tw = std::max(in.screen_width, in.viewer_width);
    th = std::max(in.screen_height, in.viewer_height);
    if (tw <= 0 || th <= 0) return 1.0f;
  }
  const double m = std::min(double(th) / in.source_height, double(tw) / in.source_width);
  // The small subtraction keeps an exact fit on its tier. A 3840x2160 source on a 1920x1080 screen
  // in fit mode gives m = 0.5, so need is 0.499999 and the result is 0.5, not 1.
  const double need = std::max(in.shown_px_per_src_px, m) - 0.000001;
  if (need <= 0.125) return 0.125f;
  if (need <= 0.25) return 0.25f;
  if (need <= 0.5) return 0.5f;
  return 1.0f;
}

// The leading :: is required; without it the function would call itself without end.
std::string TierLabel(float scale) { return ::TierLabel(scale); }

}  // namespace MemoryBudget

// Each value is loaded separately, so one input can mix values from two passes of the main loop.
MemoryBudget::SmartTierInput OnScreenTierInput(const std::string& clip_key, int32_t width, int32_t height) {
  MemoryBudget::SmartTierInput in;
  in.source_width = width;
  in.source_height = height;
  in.viewer_width = g_viewer_px_w.load();
  in.viewer_height = g_viewer_px_h.load();
  in.screen_width = g_screen_width.load();
  in.screen_height = g_screen_height.load();
  in.fullscreen = g_tier_fullscreen.load();
  in.shown_px_per_src_px = g_shown_px_per_src_px.load();
  in.scopes_open = g_tier_scopes_open.load();
  {
    std::lock_guard<std::mutex> lock(g_forced_full_mut);
    in.forced_full = g_forced_full_keys.count(NormalizePath(clip_key)) > 0;
  }
  const int32_t rot = g_rotation.load();
  // Only odd quarter turns swap the picture's width and height.
  in.rotated = rot == 1 || rot == 3;
  return in;
}

float ScreenTierFor(int32_t width, int32_t height, int32_t screen_width, int32_t screen_height) {
  if (width <= 0 || height <= 0 || screen_width <= 0 || screen_height <= 0) return 1.0f;
  // The limits are exclusive, so an exact fit takes the smaller tier: 3840x2160 on 1920x1080 gives
  // r = 0.5 and returns 0.5, while a slightly larger screen returns 1.
  const double r = std::min(double(screen_height) / height, double(screen_width) / width);
  if (r > 0.5) return 1.0f;
  if (r > 0.25) return 0.5f;
  if (r > 0.125) return 0.25f;
  return 0.125f;
}

float ComputeSmartProxyScale(int32_t width, int32_t height) {
  return ScreenTierFor(width, height, g_screen_width.load(), g_screen_height.load());
}

// Runs on the measurement thread or, through ResolveClipScale with probe_now, on the caller's. It
// fills the screen tier and size memos but never the fitted scale. A failure writes no memo, only
// the time from which the retry wait is counted.
float ProbeAndMemoizeClipScale(const std::string& key, const std::string& path, bool is_video) {
  const float fallback = g_proxy_scale.load();
  std::string reason;
  float tier = 1.0f;
  int32_t width = 0, height = 0;
  bool alpha = false;
  if (is_video) {
    FFmpegDecoder dec;
    if (!dec.Open(path, 1, 1.0f, false)) {
      reason = "will not open";
    } else {
      // The facts are copied out before the decoder is closed.
      width = dec.source_width;
      height = dec.source_height;
      alpha = dec.has_alpha;
      dec.Close();
      tier = ComputeSmartProxyScale(width, height);
      // The extra halving applies after the screen tier: an 8K .r3d on a 4K screen goes from 0.5
      // to 0.25. From 0.125 it reaches 0.0625, which is below the smallest entry of kTiers.
      const std::string ext = LowerExtension(path);
      // Camera-RAW debayering at full size is too slow for playback.
      if (ext == "r3d" || ext == "braw") tier = std::max(tier * 0.5f, 0.0625f);
      if (width <= 0 || height <= 0) reason = "opened, no size";
    }
  } else if (!GetImageResolution(path, width, height)) {
    reason = "will not open";
  } else if (width > 0 && height > 0) {
    tier = ComputeSmartProxyScale(width, height);
  } else {
    reason = "opened, no size";
  }

  if (reason.empty()) {
    {
      std::lock_guard<std::mutex> lock(g_clip_scale_mut);
      g_clip_screen_scale[key] = tier;
    }
    {
      std::lock_guard<std::mutex> lock(g_source_res_mut);
      g_source_res_cache[key] = {width, height};
      if (is_video) g_source_alpha_cache[key] = alpha;
    }
    // Raised only after both memos are written, so a fit that sees the flag also finds this clip's
    // tier and size.
    g_ram_fit_dirty.store(true);
    std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
    g_clip_scale_failed_at.erase(key);
    return tier;
  }
  LogTrace("[ProxyScale] unreadable (" + reason + "), retry in " +
           std::to_string(int(kRetryAfterFailureS)) + "s: " + path);
  {
    std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
    g_clip_scale_failed_at[key] = SecondsSinceStart();
  }
  if (reason == "will not open") return fallback;
  // A movie that opened without a size still returns its tier, which is 1 for an unknown size, or
  // 0.5 for the camera-RAW extensions.
  return is_video ? tier : 1.0f;
}

void KickClipMeasurement(const std::string& path, bool is_video) {
  if (path.empty()) return;
  const std::string key = NormalizePath(path);
  {
    // The check and the insert share one lock, so two callers cannot both start a measurement of
    // the same clip.
    std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
    if (g_clip_scale_probing.count(key)) return;
    auto failed = g_clip_scale_failed_at.find(key);
    if (failed != g_clip_scale_failed_at.end() && SecondsSinceStart() - failed->second < kRetryAfterFailureS) {
      return;
    }
    g_clip_scale_probing.insert(key);
  }
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(WaitForMeasurementsAtExit); });
  // Counted before the thread exists, so the wait at exit cannot miss a measurement that is just
  // starting.
  g_clip_scale_probes_in_flight.fetch_add(1);
  // Must run once per started measurement, or the key stays marked as probing and the clip is
  // never measured again. The count drops last, so once it reaches zero no measurement still
  // touches the maps.
  auto done = [key] {
    {
      std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
      g_clip_scale_probing.erase(key);
    }
    g_clip_scale_probes_in_flight.fetch_sub(1);
  };
  try {
    ThreadNames::StartNamedThread(
        "vp-clip-measure",
        [key, path, is_video, done] {
          try {
            // Once the application is stopping, the file is not opened, but done() still runs.
            if (g_application_running.load()) ProbeAndMemoizeClipScale(key, path, is_video);
          } catch (const std::exception& e) {
            LogMsg(std::string("[ProxyScale] measurement of ") + path + " stopped: " + e.what());
          }
          done();
        })
        .detach();
  } catch (const std::exception& e) {
    // No thread: the clip stays at the current scale and is tried again later.
    done();
    LogMsg(std::string("[ProxyScale] no measurement thread for ") + path + ": " + e.what());
  }
}

// A fixed tier returns without any measurement. For a smart clip the lower of fit and cap wins:
// fitted 0.5 with a cap of 0.25 gives 0.25. With probe_now the result is the fresh screen tier,
// with neither fit nor cap applied.
float ResolveClipScale(const std::string& path, bool is_video, bool probe_now) {
  const int32_t index = path.empty() ? g_proxy_idx.load() : SavedProxyIdxForClip(path);
  if (!IsSmart(index)) return TierScaleForIndex(index);
  if (path.empty()) return g_proxy_scale.load();
  const std::string key = NormalizePath(path);
  float fitted = 1.0f;
  if (FittedScaleOf(key, fitted)) return std::min(fitted, SlowDecodeCapOf(key));
  // The extension can turn a picture flag into a movie, but a caller's movie flag is never
  // overruled.
  const bool movie = is_video || IsVideoExtension(LowerExtension(path));
  if (probe_now) return ProbeAndMemoizeClipScale(key, path, movie);
  KickClipMeasurement(path, movie);
  return g_proxy_scale.load();
}

// Starts no measurement. On false, `scale` is left as it was.
bool TryGetMemoizedClipScale(const std::string& path, float& scale) {
  const int32_t index = path.empty() ? g_proxy_idx.load() : SavedProxyIdxForClip(path);
  if (!IsSmart(index)) {
    scale = TierScaleForIndex(index);
    return true;
  }
  if (path.empty()) return false;
  const std::string key = NormalizePath(path);
  float fitted = 1.0f;
  if (!FittedScaleOf(key, fitted)) return false;
  scale = std::min(fitted, SlowDecodeCapOf(key));
  return true;
}

// Also returns false for a clip on a fixed tier, since that has no smart scale to report.
bool TryGetSmartTierUncapped(const std::string& path, float& scale) {
  if (path.empty()) return false;
  if (!IsSmart(SavedProxyIdxForClip(path))) return false;
  return FittedScaleOf(NormalizePath(path), scale);
}

// One scale serves both tracks, and the larger one wins so that neither looks too soft. `pending`
// is only ever set to true here, so the caller must clear it first.
bool MemoizedOnScreenProxyScale(const std::string& path_a, bool is_video_a, const std::string& path_b,
                                bool is_video_b, bool ab_mode, float& scale, bool& pending) {
  const std::string b = ab_mode ? path_b : std::string();
  float sa = 0.0f, sb = 0.0f;
  bool known_a = false, known_b = false;
  if (!path_a.empty()) {
    known_a = TryGetMemoizedClipScale(path_a, sa);
    if (!known_a) ResolveClipScale(path_a, is_video_a, false);
  }
  if (!b.empty()) {
    known_b = TryGetMemoizedClipScale(b, sb);
    if (!known_b) ResolveClipScale(b, is_video_b, false);
  }
  // Track A's cap limits the combined scale too: with A at 0.25 under a cap of 0.25 and B at 0.5,
  // the result is 0.25.
  const float cap = path_a.empty() ? 1.0f : SlowDecodeCapOf(NormalizePath(path_a));
  auto capped = [cap](float v) { return cap > 0.0f && cap < v ? cap : v; };
  if (known_a) {
    float v = sa;
    if (!b.empty()) {
      if (known_b) {
        // The second test lets B replace an unknown A scale of -1.
        if (sb > 0.0f && (sb > v || v <= 0.0f)) v = sb;
      } else {
        pending = true;
      }
    }
    scale = capped(v);
    return true;
  }
  // Track A is still unmeasured. B's scale serves in the meantime if known, and pending stays set
  // so the frames are requested again.
  if (!path_a.empty()) {
    pending = true;
    if (!known_b) return false;
    scale = capped(sb);
    return true;
  }
  if (b.empty()) return false;
  if (!known_b) {
    pending = true;
    return false;
  }
  scale = sb;
  return true;
}

void ToggleFullQualityOnScreen(const std::string& on_screen_path_a) {
  if (on_screen_path_a.empty()) return;
  const std::string key = NormalizePath(on_screen_path_a);
  const char* word;
  {
    std::lock_guard<std::mutex> lock(g_forced_full_mut);
    // erase reports whether the key was present, so one lookup both tests and releases it.
    if (g_forced_full_keys.erase(key) > 0) {
      word = "released";
    } else {
      g_forced_full_keys.insert(key);
      word = "forced";
    }
  }
  g_ram_fit_dirty.store(true);
  LogMsg(std::string("[Memory] full quality ") + word + " for " + on_screen_path_a);
}

int32_t EffectiveCacheDepth(const std::string& path) {
  // 32 bits wins over everything, then an explicit 16. At the 8-bit setting, scene-linear sources
  // are still raised to 16 unless saving RAM is on.
  if (g_force_32bit.load() || g_cache_bit_depth.load() >= 32) return 32;
  if (g_cache_bit_depth.load() == 16) return 16;
  if (!g_cache_8bit_save_ram.load() && IsSceneLinearSourcePath(path)) return 16;
  return 8;
}

int32_t CacheBytesPerPixel(bool is_video, const std::string& path, bool has_alpha) {
  // Movies ignore the depth settings. Pictures are counted with four channels whatever has_alpha
  // says: 16 bits is 4 x 2 = 8 bytes, so a 1920x1080 picture takes 16,588,800 bytes.
  if (is_video) return has_alpha ? 4 : 3;
  switch (EffectiveCacheDepth(path)) {
    case 32: return 16;
    case 16: return 8;
    default: return 4;
  }
}

namespace ClipScaleDetail {

// The probing set and the in-flight count are left alone, because a measurement still running
// removes its own key and count when it ends.
void ResetForTests() {
  g_proxy_idx = kSmartProxyIdx;
  g_proxy_scale = 1.0f;
  g_cache_bit_depth = 8;
  g_cache_8bit_save_ram = false;
  g_force_32bit = false;
  g_essential_decides_decoding = false;
  g_screen_width = 0;
  g_screen_height = 0;
  g_ram_fit_dirty = false;
  g_viewer_px_w = 0;
  g_viewer_px_h = 0;
  g_tier_fullscreen = false;
  g_shown_px_per_src_px = 0.0;
  g_tier_scopes_open = false;
  g_rotation = 0;
  {
    std::lock_guard<std::mutex> lock(g_clip_proxy_idx_mut);
    g_clip_proxy_idx.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_clip_scale_mut);
    g_clip_screen_scale.clear();
    g_clip_scale_cache.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_source_res_mut);
    g_source_res_cache.clear();
    g_source_alpha_cache.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_clip_scale_probe_mut);
    g_clip_scale_failed_at.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
    g_slow_decode_caps.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_forced_full_mut);
    g_forced_full_keys.clear();
  }
}

}  // namespace ClipScaleDetail
