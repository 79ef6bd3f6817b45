/*
 * Decides whether the mouse belongs to a control drawn over the picture or to the picture itself.
 * In each frame the list is cleared, then filled while drawing, and OverlayControlsAfterPicture
 * looks up the pointer in it, sets the cursor and tells the caller whether the press is taken. A
 * held press outlasts the frame; the list does not. A separate helper moves a popup off the wipe
 * handle. The globals have no lock, so use them from one thread.
 */
#include "ui/shell/overlay_controls.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using nlohmann::json;

OverlayControls g_overlay_controls;
std::int32_t g_overlay_pointer_kind = -1;
OverlayPress g_overlay_press;

// The corners may come in either order. The returned control is a copy, so changing it does not
// alter the list.
OverlayControl OverlayAddRect(OverlayControls& controls, std::int32_t kind, float x0, float y0, float x1, float y1,
                              float scale, std::int32_t cursor) {
  OverlayControl c;
  c.kind = kind;
  c.shape = kOverlayRect;
  c.x0 = std::min(x0, x1);
  c.x1 = std::max(x0, x1);
  c.y0 = std::min(y0, y1);
  c.y1 = std::max(y0, y1);
  c.radius = 0;
  c.reach = std::round(6.0f * scale);
  c.cursor = cursor;
  controls.push_back(c);
  return c;
}

// For a circle, x0 and y0 are the centre. With a reach of 6, a point 4 right of and 4 below a
// rectangle's corner is taken (32 <= 36), one 5 and 5 away is not (50).
bool OverlayControlTakes(const OverlayControl& c, float x, float y) {
  switch (c.shape) {
    case kOverlayRect: {
      const float dx = std::max({c.x0 - x, 0.0f, x - c.x1});
      const float dy = std::max({c.y0 - y, 0.0f, y - c.y1});
      return c.reach * c.reach >= dx * dx + dy * dy;
    }
    case kOverlayCircle: return std::hypot(x - c.x0, y - c.y0) <= c.radius + c.reach;
    case kOverlayBand: {
      const float sx = c.x1 - c.x0, sy = c.y1 - c.y0;
      const float len2 = sx * sx + sy * sy;
      float px = c.x0, py = c.y0;
      // A band of zero length would divide by zero, so it counts as its start point.
      if (len2 > 0.0f) {
        const float t = std::clamp(((x - c.x0) * sx + (y - c.y0) * sy) / len2, 0.0f, 1.0f);
        px = c.x0 + t * sx;
        py = c.y0 + t * sy;
      }
      return std::hypot(x - px, y - py) < c.reach;
    }
    default: return false;
  }
}

// Searches from the last added to the first, so the later one wins where two overlap.
std::int32_t OverlayControlAt(const OverlayControls& controls, float x, float y) {
  for (std::size_t i = controls.size(); i-- > 0;)
    if (OverlayControlTakes(controls[i], x, y)) return static_cast<std::int32_t>(i);
  return -1;
}

std::string OverlayKindName(std::int32_t kind) {
  switch (kind) {
    case kOverlayWipeLine: return "wipe_line";
    case kOverlayWipeHandle: return "wipe_handle";
    case kOverlayEmptyBHint: return "empty_b_hint";
    case kOverlayReducedBadge: return "reduced_badge";
    case kOverlayLevelsPicker: return "levels_picker";
    case kOverlayAbLabel: return "ab_label";
    default: return std::string();
  }
}

// False leaves the popup in place: it is already clear of the circle of radius m, or no side has
// room. For a circle at (100, 100) with m 20, a popup of 80x40 at (90, 110) and an area from 0 to
// 400, left would be -1 and does not fit, right is 121 and does, so the result is (121, 110).
bool PopoverPlacementOffHandle(float cx, float cy, float m, float x, float y, float w, float h, float ax0, float ay0,
                               float ax1, float ay1, float* out_x, float* out_y) {
  const float dx = std::max({x - cx, 0.0f, cx - (x + w)});
  const float dy = std::max({y - cy, 0.0f, cy - (y + h)});
  if (dx * dx + dy * dy > m * m) return false;
  // The extra pixel and the outward rounding put the popup beyond m, so the test above does not
  // match again in the next frame.
  const float mm = m + 1.0f;
  const float left = std::floor(cx - mm - w), right = std::ceil(cx + mm);
  const float above = std::floor(cy - mm - h), below = std::ceil(cy + mm);
  const bool left_fits = ax0 <= left && ax1 >= left + w;
  const bool right_fits = ax0 <= right && ax1 >= right + w;
  // Sideways is tried first; when both sides fit, the shorter move wins and a tie goes left.
  if (left_fits || right_fits) {
    *out_x = left_fits && right_fits ? ((x - left) <= (right - x) ? left : right) : (left_fits ? left : right);
    *out_y = y;
    return true;
  }
  const bool above_fits = ay0 <= above && ay1 >= above + h;
  const bool below_fits = ay0 <= below && ay1 >= below + h;
  if (above_fits || below_fits) {
    *out_x = x;
    *out_y = above_fits && below_fits ? ((y - above) <= (below - y) ? above : below) : (above_fits ? above : below);
    return true;
  }
  return false;
}

void KeepPopoverOffTheWipeHandle(const char* popup_id, const OverlayControls& controls) {
  if (!ImGui::IsPopupOpen(popup_id)) return;
  const OverlayControl* handle = nullptr;
  for (const OverlayControl& c : controls)
    if (c.kind == kOverlayWipeHandle) {
      handle = &c;
      break;
    }
  if (!handle) return;
  char name[32];
  // ImGui names a plain popup's window after its id, which depends on the id stack, so call this
  // at the level where the popup was opened.
  std::snprintf(name, sizeof name, "##Popup_%08x", ImGui::GetID(popup_id));
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  // A window that was not active last frame or is still hidden has no settled size to place.
  if (!w || !w->WasActive || w->Hidden) return;
  const ImRect area = ImGui::GetPopupAllowedExtentRect(w);
  float nx = 0, ny = 0;
  if (PopoverPlacementOffHandle(handle->x0, handle->y0, handle->radius + handle->reach, w->Pos.x, w->Pos.y, w->Size.x,
                                w->Size.y, area.Min.x, area.Min.y, area.Max.x, area.Max.y, &nx, &ny))
    ImGui::SetWindowPos(w, ImVec2(nx, ny), ImGuiCond_Always);
}

void OverlayControlsBeginFrame() {
  g_overlay_controls.clear();
  g_overlay_pointer_kind = -1;
}

bool OverlayControlsAfterPicture() {
  const ImGuiIO& io = ImGui::GetIO();
  const std::int32_t at = OverlayControlAt(g_overlay_controls, io.MousePos.x, io.MousePos.y);
  const OverlayControl* c = at >= 0 ? &g_overlay_controls[static_cast<std::size_t>(at)] : nullptr;
  if (c) {
    g_overlay_pointer_kind = c->kind;
    ImGui::SetMouseCursor(c->cursor == kOverlayCursorHand   ? ImGuiMouseCursor_Hand
                          : c->cursor == kOverlayCursorMove ? ImGuiMouseCursor_ResizeAll
                                                            : ImGuiMouseCursor_Arrow);
  }
  const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  if (c && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) g_overlay_press = {true, c->kind};
  // Read before the release clears it, so the release frame still counts as taken, as does a drag
  // that has left the control. A press begun on the picture and dragged over a control is not
  // taken.
  const bool taken = (clicked && c) || g_overlay_press.held;
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) g_overlay_press = OverlayPress();
  return taken;
}

// Reports the list as it stands, so call it before the next clear. A kind of -1 comes out as an
// empty name.
json OverlayControlsStatusJson() {
  json items = json::array();
  for (const OverlayControl& c : g_overlay_controls) {
    const char* shape = c.shape == kOverlayRect ? "rect" : c.shape == kOverlayCircle ? "circle" : "band";
    items.push_back({{"kind", OverlayKindName(c.kind)},
                     {"shape", shape},
                     {"rect", {c.x0, c.y0, c.x1, c.y1}},
                     {"radius", c.radius},
                     {"reach", c.reach},
                     {"cursor", c.cursor == kOverlayCursorHand ? "hand" : c.cursor == kOverlayCursorMove ? "move" : "arrow"}});
  }
  return {{"items", items},
          {"press_held", g_overlay_press.held},
          {"press_kind", OverlayKindName(g_overlay_press.kind)},
          {"pointer_kind", OverlayKindName(g_overlay_pointer_kind)}};
}
