/*
 * Measures and draws the skin's rounded pills. Both kinds take their status icon from one drawer
 * shared through file state, and reserve its place even while none is installed. DrawSkinPill
 * sizes itself around its text, while DrawSkinStatusPill fills the rectangle it is given.
 */
#include "ui/shell/skin_pills.h"

#include <algorithm>
#include <cmath>

#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_fonts.h"

namespace {

SkinStatusIconDrawer g_status_icon = nullptr;

float R(float v) { return std::round(v); }

}  // namespace

// The fill and ink lookups below branch on the same numbers; a new status must be added to all
// three.
const char* SkinStatusWord(int status) {
  if (status == 1) return "Approved";
  if (status == 2) return "Not Approved";
  return "Pending";
}

ThemeRole SkinStatusFillRole(int status) {
  if (status == 1) return ThemeRole::review_approved_bg;
  if (status == 2) return ThemeRole::review_not_approved_bg;
  return ThemeRole::review_pending_bg;
}

ThemeRole SkinStatusInkRole(int status) {
  if (status == 1) return ThemeRole::review_approved_text;
  if (status == 2) return ThemeRole::review_not_approved_text;
  return ThemeRole::review_pending_text;
}

void SetSkinStatusIconDrawer(SkinStatusIconDrawer drawer) { g_status_icon = drawer; }

void SkinDrawStatusIcon(ImDrawList* dl, int status, ImVec2 top_left, float size, ImU32 colour) {
  if (g_status_icon) g_status_icon(dl, status, top_left, size, colour);
}

// With a null draw list it only measures, returning the rectangle it would draw. At scale 1 and
// text size 16.4 the icon is round(13.12) = 13 wide and takes 17 with its gap, so text 50 wide
// gives a pill of 8 + 17 + 50 + 8 = 83.
SkinPillRect DrawSkinPill(ImDrawList* dl, ImVec2 tl, const char* text, ImU32 fill, ImU32 ink, float scale,
                          int status) {
  const float s = scale > 0 ? scale : 1.0f;
  ImFont* font = ImGui::GetFont();
  const float size = 0.82f * SkinUnscaledFontSize();
  const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
  const float c = status >= 0 ? R(0.8f * size) : 0.0f;
  const float icon_part = status >= 0 ? c + R(4 * s) : 0.0f;
  const float bottom = R(tl.y + t.y + R(4 * s));
  const float right = R(tl.x + R(8 * s) + icon_part + t.x + R(8 * s));
  const SkinPillRect r{tl, ImVec2(right, bottom)};
  if (!dl) return r;
  dl->AddRectFilled(r.min, r.max, fill, (bottom - tl.y) / 2);
  if (status >= 0 && g_status_icon)
    g_status_icon(dl, status, ImVec2(R(tl.x + R(8 * s)), R((tl.y + bottom - c) / 2)), c, ink);
  dl->AddText(font, size, ImVec2(tl.x + R(8 * s) + icon_part, SkinTextTopIn(font, size, tl.y, bottom)), ink, text);
  return r;
}

// Neither clips nor measures against the rectangle, so the caller must leave room for icon, word
// and caret.
void DrawSkinStatusPill(ImDrawList* dl, ImVec2 mn, ImVec2 mx, int status, bool outlined, ImFont* font,
                        float font_size, float scale) {
  if (!dl) return;
  const float s = scale > 0 ? scale : 1.0f;
  if (!font) font = ImGui::GetFont();
  const ImU32 fill = ThemeU32(SkinStatusFillRole(status)), ink = ThemeU32(SkinStatusInkRole(status));
  const float radius = (mx.y - mn.y) / 2;
  dl->AddRectFilled(mn, mx, fill, radius);
  // At least one pixel, since a small scale would round the outline to nothing.
  if (outlined) dl->AddRect(mn, mx, ink, radius, 0, std::max(1.0f, R(s)));
  const float c = R(0.8f * font_size);
  const float x = R(mn.x + R(10 * s));
  const float cy = (mn.y + mx.y) / 2;
  if (g_status_icon) g_status_icon(dl, status, ImVec2(x, R(cy - c / 2)), c, ink);
  const char* word = SkinStatusWord(status);
  const float wx = x + c + R(4 * s);
  dl->AddText(font, font_size, ImVec2(wx, SkinTextTopIn(font, font_size, mn.y, mx.y)), ink, word);
  const float end = wx + font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, word).x;
  // Half the caret's width plus a gap of 6 past the word: at scale 1 a word ending at 87 puts the
  // centre at 4 + 87 + 6 = 97, and the caret spans 93.5 to 100.5.
  const float ccx = R(R(3.5f * s) + end + R(6 * s));
  const float hw = R(7 * s) / 2, hh = R(4 * s) / 2, ccy = R(cy);
  dl->AddTriangleFilled(ImVec2(ccx - hw, ccy - hh), ImVec2(ccx + hw, ccy - hh), ImVec2(ccx, ccy + hh), ink);
}
