/*
 * Lays out and draws three equal status buttons with ImGui and, for the notes panel, a summary
 * line and a proportional bar beneath them. DrawStatusButtons places everything at absolute screen
 * positions measured from the cursor, then returns the click and the rectangles it used; applying
 * the click is left to the caller. The height, summary and segment functions are plain arithmetic
 * that the drawing also calls, so reserved space and drawn content come from the same numbers.
 * Most lengths are scaled first and then rounded to whole pixels.
 */
#include "ui/panels/status_buttons.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/panels/status_icons.h"
#include "ui/shell/theme_palette.h"

namespace {

float Scale(const StatusButtonsModel& m) { return m.scale > 0.0f ? m.scale : 1.0f; }
float R(float v) { return std::round(v); }

ThemeRole BgRole(int32_t status) {
  return status == 1 ? ThemeRole::review_approved_bg
         : status == 2 ? ThemeRole::review_not_approved_bg
                       : ThemeRole::review_pending_bg;
}
ThemeRole TextRole(int32_t status) {
  return status == 1 ? ThemeRole::review_approved_text
         : status == 2 ? ThemeRole::review_not_approved_text
                       : ThemeRole::review_pending_text;
}

// Keeps the colour channels and cuts only the alpha to 45% when disabled: an alpha of 255 becomes
// round(114.75) = 115.
ImU32 Dim(ImU32 c, bool enabled) {
  if (enabled) return c;
  const ImU32 a = (c >> IM_COL32_A_SHIFT) & 0xFF;
  return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::round(a * 0.45f)) << IM_COL32_A_SHIFT);
}

SessionUiRect Rect(float x0, float y0, float x1, float y1) { return SessionUiRect{x0, y0, x1, y1, true}; }

}  // namespace

// Must add up the same rows that DrawStatusButtons stacks. At scale 1 the buttons need 28 + 2 * 6
// = 40; the notes panel adds 12 for text, 8 for the bar and two gaps of 6, giving 72.
float StatusButtonsHeight(const StatusButtonsModel& model) {
  const float s = Scale(model);
  const float pad = R(6 * s), bh = R(28 * s);
  float h = bh + 2 * pad;
  if (model.notes_panel) h += R(12 * s) + R(8 * s) + 2 * pad;
  return h;
}

std::string StatusSummaryText(int32_t pending, int32_t approved, int32_t not_approved) {
  const int32_t total = pending + approved + not_approved, decided = approved + not_approved;
  // Whole-number division drops the fraction, so 2 decided of 3 reads 66%. A total below 1 gives 0
  // and avoids dividing by zero.
  const int32_t pct = total < 1 ? 0 : decided * 100 / total;
  return std::to_string(decided) + " / " + std::to_string(total) + (total == 1 ? " shot" : " shots") + " decided (" +
         std::to_string(pct) + "%)";
}

std::array<float, 3> StatusBarSegmentWidths(int32_t pending, int32_t approved, int32_t not_approved, float width,
                                            float gap) {
  std::array<float, 3> out = {0, 0, 0};
  const int32_t counts[3] = {pending, approved, not_approved};
  const int32_t total = pending + approved + not_approved;
  int n = 0, last = -1;
  // Finds how many segments will be drawn, which fixes the number of gaps, and which one comes
  // last.
  for (int i = 0; i < 3; ++i)
    if (counts[i] > 0) ++n, last = i;
  if (total < 1 || n == 0) return out;
  const float w = width - (n - 1) * gap;
  // A width that the gaps use up returns all zeros, and the drawing then skips every segment.
  if (w <= 0.0f) return out;
  float used = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (counts[i] <= 0) continue;
    // The last drawn segment takes what is left, so rounding never leaves the bar short of its
    // right end. Counts 1, 0, 2 with width 100 and gap 2 share 98: the first gets round(32.67) =
    // 33, the last 65.
    out[i] = i == last ? w - used : R(counts[i] * w / total);
    used += out[i];
  }
  return out;
}

StatusButtonsOut DrawStatusButtons(const StatusButtonsModel& model, float width) {
  StatusButtonsOut out;
  const float s = Scale(model);
  const float pad = R(6 * s), bh = R(28 * s), r = R(7 * s), fs = R(12 * s), bar_h = R(8 * s), bar_round = R(4 * s),
              seg_gap = R(2 * s), outline = std::max(R(s), 1.0f);
  const float total_h = StatusButtonsHeight(model);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float x0 = origin.x, y0 = origin.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  // Three buttons and two gaps fill the width. With width 400 and pad 6, 388 / 3 is floored to
  // 129.
  const float w = std::max(std::floor((width - 2 * pad) / 3), 1.0f);
  static const char* kIds[3] = {"##status_btn_not_approved", "##status_btn_pending", "##status_btn_approved"};
  for (int i = 0; i < 3; ++i) {
    const int32_t status = kStatusButtonStatus[i];
    const float bx0 = x0 + i * (w + pad);
    // The third button runs to the right edge and so absorbs the pixels lost to the floor: at
    // width 400 it starts at 270 and is 130 wide.
    const float bx1 = i == 2 ? x0 + width : bx0 + w;
    const float by0 = y0 + pad, by1 = y0 + pad + bh;
    ImGui::SetCursorScreenPos(ImVec2(bx0, by0));
    if (!model.enabled) ImGui::BeginDisabled();
    // ImGui does not accept a zero-sized invisible button, hence the minimum width of 1.
    const bool pressed = ImGui::InvisibleButton(kIds[i], ImVec2(std::max(bx1 - bx0, 1.0f), bh));
    // A disabled item normally reports no hover; the flag lets the tooltip appear there too.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (!model.enabled) ImGui::EndDisabled();
    if (pressed && model.enabled) out.clicked = status;
    if (hovered && !model.tooltips[i].empty()) ImGui::SetTooltip("%s", model.tooltips[i].c_str());
    out.buttons[i] = Rect(bx0, by0, bx1, by1);
    const bool is_current = model.enabled && status == model.lit_status;
    if (is_current) {
      dl->AddRectFilled(ImVec2(bx0, by0), ImVec2(bx1, by1), ThemeU32(BgRole(status)), pad);
    } else {
      const ImU32 fill = ThemeU32(model.enabled && hovered ? ThemeRole::field_bg_hovered : ThemeRole::field_bg);
      dl->AddRectFilled(ImVec2(bx0, by0), ImVec2(bx1, by1), fill, pad);
      dl->AddRect(ImVec2(bx0, by0), ImVec2(bx1, by1), ThemeU32(ThemeRole::field_border), pad, 0, outline);
    }
    // The lit button is filled with the status background colour, so icon and badge swap colours;
    // otherwise the badge would vanish into the fill.
    const ImU32 icon_col = Dim(ThemeU32(is_current ? BgRole(status) : TextRole(status)), model.enabled);
    const ImU32 badge_col = Dim(ThemeU32(is_current ? TextRole(status) : BgRole(status)), model.enabled);
    const ImU32 label_col = Dim(ThemeU32(is_current ? TextRole(status) : ThemeRole::text), model.enabled);
    const std::string& label = model.labels[i];
    const ImVec2 label_size = font->CalcTextSizeA(fs, 1e9f, 0.0f, label.c_str());
    const float bw = bx1 - bx0, cy = (by0 + by1) / 2;
    const float group = 2 * r + pad + label_size.x;
    const float label_top = R(cy - label_size.y / 2);
    // Intersected with the current clip, so a label too long for its button is cut at the button's
    // edge.
    dl->PushClipRect(ImVec2(bx0, by0), ImVec2(bx1, by1), true);
    // The badge is drawn only if it fits beside the label with padding on both sides. At scale 1 a
    // label 60 wide makes a group of 14 + 6 + 60 = 80 and needs a button of 92; anything narrower
    // shows the label alone.
    if (bw >= group + 2 * pad) {
      const float start = std::max(R(bx0 + (bw - group) / 2), bx0 + pad);
      const ImVec2 centre(start + r, cy);
      dl->AddCircleFilled(centre, r, badge_col, 24);
      const float icon = R(r * 1.3f);
      DrawStatusIcon(dl, ImVec2(R(centre.x - icon / 2), R(centre.y - icon / 2)), icon, icon_col, status);
      dl->AddText(font, fs, ImVec2(start + 2 * r + pad, label_top), label_col, label.c_str());
    } else {
      // A label wider than the button starts at the left padding, so its beginning stays readable
      // and its end is clipped.
      const float start = std::max(R(bx0 + (bw - label_size.x) / 2), bx0 + pad);
      dl->AddText(font, fs, ImVec2(start, label_top), label_col, label.c_str());
    }
    dl->PopClipRect();
  }
  if (model.notes_panel) {
    const std::string text = StatusSummaryText(model.pending, model.approved, model.not_approved);
    const float ty = y0 + pad + bh + pad;
    dl->AddText(font, fs, ImVec2(x0, ty), ThemeU32(ThemeRole::text_muted), text.c_str());
    const float tw = std::min(font->CalcTextSizeA(fs, 1e9f, 0.0f, text.c_str()).x, width);
    out.summary = Rect(x0, ty, x0 + tw, ty + fs);
    const float bar_y = ty + fs + pad;
    out.bar = Rect(x0, bar_y, x0 + width, bar_y + bar_h);
    const int32_t total = model.pending + model.approved + model.not_approved;
    if (total < 1) {
      dl->AddRectFilled(ImVec2(x0, bar_y), ImVec2(x0 + width, bar_y + bar_h), ThemeU32(ThemeRole::field_bg),
                        bar_round);
    } else {
      const std::array<float, 3> seg =
          StatusBarSegmentWidths(model.pending, model.approved, model.not_approved, width, seg_gap);
      const int32_t counts[3] = {model.pending, model.approved, model.not_approved};
      // Segments run in status order 0, 1, 2, unlike the buttons, whose order is 2, 0, 1.
      static const int32_t kSegStatus[3] = {0, 1, 2};
      static const char* kSegIds[3] = {"##StatusBarPending", "##StatusBarApproved", "##StatusBarNotApproved"};
      static const char* kSegNames[3] = {"Pending Shots", "Approved Shots", "Not Approved Shots"};
      float x = x0;
      for (int i = 0; i < 3; ++i) {
        // A skipped segment advances x by neither a width nor a gap, which matches how
        // StatusBarSegmentWidths counted the gaps.
        if (counts[i] <= 0 || seg[i] <= 0.0f) continue;
        dl->AddRectFilled(ImVec2(x, bar_y), ImVec2(x + seg[i], bar_y + bar_h), ThemeU32(BgRole(kSegStatus[i])),
                          bar_round);
        ImGui::SetCursorScreenPos(ImVec2(x, bar_y));
        // Serves only as a hover area for the tooltip; its click result is ignored.
        ImGui::InvisibleButton(kSegIds[i], ImVec2(std::max(seg[i], 1.0f), bar_h));
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s\n%d (%.0f%%)", kSegNames[i], counts[i], counts[i] * 100.0 / total);
        x += seg[i] + seg_gap;
      }
    }
  }
  out.whole = Rect(x0, y0, x0 + width, y0 + total_h);
  // The items above moved the cursor about. Going back to the origin and submitting one dummy of
  // the full size makes the layout continue below the whole block.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, total_h));
  return out;
}
