/*
 * Lays out the squares of a docked panel's title row and starts the panel's tab bar inside that
 * row when it can. The docking side stores one row in file state before the body is drawn and
 * clears it afterwards; the tab bar compares it with the current window and cursor. Square
 * positions are counted leftwards from the row's right end, and the same arithmetic tells the tab
 * bar where to stop.
 */
#include "ui/shell/panel_title_row.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/interface_level.h"

namespace {

PanelTitleRowPlace g_row;
bool g_row_set = false;

float Unit(float n, float s) { return s > 0.0f ? std::round(n * s) : n; }

float ScaleNow() { return g_dpi_scale.load(); }

}  // namespace

void SetPanelHiddenTitleRow(const PanelTitleRowPlace& row) {
  g_row = row;
  g_row_set = true;
}

// Only the flag drops and the old rectangle stays readable, so ask PanelTitleRowIsHidden before
// using PanelHiddenTitleRow.
void ClearPanelHiddenTitleRow() { g_row_set = false; }

// The window id must match, so a child window opened inside the body does not claim its parent's
// row.
bool PanelTitleRowIsHidden() {
  const ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindowRead() : nullptr;
  return g_row_set && w && w->ID == g_row.window && g_row.y1 > g_row.y0;
}

PanelTitleRowPlace PanelHiddenTitleRow() { return g_row; }

float PanelTitleRowGap(float scale) { return Unit(2.0f, scale); }

PanelRowSquare PanelTitleRowSlot(const PanelTitleRowPlace& row, int slot, float scale) {
  const float h = row.y1 - row.y0;
  const float g = PanelTitleRowGap(scale);
  const float right = row.x1 - (g + h) * static_cast<float>(std::max(slot - 1, 0));
  return {right - h, row.y0, right, row.y1};
}

PanelRowSquare PanelTitleRowChip(const PanelTitleRowPlace& row, float scale) {
  const float h = row.y1 - row.y0;
  const float g = PanelTitleRowGap(scale);
  // With x1 = 400, h = 20, a gap of 2 and two buttons, this gives 400 - (22 * 2 + 2) = 354, and
  // the inset chip spans 336 to 352.
  const float right = row.buttons < 1 ? row.x1 : row.x1 - ((h + g) * static_cast<float>(row.buttons) + g);
  const float i = Unit(2.0f, scale);
  const float a = std::max(1.0f, h - 2.0f * i);
  return {right - i - a, row.y0 + i, right - i, row.y0 + i + a};
}

float PanelTitleRowTabsRight(const PanelTitleRowPlace& row, float scale) {
  const float h = row.y1 - row.y0;
  const float g = PanelTitleRowGap(scale);
  // Counts the chip as one more square: the same row gives 400 - (22 * 3 + 2) = 332.
  return row.x1 - ((h + g) * static_cast<float>(std::max(row.buttons, 0) + 1) + g);
}

float ThemedTabPaddingX(float scale) { return Unit(6.0f, scale); }
float ThemedTabSpacingX(float scale) { return Unit(2.0f, scale); }

namespace {

float TabsNaturalWidth(const ImGuiTabBar* bar, float spacing) {
  float w = 0.0f;
  for (int i = 0; i < bar->Tabs.Size; ++i) w += bar->Tabs[i].ContentWidth + (i > 0 ? spacing : 0.0f);
  return w;
}

}  // namespace

namespace {

// The bar keeps the padding it began with for its labels: the skin's.
struct TabMetrics {
  explicit TabMetrics(float s) {
    const ImGuiStyle& st = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ThemedTabPaddingX(s), st.FramePadding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(ThemedTabSpacingX(s), st.ItemInnerSpacing.y));
  }
  ~TabMetrics() { ImGui::PopStyleVar(2); }
};

}  // namespace

bool BeginThemedTabBar(const char* id, int flags) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (w->SkipItems) return false;
  const float s = ScaleNow();
  const TabMetrics metrics(s);
  // Half a pixel of tolerance absorbs rounding; a cursor further from content_y means something
  // already stands under the row.
  if (!PanelTitleRowIsHidden() || std::fabs(w->DC.CursorPos.y - g_row.content_y) > 0.5f)
    return ImGui::BeginTabBar(id, flags);
  // At least one pixel wide, so a narrow panel cannot produce an inverted rectangle.
  const float right = std::max(w->DC.CursorPos.x + 1.0f, PanelTitleRowTabsRight(g_row, s));
  // Tabs whose labels would not fit left of the row's squares keep the
  // line under the row, where they have the panel's whole width.
  const ImGuiID bar_id = w->GetID(id);
  // Widths come from the bar's previous layout, so a bar not seen before goes into the row
  // unmeasured.
  if (const ImGuiTabBar* last = GImGui->TabBars.GetByKey(bar_id))
    if (last->Tabs.Size > 0 && TabsNaturalWidth(last, ThemedTabSpacingX(s)) > right - w->DC.CursorPos.x + 0.5f)
      return ImGui::BeginTabBar(id, flags);
  // The bar takes the row (a frame high, as its tabs are).
  const ImRect bb(ImVec2(w->DC.CursorPos.x, g_row.y0), ImVec2(right, g_row.y1));
  // Uses the id that BeginTabBar would derive, so the selected tab survives a move between the two
  // places and EndTabBar closes either.
  ImGuiTabBar* bar = GImGui->TabBars.GetOrAddByKey(bar_id);
  bar->ID = bar_id;
  return ImGui::BeginTabBarEx(bar, bb, static_cast<ImGuiTabBarFlags>(flags) | ImGuiTabBarFlags_IsFocused);
}

void EndThemedTabBar() { ImGui::EndTabBar(); }

bool BeginThemedTabItem(const char* label, bool* open, int flags) {
  const float s = ScaleNow();
  const ImGuiStyle& st = ImGui::GetStyle();
  // Dear ImGui measures each tab as it is submitted, after BeginThemedTabBar has popped its
  // metrics, so they are pushed again here.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ThemedTabPaddingX(s), st.FramePadding.y));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(ThemedTabSpacingX(s), st.ItemInnerSpacing.y));
  const bool shown = ImGui::BeginTabItem(label, open, static_cast<ImGuiTabItemFlags>(flags));
  ImGui::PopStyleVar(2);
  return shown;
}
