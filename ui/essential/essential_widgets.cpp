/*
 * Supplies the scaled sizes, fitted pictures, flat buttons and JSON rectangles the essential
 * panels draw and report with. FlatButton lets ImGui handle the input through an invisible button
 * and paints over the item's rectangle itself, so the reported rectangle is the one that reacts to
 * clicks. DrawFittedImage relies on FitPictureInBox for its geometry.
 */
#include "ui/essential/essential_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/shell/theme_palette.h"

float EssentialPx(float n, float scale) { return std::round(n * (scale > 0.0f ? scale : 1.0f)); }

// Tries the full width first and falls back to the full height when the picture would be too tall.
// A 200 x 90 box at 16:9 would need a height of 112.5, so the picture becomes 160 x 90 with 20
// pixels free on each side.
FittedBox FitPictureInBox(ImVec2 min, ImVec2 max, float aspect) {
  const float a = aspect > 0.01f ? aspect : 1.7777778f;
  const float bw = max.x - min.x, bh = max.y - min.y;
  float w = bw, h = bw / a;
  if (h > bh) {
    h = bh;
    w = bh * a;
  }
  const float x = std::round(min.x + (bw - w) * 0.5f), y = std::round(min.y + (bh - h) * 0.5f);
  w = std::round(w);
  h = std::round(h);
  return {ImVec2(x, y), ImVec2(x + w, y + h)};
}

nlohmann::json EssentialRectJson(const SessionUiRect& r) {
  if (!r.drawn) return nullptr;
  return nlohmann::json::array(
      {static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1), static_cast<double>(r.y1)});
}

// Keeps one entry per input rectangle, with null for those not drawn, so positions match the input
// list.
nlohmann::json EssentialRectsJson(const std::vector<SessionUiRect>& rects) {
  nlohmann::json a = nlohmann::json::array();
  for (const SessionUiRect& r : rects) a.push_back(EssentialRectJson(r));
  return a;
}

namespace EssentialViewDetail {

namespace {

// Changes only the alpha byte: alpha 200 at 0.45 becomes 90.
ImU32 ScaleAlpha(ImU32 c, float f) {
  const ImU32 a = (c >> IM_COL32_A_SHIFT) & 0xFF;
  const ImU32 na = static_cast<ImU32>(std::clamp(std::round(a * f), 0.0f, 255.0f));
  return (c & ~IM_COL32_A_MASK) | (na << IM_COL32_A_SHIFT);
}

}  // namespace

bool FlatButton(const char* id, const char* label, ImVec2 size, ImU32 fill, ImU32 text, ImU32 border, float rounding,
                bool enabled, SessionUiRect* rect) {
  if (!enabled) ImGui::BeginDisabled();
  // The button is submitted even when disabled, so the layout does not shift and the rectangle is
  // still reported.
  const bool clicked = ImGui::InvisibleButton(id, size) && enabled;
  const bool hovered = enabled && ImGui::IsItemHovered();
  if (!enabled) ImGui::EndDisabled();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  if (rect) *rect = {a.x, a.y, b.x, b.y, true};
  if (hovered) {
    fill = ((fill >> IM_COL32_A_SHIFT) & 0xFF) == 0 ? ThemeU32(ThemeRole::raised_bg) : ScaleAlpha(fill, 0.85f);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if ((fill >> IM_COL32_A_SHIFT) & 0xFF) dl->AddRectFilled(a, b, fill, rounding);
  if ((border >> IM_COL32_A_SHIFT) & 0xFF) dl->AddRect(a, b, border, rounding, 0, 1.0f);
  if (!enabled) text = ScaleAlpha(text, 0.45f);
  const char* end = std::strstr(label, "##");
  if (!end) end = label + std::strlen(label);
  // Measured up to the "##", so the hidden part of the label does not push the text off centre.
  const ImVec2 ts = ImGui::CalcTextSize(label, end);
  const ImVec2 at(std::round(a.x + (b.x - a.x - ts.x) * 0.5f), std::round(a.y + (b.y - a.y - ts.y) * 0.5f));
  dl->AddText(at, text, label, end);
  return clicked;
}

void DrawFittedImage(ImDrawList* dl, ImVec2 min, ImVec2 max, std::uint64_t texture, float aspect, const ImU32* tint,
                     float rounding, ImVec2* out_min, ImVec2* out_max) {
  dl->AddRectFilled(min, max, ThemeU32(ThemeRole::thumb_placeholder), rounding);
  // Boxes of a pixel or less get no picture, and the optional outputs keep whatever the caller put
  // in them.
  if (max.x - min.x <= 1.0f || max.y - min.y <= 1.0f) return;
  const FittedBox f = FitPictureInBox(min, max, aspect);
  if (out_min) *out_min = f.min;
  if (out_max) *out_max = f.max;
  if (texture != 0)
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), f.min, f.max, ImVec2(0, 0),
                 ImVec2(1, 1), tint ? *tint : IM_COL32_WHITE);
}

}  // namespace EssentialViewDetail
