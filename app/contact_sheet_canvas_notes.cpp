// Sticky notes on the contact-sheet canvas: boxes of text over and between
// the cards, in canvas units so that they follow zoom and pan.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "app/contact_sheet_views.h"
#include "media/redraw.h"
#include "ui/shell/theme_palette.h"

// Entry i here pairs with entry i of g_ui_notes, so both lists must be cleared together.
std::vector<CanvasFloatingNote> g_cs_canvas_notes;

namespace {

// What the last draw of a note put on screen; frame -1 means it has not been drawn yet.
struct UiNote {
  int frame = -1;
  CsRect box;
  bool editing = false;
};
std::vector<UiNote> g_ui_notes;

}  // namespace

// `text` must not be null. The edit buffer gets a copy cut to its size, while n.text keeps the
// whole string.
void AddContactSheetStickyNote(float x, float y, const char* text, const float color[4]) {
  CanvasFloatingNote n;
  n.x = x;
  n.y = y;
  n.text = text;
  std::memcpy(n.color, color, sizeof n.color);
  n.width = 180;
  std::snprintf(n.buffer, sizeof n.buffer, "%s", text);
  g_cs_canvas_notes.push_back(n);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

bool ClearContactSheetCanvasNotes() {
  if (g_cs_canvas_notes.empty()) return false;
  g_cs_canvas_notes.clear();
  g_ui_notes.clear();
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  return true;
}

void DrawContactSheetCanvasNotes(const CsCanvasPlace& place) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float z = place.zoom > 0 ? place.zoom : 1.0f;
  // New entries start with frame -1, which the status leaves out until they are drawn.
  g_ui_notes.resize(g_cs_canvas_notes.size());
  for (std::size_t i = 0; i < g_cs_canvas_notes.size(); ++i) {
    CanvasFloatingNote& n = g_cs_canvas_notes[i];
    // Screen = origin + pan + canvas * zoom: origin 100, pan 20, x 30 and zoom 2 give 180. The
    // height is fixed at 90 canvas units.
    const ImVec2 a(place.origin_x + place.pan_x + n.x * z, place.origin_y + place.pan_y + n.y * z);
    const ImVec2 b(a.x + n.width * z, a.y + 90 * z);
    dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(n.color[0], n.color[1], n.color[2], n.color[3])), 6);
    dl->AddRect(a, b, ThemeU32(ThemeRole::sheet_sticky_outline), 6, 0, 1.5f);
    // The index keeps the identical "##stickytxt" fields of different notes apart.
    ImGui::PushID(10000 + static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(a.x + 8 * z, a.y + 8 * z));
    // Leaves 8 units on each side; the floor of 1 matters because ImGui reads a negative width as
    // an offset from the right edge.
    ImGui::SetNextItemWidth(std::max(1.0f, (n.width - 16) * z));
    // Dark text on the pale note whatever the theme.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.08f, 0.08f, 1));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(1, 1, 1, 0.35f));
    // n.text follows the buffer only on an edit, so a longer text stays whole until then.
    if (ImGui::InputText("##stickytxt", n.buffer, sizeof n.buffer)) n.text = n.buffer;
    ImGui::PopStyleColor(2);
    // Refers to the last item submitted, so it must come before any other widget.
    const bool editing = ImGui::IsItemActive();
    ImGui::PopID();
    g_ui_notes[i] = {ImGui::GetFrameCount(), {a.x, a.y, b.x, b.y}, editing};
  }
}

nlohmann::json ContactSheetNotesStatus() {
  using nlohmann::json;
  json notes = json::array();
  const ImVec4 outline = ThemeVec4(ThemeRole::sheet_sticky_outline);
  for (std::size_t i = 0; i < g_ui_notes.size() && i < g_cs_canvas_notes.size(); ++i) {
    const UiNote& u = g_ui_notes[i];
    // Skips notes not drawn within the last two frames, so the reported indices can have gaps.
    if (u.frame < 0 || ImGui::GetFrameCount() - u.frame > 2) continue;
    const CanvasFloatingNote& n = g_cs_canvas_notes[i];
    notes.push_back({{"index", i},
                     {"text", n.text},
                     {"box", {u.box.x0, u.box.y0, u.box.x1, u.box.y1}},
                     {"ink", {n.color[0], n.color[1], n.color[2], n.color[3]}},
                     {"outline", {outline.x, outline.y, outline.z, outline.w}},
                     {"outline_px", 1.5},
                     {"editing", u.editing}});
  }
  return notes;
}
