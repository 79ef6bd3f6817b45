/*
 * Covers the main viewport with a borderless, transparent modal while g_earlier_full has a
 * non-zero state, and keeps what that drawing reported in g_earlier_full_last. The status value is
 * built from those kept rectangles, so it describes the latest drawing and not a new layout. A
 * close asked for by the content is carried out only after the popup and its pushed styles are
 * unwound.
 */
#include "app/essential/earlier_full_picture.h"

#include <imgui.h>

#include <atomic>

#include "ui/shell/interface_level.h"

using nlohmann::json;

EarlierFullPictureLast g_earlier_full_last;

namespace {
json Rect(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return json::array({double(r.x0), double(r.y0), double(r.x1), double(r.y1)});
}
}  // namespace

void DrawEarlierFullPictureOverlay() {
  // The shown flag lets this run once more after the state has gone back to 0, because ImGui still
  // holds the popup open and it can only be closed from between its Begin and End.
  if (g_earlier_full.state == 0 && !g_earlier_full_last.shown) return;
  EarlierNotesUploadThumbs();
  const char* id = "##earlier_full_picture";
  if (g_earlier_full.state != 0 && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 0));
  EarlierFullPictureOutput out;
  bool drawn = false;
  if (ImGui::BeginPopupModal(id, nullptr,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
    if (g_earlier_full.state == 0) {
      ImGui::CloseCurrentPopup();
    } else {
      EarlierFullPictureModel m;
      const float s = g_dpi_scale.load();
      m.scale = s > 0 ? s : 1.0f;
      m.state = g_earlier_full.state;
      m.texture = g_earlier_full.texture;
      m.width = g_earlier_full.width;
      m.height = g_earlier_full.height;
      m.caption = g_earlier_full.caption;
      out = DrawEarlierFullPictureContent(m);
      drawn = true;
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  g_earlier_full_last.close_requested = out.close;
  // On the closing frame drawn is false, so this clears the flag and the early return applies from
  // the next frame on.
  g_earlier_full_last.shown = drawn && out.open;
  g_earlier_full_last.picture = out.image_rect;
  g_earlier_full_last.close = out.close_rect;
  if (out.close) CloseEarlierFullPicture();
}

json EarlierFullPictureStatus(const EarlierFullPicture& picture, const EarlierFullPictureLast& last) {
  if (picture.state == 0) return nullptr;
  const char* state = picture.state == 2 ? "ready" : picture.state == 3 ? "failed" : "loading";
  return {{"state", state},
          {"width", picture.width},
          {"height", picture.height},
          {"picture", Rect(last.picture)},
          {"close", Rect(last.close)}};
}

json EarlierFullPictureStatusJson() { return EarlierFullPictureStatus(g_earlier_full, g_earlier_full_last); }
