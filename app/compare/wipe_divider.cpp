/*
 * Runs the split line of the A/B wipe once per frame: it places the line and its pivot, hit-tests
 * the pointer, turns left presses into moves and right presses into rotations or a menu, then
 * fades, draws and registers the line as an overlay control. Gesture state lives in file-level
 * variables between frames, while swipe, angle and pivot are shared globals passed to the geometry
 * calls. Input comes before drawing, so the geometry is computed a second time for the drawing
 * half. Leaving the wipe view cancels a gesture in progress.
 */
#include "app/compare/wipe_divider.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/compare/ab_true_difference_items.h"
#include "ui/shell/overlay_controls.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

WipeDividerState g_wipe_divider;
WipeLeftDrag g_wipe_left_drag;

namespace {

// Screen pixels, not multiplied by the interface scale; the hit test and the overlay band both use
// it, so they agree on the line's width.
constexpr float kLineReach = 20.0f;

WipeDrag s_drag;
bool s_right_turned = false;
// Negative until the first pointer movement, which the fade checks before it measures the rest
// time.
double s_mouse_moved_at = -1.0;
// -999 means no press is being timed; the tooltip code tests for it with < -998.
double s_press_time = -999.0;

// Projects the point onto the segment and clamps to its ends. For (0,0)-(10,0) and the point
// (13,4), k is 1.3 clamped to 1, so the distance is measured from (10,0) and is 5.
float SegmentDistance(const WipeSegment& s, float x, float y) {
  const float sx = s.b.x - s.a.x, sy = s.b.y - s.a.y, len2 = sx * sx + sy * sy;
  // A segment of no length would divide by zero below, so it counts as a point.
  if (len2 <= 0.0f) return std::hypot(x - s.a.x, y - s.a.y);
  const float k = std::clamp(((x - s.a.x) * sx + (y - s.a.y) * sy) / len2, 0.0f, 1.0f);
  return std::hypot(x - (s.a.x + k * sx), y - (s.a.y + k * sy));
}

// Scales the colour's own alpha instead of replacing it: 140 at 0.5 becomes 70, so translucent
// colours keep their proportion while fading.
std::uint32_t WithAlpha(std::uint32_t c, float alpha) {
  const std::uint32_t a = (c >> IM_COL32_A_SHIFT) & 0xFF;
  const std::uint32_t na = std::uint32_t(std::lround(float(a) * std::clamp(alpha, 0.0f, 1.0f)));
  return (c & ~IM_COL32_A_MASK) | (na << IM_COL32_A_SHIFT);
}

// Leaves the fade's alpha and the interaction time alone; the caller zeroes alpha itself.
void EndAll() {
  s_drag = WipeDrag();
  g_wipe_left_drag = WipeLeftDrag();
  g_wipe_rotation = WipeRotation();
  s_right_turned = false;
  g_wipe_divider.near_line = false;
  g_wipe_divider.dragging = false;
  g_wipe_divider.rotating = false;
}

}  // namespace

bool PointerNearWipe(const WipeSegment& line, WipePoint pivot, float handle_reach, float x, float y) {
  return SegmentDistance(line, x, y) < kLineReach || std::hypot(x - pivot.x, y - pivot.y) <= handle_reach;
}

void WipeDividerStep(const WipeDividerInputs& in) {
  const WipePicture& pic = in.picture;
  // Written as negated comparisons so that a NaN size also ends the step here.
  if (!in.ab_mode || in.ab_view != 1 || !(pic.width > 1.0f) || !(pic.height > 1.0f)) {
    EndAll();
    g_wipe_divider.alpha = 0.0f;
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  const float mx = io.MousePos.x, my = io.MousePos.y;
  const bool over_picture = mx >= pic.x && mx <= pic.x + pic.width && my >= pic.y && my <= pic.y + pic.height &&
                            ImGui::IsWindowHovered();
  // The disc is 40 px across at scale 1. At scale 1.5 the radius is 30 and the reach 39.
  const float radius = std::round(40.0f * 0.5f * in.scale);
  const float reach = std::round(6.0f * in.scale) + radius;
  WipeSegment line = WipeLineOnScreen(g_ab_swipe, g_ab_angle, pic);
  WipePoint pivot = WipePivotFor(g_wipe_pivot, g_ab_swipe, g_ab_angle, pic);
  const bool near = over_picture && PointerNearWipe(line, pivot, reach, mx, my);
  g_wipe_divider.near_line = near;
  // Reads the gestures as the previous frame left them, so a held drag keeps counting after the
  // pointer has left the line.
  if (near || s_drag.active || g_wipe_rotation.active) g_wipe_divider.interaction_time = in.now;
  if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) s_mouse_moved_at = in.now;

  // Double-click steps the angle; the release after it is not a click.
  if (near && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    // The second press of a double-click also reports as a click, so this case is tested first;
    // otherwise it would begin a drag.
    WipeDoubleClickAt(pic);
    s_drag = WipeDrag();
  } else if (near && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    s_drag = BeginWipeDrag(mx, my, pic);
  }
  if (s_drag.active && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    const float threshold = io.MouseDragThreshold;
    // Latches: once past the threshold, the drag goes on following the pointer even back at the
    // press point.
    if (!s_drag.moved && std::hypot(mx - s_drag.press_x, my - s_drag.press_y) >= threshold) s_drag.moved = true;
    if (s_drag.moved) MoveWipeTo(WipeDragPosition(s_drag, mx, my, g_ab_angle, pic), pic);
  }
  // Tests the button's state, not the release event, so a release outside the window ends the drag
  // too.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    s_drag = WipeDrag();
  }
  g_wipe_left_drag = {s_drag.active, s_drag.moved};

  // Right press turns the line about its pivot; a right click opens the menu.
  if (near && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    // A double-click or drag earlier in this frame may have moved the line, so the pivot is taken
    // afresh.
    pivot = WipePivotFor(g_wipe_pivot, g_ab_swipe, g_ab_angle, pic);
    BeginWipeRotationAt(pivot.x, pivot.y, mx, my, pic, in.scale);
    s_right_turned = false;
  }
  if (g_wipe_rotation.active && ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
    // A lock threshold of 0 gives the raw offset from the press; the 3 px test on either axis then
    // decides between click and turn.
    const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Right, 0.0f);
    if (std::fabs(d.x) > 3.0f || std::fabs(d.y) > 3.0f) s_right_turned = true;
    if (s_right_turned) StepWipeRotationAt(mx, my, pic, in.scale);
  }
  // The rotation ends wherever the button comes up; the menu opens only if the press never became
  // a turn.
  if (g_wipe_rotation.active && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
    if (!s_right_turned) ImGui::OpenPopup("ABSwipeContextMenu");
    g_wipe_rotation = WipeRotation();
    s_right_turned = false;
  }
  if (ImGui::BeginPopup("ABSwipeContextMenu")) {
    // Loading asks the user first; the menu closes while the chooser is open.
    const char* load = in.lock.b_holds_clip ? "Replace Version B..." : "Load Version B...";
    // Without a chooser the entry is disabled and cannot return true, so an empty function is
    // never called.
    if (ImGui::MenuItem(load, nullptr, false, bool(in.choose_b_file))) in.choose_b_file();
    RecordMenuItem(g_wipe_menu_drawn, load, false, bool(in.choose_b_file));
    if (ImGui::MenuItem("Load Version B Folder...", nullptr, false, bool(in.choose_b_folder))) in.choose_b_folder();
    RecordMenuItem(g_wipe_menu_drawn, "Load Version B Folder...", false, bool(in.choose_b_folder));
    ImGui::Separator();
    struct Preset {
      const char* label;
      float angle;
    };
    static const Preset presets[] = {{"Vertical split (0\xc2\xb0)", 0.0f},
                                     {"Horizontal split (90\xc2\xb0)", 90.0f},
                                     {"Diagonal split (45\xc2\xb0)", 45.0f},
                                     {"Diagonal split (135\xc2\xb0)", 135.0f}};
    for (const Preset& p : presets) {
      // Half a degree of tolerance: 89.6 still ticks the 90 degree entry.
      const bool on = std::fabs(g_ab_angle - p.angle) < 0.5f;
      if (ImGui::MenuItem(p.label, nullptr, on)) TurnWipeAboutPivot(p.angle, pic);
      RecordMenuItem(g_wipe_menu_drawn, p.label, on, true);
    }
    // The slider edits a copy, so the angle changes only through the turn about the pivot; its
    // right end, 360, is passed on as 0.
    float angle = g_ab_angle;
    if (ImGui::SliderFloat("Split angle", &angle, 0.0f, 360.0f, "%.0f\xc2\xb0"))
      TurnWipeAboutPivot(angle >= 360.0f ? 0.0f : angle, pic);
    RecordMenuItem(g_wipe_menu_drawn, "Split angle", false, true);
    ImGui::Separator();
    DrawFrameLockItems(in.lock, g_wipe_menu_drawn);
    ImGui::Separator();
    DrawAbTrueDifferenceItems(g_wipe_menu_drawn);
    ImGui::EndPopup();
  }
  g_wipe_divider.dragging = s_drag.active;
  g_wipe_divider.rotating = g_wipe_rotation.active;

  // Pointer feedback and the tooltip (for the first 2 s of a press).
  if ((near || s_drag.active || g_wipe_rotation.active) && over_picture) {
    const bool any_down = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseDown(ImGuiMouseButton_Right);
    // Stamped once per press: a button held from 10.0 s shows the tooltip until 12.0 s.
    if (any_down && s_press_time < -998.0) s_press_time = in.now;
    if (!any_down) s_press_time = -999.0;
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    if (!any_down || in.now - s_press_time < 2.0)
      ImGui::SetTooltip("Double-click: Change split angle\nRight-click: Rotate divider or open context menu\n"
                        "Left-click + drag: Move divider");
  } else {
    // Forgetting the press here restarts the 2 s if the pointer returns with the button still
    // held.
    s_press_time = -999.0;
  }

  // Fade: shown while it is handled, or paused, or the pointer moved lately.
  const bool wanted = g_wipe_rotation.active || s_drag.active ||
                      (over_picture && (!in.playing || (s_mouse_moved_at >= 0.0 && in.now - s_mouse_moved_at < 1.5)));
  // A full fade takes a quarter second. The frame time is capped at 1/30 s, so one long frame
  // changes alpha by at most 0.133.
  const float step = 4.0f * std::clamp(in.frame_dt, 0.0f, 1.0f / 30.0f);
  float& alpha = g_wipe_divider.alpha;
  alpha = wanted ? std::min(1.0f, alpha + step) : std::max(0.0f, alpha - step);

  // The drag, turn or menu above may have changed swipe and angle; drawing and overlay controls
  // must use the new place.
  line = WipeLineOnScreen(g_ab_swipe, g_ab_angle, pic);
  pivot = WipePivotFor(g_wipe_pivot, g_ab_swipe, g_ab_angle, pic);
  if (alpha > 0.0f) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(pic.x, pic.y), ImVec2(pic.x + pic.width, pic.y + pic.height), true);
    const std::uint32_t normal = ThemeU32(ThemeRole::ab_wipe_line);
    const std::uint32_t highlight = ThemeU32(ThemeRole::accent);
    const std::uint32_t line_col = WithAlpha(s_drag.active ? highlight : normal, alpha);
    dl->AddLine(ImVec2(line.a.x, line.a.y), ImVec2(line.b.x, line.b.y), line_col, 1.0f);
    const ImVec2 c(pivot.x, pivot.y);
    dl->AddCircleFilled(c, radius, WithAlpha(IM_COL32(0, 0, 0, 140), alpha), 48);
    dl->AddCircle(c, radius, line_col, 48, 1.0f);
    char label[16];
    // While dragging, the disc shows the rounded position: a swipe of 0.374 reads 37%.
    if (s_drag.active)
      std::snprintf(label, sizeof label, "%d%%", int(0.5f + std::clamp(100.0f * g_ab_swipe, 0.0f, 100.0f)));
    else
      std::snprintf(label, sizeof label, "A|B");
    ImFont* font = g_section_label_font ? g_section_label_font : ImGui::GetFont();
    const float size = std::round(0.75f * ImGui::GetFontSize());
    const ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0.0f, label);
    dl->AddText(font, size, ImVec2(std::round(c.x - 0.5f * ts.x), std::round(c.y - 0.5f * ts.y)),
                WithAlpha(ThemeU32(ThemeRole::ab_label_text), alpha), label);
    dl->PopClipRect();
  }

  // The line and its pivot take presses before the picture does.
  OverlayControl band;
  // Registered even at alpha 0, so a faded line can still be grabbed.
  band.kind = kOverlayWipeLine;
  band.shape = kOverlayBand;
  band.x0 = line.a.x, band.y0 = line.a.y, band.x1 = line.b.x, band.y1 = line.b.y;
  band.reach = kLineReach;
  band.cursor = kOverlayCursorMove;
  g_overlay_controls.push_back(band);
  OverlayControl disc;
  disc.kind = kOverlayWipeHandle;
  disc.shape = kOverlayCircle;
  disc.x0 = pivot.x, disc.y0 = pivot.y;
  disc.radius = radius;
  // The same 6 px margin as in the hit test above, so both accept the same disc.
  disc.reach = std::round(6.0f * in.scale);
  disc.cursor = kOverlayCursorMove;
  g_overlay_controls.push_back(disc);
}
