/*
 * Connects the player's panels to the dock and runs the dock once per frame. InstallDockLayer sets
 * up the settings handlers and registers the three standard panels. After that, DockFrameBegin
 * steps the slides of the overlay panels, hands their rectangles to the dock, serves a waiting
 * rebuild and returns the viewer's rectangle. The slide positions and pin flags are globals shared
 * by the title buttons, the frame step and the status reply. The remaining functions save and
 * restore which views are open, go back to the factory layout through the same rebuild flag, and
 * describe the dock as JSON.
 */
#include "app/shell/dock_wiring.h"
#include "app/prefs/panel_settings.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/inspector/inspector_panel.h"
#include "app/inspector/metadata_tab.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/globals.h"
#include "app/timeline/timeline_one_line.h"
#include "app/timeline/timeline_window.h"
#include "media/redraw.h"
#include "playlist/playlist_window.h"
#include "ui/panels/media_session_panel.h"
#include "ui/dock/auto_hide_panels.h"
#include "ui/dock/timeline_reveal.h"
#include "ui/shell/icon_buttons.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_icons.h"
#include "ui/dock/dock_settings.h"
#include "ui/shell/view_copies.h"
#include "ui/shell/view_copy_windows.h"

// Slide positions run from 0, hidden, to 1, fully out; the docked layout holds them at 1.
float g_anim_timeline = 1.0f;
double g_timeline_shortcut_time = -1.0;
float g_anim_left = 1.0f, g_anim_right = 1.0f, g_anim_top = 1.0f;
float g_left_panel_width = 300.0f, g_right_panel_width = 300.0f;
double g_media_shortcut_time = -1.0, g_inspector_shortcut_time = -1.0, g_top_bar_shortcut_time = -1.0;
saved_layout::DockedLayoutKeeper g_layout_keeper;

namespace {

bool g_overlays_before = false;
TimelineReveal g_timeline_reveal;
DockArea g_timeline_overlay_rect;  // this frame's, zero while docked or hidden
AutoHidePanels::State g_auto_hide_state;

// The side panels slide in from their edges while panels are overlays.
void StepSidePanelOverlays(bool overlays, bool fullscreen) {
  if (!overlays) {
    // Held at fully out, so when the panels next become overlays they start from where the docked
    // ones stood.
    g_anim_left = g_anim_right = g_anim_top = 1.0f;
    SetDockRegionOverlay(DockRegion::Left, false, {});
    SetDockRegionOverlay(DockRegion::Right, false, {});
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImGuiIO& io = ImGui::GetIO();
  // A scale that is zero or negative falls back to 1, so widths never collapse.
  const float scale = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  AutoHidePanels::Frame f;
  f.mouse_x = io.MousePos.x;
  f.mouse_y = io.MousePos.y;
  // Fullscreen uses the whole viewport; otherwise the work area, which leaves out the main menu
  // bar.
  const ImVec2 wp = fullscreen ? vp->Pos : vp->WorkPos;
  const ImVec2 ws = fullscreen ? vp->Size : vp->WorkSize;
  f.work_x = wp.x;
  f.work_y = wp.y;
  f.work_w = ws.x;
  f.work_h = ws.y;
  f.window_x = vp->Pos.x;
  f.window_y = vp->Pos.y;
  f.window_w = vp->Size.x;
  f.scale = scale;
  f.now = glfwGetTime();
  // Limits one step to a thirtieth of a second: after a stall of half a second a panel moves on by
  // about 33 ms of its slide instead of jumping.
  f.step = std::min(io.DeltaTime, 1.0f / 30.0f);
  f.button_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  f.clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  f.timeline_showing = g_anim_timeline > 0.1f;
  // A top bar without height counts as not showing whatever its slide position, and is reported as
  // disabled below.
  f.top_bar_showing = g_anim_top > 0.1f && DockTopBarRect().h > 0.0f;
  f.top_bar_height = DockTopBarRect().h;
  f.top_bar_bottom = vp->Pos.y + f.top_bar_height;
  f.top_bar_disabled = DockTopBarRect().h <= 0.0f;
  f.left_pinned = g_left_panel_pinned;
  f.left_popup_open = g_left_popup_open_cache;
  f.right_pinned = g_right_panel_pinned;
  f.top_pinned = g_top_bar_pinned;
  const AutoHidePanels::Result r =
      AutoHidePanels::Step(f, g_auto_hide_state, {g_anim_left, g_media_shortcut_time},
                           {g_anim_right, g_inspector_shortcut_time}, {g_anim_top, g_top_bar_shortcut_time});
  if (r.moving) RedrawLogic::AskAnimationFrame("panel");
  // Widths are stored unscaled. At 300 and a scale of 1.5 a panel is 450 pixels wide; at slide
  // position 0.5 the left one starts 225 pixels outside its edge and the right one reaches 225
  // pixels past the other. At position 0 the region stays an overlay but gets an empty area.
  const float lw = g_left_panel_width * scale, rw = g_right_panel_width * scale;
  SetDockRegionOverlay(DockRegion::Left, true,
                       g_anim_left > 0.0f ? DockArea{wp.x - lw * (1.0f - g_anim_left), wp.y, lw, ws.y} : DockArea{});
  SetDockRegionOverlay(DockRegion::Right, true,
                       g_anim_right > 0.0f ? DockArea{wp.x + ws.x - rw + rw * (1.0f - g_anim_right), wp.y, rw, ws.y}
                                           : DockArea{});
}

// The timeline's reveal and slide while panels are overlays; in the docked
// layout it simply takes its band.
void StepTimelineOverlay(bool overlays, bool fullscreen) {
  if (!overlays) {
    g_anim_timeline = 1.0f;
    g_timeline_overlay_rect = {};
    SetDockRegionOverlay(DockRegion::Bottom, false, {});
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImGuiIO& io = ImGui::GetIO();
  const DockArea work = fullscreen ? DockArea{vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y}
                                   : DockArea{vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
  const float scale = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  // Never taller than nine tenths of the area: with 1000 pixels of height the timeline stops at
  // 900.
  const float height = std::min(TimelineOverlayHeightPx(fullscreen), 0.9f * work.h);
  TimelineRevealFrame f;
  f.now = glfwGetTime();
  f.pinned = g_timeline_pinned;
  f.shortcut_time = g_timeline_shortcut_time;
  f.pointer_valid = ImGui::IsMousePosValid();
  f.mouse_x = io.MousePos.x;
  f.mouse_y = io.MousePos.y;
  f.work = work;
  f.scale = scale;
  f.overlay_h = height;
  f.button_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  f.edge_dragged = TimelineOverlaySplitterDragged();
  // Kept from before the step so that the trace line is written only when the timeline appears or
  // goes, not on each frame.
  const bool was = g_timeline_reveal.shown;
  const bool shown = StepTimelineReveal(g_timeline_reveal, f);
  // The step works with the copy in `f`, so the value it leaves there is carried back for the next
  // pass.
  g_timeline_shortcut_time = f.shortcut_time;
  if (shown != was) LogTrace(std::string("[AutoHide] timeline ") + (shown ? "shown" : "hidden") + ", mouse y " +
                             std::to_string(static_cast<int>(f.mouse_y)));
  // The reveal decides only between shown and hidden; this moves the position towards that
  // decision over several frames.
  g_anim_timeline = SlideTimeline(g_anim_timeline, shown, io.DeltaTime);
  // Frames while it slides; wake-ups for the dwell and leave timers.
  if (g_anim_timeline > 0.0f && g_anim_timeline < 1.0f) RedrawLogic::AskAnimationFrame("panel");
  // Asks for a pass at the moment a timer runs out, so the reveal is judged again even if no input
  // arrives. With `band_since` at 12.0 that is 12.35; a negative time means the timer is not
  // running.
  if (!shown && g_timeline_reveal.band_since >= 0.0) RedrawLogic::WakeAt(g_timeline_reveal.band_since + 0.35);
  if (shown && g_timeline_reveal.left_since >= 0.0) RedrawLogic::WakeAt(g_timeline_reveal.left_since + 0.8);
  if (g_timeline_reveal.first_step >= 0.0 && f.now - g_timeline_reveal.first_step < 2.0)
    RedrawLogic::WakeAt(g_timeline_reveal.first_step + 2.0);
  // Also read by DockFrameBegin, which places the splitter on this rectangle, so this step has to
  // come first in the frame.
  g_timeline_overlay_rect = g_anim_timeline > 0.0f ? TimelineOverlayRect(work, height, g_anim_timeline) : DockArea{};
  SetDockRegionOverlay(DockRegion::Bottom, true, g_timeline_overlay_rect);
}

// The pin (slot 2, pressed while pinned) and copy (slot 1) squares at the
// right end of a panel's title row.
std::function<void()> PinAndCopyButtons(const char* pin_id, const char* copy_id, bool* pinned, DockView view,
                                        std::function<void()> after_pin = {}, DockArea* pin_rect = nullptr) {
  // The callback runs long after this call, so the ids are copied into strings. `pinned` and
  // `pin_rect` are kept as pointers and must outlive the registered panel, as the globals passed
  // here do.
  const std::string pin = pin_id, copy = copy_id;
  return [pin, copy, pinned, view, after_pin, pin_rect] {
    if (DrawTitleBarButton(pin.c_str(), g_user_icons.pinn, 2, *pinned, "Keep window open")) {
      *pinned = !*pinned;
      // Runs after the flag has flipped, so a save made here stores the new state.
      if (after_pin) after_pin();
    }
    // Has to stay between the two buttons: ImGui reports the rectangle of the last item drawn,
    // which after the next call would be the copy button.
    if (pin_rect) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      *pin_rect = {a.x, a.y, b.x - a.x, b.y - a.y};
      NoteTimelinePinDrawn();
    }
    if (DrawTitleBarButton(copy.c_str(), g_user_icons.copy, 1, false, "New Window: open a copy of this panel"))
      OpenViewCopy(view);
  };
}

// The ids given here are the keys by which the saved views and the factory reset below find the
// panels, so a changed id must be changed there too.
void InstallDockPanels() {
  DockPanelSpec media;
  media.id = "Media & Session";
  media.region = DockRegion::Left;
  media.body = [](const std::string&) { DrawMediaSessionContent(); };
  media.title_buttons = PinAndCopyButtons("##PinL", "##CopyL", &g_left_panel_pinned, DockView::MediaSession);
  RegisterDockPanel(media);

  DockPanelSpec inspector;
  inspector.id = "Inspector & Tools";
  inspector.region = DockRegion::Right;
  inspector.body = [](const std::string&) { DrawInspectorPanelBody(); };
  inspector.title_buttons = PinAndCopyButtons("##PinR", "##CopyR", &g_right_panel_pinned, DockView::Inspector);
  RegisterDockPanel(inspector);

  DockPanelSpec timeline;
  timeline.id = "Timeline & Version Board";
  timeline.region = DockRegion::Bottom;
  // The tabs are the panel's; their content comes with the timeline. The
  // window, its place and its slide-in are the dock's.
  timeline.body = [](const std::string&) { DrawTimelinePanelBody(); };
  // Unlike the side panels, the timeline saves its settings on each pin click and records where
  // its pin was drawn. The shared buttons are built once and wrapped, so that the one-line toggle
  // can follow them.
  timeline.title_buttons = [pin_copy = PinAndCopyButtons("##PinT", "##CopyT", &g_timeline_pinned, DockView::Timeline,
                                                         SaveTimelineWindowSettings, &g_timeline_pin_rect)] {
    pin_copy();
    DrawTimelineOneLineToggle();
  };
  timeline.row_buttons = 3;
  RegisterDockPanel(timeline);
}

// The open flag of an optional panel, -1 while this build has no such panel.
std::int32_t OpenFlagOf(const char* id) {
  if (!DockPanelRegistered(id)) return -1;
  return DockPanelOpen(id) ? 1 : 0;
}

// A negative value means nothing was recorded and leaves the panel as it is; 1 opens it and any
// other value closes it.
void ApplyOpenFlag(const char* id, std::int32_t value) {
  if (value >= 0) SetDockPanelOpen(id, value == 1);
}

}  // namespace

// Only raises positions: a side that is not pinned keeps the one it has.
void OpenPinnedPanelsAtStart() {
  if (g_left_panel_pinned) g_anim_left = 1.0f;
  if (g_right_panel_pinned) g_anim_right = 1.0f;
  if (g_top_bar_pinned) g_anim_top = 1.0f;
}

void InstallDockLayer() {
  RegisterDockSettingsHandler();
  // The pair is the way out and the way back: one function collects the open views, the other
  // applies a collected set.
  saved_layout::RegisterViewsHandler({SavedViewsNow, ApplySavedViews});
  LoadTimelineWindowSettings();
  LoadMetadataPins();
  InstallDockPanels();
}

saved_layout::SavedViews SavedViewsNow() {
  saved_layout::SavedViews v;
  v.contact_sheet = OpenFlagOf("Contact Sheet 2D");
  v.session_review = OpenFlagOf("Session Review");
  v.chat = OpenFlagOf("Chat & Comms");
  v.console = OpenFlagOf("Console");
  const std::int32_t media = OpenFlagOf("Media & Session");
  const std::int32_t inspector = OpenFlagOf("Inspector & Tools");
  // These two panels are stored as "off", the reverse of the others: open gives 0, closed gives 1,
  // and an unregistered panel stays -1 instead of becoming 2.
  v.media_session_off = media < 0 ? -1 : 1 - media;
  v.inspector_off = inspector < 0 ? -1 : 1 - inspector;
  for (const ViewCopy& c : g_view_copies.copies()) v.copies.push_back({c.view, c.number});
  return v;
}

void ApplySavedViews(const saved_layout::SavedViews& v) {
  ApplyOpenFlag("Contact Sheet 2D", v.contact_sheet);
  ApplyOpenFlag("Session Review", v.session_review);
  ApplyOpenFlag("Chat & Comms", v.chat);
  ApplyOpenFlag("Console", v.console);
  if (v.media_session_off >= 0) SetDockPanelOpen("Media & Session", v.media_session_off == 0);
  if (v.inspector_off >= 0) SetDockPanelOpen("Inspector & Tools", v.inspector_off == 0);
  // Without a recorded list the open copies stay. With one they are replaced, so an empty list
  // closes them all.
  if (v.copies_given) {
    g_view_copies.CloseAll();
    for (const saved_layout::SavedViewCopy& c : v.copies) {
      // A view and number listed twice opens one copy only.
      if (g_view_copies.Find(c.view, c.index)) continue;
      // No placement of its own: its window settings in the layout place it.
      ViewCopy copy;
      copy.view = c.view;
      copy.number = c.index;
      copy.place_pending = false;
      g_view_copies.Append(copy);
    }
  }
}

// The order matters: the overlay rectangles are set and a rebuild is done before DockHostBegin,
// and the viewer's rectangle is read after it.
DockArea DockFrameBegin(bool fullscreen) {
  const bool overlays = fullscreen || g_auto_hide_panels;
  SyncTimelineWindowWishes();
  StepTimelineOverlay(overlays, fullscreen);
  StepSidePanelOverlays(overlays, fullscreen);
  // The keeper can ask for a rebuild of its own, so it runs before the flag is tested and its
  // request is served in this same pass.
  if (saved_layout::UpdateDockedLayoutKeeper(g_layout_keeper, g_overlays_before, overlays, g_trigger_dock_rebuild))
    g_trigger_dock_rebuild = true;
  if (g_trigger_dock_rebuild) {
    ResetDockLayout();
    g_trigger_dock_rebuild = false;
  }
  DockHostBegin(fullscreen);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DockArea work = fullscreen ? DockArea{vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y}
                                   : DockArea{vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
  // In the docked layout the splitter gets an empty area and position 0, since no overlay edge is
  // there to drag.
  TimelineOverlaySplitter(work, overlays ? g_timeline_overlay_rect : DockArea{}, overlays ? g_anim_timeline : 0.0f,
                          fullscreen);
  return DockViewerRect();
}

// Drops the layout in memory and on disk, then only raises the rebuild flag; the dock itself is
// rebuilt by the next DockFrameBegin.
void ResetLayoutToFactoryDefault() {
  if (ImGui::GetCurrentContext()) ImGui::ClearIniSettings();
  try {
    const std::filesystem::path dir(GetUserDataDir());
    // With an error code `remove` does not throw, so a file that cannot be deleted does not stop
    // the reset.
    std::error_code ec;
    std::filesystem::remove(dir / "default_layout.txt", ec);
    std::filesystem::remove(dir / "imgui.ini", ec);
  } catch (const std::exception&) {
    // Without a profile folder there is no saved layout to drop.
  }
  g_trigger_dock_rebuild = true;
  SetDockPanelOpen("Media & Session", true);
  SetDockPanelOpen("Inspector & Tools", true);
  SetDockPanelOpen("Timeline & Version Board", true);
  for (const char* optional : {"Contact Sheet 2D", "Session Review", "Chat & Comms", "Console"})
    SetDockPanelOpen(optional, false);
  g_view_copies.CloseAll();
  LogMsg("[Layout] back to the factory layout");
}

// Goes through the menu's own service instead of calling the reset directly, so that the layout
// held by the keeper is dropped here too.
void ResetLayoutCommand() { PlayerWindowMenuServices().reset_layout(); }

WindowMenuServices PlayerWindowMenuServices() {
  WindowMenuServices s;
  s.reset_layout = [] {
    // A layout text held by the keeper is emptied before the reset, which by itself touches only
    // ImGui's settings and the files.
    if (g_layout_keeper.holding) {
      g_layout_keeper.text.clear();
      g_layout_keeper.rebuild_asked = true;
    }
    ResetLayoutToFactoryDefault();
  };
  s.profile_dir = [] {
    try {
      return GetUserDataDir();
    } catch (const std::exception&) {
      // An empty string stands for a missing profile folder, so callers need no handler of their
      // own.
      return std::string();
    }
  };
  s.layout_to_save = [] { return saved_layout::LayoutToSave(g_layout_keeper); };
  s.program_dir = [] { return GetExecutableDir(); };
  return s;
}

namespace {

nlohmann::json AreaJson(const DockArea& a) {
  // An area without width or height becomes null, so a hidden overlay cannot be mistaken for a
  // panel of size 0 at the origin.
  if (a.w <= 0.0f || a.h <= 0.0f) return nullptr;
  return nlohmann::json{{"x", a.x}, {"y", a.y}, {"w", a.w}, {"h", a.h}};
}

}  // namespace

// Reads the dock's present state without changing it. Each of the five regions gets a key even
// when it has no area, so a reader can tell a hidden region from an unknown one.
nlohmann::json DockStatusJson() {
  using nlohmann::json;
  json regions = json::object();
  for (DockRegion r : {DockRegion::Top, DockRegion::Left, DockRegion::Right, DockRegion::Bottom, DockRegion::Centre})
    regions[DockRegionName(r)] = AreaJson(DockRegionRect(r));
  json panels = json::array();
  for (const DockPanelFacts& f : DockPanelsNow()) {
    // A panel that is not on screen reports null whatever rectangle its facts still carry.
    panels.push_back(json{{"id", f.id},
                          {"title", f.title},
                          {"region", DockRegionName(f.region)},
                          {"open", f.open},
                          {"floating", f.floating},
                          {"enlarged", f.enlarged},
                          {"on_screen", f.on_screen},
                          {"rect", f.on_screen ? AreaJson(f.rect) : json(nullptr)}});
  }
  const DockChipFacts chip = DockChipNow();
  json items = json::array();
  for (const DockChipFacts::Item& i : chip.items) items.push_back(json{{"label", i.label}, {"rect", AreaJson(i.rect)}});
  // An empty panel name means there is no chip, and the whole entry is then null.
  json chip_json = chip.panel.empty() ? json(nullptr)
                                      : json{{"panel", chip.panel},
                                             {"rect", AreaJson(chip.rect)},
                                             {"frame", chip.frame},
                                             {"menu_open", chip.menu_open},
                                             {"enlarged", chip.enlarged},
                                             {"items", items}};
  const std::string enlarged = EnlargedDockPanel();
  const DockCounters n = DockCountersNow();
  return json{{"space", AreaJson(DockSpaceRect())},
              {"enlarges", n.enlarges},
              {"restores", n.restores},
              {"splitter_resets", n.splitter_resets},
              {"resets", n.resets},
              {"timeline_slide", g_anim_timeline},
              {"timeline", TimelineWindowStatusJson()},
              {"chip", chip_json},
              {"regions", regions},
              {"panels", panels},
              {"enlarged", enlarged.empty() ? json(nullptr) : json(enlarged)}};
}
