/*
 * Decides whether the viewer needs a loading spinner and draws it as a ring, a turning arc and a
 * caption. No state is kept between frames: the arc's angle comes from the time passed in.
 */
#include "app/viewer/viewer_hints.h"

#include <imgui.h>

#include "media/redraw.h"
#include "ui/shell/theme_palette.h"

namespace {
// A hold this young still shows the previous picture; a spinner over it
// would only flash.
constexpr double kHoldKeepsSpinnerAway = 1.0;
constexpr float kRadius = 35.0f;
constexpr float kThickness = 4.0f;
constexpr float kTurnPerSecond = 6.0f;
constexpr float kArcLength = 1.8f;
}  // namespace

bool LoadingSpinnerShows(const LoadingSpinnerFacts& f) {
  if (!f.has_current_row && !f.has_frames) return false;
  if (f.media_unavailable) return false;
  const bool no_picture = !f.has_texture || f.transitioning || f.glitch_hidden;
  if (!no_picture) return false;
  // A hold begun at 10.0 keeps the spinner away until 11.0.
  if (f.hold_active && f.now - f.hold_started_at < kHoldKeepsSpinnerAway) return false;
  return !f.ring_supplies;
}

void DrawViewerHints(const ViewerHintsFacts& f) {
  if (!LoadingSpinnerShows(f.spinner)) return;
  RedrawLogic::AskAnimationFrame("spinner");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Without a texture the picture's rectangle means nothing, so the window's centre is used.
  const ImVec2 c = f.texture_exists ? ImVec2(f.picture_x + 0.5f * f.picture_w, f.picture_y + 0.5f * f.picture_h)
                                    : ImVec2(f.window_x + 0.5f * f.window_w, f.window_y + 0.5f * f.window_h);
  dl->AddCircle(c, kRadius, ThemeU32(ThemeRole::spinner_track), 32, kThickness);
  // The angle is in radians: at 0.5 seconds the arc runs from 3.0 to 4.8, a little under one turn
  // per second.
  const float start = kTurnPerSecond * static_cast<float>(f.time);
  dl->PathArcTo(c, kRadius, start, start + kArcLength, 32);  // 33 points
  dl->PathStroke(ThemeU32(ThemeRole::spinner), 0, kThickness);
  const char* text = "LOADING MEDIA...";
  const ImVec2 ts = ImGui::CalcTextSize(text);
  dl->AddText(ImVec2(c.x - 0.5f * ts.x, c.y + kRadius + 15.0f), ThemeU32(ThemeRole::loading_text), text);
}
