// The title row of a docked panel: the row at the top of a panel where its
// own tab bar, the panel chip and the title-row buttons (copy, pin, and the
// timeline's one-line switch) share one line. The docking layer reserves
// the row and names it for the window that draws the panel's body; the
// themed tab bar moves up into it, and the title-row buttons sit at its
// right end, slot 1 rightmost.
//
// UI thread only.
#pragma once

// The row reserved in a window (screen pixels): its rectangle, how many
// buttons sit right of the chip, and the y where the content under the row
// starts.
struct PanelTitleRowPlace {
  unsigned window = 0;  // the Dear ImGui id of the window it belongs to
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int buttons = 2;
  float content_y = 0;
};

// Set by the docking layer around the body of a panel; cleared after it.
void SetPanelHiddenTitleRow(const PanelTitleRowPlace& row);
void ClearPanelHiddenTitleRow();
// The current window's row, when it has one this frame.
bool PanelTitleRowIsHidden();
PanelTitleRowPlace PanelHiddenTitleRow();

// The gap between the row's squares: round(2 s), 2 without a scale.
float PanelTitleRowGap(float scale);
// The square of title-row button `slot` (1 rightmost, 2 left of it, ...)
// in a row [x0, x1] x [y0, y1] of height h: its right edge lies
// (g + h) x max(slot - 1, 0) left of the row's right end.
struct PanelRowSquare {
  float x0, y0, x1, y1;
};
PanelRowSquare PanelTitleRowSlot(const PanelTitleRowPlace& row, int slot, float scale);
// The chip's square: left of the `buttons` squares, inset 2 units.
PanelRowSquare PanelTitleRowChip(const PanelTitleRowPlace& row, float scale);
// Where a tab bar in the row must end: left of the chip and the buttons.
float PanelTitleRowTabsRight(const PanelTitleRowPlace& row, float scale);

// A panel's tab bar: in the panel's title row when the row is reserved in
// this window and nothing was drawn under it yet, else where the cursor is.
// Same contract as ImGui::BeginTabBar / EndTabBar.
// The bar moves up only when its tabs (as last drawn) fit there.
bool BeginThemedTabBar(const char* id, int flags = 0);
void EndThemedTabBar();
// A tab of such a bar, with the skin's tab metrics: a horizontal padding
// of round(6 s) and round(2 s) between tabs. ImGui::BeginTabItem's contract.
bool BeginThemedTabItem(const char* label, bool* open = nullptr, int flags = 0);
// The metrics, for layout checks.
float ThemedTabPaddingX(float scale);
float ThemedTabSpacingX(float scale);
