// The Steps bar on screen: the view draws the model and tells what was
// clicked; the controller places it, caches the model and applies the clicks.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>

#include "app/core/log.h"
#include "app/compare/steps_view.h"
#include "compare/steps/steps_bar.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/notifications.h"
#include "ui/shell/skin_widgets.h"

StepsBarOut g_steps_bar_out;
// Starts ten frames back so the bar does not count as drawn before its first frame: at frame 0 the
// distance is 10, above the 2 that DrawnRecently allows.
int g_steps_bar_frame = -10;

namespace {

StepsBar::Cache g_steps_bar_cache;

std::array<float, 4> RectOf(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y}; }

float Scale(float s) { return s > 0.0f ? s : 1.0f; }

// Draws the bar in a bare window at `box` and returns the clicks and boxes of this frame; it
// changes no stack itself, so the model stays whole while its buttons are drawn. Menu actions come
// back as 0 rename, 1 remove, 2 move left, 3 move right.
StepsBarOut DrawBar(const StepsBar::Model& bar, const StepsBar::Box& box, float scale, bool grid) {
  StepsBarOut out;
  // Both outlive the call because a popup stays open over many frames, while the right-click that
  // chose the step happens in one.
  static int menu_step = -1;
  static char rename_buffer[65] = {};
  const float s = Scale(scale);
  const float pad = std::round(10 * s), gap = std::round(4 * s);
  const float h = box.y1 - box.y0;
  ImGui::SetNextWindowPos(ImVec2(box.x0, box.y0));
  ImGui::SetNextWindowSize(ImVec2(box.x1 - box.x0, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                                 ImGuiWindowFlags_NoNavFocus;
  ImGui::Begin("##StepsBar", nullptr, flags);
  ImGui::PopStyleVar(3);
  ImGui::PushItemFlag(static_cast<ImGuiItemFlags>(1 << 17), true);
  float x = box.x0;
  // Read before the buttons are drawn, so step tooltips stay away while either menu is open.
  const bool popup_open = ImGui::IsPopupOpen("##StepsBarStep") || ImGui::IsPopupOpen("##StepsBarPlus");
  for (std::size_t i = 0; i < bar.buttons.size() && i < 6; ++i) {
    const StepsBar::Button& b = bar.buttons[i];
    const float w = std::round(ImGui::CalcTextSize(b.name.c_str()).x + 2 * pad);
    ImGui::SetCursorScreenPos(ImVec2(x, box.y0));
    ImGui::PushID(static_cast<int>(i));
    if (SkinTextButton("##step", b.name.c_str(), ImVec2(w, h), b.on_screen, s, {}, 0.0f, nullptr, 0.0f, true))
      out.clicked = static_cast<int>(i);
    ImGui::PopID();
    out.step_boxes[i] = RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (ImGui::IsItemHovered()) {
      out.hovered = true;
      if (!popup_open)
        ImGui::SetTooltip("%s", (b.tip + (bar.line_mark.empty() ? "" : "\n" + bar.line_mark)).c_str());
    }
    // The index is popped by now, so OpenPopup forms the same id as the BeginPopup further down;
    // inside the pushed id the menu would never appear.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
      menu_step = static_cast<int>(i);
      ImGui::OpenPopup("##StepsBarStep");
    }
    x += w + gap;
    ++out.drawn;
  }
  const float pw = std::round(ImGui::CalcTextSize("+").x + 2 * pad);
  ImGui::SetCursorScreenPos(ImVec2(x, box.y0));
  const bool plus = SkinTextButton("##steps_plus", "+", ImVec2(pw, h), false, s, {}, 0.0f, nullptr, 0.0f, true);
  out.plus_box = RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (ImGui::IsItemHovered()) {
    out.hovered = true;
    if (!ImGui::IsPopupOpen("##StepsBarPlus")) ImGui::SetTooltip("Add a step");
  }
  if (plus) {
    // Without a position the popup would open at the mouse; this puts it one gap under the plus
    // button.
    ImGui::SetNextWindowPos(ImVec2(out.plus_box[0], out.plus_box[3] + gap));
    ImGui::OpenPopup("##StepsBarPlus");
  }
  const float gw = std::round(ImGui::CalcTextSize("Grid").x + 2 * pad);
  ImGui::SetCursorScreenPos(ImVec2(out.plus_box[2] + gap, box.y0));
  out.grid_clicked = SkinTextButton("##steps_grid", "Grid", ImVec2(gw, h), grid, s, {}, 0.0f, nullptr, 0.0f, true);
  out.grid_box = RectOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (ImGui::IsItemHovered()) {
    out.hovered = true;
    ImGui::SetTooltip("%s", grid ? "One step at a time (Up / Down)" : "The steps side by side, in lockstep");
  }
  ImGui::PopItemFlag();

  // Must run between BeginPopup and EndPopup, where the current window is the popup and not the
  // bar.
  auto note_popup = [&out] {
    out.menu_open = true;
    const ImVec2 p = ImGui::GetWindowPos(), z = ImGui::GetWindowSize();
    out.popup_box = {p.x, p.y, p.x + z.x, p.y + z.y};
  };
  if (ImGui::BeginPopup("##StepsBarPlus")) {
    note_popup();
    const char* items[3] = {"Current playlist", "Open playlist...", "Find steps by name"};
    for (int k = 0; k < 3; ++k) {
      const std::size_t u = static_cast<std::size_t>(k);
      if (ImGui::MenuItem(items[k], nullptr, false, bar.menu_enabled[u])) out.plus_choice = k;
      // A disabled item does not count as hovered by default; the flag lets the reason for it
      // show.
      if (!bar.menu_reason[u].empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", bar.menu_reason[u].c_str());
    }
    ImGui::EndPopup();
  }
  bool open_rename = false;
  if (ImGui::BeginPopup("##StepsBarStep")) {
    note_popup();
    const int n = static_cast<int>(bar.buttons.size());
    // The stack may have shrunk since the right-click, so the remembered step is checked against
    // this frame's buttons before it is used as an index.
    const bool valid = menu_step >= 0 && menu_step < n;
    if (ImGui::MenuItem("Rename...", nullptr, false, valid)) {
      // Copies at most 64 bytes; strncpy adds no terminator when the name fills them, so the 65th
      // byte is set by hand.
      std::strncpy(rename_buffer, bar.buttons[static_cast<std::size_t>(menu_step)].name.c_str(), 64);
      rename_buffer[64] = '\0';
      open_rename = true;
    }
    if (ImGui::MenuItem("Remove", nullptr, false, valid)) out.menu_step = menu_step, out.menu_action = 1;
    if (ImGui::MenuItem("Move left", nullptr, false, valid && menu_step > 0))
      out.menu_step = menu_step, out.menu_action = 2;
    if (ImGui::MenuItem("Move right", nullptr, false, valid && menu_step < n - 1))
      out.menu_step = menu_step, out.menu_action = 3;
    ImGui::EndPopup();
  }
  // Opened only after the step menu has ended, since the popup id depends on the window it is
  // opened from and the BeginPopup below runs in the bar's window.
  if (open_rename) ImGui::OpenPopup("##StepsBarRename");
  if (ImGui::BeginPopup("##StepsBarRename")) {
    note_popup();
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(std::round(180 * s));
    // True on Enter only; closing the popup in another way leaves the name as it was.
    if (ImGui::InputText("##step_name", rename_buffer, sizeof(rename_buffer),
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
      out.menu_step = menu_step;
      out.menu_action = 0;
      out.new_name = rename_buffer;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::End();
  return out;
}

}  // namespace

// Rebuilds the model when the stack, the alignment, the line or the playlist length changed,
// measures and places the bar, then applies this frame's clicks. In a presentation it returns
// before the frame number is noted, so the status soon reports no bar.
void StepsDrawBar(const StepsStack::Alignment& alignment, int line, bool presentation, const ScreenRect& headline) {
  if (presentation) return;
  const int rows = static_cast<int>(g_playlist.size());
  StepsBar::Cache& c = g_steps_bar_cache;
  if (!c.valid || c.generation != g_steps_stack.generation || c.align_generation != alignment.generation ||
      c.line != line || c.playlist_size != rows) {
    c.model = StepsBar::BarFor(g_steps_stack, alignment, line, rows);
    c.generation = g_steps_stack.generation;
    c.align_generation = alignment.generation;
    c.line = line;
    c.playlist_size = rows;
    c.valid = true;
    ++c.builds;
  }
  const float s = Scale(g_dpi_scale.load());
  const float H = std::round(std::round(12 * s) + ImGui::GetFontSize());
  const float p = std::round(10 * s), g = std::round(4 * s);
  // The width must add up as DrawBar lays it out, with the same rounding. At scale 1 the padding
  // is 10 and the gap 4: names 40 and 50 wide take 64 and 74, a plus 7 wide 31 and a Grid 28 wide
  // 48, 217 in all.
  float W = 0.0f;
  for (const StepsBar::Button& b : c.model.buttons) W += std::round(ImGui::CalcTextSize(b.name.c_str()).x + 2 * p) + g;
  W += std::round(ImGui::CalcTextSize("+").x + 2 * p) + g + std::round(ImGui::CalcTextSize("Grid").x + 2 * p);
  const ImVec2 inner_min = ImGui::GetCurrentWindow()->InnerRect.Min;
  const float m = std::round(10 * s);
  const StepsBar::Box box = StepsBar::PlaceBar(inner_min.x + m, inner_min.y + m, W, H, g,
                                               {StepsBar::Box{headline.x0, headline.y0, headline.x1, headline.y1}});
  g_steps_bar_out = DrawBar(c.model, box, s, g_steps_display == 1);
  g_steps_bar_frame = ImGui::GetFrameCount();

  const StepsBarOut& out = g_steps_bar_out;
  if (out.clicked >= 0) StepsShow(out.clicked);
  if (out.grid_clicked) g_steps_display = g_steps_display == 1 ? 0 : 1;
  std::string why;
  if (out.plus_choice == 0 && !StepsStack::AddStep(g_steps_stack, StepsCurrentPlaylistStep(), why))
    g_steps_last_refusal = why;
  // Returns without a step; the chosen file is read in the background and its step arrives in a
  // later frame through TakeLoaded.
  if (out.plus_choice == 1) StepsOpenPlaylistAsStep();
  if (out.plus_choice == 2 && !StepsFindByName(why)) {
    g_steps_last_refusal = why;
    AddLocalNotification("Find steps by name: " + why, NotificationRoleColour("notify_info"));
  }
  if (out.menu_action == 0 && !StepsStack::RenameStep(g_steps_stack, out.menu_step, out.new_name, why))
    g_steps_last_refusal = why;
  // The results are ignored: the menu already greys out a move past either end.
  if (out.menu_action == 1) StepsStack::RemoveStep(g_steps_stack, out.menu_step);
  if (out.menu_action == 2) StepsStack::MoveStep(g_steps_stack, out.menu_step, -1);
  if (out.menu_action == 3) StepsStack::MoveStep(g_steps_stack, out.menu_step, 1);
}
