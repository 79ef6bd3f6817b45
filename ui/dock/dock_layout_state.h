// The dock space's layout as plain data: where each panel lives, the
// splitter sizes the user dragged, the front tab of each region, the
// enlarged panel. Pure code: laying the regions out over a work area and
// the text of the layout's own section in "imgui.ini".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/dock/dock_host.h"

struct DockPanelPlace {
  std::string id;
  DockRegion region = DockRegion::Left;
  bool open = true;
  bool floating = false;
  DockArea float_rect;  // zero size: not placed yet
  bool present = false;  // registered in this run (not saved): places read from
                         // a file for panels this build lacks are kept, not drawn
};

inline constexpr int kDockSplitCount = 3;  // left, right, bottom
enum class DockSplit : int { Left = 0, Right = 1, Bottom = 2 };

struct DockLayoutState {
  // Splitter sizes in pixels (width of a side, height of the bottom); below
  // 0 the factory plan decides, so an untouched layout follows the window.
  float split_px[kDockSplitCount] = {-1.0f, -1.0f, -1.0f};
  std::vector<DockPanelPlace> panels;  // tab order within a region is list order
  std::string front[5];                // front tab per region, by DockRegion
  std::string enlarged;
};

DockPanelPlace* FindPlace(DockLayoutState& s, std::string_view id);
const DockPanelPlace* FindPlace(const DockLayoutState& s, std::string_view id);

// Facts of the frame that the layout is laid over.
struct DockFrameInputs {
  DockArea work;             // the main viewport's work area
  float scale = 1.0f;        // the interface scale
  float top_bar_px = 0.0f;   // 0: no top bar
  float frame_height = 0.0f;
  float window_padding_y = 0.0f;
  bool overlay[5] = {};  // by DockRegion: the region is drawn over the viewer, not beside it
};

struct DockRects {
  DockArea space;  // the whole work area
  DockArea region[5];
  DockArea splitter[kDockSplitCount];  // the grab band of each split; zero when the split is folded
  float gap = 0.0f;
};

// The regions over the work area. A side or the bottom that holds no open
// docked panel folds into the centre; a split never leaves the centre (or
// a region) narrower than the minimum.
DockRects LayOutDock(const DockLayoutState& s, const DockFrameInputs& in);

// The splitter's size in pixels when its band is dragged to `pointer`
// (the pointer's x for the sides, y for the bottom), clamped as LayOutDock
// would.
float DraggedSplitPx(DockSplit split, const DockRects& rects, float pointer);

// Where a floating panel dragged with the pointer at (x, y) would dock: the
// band of a side or the bottom (the region's own rectangle, or a strip at
// that edge of the dock space while the region is folded). False over the
// viewer, the top bar and outside the dock space.
bool DropRegionAt(const DockRects& rects, float x, float y, DockRegion& region);

// The factory arrangement for the given panels: every panel in its default
// region, open, docked, the first of a region in front. Places of panels
// not in the list are kept as they are.
struct DockDefault {
  std::string id;
  DockRegion region;
};
DockLayoutState FactoryDockLayout(const DockLayoutState& now, const std::vector<DockDefault>& panels);

// Regions a panel may be moved into as a tab. The top band belongs to the
// top bar and the centre to the viewer.
bool DockRegionTakesTabs(DockRegion region);

// Moves a panel into a region's tabs (last, in front) or floats it at
// `at` (kept when zero-sized and it had a place). False for an unknown id
// or a region that takes no tabs.
bool MovePlace(DockLayoutState& s, std::string_view id, DockRegion region);
bool FloatPlace(DockLayoutState& s, std::string_view id, const DockArea& at);

// The open docked panels of a region in tab order, and the one in front
// (the first when the kept front tab is not among them).
std::vector<std::string> RegionTabs(const DockLayoutState& s, DockRegion region);
std::string FrontTab(const DockLayoutState& s, DockRegion region);

// The section "[VestrelDock][Layout]" of the interface settings file. An
// enlarged panel is not written: the kept layout is the one it goes back to.
inline constexpr const char* kDockSectionType = "VestrelDock";
inline constexpr const char* kDockSectionName = "Layout";
std::string DockSectionText(const DockLayoutState& s);
// One line of the section, without its line end. Unknown or malformed
// lines are skipped, so a file from another version still loads.
void ReadDockSectionLine(DockLayoutState& s, std::string_view line);
