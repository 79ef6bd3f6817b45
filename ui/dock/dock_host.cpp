/*
 * Keeps the window's docked, floating and enlarged panels in one shared state, Host(), and draws
 * them with ImGui. A frame is DockHostBegin, which applies a pending reset and lays out the
 * rectangles, then DockHostDrawPanels, which draws into them. A panel has two records: a spec with
 * its drawing callbacks, held while it is registered, and a place in the layout state, which
 * outlives the spec. Menu clicks, tab clicks and drops only queue intents while panels are drawn;
 * ApplyIntents carries them out at the end, so their effect shows in the next frame.
 */
#include "ui/dock/dock_host.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/dock/dock_host_detail.h"
#include "ui/dock/dock_layout_state.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/panel_title_row.h"
#include "ui/shell/view_copies.h"
#include "ui/shell/view_copy_windows.h"

namespace dock_detail {

DockHostData& Host() {
  static DockHostData d;
  return d;
}

}  // namespace dock_detail

using dock_detail::DockIntent;
using dock_detail::Host;

namespace {

int Index(DockRegion r) { return static_cast<int>(r); }

// The pointer leads into Host().specs, so do not keep it across a call that registers or
// unregisters a panel.
DockPanelSpec* FindSpec(const std::string& id) {
  for (DockPanelSpec& s : Host().specs)
    if (s.id == id) return &s;
  return nullptr;
}

std::vector<DockDefault> Defaults() {
  std::vector<DockDefault> d;
  for (const DockPanelSpec& s : Host().specs) d.push_back({s.id, s.region});
  return d;
}

const char* Title(const DockPanelSpec& s) { return s.title.empty() ? s.id.c_str() : s.title.c_str(); }

// A scale of zero or below reads as 1, so sizes multiplied by it never collapse.
float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0.0f ? s : 1.0f;
}

// Panel copies of the table's views draw the panel's own body.
void InstallCopyContent(const DockPanelSpec& spec) {
  for (int i = 0; i < kDockViewCount; ++i) {
    const DockView v = static_cast<DockView>(i);
    const DockViewRow& row = DockViewRowOf(v);
    // The view's row is matched by its title against the panel's id, not against the panel's
    // title. The lambda holds its own copy of the body, so registering the panel again has to
    // install the content again.
    if (row.copyable && spec.id == row.title && spec.body) {
      DockPanelBody body = spec.body;
      SetViewCopyContent(v, [body](const std::string& window) { body(window); });
    }
  }
}

constexpr ImGuiWindowFlags kDockedFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

void RegisterDockPanel(const DockPanelSpec& spec) {
  if (spec.id.empty()) return;
  auto& h = Host();
  // Registering a known id replaces its texts, callbacks and closable flag but keeps the spec's
  // region and open values. The place is not moved or reopened either, so the user's layout
  // survives.
  if (DockPanelSpec* old = FindSpec(spec.id)) {
    old->title = spec.title;
    old->body = spec.body;
    old->closable = spec.closable;
    old->title_buttons = spec.title_buttons;
    old->row_buttons = spec.row_buttons;
  } else {
    h.specs.push_back(spec);
  }
  DockPanelPlace* place = FindPlace(h.state, spec.id);
  if (!place) {
    // Not in a saved layout: it joins its factory region.
    DockPanelPlace p;
    p.id = spec.id;
    // A region that cannot hold tabs falls back to Left.
    p.region = DockRegionTakesTabs(spec.region) ? spec.region : DockRegion::Left;
    p.open = spec.open;
    h.state.panels.push_back(p);
    place = &h.state.panels.back();
  }
  place->present = true;
  // The spec is looked up again because push_back may have moved the elements. It is always found
  // here, since the id was either updated or added above.
  InstallCopyContent(*FindSpec(spec.id));
}

void UnregisterDockPanel(const std::string& id) {
  auto& h = Host();
  h.specs.erase(std::remove_if(h.specs.begin(), h.specs.end(), [&](const DockPanelSpec& s) { return s.id == id; }),
                h.specs.end());
  // The place is kept and only marked absent, so a panel registered again under this id returns to
  // its old region and open state.
  if (DockPanelPlace* p = FindPlace(h.state, id)) p->present = false;
  if (h.state.enlarged == id) h.state.enlarged.clear();
}

bool SetDockPanelOpen(const std::string& id, bool open) {
  DockPanelPlace* p = FindPlace(Host().state, id);
  // Both records are needed: a place left by an unregistered panel cannot be opened or closed.
  if (!p || !FindSpec(id)) return false;
  p->open = open;
  if (!open && Host().state.enlarged == id) Host().state.enlarged.clear();
  // Opening a docked panel also brings its tab to the front; otherwise it could open hidden behind
  // another tab.
  if (open && !p->floating) Host().state.front[Index(p->region)] = id;
  return true;
}

bool DockPanelOpen(const std::string& id) {
  const DockPanelPlace* p = FindPlace(Host().state, id);
  return p && p->present && p->open;
}

bool DockPanelRegistered(const std::string& id) { return FindSpec(id) != nullptr; }

bool SetDockPanelTitle(const std::string& id, const std::string& title) {
  DockPanelSpec* s = FindSpec(id);
  if (!s) return false;
  s->title = title;
  return true;
}

void SetDockTopBarHeight(float px) { Host().top_bar_px = std::max(0.0f, px); }

// Only sets a flag. The next DockHostBegin swaps the layout before it computes rectangles, so a
// reset asked for while drawing does not change places in use.
void ResetDockLayout() { Host().reset_pending = true; }

void SetDockRegionOverlay(DockRegion region, bool overlay, const DockArea& rect) {
  auto& h = Host();
  // The setting stays until the next call for this region. DockHostBegin reads the flag and
  // DrawDockedRegion reads both values, so set them before DockHostBegin for the two to agree
  // within a frame.
  h.overlay[Index(region)] = overlay;
  h.overlay_rect[Index(region)] = rect;
}

bool MoveDockPanel(const std::string& id, DockRegion region) {
  if (!FindSpec(id)) return false;
  return MovePlace(Host().state, id, region);
}

bool FloatDockPanel(const std::string& id) {
  if (!FindSpec(id)) return false;
  auto& h = Host();
  // The floating rectangle is chosen in order: the panel's last floating one, then where it was
  // last drawn, then a centred default. With a space 1920 wide from x = 0 at scale 1, the default
  // is 420 wide at x = 0.5 * (1920 - 420) = 750.
  DockArea at;
  for (const DockPanelFacts& f : h.facts)
    if (f.id == id && f.on_screen) at = f.rect;
  const DockPanelPlace* p = FindPlace(h.state, id);
  if (p && p->float_rect.w > 0.0f) at = p->float_rect;
  if (at.w <= 0.0f || at.h <= 0.0f) {
    const float s = Scale();
    at = {h.rects.space.x + 0.5f * (h.rects.space.w - 420.0f * s), h.rects.space.y + 0.5f * (h.rects.space.h - 520.0f * s),
          420.0f * s, 520.0f * s};
  }
  if (!FloatPlace(h.state, id, at)) return false;
  h.focus_next = id;
  return true;
}

void SetDockBottomHeight(float px) {
  // Zero and negative heights are ignored, because a negative split size stands for the factory
  // size.
  if (px > 0.0f) Host().state.split_px[static_cast<int>(DockSplit::Bottom)] = std::round(px);
}

bool ToggleEnlargeDockPanel(const std::string& id) {
  auto& h = Host();
  // Putting back needs no checks, so it works even for a panel that has since closed. Enlarging
  // needs a place, a spec and an open panel. The place itself is not changed, which is why
  // clearing the id is enough to restore it.
  if (h.state.enlarged == id) {
    h.state.enlarged.clear();
    ++h.restores;
    return true;
  }
  const DockPanelPlace* p = FindPlace(h.state, id);
  if (!p || !FindSpec(id) || !p->open) return false;
  h.state.enlarged = id;
  h.focus_next = id;
  ++h.enlarges;
  return true;
}

std::string EnlargedDockPanel() { return Host().state.enlarged; }

// These rectangles date from the last DockHostBegin; a panel moved since then shows in them only
// after the next one.
DockArea DockTopBarRect() { return Host().rects.region[Index(DockRegion::Top)]; }
DockArea DockViewerRect() { return Host().rects.region[Index(DockRegion::Centre)]; }
DockArea DockRegionRect(DockRegion region) { return Host().rects.region[Index(region)]; }
DockArea DockSpaceRect() { return Host().rects.space; }

std::vector<DockPanelFacts> DockPanelsNow() { return Host().facts; }
DockChipFacts DockChipNow() { return Host().chip; }
DockCounters DockCountersNow() {
  const auto& h = Host();
  return {h.enlarges, h.restores, h.splitter_resets, h.resets};
}

// ---- drawing ----

namespace {

void DrawSplitters() {
  auto& h = Host();
  // An enlarged panel covers the regions, so there is nothing to resize.
  if (!h.state.enlarged.empty()) return;
  static const char* names[kDockSplitCount] = {"##DockSplitLeft", "##DockSplitRight", "##DockSplitBottom"};
  const ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < kDockSplitCount; ++i) {
    const DockArea& a = h.rects.splitter[i];
    if (a.w <= 0.0f || a.h <= 0.0f) continue;
    const bool vertical = i != static_cast<int>(DockSplit::Bottom);
    ImGui::SetNextWindowPos(ImVec2(a.x, a.y));
    ImGui::SetNextWindowSize(ImVec2(a.w, a.h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // ImGui's default minimum window size is 32 px, which would make a thin splitter window wider
    // than its strip and let it take clicks meant for the panels beside it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(names[i], nullptr,
                 kDockedFlags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoFocusOnAppearing);
    // The three style values are needed only by Begin and are popped at once, so that they do not
    // reach later windows.
    ImGui::PopStyleVar(3);
    ImGui::SetCursorScreenPos(ImVec2(a.x, a.y));
    ImGui::InvisibleButton("##split", ImVec2(a.w, a.h));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      // Double-click puts the split back to the factory size.
      h.state.split_px[i] = -1.0f;
      ++h.splitter_resets;
    } else if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
      h.state.split_px[i] = DraggedSplitPx(static_cast<DockSplit>(i), h.rects, vertical ? io.MousePos.x : io.MousePos.y);
    }
    const ImU32 col = ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive
                                                : (hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (vertical) {
      const float x = a.x + 0.5f * a.w;
      dl->AddLine(ImVec2(x, a.y), ImVec2(x, a.y + a.h), col, hovered || active ? 2.0f : 1.0f);
    } else {
      const float y = a.y + 0.5f * a.h;
      dl->AddLine(ImVec2(a.x, y), ImVec2(a.x + a.w, y), col, hovered || active ? 2.0f : 1.0f);
    }
    ImGui::End();
  }
}

// A menu item of the chip, noted with its rectangle for the status reply.
bool ChipItem(const char* label, const char* tooltip, bool selected = false) {
  const bool clicked = ImGui::MenuItem(label, nullptr, selected);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  Host().chip_now.items.push_back({label, {a.x, a.y, b.x - a.x, b.y - a.y}});
  return clicked;
}

// The chip's menu: move (float), dock back, enlarge or put back, close.
void ChipMenu(const DockPanelSpec& spec, const DockPanelPlace& place, bool enlarged) {
  auto& h = Host();
  // Move is offered only for a docked panel at its normal size, Dock only for a floating one, and
  // Enlarge or Put back for one that is not floating. The items queue intents, because the spec
  // and place passed in are still being used to draw this panel.
  if (!place.floating && !enlarged &&
      ChipItem("Move", "Float the panel; its title bar then moves it to another place"))
    h.intents.push_back({DockIntent::Float, spec.id, place.region});
  if (place.floating && ChipItem("Dock", "Put the panel back into its side of the window"))
    h.intents.push_back({DockIntent::Move, spec.id, place.region});
  if (!place.floating) {
    if (ChipItem(enlarged ? "Put back" : "Enlarge",
                 enlarged ? "Put the panel back in its place" : "Enlarge the panel to the whole window"))
      h.intents.push_back({DockIntent::Enlarge, spec.id, place.region});
  }
  if (spec.closable && ChipItem("Close", "Close the panel (the Window menu brings it back)"))
    h.intents.push_back({DockIntent::Close, spec.id, place.region});
}

// The chip (the panel menu's three dots) in its square of the title row:
// shown while the panel is hovered or its menu is open.
void Chip(const DockPanelSpec& spec, const DockPanelPlace& place, bool enlarged, const PanelRowSquare& sq) {
  auto& h = Host();
  // The id is taken in the same ID stack as OpenPopup and BeginPopup below, so all three mean the
  // same popup.
  const ImGuiID menu_id = ImGui::GetID("##PanelMenu");
  // Child windows count because the row may be drawn in the panel's body child. The second flag
  // keeps the chip while an item, such as a slider, is being dragged.
  const bool panel_hovered =
      ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // An open menu takes the hover from the panel. Without the popup test this would return before
  // BeginPopup, and ImGui would close the menu.
  if (!panel_hovered && !ImGui::IsPopupOpen(menu_id, 0)) return;
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(sq.x0, sq.y0));
  if (ImGui::Button("##PanelMenuButton", ImVec2(sq.x1 - sq.x0, sq.y1 - sq.y0))) ImGui::OpenPopup("##PanelMenu");
  // The cursor goes back to where the caller had it, so the chip takes no room in the layout.
  // Moving the cursor submits no item, so the item queries below still refer to the button.
  ImGui::SetCursorScreenPos(back);
  const bool chip_hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  const bool open = ImGui::BeginPopup("##PanelMenu");
  {
    // Three dots across the middle of the square.
    const float s = Scale();
    // Centres and spacing are rounded to whole pixels so that the dots look alike: at scale 1.5
    // the spacing is 6 px.
    const float cx = 0.5f * (a.x + b.x), cy = std::round(0.5f * (a.y + b.y));
    const ImU32 col = ImGui::GetColorU32(chip_hovered || open ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int k = -1; k <= 1; ++k)
      dl->AddCircleFilled(ImVec2(std::round(cx + k * std::round(4.0f * s)), cy), std::max(1.0f, 1.3f * s), col, 8);
  }
  if (chip_hovered && !open) ImGui::SetTooltip("Panel menu");
  // More than one panel can get here in a frame. One with an open menu replaces what is noted and
  // is not replaced by one that is merely hovered. This must come before ChipMenu, whose items are
  // appended to chip_now.
  if (open || !h.chip_now.menu_open) {
    h.chip_now = DockChipFacts{};
    h.chip_now.panel = spec.id;
    h.chip_now.rect = {a.x, a.y, b.x - a.x, b.y - a.y};
    h.chip_now.frame = ImGui::GetFrameCount();
    h.chip_now.menu_open = open;
    h.chip_now.enlarged = enlarged;
    h.chip_now.offers_move = !place.floating && !enlarged;
    h.chip_now.offers_enlarge = !place.floating;
    h.chip_now.offers_close = spec.closable;
  }
  if (open) {
    ChipMenu(spec, place, enlarged);
    ImGui::EndPopup();
  }
}

// The title row of the current window from the cursor: a frame high across
// the window's work width; the panel's squares at its right end.
PanelTitleRowPlace RowHere(const DockPanelSpec& spec) {
  // Reads the cursor of the current window, so it must be called before anything is drawn in the
  // row.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  PanelTitleRowPlace row;
  row.window = w->ID;
  row.x0 = w->DC.CursorPos.x;
  row.y0 = w->DC.CursorPos.y;
  row.x1 = w->WorkRect.Max.x;
  row.y1 = row.y0 + ImGui::GetFrameHeight();
  row.buttons = spec.row_buttons;
  row.content_y = row.y1 + ImGui::GetStyle().ItemSpacing.y;
  return row;
}

// The chip and the title-row buttons of the row set for this window. The
// buttons come after the chip, so that in a narrow panel the chip takes
// the click.
void RowSquares(const DockPanelSpec& spec, const DockPanelPlace& place, bool enlarged, const PanelTitleRowPlace& row) {
  auto& h = Host();
  Chip(spec, place, enlarged, PanelTitleRowChip(row, Scale()));
  if (spec.title_buttons) {
    // The ID scope keeps the callback's buttons from clashing with widgets of the same name in the
    // panel.
    ImGui::PushID("##TitleButtons");
    spec.title_buttons();
    ImGui::PopID();
  }
  for (DockPanelFacts& f : h.facts)
    if (f.id == spec.id) f.tab_row = {row.x0, row.y0, row.x1 - row.x0, row.y1 - row.y0};
}

// A panel and its title row. Alone in its place the panel's own tab bar
// takes the row (the row lies inside the body's window); beside other
// panels the row holds the region's tabs, and the body follows under it.
void RowAndBody(const std::vector<std::string>& tabs, const std::string& front, const DockPanelSpec& spec,
                const DockPanelPlace& place, bool enlarged) {
  auto& h = Host();
  // Floating and enlarged panels pass just their own id, so they take this path too.
  const bool alone = tabs.size() <= 1;
  if (!alone) {
    // The row is measured before the tabs are drawn, since each button moves the cursor.
    const PanelTitleRowPlace row = RowHere(spec);
    for (size_t i = 0; i < tabs.size(); ++i) {
      const DockPanelSpec* t = FindSpec(tabs[i]);
      if (!t) continue;
      if (i > 0) ImGui::SameLine();
      const bool is_front = tabs[i] == front;
      // The index is the ID, so two panels with the same title still have separate tab buttons.
      ImGui::PushID(static_cast<int>(i));
      ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(is_front ? ImGuiCol_TabActive : ImGuiCol_Tab));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_TabHovered));
      if (ImGui::Button(Title(*t)) && !is_front) h.intents.push_back({DockIntent::Front, tabs[i], place.region});
      ImGui::PopStyleColor(2);
      ImGui::PopID();
    }
    // Beside other tabs the row is set only while its squares are drawn, so the body does not take
    // it for its own. A panel alone keeps it set until its body has run.
    SetPanelHiddenTitleRow(row);
    RowSquares(spec, place, enlarged, row);
    ClearPanelHiddenTitleRow();
    // The squares can leave the cursor elsewhere, so the body is placed from the row's own
    // measurements.
    ImGui::SetCursorScreenPos(ImVec2(row.x0, row.y1));
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::Separator();
  }
  ImGui::BeginChild("##PanelBody", ImVec2(0, 0), false);
  for (DockPanelFacts& f : h.facts)
    if (f.id == spec.id) f.body_window = ImGui::GetCurrentWindow()->ID;
  if (alone) {
    const PanelTitleRowPlace row = RowHere(spec);
    SetPanelHiddenTitleRow(row);
    RowSquares(spec, place, enlarged, row);
    // The body starts under the row; a themed tab bar moves up into it.
    ImGui::SetCursorScreenPos(ImVec2(row.x0, row.content_y));
  }
  if (spec.body) spec.body(std::string());
  ClearPanelHiddenTitleRow();
  ImGui::EndChild();
}

void NoteDrawn(const std::string& id) {
  auto& h = Host();
  // Must run between Begin and End, because it reads the current window. A panel it is not called
  // for keeps on_screen false from the start of the frame.
  for (DockPanelFacts& f : h.facts) {
    if (f.id != id) continue;
    f.on_screen = true;
    const ImVec2 p = ImGui::GetWindowPos();
    const ImVec2 s = ImGui::GetWindowSize();
    f.rect = {p.x, p.y, s.x, s.y};
  }
}

void DrawDockedRegion(DockRegion region) {
  auto& h = Host();
  const bool overlay = h.overlay[Index(region)];
  const DockArea a = overlay ? h.overlay_rect[Index(region)] : h.rects.region[Index(region)];
  if (a.w <= 0.0f || a.h <= 0.0f) return;
  const DockArea& sp = h.rects.space;
  // True when the rectangle overlaps the dock space at all. An overlay 300 wide that has slid to x
  // = -300 ends at 0, which is not past a space starting at 0, so it is skipped.
  const bool body_shows = a.x < sp.x + sp.w && a.x + a.w > sp.x && a.y < sp.y + sp.h && a.y + a.h > sp.y;
  if (overlay && !body_shows) return;
  const std::vector<std::string> tabs = RegionTabs(h.state, region);
  const std::string front = FrontTab(h.state, region);
  // DrawEnlarged draws that panel under the same window name; drawing it here too would put two
  // bodies into one ImGui window. The other tabs of the region do not take its place meanwhile.
  if (front.empty() || front == h.state.enlarged) return;
  const DockPanelSpec* spec = FindSpec(front);
  const DockPanelPlace* place = FindPlace(h.state, front);
  if (!spec || !place) return;
  ImGui::SetNextWindowPos(ImVec2(a.x, a.y));
  ImGui::SetNextWindowSize(ImVec2(a.w, a.h));
  // The window is named by the panel's id in all three ways of drawing it, so ImGui treats it as
  // the same window when it docks, floats or enlarges.
  if (ImGui::Begin(front.c_str(), nullptr, kDockedFlags | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
    NoteDrawn(front);
    RowAndBody(tabs, front, *spec, *place, false);
  }
  ImGui::End();
}

// A floating panel dragged by its title bar docks where it is dropped: the
// band under the pointer is shown while dragging, the drop moves it there.
void DragToDock(const std::string& id) {
  auto& h = Host();
  ImGuiContext& g = *GImGui;
  // Compares root windows, because ImGui may record a child as the window being moved.
  const bool moving = g.MovingWindow && g.MovingWindow->RootWindow == ImGui::GetCurrentWindow()->RootWindow;
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (moving) {
    DockRegion r;
    if (DropRegionAt(h.rects, m.x, m.y, r)) {
      // The target is remembered because on release ImGui no longer reports a moving window.
      h.drop_target_panel = id;
      h.drop_region = r;
      DockArea a = h.rects.region[Index(r)];
      if (a.w <= 0.0f || a.h <= 0.0f) {
        // A folded region: show the band it would take.
        const DockArea& sp = h.rects.space;
        // In a space of 1600 by 1000 the side bands are 320 wide and the bottom band is 260 high.
        const float side = 0.2f * sp.w, low = 0.26f * sp.h;
        if (r == DockRegion::Left) a = {sp.x, sp.y, side, sp.h};
        if (r == DockRegion::Right) a = {sp.x + sp.w - side, sp.y, side, sp.h};
        if (r == DockRegion::Bottom) a = {sp.x, sp.y + sp.h - low, sp.w, low};
      }
      ImDrawList* fg = ImGui::GetForegroundDrawList();
      const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_DragDropTarget);
      fg->AddRectFilled(ImVec2(a.x, a.y), ImVec2(a.x + a.w, a.y + a.h), ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 0.25f)));
      fg->AddRect(ImVec2(a.x, a.y), ImVec2(a.x + a.w, a.y + a.h), ImGui::GetColorU32(ImGuiCol_DragDropTarget), 0.0f, 0,
                  2.0f);
    } else if (h.drop_target_panel == id) {
      h.drop_target_panel.clear();
    }
  } else if (h.drop_target_panel == id) {
    h.drop_target_panel.clear();
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) h.intents.push_back({DockIntent::Move, id, h.drop_region});
  }
}

void DrawFloating(const DockPanelSpec& spec, DockPanelPlace& place) {
  auto& h = Host();
  const float s = Scale();
  const DockArea& r = place.float_rect;
  // The stored place and size apply only when the window appears. After that ImGui moves and sizes
  // it, and the result is copied back below each frame.
  if (r.w > 0.0f && r.h > 0.0f) {
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y), ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(r.w, r.h), ImGuiCond_Appearing);
  } else {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420.0f * s, 520.0f * s), ImGuiCond_Appearing);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(160.0f * s, 120.0f * s), ImVec2(1e9f, 1e9f));
  // The request is cleared once used; otherwise the panel would take the focus every frame.
  if (h.focus_next == spec.id) {
    ImGui::SetNextWindowFocus();
    h.focus_next.clear();
  }
  // ImGui sets this to false when the title bar's close button is clicked. A panel that is not
  // closable passes no pointer and so gets no button.
  bool open = true;
  const bool shown = ImGui::Begin(spec.id.c_str(), spec.closable ? &open : nullptr,
                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  const ImVec2 p = ImGui::GetWindowPos();
  const ImVec2 sz = ImGui::GetWindowSize();
  place.float_rect = {p.x, p.y, sz.x, sz.y};
  // Runs even when Begin reports nothing to draw, so a drag in progress is still followed to its
  // drop.
  DragToDock(spec.id);
  if (shown) {
    NoteDrawn(spec.id);
    RowAndBody({spec.id}, spec.id, spec, place, false);
  }
  ImGui::End();
  if (!open) h.intents.push_back({DockIntent::Close, spec.id, place.region});
}

void DrawEnlarged() {
  auto& h = Host();
  const std::string id = h.state.enlarged;
  const DockPanelSpec* spec = FindSpec(id);
  DockPanelPlace* place = FindPlace(h.state, id);
  // An enlarged id with no spec, no place or a closed panel is dropped here, and the regions draw
  // normally from the next frame.
  if (!spec || !place || !place->open) {
    h.state.enlarged.clear();
    return;
  }
  const DockArea top = h.rects.region[Index(DockRegion::Top)];
  const DockArea sp = h.rects.space;
  // The top bar stays visible: in a space 1000 high from y = 0 with a 40 px bar, the panel starts
  // at 40 and is 960 high. A bar taller than the space gives height 0, not a negative one.
  const float y = sp.y + top.h;
  ImGui::SetNextWindowPos(ImVec2(sp.x, y));
  ImGui::SetNextWindowSize(ImVec2(sp.w, std::max(0.0f, sp.y + sp.h - y)));
  if (h.focus_next == id) {
    ImGui::SetNextWindowFocus();
    h.focus_next.clear();
  }
  if (ImGui::Begin(id.c_str(), nullptr, kDockedFlags)) {
    NoteDrawn(id);
    RowAndBody({id}, id, *spec, *place, true);
  }
  ImGui::End();
}

void ApplyIntents() {
  auto& h = Host();
  std::vector<DockIntent> intents;
  // The queue is emptied before the intents run, so each runs once, and anything queued meanwhile
  // would wait for the next frame.
  intents.swap(h.intents);
  for (const DockIntent& in : intents) {
    switch (in.kind) {
      case DockIntent::Front: h.state.front[Index(in.region)] = in.id; break;
      case DockIntent::Move: MoveDockPanel(in.id, in.region); break;
      case DockIntent::Float: FloatDockPanel(in.id); break;
      case DockIntent::Enlarge: ToggleEnlargeDockPanel(in.id); break;
      case DockIntent::Close: SetDockPanelOpen(in.id, false); break;
    }
  }
}

}  // namespace

void DockHostBegin(bool fullscreen) {
  auto& h = Host();
  // The reset comes first, so that this frame's rectangles are laid out from the factory places.
  if (h.reset_pending) {
    h.state = FactoryDockLayout(h.state, Defaults());
    // Presence is worked out again from the registered specs, so a place without a spec is not
    // treated as a live panel.
    for (DockPanelPlace& p : h.state.panels) p.present = FindSpec(p.id) != nullptr;
    h.reset_pending = false;
    ++h.resets;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  DockFrameInputs in;
  in.work = fullscreen ? DockArea{vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y}
                       : DockArea{vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
  in.scale = Scale();
  in.top_bar_px = h.top_bar_px;
  in.frame_height = ImGui::GetFrameHeight();
  in.window_padding_y = ImGui::GetStyle().WindowPadding.y;
  bool overlays = false;
  // The assignment stands left of the || so that it runs for every region; the other way round,
  // the first overlay would end the copying.
  for (int i = 0; i < 5; ++i) overlays = (in.overlay[i] = h.overlay[i]) || overlays;
  // Panels turning into overlays put an enlarged panel back.
  if (overlays && !h.state.enlarged.empty()) {
    h.state.enlarged.clear();
    ++h.restores;
  }
  // Must precede all panel drawing, which takes its rectangles from here. The splitters follow, so
  // a drag changes the sizes used by the next layout.
  h.rects = LayOutDock(h.state, in);
  DrawSplitters();
}

void DockHostDrawPanels() {
  auto& h = Host();
  // The facts are rebuilt before any panel is drawn, because NoteDrawn, RowSquares and RowAndBody
  // only fill in entries that already exist.
  h.facts.clear();
  for (const DockPanelSpec& s : h.specs) {
    const DockPanelPlace* p = FindPlace(h.state, s.id);
    if (!p) continue;
    DockPanelFacts f;
    f.id = s.id;
    f.title = Title(s);
    f.region = p->region;
    f.open = p->open;
    f.floating = p->floating;
    f.enlarged = h.state.enlarged == s.id;
    h.facts.push_back(f);
  }
  // Docked panels are drawn first, then floating ones, then the enlarged one, which the first two
  // passes leave out.
  for (DockRegion r : {DockRegion::Left, DockRegion::Right, DockRegion::Bottom}) DrawDockedRegion(r);
  for (DockPanelSpec& s : h.specs) {
    DockPanelPlace* p = FindPlace(h.state, s.id);
    if (p && p->present && p->open && p->floating && h.state.enlarged != s.id) DrawFloating(s, *p);
  }
  if (!h.state.enlarged.empty()) DrawEnlarged();
  // The chip is collected in chip_now and published here whole, so DockChipNow does not return a
  // half-filled record. A frame without a chip publishes an empty one.
  h.chip = h.chip_now;
  h.chip_now = DockChipFacts{};
  // Comes last because the loops above hold references to specs and places that an intent may
  // change.
  ApplyIntents();
}
