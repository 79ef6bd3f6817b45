/*
 * Places and draws a clickable text on B's side of the picture while compare is on and B is empty,
 * and opens the file chooser for B. PlaceCompareInvitation decides visibility and position without
 * drawing; DrawCompareInvitation measures the text, calls it, registers the click area and runs
 * the caller's `choose`.
 */
#include "app/compare/compare_invitation.h"

#include <imgui.h>

#include <algorithm>

#include "app/core/log.h"
#include "app/core/native_dialog.h"
#include "ui/shell/overlay_controls.h"
#include "app/compare/track_b_drop.h"
#include "compare/ab_labels.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_scale.h"

namespace {

const char* const kInvitation = "Double-click or drop a plate here to compare";

}  // namespace

CompareInvitationBox PlaceCompareInvitation(const CompareInvitationFacts& f, float text_w, float text_h,
                                            float inset) {
  CompareInvitationBox box;
  if (!f.ab_mode || !f.track_b_empty || f.presentation || f.picture_w <= 1 || f.picture_h <= 1) return box;
  float cx = 0, cy = 0;
  if (!ViewportBSideCentre(f.wipe_position, f.wipe_angle, f.flip_h, f.flip_v, f.rotation, &cx, &cy))
    return box;
  // The centre is a fraction of the picture. For a picture 1000 wide at 0, cx 0.95, a text 300
  // wide and an inset of 8, x is 800 and is then pulled back to 692.
  const float x = f.picture_x + cx * f.picture_w - 0.5f * text_w;
  const float y = f.picture_y + cy * f.picture_h - 0.5f * text_h;
  // Left and top win when the picture is narrower than the text.
  box.x = std::max(std::min(x, f.picture_x + f.picture_w - inset - text_w), f.picture_x + inset);
  box.y = std::max(std::min(y, f.picture_y + f.picture_h - inset - text_h), f.picture_y + inset);
  box.shown = true;
  return box;
}

void DrawCompareInvitation(const CompareInvitationFacts& f, const std::function<void()>& choose) {
  const float s = g_dpi_scale.load();
  const ImVec2 text = ImGui::CalcTextSize(kInvitation);
  const CompareInvitationBox box = PlaceCompareInvitation(f, text.x, text.y, 8.0f * s);
  if (!box.shown) return;
  // The rotation is brought into 0 to 3, since % keeps the sign in C++: -1 becomes 3.
  g_viewport_b_hint = {true,          f.picture_x, f.picture_y, f.picture_w, f.picture_h, f.wipe_position,
                       f.wipe_angle,  f.flip_h,    f.flip_v,    (f.rotation % 4 + 4) % 4};
  // The click area reaches beyond the text by this much on each side.
  const float grow = 8.0f * s;
  const OverlayControl control =
      OverlayAddRect(g_overlay_controls, kOverlayEmptyBHint, box.x - grow, box.y - grow,
                     box.x + text.x + grow, box.y + text.y + grow, s, kOverlayCursorHand);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool hovered = f.picture_hovered && OverlayControlTakes(control, mouse.x, mouse.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered)
    dl->AddRect(ImVec2(control.x0, control.y0), ImVec2(control.x1, control.y1), ThemeU32(ThemeRole::border),
                4.0f * s);
  dl->AddText(ImVec2(box.x, box.y), ThemeU32(hovered ? ThemeRole::text : ThemeRole::text_disabled),
              kInvitation);
  // ImGui reports the second press of a double-click as a click too; leaving it out keeps `choose`
  // from running twice.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && choose)
    choose();
}

void ChooseVersionBFile(std::function<void(const std::string& path)> put_on_b) {
  NativeDialogRequest request;
  request.name = "Load Version B";
  request.kind = NativeDialogKind::Open;
  // `put_on_b` is captured by copy, so the callback does not depend on this call's parameter. An
  // empty path list changes nothing.
  const bool started = StartNativeDialog(request, [put_on_b](std::vector<std::string> paths) {
    if (!paths.empty() && put_on_b) put_on_b(paths.front());
  });
  if (!started)
    LogMsg("[A/B] the chooser of a version for B did not open (another dialog is open, or none exists)");
}
