/*
 * Chooses the viewer's badge from one snapshot of frame, clip and window facts. DecideViewerBadge
 * gets from FitTier the proxy tier the screen can use, weighs it against the shown frame's scale,
 * the slow-decode cap, the probe and the zoom, and fills a Badge. BadgeTooltip turns that Badge
 * into sentences, so the source, reason, ready and tier values set in one must keep the meanings
 * read in the other.
 */
#include "render/viewer_badge.h"

#include <algorithm>
#include <cmath>

#include "media/clip_scale.h"

OriginalFrame::Badge g_viewer_badge;
std::string g_viewer_badge_tooltip;

namespace OriginalFrame {

namespace {

// Scales are floats, so a ratio that rounds to just below 1 still counts as full size.
constexpr float kFull = 0.999999f;

std::string Reciprocal(float tier) {
  if (tier >= kFull) return "1/1";
  return "1/" + std::to_string(int(1.0f / tier + 0.5f));
}

}  // namespace

float FitTier(const BadgeFacts& f) {
  const double j = std::trunc(double(f.source_width) + 0.5), k = std::trunc(double(f.source_height) + 0.5);
  if (j < 1.0 || k < 1.0) return 1.0f;
  const bool screen_known = f.screen_width > 0 && f.screen_height > 0;
  double rw = 0, rh = 0;
  if (f.viewer_width > 0 && f.viewer_height > 0) {
    // A viewer at least as large as the source on both axes can show every pixel, so no reduced
    // tier applies.
    if (std::min(f.viewer_height / k, f.viewer_width / j) >= kFull) return 1.0f;
    if (f.tier_follows_fullscreen && screen_known) {
      rw = f.screen_width;
      rh = f.screen_height;
    } else {
      rw = std::max(f.viewer_width, f.screen_width);
      rh = std::max(f.viewer_height, f.screen_height);
    }
  } else if (f.tier_follows_fullscreen && screen_known) {
    rw = f.screen_width;
    rh = f.screen_height;
    if (rw / j >= kFull && rh / k >= kFull) return 1.0f;
  } else {
    rw = std::max(f.viewer_width, f.screen_width);
    rh = std::max(f.viewer_height, f.screen_height);
    if (rw < 1.0 || rh < 1.0) return 1.0f;
  }
  // The small subtraction keeps a ratio a hair above a step on that step. A 3840x2160 source on a
  // 1920x1080 screen gives 0.5 and takes the half tier; a 2560x1440 screen gives 0.667 and takes
  // full size.
  const double r = std::max(std::min(rw / j, rh / k), 0.0) - 0.000001;
  if (r <= 0.125) return 0.125f;
  if (r <= 0.25) return 0.25f;
  if (r <= 0.5) return 0.5f;
  return 1.0f;
}

std::string BadgeTooltip(const Badge& b, const std::string& shortcut) {
  const std::string r = Reciprocal(b.tier);
  // Without a key bound to the action only the click is offered.
  const std::string click = shortcut.empty() ? std::string("Click") : "Click, or press " + shortcut + ",";
  switch (b.source) {
    case 2:
      return "Reduced to keep playback smooth: at " +
             (b.playback_tier < kFull ? MemoryBudget::TierLabel(b.playback_tier) : std::string("full size")) +
             ", this clip decodes slower than its frame rate.\nPreferences > Cache & Performance > When Decoding Is "
             "Too Slow.";
    case 3:
      if (b.reason == 2) {
        if (!b.ready) return "Reading the original: the zoom is 100 % or more.";
        return "Shown at full size: the zoom is 100 % or more.\nZoom out under 100 % to go back to " + r + ".";
      }
      return std::string(b.ready ? "The pixel probe's values come from the original of this frame."
                                 : "Reading the original of this frame for the pixel probe.") +
             "\nThe picture stays at " + r + ". Play, or go to another frame, to end it.\n" + click +
             " for the whole clip at full quality.";
    case 1:
      return "Shown at " + r + " to fit the screen.\n" + click + " for full quality.";
    default:
      return std::string();
  }
}

}  // namespace OriginalFrame

OriginalFrame::Badge DecideViewerBadge(const OriginalFrame::BadgeFacts& f) {
  using OriginalFrame::Badge;
  constexpr float kFull = 0.999999f;
  Badge b;
  if (!f.has_frame || !f.clip_on_screen || !f.automatic || f.hiding_glitch) return b;
  const float o = f.frame_scale > 0.0f ? f.frame_scale : 1.0f;
  const bool zoomed_out = f.shown_px_per_src_px < kFull;
  const float fit = OriginalFrame::FitTier(f);
  const float p = f.has_playback_tier ? f.playback_tier : 1.0f;
  const float n = f.has_slow_cap ? f.slow_cap : 1.0f;
  auto set = [&](std::int32_t source, std::int32_t reason, std::string text, bool ready, float tier) {
    b.visible = true;
    b.source = source;
    b.reason = reason;
    b.text = std::move(text);
    b.ready = ready;
    b.tier = tier;
  };
  // The order is the priority: probe, slow decoding, zoom, then plain fit. A full-size frame that
  // meets none of the tests leaves the badge hidden.
  if (f.probe_state == 1 || f.probe_state == 2) {
    set(3, 1, f.probe_state == 1 ? "Probe: original..." : "Probe: original", f.probe_state == 2, o);
  } else if (o < kFull && n < p - 0.000001f && o <= n + 0.000001f) {
    set(2, 0, "Reduced " + MemoryBudget::TierLabel(o), false, o);
    // The cap explains the reduction only when it is below the playback tier and the frame is no
    // larger than the cap: p 0.5, n 0.25 and o 0.25 come here, while o 0.5 goes on to the later
    // tests.
    b.playback_tier = p;
  } else if (o < kFull && !f.forced_full && !zoomed_out && fit < kFull) {
    set(3, 2, "Original...", false, fit);
  } else if (o < kFull) {
    set(1, 0, "Reduced " + MemoryBudget::TierLabel(o), false, o);
  } else if (!f.forced_full && !zoomed_out && fit < kFull) {
    set(3, 2, "Original", true, fit);
  }
  return b;
}
