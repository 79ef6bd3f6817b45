// The viewer badge: whether the picture on screen is a reduced copy (to fit
// the screen, or because decoding is too slow) or the original (for the pixel
// probe, or because the zoom is 100 % or more), its label and its tooltip.
#pragma once

#include <cstdint>
#include <string>

namespace OriginalFrame {

struct Badge {
  bool visible = false;
  std::int32_t source = 0;  // 0 none, 1 reduced to fit, 2 reduced for slow decoding, 3 original
  std::int32_t reason = 0;  // source 3: 1 the pixel probe, 2 the zoom
  std::string text;
  bool ready = false;
  float tier = 1.0f;
  float playback_tier = 1.0f;
};

// What the decision reads of the frame, the clip and the viewer.
struct BadgeFacts {
  bool has_frame = false;
  bool clip_on_screen = false;   // track A shows a clip
  bool automatic = false;        // the clip's decode scale is chosen automatically
  bool hiding_glitch = false;    // the viewport hides a switch glitch
  float frame_scale = 1.0f;      // the shown frame's proxy scale
  std::int32_t probe_state = 0;  // the original slot's state for this frame
  double shown_px_per_src_px = 0.0;
  bool forced_full = false;
  float source_width = 0.0f;
  float source_height = 0.0f;
  std::int32_t viewer_width = 0, viewer_height = 0;
  std::int32_t screen_width = 0, screen_height = 0;
  bool tier_follows_fullscreen = false;
  bool has_playback_tier = false;
  float playback_tier = 1.0f;  // the clip's automatic tier without caps
  bool has_slow_cap = false;
  float slow_cap = 1.0f;
};

// The proxy tier the screen can use for the source size.
float FitTier(const BadgeFacts& f);

std::string BadgeTooltip(const Badge& badge, const std::string& shortcut);

}  // namespace OriginalFrame

OriginalFrame::Badge DecideViewerBadge(const OriginalFrame::BadgeFacts& facts);

// The badge and its tooltip of the last frame drawn.
extern OriginalFrame::Badge g_viewer_badge;
extern std::string g_viewer_badge_tooltip;
