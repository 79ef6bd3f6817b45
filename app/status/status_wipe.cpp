/*
 * Turns the viewer's globals into JSON for the status reply. WipeStatusJson copies the wipe's
 * state into a WipeStatusInputs and hands it to WipeStatusJsonFor, which does the geometry and
 * touches no global itself. RegisterWipeStatusBlocks stores lambdas, so the values are read when a
 * reply is built and not at registration. The three PaintOver functions are not registered here:
 * they return objects for their caller to place.
 */
#include "app/status/status_wipe.h"

#include <imgui.h>

#include <cmath>

#include "app/compare/ab_true_difference_items.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "app/review/paint_state.h"
#include "app/review/stroke_masks.h"
#include "app/review/viewport_annotations.h"
#include "app/viewer/viewport_picture.h"
#include "render/grading_shader.h"
#include "review/onion_skin.h"

using nlohmann::json;


namespace {

// Widening is exact, so the reply shows the float's real value: 0.1f comes out as
// 0.10000000149011612.
double D(float v) { return static_cast<double>(v); }

}  // namespace

json WipeStatusJsonFor(const WipeStatusInputs& in) {
  const WipePicture& pic = in.picture;
  // Written as !(size > 1) so that a NaN size also gives null, which size <= 1 would let through.
  if (!in.ab_mode || in.ab_view != 1 || !(pic.width > 1.0f) || !(pic.height > 1.0f)) return nullptr;
  const bool rotating = in.rotation_active && in.right_button_down;
  const WipePoint p = WipePivotFor(in.pivot, in.swipe, in.angle, pic);
  const WipeSegment line = WipeLineOnScreen(in.swipe, in.angle, pic);
  const float dx = line.b.x - line.a.x, dy = line.b.y - line.a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Distance from the handle to the endless line through a and b: the cross product divided by the
  // length. For a (0,0), b (0,100) and p (3,50) it is |3*100 - 50*0| / 100 = 3. A line of zero
  // length would divide by zero, so the plain distance to a is used.
  const float dist = len > 0.0f ? std::fabs((p.x - line.a.x) * dy - (p.y - line.a.y) * dx) / len
                                : std::sqrt((p.x - line.a.x) * (p.x - line.a.x) + (p.y - line.a.y) * (p.y - line.a.y));
  return json{{"swipe", D(in.swipe)},
              {"angle", D(in.angle)},
              {"line", json::array({D(line.a.x), D(line.a.y), D(line.b.x), D(line.b.y)})},
              {"handle", json::array({D(p.x), D(p.y)})},
              {"handle_to_line_px", D(dist)},
              {"pivot_sampled", json::array({D(in.pivot.u), D(in.pivot.v)})},
              {"picture", json::array({D(pic.x), D(pic.y), D(pic.width), D(pic.height)})},
              {"flip_h", pic.flip_h},
              {"flip_v", pic.flip_v},
              {"rotation", pic.rotation},
              {"dragging", in.drag.dragging},
              {"moving", in.drag.moving},
              {"rotating", rotating}};
}

// The rotation is brought into 0 to 3 even when the stored value is negative: -1 gives (-1 + 4) %
// 4 = 3.
json WipeStatusJson() {
  WipeStatusInputs in;
  in.ab_mode = g_ab_mode_on.load();
  in.ab_view = g_viewer_compare.ab_view;
  in.swipe = g_ab_swipe;
  in.angle = g_ab_angle;
  // The flips and rotation the viewer's last draw used.
  in.picture = {g_picture_rect.x, g_picture_rect.y, g_picture_rect.w, g_picture_rect.h,
                gdata.flip_h,     gdata.flip_v,     (gdata.rotation % 4 + 4) % 4};
  in.pivot = g_wipe_pivot;
  in.drag = g_wipe_left_drag;
  in.rotation_active = g_wipe_rotation.active;
  // The context test must come before IsMouseDown, which reads the current ImGui context.
  in.right_button_down = in.rotation_active && ImGui::GetCurrentContext() && ImGui::IsMouseDown(ImGuiMouseButton_Right);
  return WipeStatusJsonFor(in);
}

json PaintOverOnionJson(const OnionSkinSettings& settings, bool on) {
  json onion = OnionSkinToJson(settings);
  onion["on"] = on;
  // OnionGhosts is not called while the switch is off.
  onion["ghosts"] = on ? OnionGhosts(settings).size() : 0;
  return onion;
}

json PaintOverHoldJson() {
  return json{{"value", g_paint_hold},
              {"drawn", json::array({g_paint_held_drawn[0], g_paint_held_drawn[1]})},
              {"held_frames", json::array({g_paint_held[0].held.size(), g_paint_held[1].held.size()})},
              {"index_builds", g_paint_held[0].rebuilds + g_paint_held[1].rebuilds}};
}

json PaintOverMasksJson() {
  const StrokeMaskTally t = TallyStrokeMasks();
  const StrokeMaskCounters& c = g_stroke_mask_counters;
  // Each entry is a pair that starts with a string, which is why nlohmann builds an object here
  // and not an array.
  const json live = {{"active", g_live_stroke.active != 0},
                     {"starts", c.live_starts},
                     {"updates", g_live_stroke.updates},
                     {"pieces_total", g_live_stroke.piecesFixed},
                     {"uploaded_px_last", c.uploaded_px_last},
                     {"uploaded_px_total", c.uploaded_px_total},
                     {"w", g_live_tex.w},
                     {"h", g_live_tex.h}};
  return json{{"kept", t.kept},
              {"empty_kept", t.empty_kept},
              {"built_last_frame", c.built_this_frame},
              {"built_total", c.built_total},
              {"warmed_total", c.warmed_total},
              {"kept_for_notes", t.kept_for_notes},
              {"live", live}};
}

void RegisterWipeStatusBlocks(StatusBlockBuilders& blocks) {
  blocks.Set("wipe", [] { return WipeStatusJson(); });
  blocks.Set("wipe_menu", [] { return DrawnMenuJson(g_wipe_menu_drawn); });
}
