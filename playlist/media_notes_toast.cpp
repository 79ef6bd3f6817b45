/*
 * Measures, places and draws the small notice with its optional Undo button in a single call. The
 * size comes from the text, MediaNotesToastPlace turns it into a rectangle, and that rectangle
 * fixes the window, the painting and the reported result. The skinned look paints its own
 * background and button on the draw list, while the plain one uses ordinary ImGui widgets. Nothing
 * is remembered here between calls: the caller gets the click and the rectangles back.
 */
#include "playlist/media_notes_toast.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

MediaNotesToastOut g_media_notes_toast_out;

namespace {
float R(float v) { return std::round(v); }
float ScaleOf(const MediaNotesToastModel& m) { return m.scale > 0.0f ? m.scale : 1.0f; }
}  // namespace

// In an area of 1000 by 600 at scale 1, a toast of 300 by 40 gets left 350 and top 544, so its
// rectangle ends at 650 and 584.
void MediaNotesToastPlace(const MediaNotesToastModel& m, float width, float height, float out[4]) {
  const float s = ScaleOf(m);
  const float margin = R(16 * s);
  const float l = m.area[0], t = m.area[1], r = m.area[2], b = m.area[3];
  const float spare_half = std::max(0.0f, ((r - l) - width) / 2);
  // The side margin shrinks when space is short: a 300 wide toast in a 310 wide area gets 5 on
  // each side instead of 16. If it is wider than the area, the bound is the left edge and the
  // excess runs out on the right.
  const float low = std::max(l, l + std::min(margin, spare_half));
  const float high = r - margin - width;
  float left = R((l + r) / 2 - width / 2);
  left = std::min(left, high);
  left = std::max(left, low);  // the low bound wins
  float top = b - margin - height;
  top = std::max(top, t);
  out[0] = left;
  out[1] = top;
  out[2] = R(left + width);
  out[3] = R(top + height);
}

MediaNotesToastOut DrawMediaNotesToast(const MediaNotesToastModel& m) {
  MediaNotesToastOut out;
  // A faded or empty toast opens no window and returns zeroed rectangles with drawn false.
  if (m.alpha <= 0.0f || m.text.empty()) return out;
  const float s = ScaleOf(m);
  const float pad_x = R(12 * s), pad_y = R(8 * s), gap = R(14 * s);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text_size = ImGui::CalcTextSize(m.text.c_str());
  const ImVec2 undo_size = ImGui::CalcTextSize("Undo");
  // Only the plain button adds frame padding to its width; the skinned one is bare text with a
  // hand-made hit area.
  const float undo_part = m.withUndo ? undo_size.x + (m.skinned ? 0.0f : 2 * style.FramePadding.x) + gap : 0.0f;
  const float width = R(undo_part + text_size.x + 2 * pad_x);
  const float height = R(std::max(text_size.y, undo_size.y) + 2 * pad_y);
  float place[4];
  MediaNotesToastPlace(m, width, height, place);

  ImGui::SetNextWindowPos(ImVec2(place[0], place[1]), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(place[2] - place[0], place[3] - place[1]), ImGuiCond_Always);
  // The skinned look paints its own box below, so the window's background is made fully
  // transparent.
  ImGui::SetNextWindowBgAlpha(m.skinned ? 0.0f : 0.85f);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(m.alpha, 0.01f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad_x, pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.skinned ? 0.0f : 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, m.skinned ? 0.0f : style.WindowBorderSize);
  // Lets the window be as small as the computed rectangle; the style's minimum size could
  // otherwise enlarge it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoCollapse;
  if (ImGui::Begin("##MediaNotesToast", nullptr, flags)) {
    // The window does not take focus when it appears, so it is raised on each draw to stay above
    // the others.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 p0(place[0], place[1]), p1(place[2], place[3]);
    if (m.skinned) {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(p0, p1, ThemeU32(ThemeRole::raised_bg), pad_y);
      dl->AddRect(p0, p1, ThemeU32(ThemeRole::field_border), pad_y, 0, std::max(R(s), 1.0f));
      const float mid = (p0.y + p1.y) / 2;
      dl->AddText(ImVec2(p0.x + pad_x, R(mid - text_size.y / 2)), ThemeU32(ThemeRole::text), m.text.c_str());
      if (m.withUndo) {
        const float ux = R(p1.x - pad_x - undo_size.x);
        // The hit area reaches 4 scaled pixels past the word on both sides and spans the toast's
        // full height.
        const float bx0 = ux - R(4 * s), bx1 = bx0 + undo_size.x + R(8 * s);
        ImGui::SetCursorScreenPos(ImVec2(bx0, p0.y));
        out.undoClicked = ImGui::InvisibleButton("##media_notes_undo", ImVec2(bx1 - bx0, p1.y - p0.y));
        // Painted before the word, because the draw list stacks in call order and the highlight
        // would cover it.
        if (ImGui::IsItemHovered())
          dl->AddRectFilled(ImVec2(bx0, p0.y), ImVec2(bx1, p1.y), ThemeU32(ThemeRole::tool_bg_hover), R(4 * s));
        dl->AddText(ImVec2(ux, R(mid - undo_size.y / 2)), ThemeU32(ThemeRole::accent), "Undo");
        out.undoRect[0] = bx0;
        out.undoRect[1] = p0.y;
        out.undoRect[2] = bx1;
        out.undoRect[3] = p1.y;
      }
    } else {
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(m.text.c_str());
      if (m.withUndo) {
        ImGui::SameLine(0.0f, gap);
        out.undoClicked = ImGui::SmallButton("Undo");
        // These calls refer to the last item, so they have to follow the button directly.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        out.undoRect[0] = a.x;
        out.undoRect[1] = a.y;
        out.undoRect[2] = b.x;
        out.undoRect[3] = b.y;
      }
    }
  }
  // ImGui requires End even when Begin returned false, and the pop count must equal the five
  // pushes above.
  ImGui::End();
  ImGui::PopStyleVar(5);
  out.drawn = true;
  for (int i = 0; i < 4; ++i) out.rect[i] = place[i];
  return out;
}
