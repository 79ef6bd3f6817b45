/*
 * Collects the facts the badge decision needs and stores its outcome. UpdateViewerBadge reads the
 * shown frame, the published atomics and two tables behind mutexes, then hands them over as one
 * BadgeFacts. The resulting badge and tooltip are globals, so ViewerBadgeJson reports whatever the
 * latest update left there.
 */
#include "app/viewer/viewer_badge_wiring.h"

#include <mutex>

#include "app/core/text.h"
#include "media/clip_scale.h"
#include "media/frame_data.h"
#include "media/preload_window.h"
#include "playlist/row_switch.h"
#include "render/original_frame.h"
#include "render/viewer_badge.h"

void UpdateViewerBadge(const FrameData* shown, float source_width, float source_height, const std::string& shortcut) {
  OriginalFrame::BadgeFacts f;
  const std::string clip = OnScreenClipPathA();
  f.has_frame = shown != nullptr;
  f.clip_on_screen = !clip.empty();
  f.automatic = f.clip_on_screen && ProxyIdxForClip(clip) == 4;
  f.hiding_glitch = g_hide_viewport_glitch.load();
  f.frame_scale = shown ? shown->scale : 1.0f;
  f.probe_state = OriginalProbeStateFor(OriginalTargetOf(shown));
  f.shown_px_per_src_px = g_shown_px_per_src_px.load();
  // Both tables below are looked up by this normalized path, not by the path as it came.
  const std::string key = NormalizePath(clip);
  {
    // Each lock covers one lookup and is released before the next, so the two mutexes are never
    // held together here.
    std::lock_guard<std::mutex> lock(g_forced_full_mut);
    f.forced_full = g_forced_full_keys.count(key) != 0;
  }
  f.source_width = source_width;
  f.source_height = source_height;
  f.viewer_width = g_viewer_px_w.load();
  f.viewer_height = g_viewer_px_h.load();
  f.screen_width = g_screen_width.load();
  f.screen_height = g_screen_height.load();
  f.tier_follows_fullscreen = g_tier_fullscreen.load();
  // Stays 1.0 when no clip is on screen, since the lookup is then skipped.
  float p = 1.0f;
  f.has_playback_tier = f.clip_on_screen && TryGetSmartTierUncapped(clip, p);
  f.playback_tier = p;
  {
    std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
    const auto it = g_slow_decode_caps.find(key);
    f.has_slow_cap = it != g_slow_decode_caps.end();
    if (f.has_slow_cap) f.slow_cap = it->second;
  }
  g_viewer_badge = DecideViewerBadge(f);
  // Built from the badge stored just above, so the order of these two lines matters.
  g_viewer_badge_tooltip = OriginalFrame::BadgeTooltip(g_viewer_badge, shortcut);
}

nlohmann::json ViewerBadgeJson() {
  const OriginalFrame::Badge& b = g_viewer_badge;
  return {{"visible", b.visible}, {"source", b.source}, {"reason", b.reason},
          {"text", b.text},       {"ready", b.ready},   {"tier", b.tier},
          {"playback_tier", b.playback_tier}, {"tooltip", g_viewer_badge_tooltip}};
}
