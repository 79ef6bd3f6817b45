/*
 * Draws the viewer's "View" button and its layout menu, and publishes where both went for other
 * code to read. DrawViewControl runs the frame: it gathers the obstacles, has PlaceViewControl
 * find a free spot under the top-right corner, has BuildViewSwitchRows decide the menu, paints the
 * button with DrawViewControlFace and passes on a picked layout last. The g_view_control globals
 * are its output, while g_paint_bar_view_conflict_frame is an input that makes it stand aside.
 * Each path that skips drawing also closes the menu, so an open menu doesn't outlive its button.
 */
#include "ui/shell/view_control.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

ScreenRect g_view_control_rect;
std::int32_t g_view_control_frame = -1;
ScreenRect g_view_control_drawn_rect;
ViewSwitchOutput g_view_control_out;
ScreenRect g_view_control_would;
// Ten frames before frame 0, so that neither this stamp nor the conflict stamp below counts as
// recent when the program starts.
std::int32_t g_view_control_would_frame = -10;
std::int32_t g_paint_bar_view_conflict_frame = -10;

namespace {

constexpr const char* kWindowName = "##ViewSwitch";
constexpr const char* kMenuName = "##ViewSwitchMenu";

// Each distance is rounded to whole pixels on its own, so the placement and the face must round
// the same terms to agree. At scale 1.25 a 10 becomes 13.
float Units(float n, float s) { return std::round(n * s); }

// The comparisons are strict, so rectangles that only share an edge do not overlap. The pushing
// loop relies on this to move on even when the gap rounds to 0.
bool Overlaps(const ScreenRect& o, float left, float right, float top, float h) {
  return o.x1 > left && o.x0 < right && o.y1 > top && o.y0 < top + h;
}

// Scales only the alpha byte and keeps the colour bits: an alpha of 255 at factor 0.4 becomes 102.
// A factor above 1 could overflow the byte into the colour bits.
ImU32 Faded(ImU32 colour, float factor) {
  const ImU32 a = (colour >> IM_COL32_A_SHIFT) & 0xFF;
  const ImU32 faded = static_cast<ImU32>(std::lround(float(a) * factor));
  return (colour & ~IM_COL32_A_MASK) | (faded << IM_COL32_A_SHIFT);
}

}  // namespace

ViewControlPlacement PlaceViewControl(const ScreenRect& host, const std::vector<ScreenRect>& obstacles, float word_w,
                                      float word_h, float label_w, float label_h, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  // The sum mirrors DrawViewControlFace: two side margins of 10, the word, a gap of 6, the label
  // with its own gap of 6, and a chevron of 9. At scale 1, a word of 28 and a label of 42 give 28
  // + 20 + 6 + 48 + 9 = 111. Change a distance in both places or the label runs into the chevron.
  const float w = std::round(word_w + 2.0f * Units(10, s) + Units(6, s) + (label_w > 0.0f ? label_w + Units(6, s) : 0.0f) +
                             Units(9, s));
  const float h = std::round(std::max(word_h, label_h) + 2.0f * Units(6, s));
  const float right = host.x1 - Units(10, s);
  const float left = right - w;
  float top = host.y0 + Units(10, s);
  if (w > 0.0f) {
    std::vector<ScreenRect> in_play;
    for (const ScreenRect& o : obstacles)
      if (!o.Empty()) in_play.push_back(o);
    const float gap = Units(4, s);
    // One obstacle can push the control onto another already passed.
    for (std::size_t pass = 0; pass < in_play.size() + 1; ++pass) {
      bool moved = false;
      for (const ScreenRect& o : in_play) {
        if (Overlaps(o, left, right, top, h)) {
          // At scale 1 a host starting at y 0 gives a top of 10; an obstacle from 5 to 30 then
          // moves it to 34.
          top = o.y1 + gap;
          moved = true;
        }
      }
      if (!moved) break;
    }
  }
  ViewControlPlacement out;
  out.rect = {left, top, right, top + h};
  // Only the left and bottom edges are tested, because the right edge hangs off the host's own and
  // obstacles only push downwards.
  out.fits = !(left < host.x0 || top + h > host.y1);
  return out;
}

// Picture and contact sheet are present whatever the context, and the other two only when offered,
// so there are at most four rows, which is what ViewSwitchOutput has room for. The layout on
// screen never gets a reason, so its own row stays enabled even with an empty playlist.
std::vector<ViewSwitchRow> BuildViewSwitchRows(const ViewerLayoutContext& ctx, std::int32_t current) {
  using namespace ViewLayout;
  std::vector<ViewSwitchRow> rows;
  rows.push_back({kPicture, DisplayName(kPicture), current == kPicture, std::nullopt, false});
  rows.push_back({kContactSheet, DisplayName(kContactSheet), current == kContactSheet, std::nullopt, false});
  if (ctx.edit_offered) {
    ViewSwitchRow r{kEdit, DisplayName(kEdit), current == kEdit, std::nullopt, true};
    if (ctx.rows < 1 && current != kEdit) r.reason = "the playlist is empty";
    rows.push_back(std::move(r));
  }
  if (ctx.steps_offered) {
    // The separator belongs to the first optional row, so Steps carries it only when Edit is
    // absent.
    ViewSwitchRow r{kSteps, DisplayName(kSteps), current == kSteps, std::nullopt, !ctx.edit_offered};
    if (current != kSteps) {
      // The empty playlist is tested first, so it is the reason shown when there is no valid row
      // either.
      if (ctx.rows < 1) r.reason = "the playlist is empty";
      else if (!ctx.current_row_valid) r.reason = "no shot on screen";
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

void DrawViewControlFace(ImDrawList* draw, float x0, float y0, float x1, float y1, const char* label, bool hovered,
                         bool open, bool pressed, bool enabled, float scale) {
  if (!draw) return;
  const float s = scale > 0.0f ? scale : 1.0f;
  // A disabled face fades as a whole and ignores hover, open and pressed, so it gives no sign of
  // reacting.
  const float alpha = enabled ? 1.0f : 0.4f;
  ThemeRole fill_role = ThemeRole::raised_bg;
  if (enabled && pressed) fill_role = ThemeRole::field_bg_active;
  else if (enabled && (hovered || open)) fill_role = ThemeRole::field_bg_hovered;
  const ImU32 fill = Faded(ThemeU32(fill_role), alpha);
  const ImU32 border = Faded(ThemeU32(enabled && (hovered || open) ? ThemeRole::accent : ThemeRole::border), alpha);
  const ImU32 word = Faded(ThemeU32(ThemeRole::text_secondary), alpha);
  const ImU32 text = Faded(ThemeU32(ThemeRole::text), alpha);
  const float radius = Units(6, s);
  // At least one pixel, so that the border and chevron do not vanish at small scales.
  const float line = std::max(1.0f, std::round(s));
  draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), fill, radius);
  draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), border, radius, 0, line);

  const float mid = 0.5f * (y0 + y1);
  const ImVec2 word_size = ImGui::CalcTextSize("View");
  float x = x0 + Units(10, s);
  draw->AddText(ImVec2(x, std::round(mid - 0.5f * word_size.y)), word, "View");
  x += word_size.x + Units(6, s);
  if (label && *label) {
    const ImVec2 label_size = ImGui::CalcTextSize(label);
    draw->AddText(ImVec2(x, std::round(mid - 0.5f * label_size.y)), text, label);
  }
  // The chevron sits against the right margin, whatever the label's width.
  const float cw = Units(9, s);
  const float cx1 = x1 - Units(10, s);
  const float cx0 = cx1 - cw;
  // Half the width as height makes both arms of the chevron run at 45 degrees.
  const float ch = 0.5f * cw;
  draw->AddLine(ImVec2(cx0, mid - 0.5f * ch), ImVec2(0.5f * (cx0 + cx1), mid + 0.5f * ch), text, line);
  draw->AddLine(ImVec2(0.5f * (cx0 + cx1), mid + 0.5f * ch), ImVec2(cx1, mid - 0.5f * ch), text, line);
}

namespace ViewSwitchView {

// Needs a current ImGui context, which it reads without a test. The popup is looked up by id in
// the open stack, and closing to its level also closes whatever was opened on top of it.
void CloseMenu() {
  ImGuiContext& g = *GImGui;
  if (g.OpenPopupStack.empty()) return;
  ImGuiWindow* window = ImGui::FindWindowByName(kWindowName);
  if (!window) return;
  // Not GetID: ImGui empties the ID stack of a window left undrawn for a
  // minute, and the switch is undrawn at the Essential level. The popup was
  // opened at the window's root, so its id hangs off the window's own.
  const ImGuiID id = ImHashStr(kMenuName, 0, window->ID);
  for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
    if (g.OpenPopupStack[i].PopupId == id) {
      ImGui::ClosePopupToLevel(i, false);
      return;
    }
  }
}

bool WindowCompacted() {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  const ImGuiWindow* window = ImGui::FindWindowByName(kWindowName);
  return window && window->MemoryCompacted;
}

}  // namespace ViewSwitchView

void DrawViewControl(const ScreenRect& badge, const std::vector<ScreenRect>& more_obstacles) {
  // Cleared before the early returns, so a frame that does not draw the control leaves it zero.
  g_view_control_rect = ScreenRect{};
  const ViewerLayoutServices& services = ViewerLayoutServicesNow();
  const bool fullscreen = services.fullscreen && services.fullscreen();
  if (g_ui_level.load() == 0 || fullscreen) {
    ViewSwitchView::CloseMenu();
    return;
  }
  const float scale = g_dpi_scale.load();
  const float s = scale > 0.0f ? scale : 1.0f;
  ImGuiWindow* viewer = ImGui::GetCurrentWindow();
  const ScreenRect host{viewer->InnerRect.Min.x, viewer->InnerRect.Min.y, viewer->InnerRect.Max.x,
                        viewer->InnerRect.Max.y};

  std::vector<ScreenRect> obstacles;
  // The order matters, since the first overlapping obstacle sets the next position. With a gap of
  // 4 and two obstacles over the starting spot that end at 20 and 22, taking the first one first
  // gives 24, and taking the second first gives 26.
  if (!more_obstacles.empty() && !more_obstacles.front().Empty()) obstacles.push_back(more_obstacles.front());
  if (!badge.Empty()) obstacles.push_back(badge);
  for (std::size_t i = 1; i < more_obstacles.size(); ++i)
    if (!more_obstacles[i].Empty()) obstacles.push_back(more_obstacles[i]);
  if (ImGuiWindow* notes = ImGui::FindWindowByName("##NotificationsOverlay"); notes && (notes->Active || notes->WasActive)) {
    // Only the part of the notifications that lies over the viewer can be in the way.
    const ScreenRect clipped{std::max(notes->Pos.x, host.x0), std::max(notes->Pos.y, host.y0),
                             std::min(notes->Pos.x + notes->Size.x, host.x1),
                             std::min(notes->Pos.y + notes->Size.y, host.y1)};
    if (!clipped.Empty()) obstacles.push_back(clipped);
  }

  const std::int32_t current = g_viewer_layout;
  const char* name = ViewLayout::DisplayName(current);
  const ImVec2 word = ImGui::CalcTextSize("View");
  const ImVec2 label = ImGui::CalcTextSize(name);
  const ViewControlPlacement place = PlaceViewControl(host, obstacles, word.x, word.y, label.x, label.y, s);
  if (!place.fits) {
    ViewSwitchView::CloseMenu();
    return;
  }
  const ScreenRect r = place.rect;
  const int frame = ImGui::GetFrameCount();
  // Recorded before the conflict test, so the spot the control would take is known even on frames
  // when it gives way.
  g_view_control_would = r;
  g_view_control_would_frame = frame;
  // The paint bar keeps the corner on its conflict frame and the next.
  if (frame - g_paint_bar_view_conflict_frame < 2) {
    ViewSwitchView::CloseMenu();
    return;
  }

  const std::vector<ViewSwitchRow> rows = BuildViewSwitchRows(ViewerLayoutContextNow(), current);
  ViewSwitchOutput out;
  const ImVec2 size(r.x1 - r.x0, r.y1 - r.y0);
  ImGui::SetNextWindowPos(ImVec2(r.x0, r.y0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  // Without padding and border the button fills the window exactly, and the small minimum size
  // keeps ImGui from enlarging it. The three are popped right after Begin so that the menu and
  // tooltips keep the normal style.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                                 ImGuiWindowFlags_NoNavFocus;
  const bool shown = ImGui::Begin(kWindowName, nullptr, flags);
  ImGui::PopStyleVar(3);
  if (shown) {
    // Clicking the control leaves the keyboard with the viewer.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop, true);
    const bool clicked = ImGui::InvisibleButton("##view", size);
    ImGui::PopItemFlag();
    const bool hovered = ImGui::IsItemHovered();
    // Read before OpenPopup, so on the frame of the click the face still shows the closed state.
    // OpenPopup must stay outside any pushed ID, or CloseMenu would compute a different id.
    const bool was_open = ImGui::IsPopupOpen(kMenuName);
    const ImVec2 b0 = ImGui::GetItemRectMin(), b1 = ImGui::GetItemRectMax();
    DrawViewControlFace(ImGui::GetWindowDrawList(), b0.x, b0.y, b1.x, b1.y, name, hovered, was_open, false, true, s);
    if (clicked) ImGui::OpenPopup(kMenuName);
    if (!was_open && hovered) ImGui::SetTooltip("What the viewer shows");

    // The pivot (1, 0) pins the menu's top-right corner under the button's right edge, so a wide
    // menu grows to the left.
    ImGui::SetNextWindowPos(ImVec2(b1.x, b1.y + Units(4, s)), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    if (ImGui::BeginPopup(kMenuName)) {
      out.menu_open = true;
      for (const ViewSwitchRow& row : rows) {
        if (row.separator_before) ImGui::Separator();
        const std::string chord = services.shortcut_text ? services.shortcut_text(row.layout) : std::string();
        // A row with a reason is passed as disabled, and ImGui does not report a disabled item as
        // clicked, so it cannot be picked.
        if (ImGui::MenuItem(row.label.c_str(), chord.empty() ? nullptr : chord.c_str(), row.selected,
                            !row.reason.has_value())) {
          out.picked = true;
          out.picked_layout = row.layout;
        }
        if (out.row_count < 4) {
          const ImVec2 i0 = ImGui::GetItemRectMin(), i1 = ImGui::GetItemRectMax();
          out.row_layouts[static_cast<std::size_t>(out.row_count)] = row.layout;
          out.row_rects[static_cast<std::size_t>(out.row_count)] = {i0.x, i0.y, i1.x, i1.y};
          ++out.row_count;
        }
        if (row.reason && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          ImGui::SetTooltip("%s", row.reason->c_str());
      }
      ImGui::EndPopup();
    }
  }
  // ImGui wants End for each Begin, even when Begin returned false.
  ImGui::End();

  g_view_control_rect = r;
  g_view_control_drawn_rect = r;
  g_view_control_frame = frame;
  g_view_control_out = out;
  // Left until the window is ended and the results are published, so a layout request cannot
  // interfere with the drawing above.
  if (out.picked) AskViewerLayoutByHand(out.picked_layout);
}
