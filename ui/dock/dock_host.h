// The docking layer every panel draws into. Dear ImGui 1.86 has no dock
// nodes, so the main window's work area is split here into the regions of
// the factory arrangement: the top bar, the left and right side panels, the
// bottom timeline and the viewer in the centre. Panels registered with a
// region are drawn as tabs of that region; the user drags the splitters,
// moves a panel to another region or floats it, enlarges one panel over the
// whole dock space and puts it back. The top bar and the viewer are not
// tabs: their owners ask for their rectangles and draw them themselves.
//
// UI thread only. The layout state itself is pure (dock_layout_state.h) and
// is kept in the project's own section of "imgui.ini".
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class DockRegion : int { Top = 0, Left = 1, Right = 2, Bottom = 3, Centre = 4 };

// Screen rectangle in pixels.
struct DockArea {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// The body of a panel: drawn inside the panel's window (Begin/End are the
// host's), below the tab row. `copy_window` is empty for the panel itself
// and the copy's window name when a panel copy draws the same body.
using DockPanelBody = std::function<void(const std::string& copy_window)>;

struct DockPanelSpec {
  std::string id;     // the panel window's name, unique ("Media & Session")
  std::string title;  // the tab's text; the id when empty
  DockRegion region = DockRegion::Left;  // where the factory arrangement puts it
  DockPanelBody body;
  bool closable = true;  // the panel chip offers Close
  bool open = true;      // shown until the user closes it
  // The panel's own square buttons at the right end of its title row
  // (copy in slot 1, pin in slot 2: DrawTitleBarButton), right of the
  // chip; may be empty. `row_buttons` is how many slots they take.
  std::function<void()> title_buttons;
  int row_buttons = 2;
};

// Adds a panel (or replaces the body and title of one with the same id; its
// place, set by the user or a saved layout, is kept). Call before the frame
// that first draws it, typically once at start-up.
void RegisterDockPanel(const DockPanelSpec& spec);
void UnregisterDockPanel(const std::string& id);

// Shown or closed by the Window menu and automation; false for unknown ids.
bool SetDockPanelOpen(const std::string& id, bool open);
bool DockPanelOpen(const std::string& id);
bool DockPanelRegistered(const std::string& id);
// The tab's text ("label###identity" shows the label); false for unknown ids.
bool SetDockPanelTitle(const std::string& id, const std::string& title);

// The top bar's wanted height in pixels (0: no top bar, its band folds into
// the regions below). Set by the top bar's owner each frame before the host.
void SetDockTopBarHeight(float px);

// Once per frame, after ImGui::NewFrame and before any panel: lays out the
// regions over the main viewport's work area (`fullscreen`: the whole
// viewport) and draws the splitters. The viewer and the top bar may then ask
// for their rectangles.
void DockHostBegin(bool fullscreen);
// Once per frame after the viewer: draws every open panel as a tab of its
// region, the floating panels and the enlarged one.
void DockHostDrawPanels();

// This frame's rectangles (zero size when the region holds nothing).
DockArea DockTopBarRect();
DockArea DockViewerRect();
DockArea DockRegionRect(DockRegion region);
// The whole dock space (the work area the regions share).
DockArea DockSpaceRect();

// While panels are overlays (auto-hidden, or the window in full screen), a
// region gives up its band to the viewer and its front panel is drawn over
// it at `rect` instead (its slide-in place this frame; the body is drawn
// only while `rect` overlaps the work area). Set each frame before
// DockHostBegin; `overlay` false puts the region back in its band.
void SetDockRegionOverlay(DockRegion region, bool overlay, const DockArea& rect);

// Back to the factory arrangement: splits, regions, tabs, no floating or
// enlarged panel. Applied at the next DockHostBegin.
void ResetDockLayout();

// The bottom band's wanted height in pixels (kept to the region minimum
// when laid out), as if its splitter had been dragged there.
void SetDockBottomHeight(float px);

// Move a panel to a region's tabs or float it; enlarge or put back.
bool MoveDockPanel(const std::string& id, DockRegion region);
bool FloatDockPanel(const std::string& id);
bool ToggleEnlargeDockPanel(const std::string& id);
std::string EnlargedDockPanel();  // empty when none

// What the last frame drew, for "windows" and the status blocks.
struct DockPanelFacts {
  std::string id;
  std::string title;
  DockRegion region = DockRegion::Left;
  bool open = false;
  bool floating = false;
  bool enlarged = false;
  bool on_screen = false;  // its window was drawn last frame (the front tab)
  DockArea rect;
  DockArea tab_row;           // the row of tabs and the chip above the body
  unsigned body_window = 0;   // the ImGui id of the body's child window, 0 when not drawn
};
std::vector<DockPanelFacts> DockPanelsNow();

// The panel chip of the last frame: the one whose menu is open, else the
// last one drawn; with the open menu's items and where they were drawn.
struct DockChipFacts {
  std::string panel;
  DockArea rect;
  int frame = -1;
  bool menu_open = false;
  bool enlarged = false;
  // What the chip's menu offers: "Move", "Enlarge" or "Put back", "Close".
  bool offers_move = false, offers_enlarge = false, offers_close = false;
  struct Item {
    std::string label;
    DockArea rect;
  };
  std::vector<Item> items;
};
DockChipFacts DockChipNow();

// Counted since start: panels enlarged, put back, splits reset by a
// double-click, layouts reset to the factory arrangement.
struct DockCounters {
  unsigned enlarges = 0, restores = 0, splitter_resets = 0, resets = 0;
};
DockCounters DockCountersNow();

// Short lowercase names of the regions ("top", "left", "right", "bottom",
// "centre") as automation and the layout section spell them.
const char* DockRegionName(DockRegion region);
bool DockRegionFromName(const std::string& name, DockRegion& region);
