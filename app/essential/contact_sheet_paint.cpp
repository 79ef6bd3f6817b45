// Painting over the contact-sheet canvas and its floating toolbar.
#include "app/essential/contact_sheet_paint.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/essential/contact_sheet_views.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_setting.h"
#include "media/redraw.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/theme_palette.h"

bool g_show_cs_paint_tools = false;
// Tool numbers: 0 select, 1 brush, 2 arrow, 3 rectangle, 4 circle, 5 eraser, 6 text. They are not
// the button kinds of the bar, where text is 2, arrow 3 and both shapes share 4;
// CsPaintToolAfterClick translates between them.
int g_cs_paint_tool = 0;
// Holds a tool number, 3 or 4, and is set only from the skinned bar's shape menu, so the shape
// button can bring back the circle after another tool was used.
int g_cs_paint_last_shape = 3;
float g_cs_paint_color[4] = {1, 0, 0, 1};
bool g_cs_paint_color_picked = false;
float g_cs_paint_size = 4;
// Kept apart from the colour's fourth entry: a new stroke takes its alpha from here, while picking
// a preset sets that entry to 1.
float g_cs_paint_opacity = 1;
CsCanvasDrawings g_cs_canvas_drawings;

// Call this before changing the strokes, since it stores a copy of the whole list as it stands.
// The redo steps go because they would lead on from a picture that the coming change replaces.
void CsKeepUndoStep(CsCanvasDrawings& d) {
  d.undo_stack.push_back(d.strokes);
  d.redo_stack.clear();
}

// Returning early on an empty canvas keeps the undo stack free of a step that would change
// nothing, and leaves the redo steps alone.
bool CsClearCanvasStrokes(CsCanvasDrawings& d) {
  if (d.strokes.empty()) return false;
  CsKeepUndoStep(d);
  d.strokes.clear();
  return true;
}

// A stroke is hit when one of its stored points lies within the radius, the edge included, and it
// then goes as a whole. The position and radius are in canvas units, like the points.
int CsEraseCanvasStrokes(CsCanvasDrawings& d, float x, float y, float radius) {
  auto near = [&](const AnnotationStroke& s) {
    for (const StrokePoint& p : s.points)
      if (std::hypot(p.x - x, p.y - y) <= radius) return true;
    return false;
  };
  // Counting comes first so that a miss leaves both stacks untouched. On a hit the undo copy must
  // be taken before the erase, or it would already lack the strokes.
  const int hits = static_cast<int>(std::count_if(d.strokes.begin(), d.strokes.end(), near));
  if (hits == 0) return 0;
  CsKeepUndoStep(d);
  d.strokes.erase(std::remove_if(d.strokes.begin(), d.strokes.end(), near), d.strokes.end());
  return hits;
}

// Takes a button kind and gives the next tool number. Clicking the button of the active tool drops
// back to select: tool 6 with kind 2 gives 0, while tool 1 with kind 2 gives 6.
int CsPaintToolAfterClick(int tool, int kind, int last_shape) {
  switch (kind) {
    case 0: return 0;
    case 1: return tool == 1 ? 0 : 1;
    case 2: return tool == 6 ? 0 : 6;
    case 3: return tool == 2 ? 0 : 2;
    // Either shape counts as this button being on, so a click then turns it off. Otherwise a last
    // shape of 4 gives the circle and any other value the rectangle.
    case 4: return tool == 3 || tool == 4 ? 0 : (last_shape == 4 ? 4 : 3);
    case 5: return tool == 5 ? 0 : 5;
    default: return tool;
  }
}

// Lays the thirteen controls out from left to right, in window coordinates. At scale 1 the six
// tools start at 6, 44, 82, 120, 158 and 196; the last ends at 230, the separator falls at 238 and
// the colour control starts at 247, 50 wide. A scale of zero or less counts as 1.
CsPaintBarPlan PlanCsPaintBar(float scale, float size_text, float opacity_text) {
  const float s = scale > 0 ? scale : 1;
  CsPaintBarPlan p;
  p.button = 34 * s;
  p.margin = 6 * s;
  const float gap = 4 * s, group_gap = 8 * s, line = std::max(1.0f, s);
  auto width_of = [&](int kind) {
    if (kind == 6) return std::max(34 * s, std::round(50 * s));
    // The setting grows with its measured text, so a larger font widens the bar instead of cutting
    // the label, and it is never narrower than a plain button.
    if (kind == 7) return std::max(p.button, std::round(size_text + 22 * s));
    if (kind == 8) return std::max(p.button, std::round(opacity_text + 22 * s));
    return p.button;
  };
  // Groups: the tools; the colour; the two settings; undo, redo and clear; close.
  const int last_of_group[5] = {5, 6, 8, 11, 12};
  float x = p.margin;
  int group = 0;
  for (int kind = 0; kind <= 12; ++kind) {
    const float w = width_of(kind);
    p.items.push_back({kind, x, w});
    x += w;
    if (kind == last_of_group[group]) {
      // Leaving here keeps the group gap off the end, so the window closes one margin after the
      // last button, and it keeps the group index inside the five entries.
      if (kind == 12) break;
      x += group_gap;
      p.separators.push_back(x);
      x += line + group_gap;
      ++group;
    } else {
      x += gap;
    }
  }
  p.window_w = x + p.margin;
  p.window_h = p.button + 12 * s;
  return p;
}

// The table is indexed by tool number, so its order must follow those numbers; a number outside 0
// to 6 reads as select.
const char* ContactSheetPaintToolName(int tool) {
  static const char* const kNames[7] = {"select", "brush", "arrow", "rectangle", "circle", "eraser", "text"};
  return tool >= 0 && tool < 7 ? kNames[tool] : "select";
}

namespace {

// What the bar last looked like, written by whichever toolbar was drawn and read by
// ContactSheetPaintBarStatus. Rectangles are left, top, right and bottom in screen coordinates,
// the controls are indexed by button kind, and a frame of -1 means that no bar has been drawn yet.
struct PaintUi {
  int frame = -1;
  bool skinned = true;
  float rect[4] = {0, 0, 0, 0};
  float controls[13][4] = {};
  bool drawn[13] = {};
};
PaintUi g_paint_ui;

// The current stroke counts only while this is true. It is drawn on top of the others but joins
// the canvas, with an undo step, only on release.
bool g_drawing = false;
AnnotationStroke g_current_canvas_stroke;

ImU32 StrokeColour(const AnnotationStroke& s) {
  return ImGui::GetColorU32(ImVec4(s.color[0], s.color[1], s.color[2], s.color[3]));
}

// Points are stored in canvas units and turned into screen positions here, so strokes follow pan
// and zoom. With an origin of 100, a pan of 20 and a zoom of 2, a point at 30 lands at 180.
void DrawStroke(ImDrawList* dl, const CsPaintPlace& pl, const AnnotationStroke& s) {
  if (s.points.empty()) return;
  const float z = pl.zoom > 0 ? pl.zoom : 1;
  // The width grows with the zoom but stops at 1.5 pixels, so a thin stroke stays visible when
  // zoomed far out.
  const float t = std::max(1.5f, z * s.size);
  const ImU32 c = StrokeColour(s);
  auto at = [&](const StrokePoint& p) { return ImVec2(pl.origin_x + pl.pan_x + p.x * z, pl.origin_y + pl.pan_y + p.y * z); };
  if (s.type == 0) {
    // A click without a drag leaves one point, for which the segment loop would draw nothing, so
    // it becomes a dot as wide as the stroke.
    if (s.points.size() == 1) {
      dl->AddCircleFilled(at(s.points[0]), t / 2, c, 16);
      return;
    }
    for (std::size_t i = 1; i < s.points.size(); ++i) dl->AddLine(at(s.points[i - 1]), at(s.points[i]), c, t);
    return;
  }
  const ImVec2 a = at(s.points.front()), b = at(s.points.back());
  if (s.type == 2) {
    dl->AddLine(a, b, c, t);
    // The head is 16 canvas units long but at least 12 pixels. Its two back corners lie behind the
    // tip, 0.45 radians to either side of the shaft's direction.
    const float ang = std::atan2(b.y - a.y, b.x - a.x), len = std::max(12.0f, 16 * z);
    const ImVec2 l(b.x - len * std::cos(ang - 0.45f), b.y - len * std::sin(ang - 0.45f));
    const ImVec2 r(b.x - len * std::cos(ang + 0.45f), b.y - len * std::sin(ang + 0.45f));
    dl->AddTriangleFilled(b, l, r, c);
  } else if (s.type == 3 && s.shape_type == 0) {
    // A drag may run up or to the left, so the corners are sorted into top left and bottom right
    // before drawing.
    dl->AddRect(ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)), ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)), c, 0, 0, t);
  } else if (s.type == 3) {
    const ImVec2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
    const float rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
    // The circle is really an ellipse filling the dragged box, made of 32 points. The last one
    // stops short of the first, and the closed flag joins them.
    ImVec2 pts[32];
    for (int k = 0; k < 32; ++k) {
      const float u = 6.2831853f * k / 32;
      pts[k] = ImVec2(m.x + rx * std::cos(u), m.y + ry * std::sin(u));
    }
    dl->AddPolyline(pts, 32, c, ImDrawFlags_Closed, t);
  }
}

// Canvas tools 1 brush, 2 arrow, 3 rectangle and 4 circle as stroke kinds.
AnnotationStroke NewCanvasStroke(int tool, float x, float y) {
  AnnotationStroke s = SignedPaintStroke();
  // Rectangle and circle share stroke type 3 and differ only in shape_type, which DrawStroke reads
  // to tell them apart.
  s.type = tool == 2 ? 2 : tool == 3 || tool == 4 ? 3 : 0;
  s.shape_type = tool == 4 ? 1 : 0;
  s.color[0] = g_cs_paint_color[0];
  s.color[1] = g_cs_paint_color[1];
  s.color[2] = g_cs_paint_color[2];
  // The colour and size are copied, so later changes on the bar leave finished strokes as they
  // are.
  s.color[3] = g_cs_paint_opacity;
  s.size = g_cs_paint_size;
  s.points.push_back({x, y, 1});
  return s;
}

}  // namespace

// Follows one press from start to release: the press starts a stroke or places a note, held frames
// extend the stroke or erase, and the release stores the stroke. The item queries all refer to the
// invisible button, so no other ImGui item may be submitted between it and them.
void ContactSheetPaintInput(const CsPaintPlace& pl) {
  if (!g_show_cs_paint_tools || g_cs_paint_tool <= 0 || g_cs_paint_tool > 6) {
    // Hiding the bar or going back to select in mid-drag drops the unfinished stroke, without
    // leaving an undo step.
    g_drawing = false;
    return;
  }
  const float z = pl.zoom > 0 ? pl.zoom : 1;
  // One surface over the whole canvas, submitted before the cards, takes the
  // pointer so that painting over a card neither drags nor loads it.
  ImGui::SetCursorScreenPos(ImVec2(pl.x0, pl.y0));
  // ImGui does not accept a zero-sized invisible button, so a collapsed canvas still gets one
  // pixel each way.
  ImGui::InvisibleButton("##CsPaintCanvas", ImVec2(std::max(1.0f, pl.x1 - pl.x0), std::max(1.0f, pl.y1 - pl.y0)),
                         ImGuiButtonFlags_MouseButtonLeft);
  const bool active = ImGui::IsItemActive();
  const ImVec2 m = ImGui::GetIO().MousePos;
  // The reverse of the mapping in DrawStroke: a pointer at 180 with an origin of 100, a pan of 20
  // and a zoom of 2 gives canvas position 30. The two must change together, or strokes would
  // appear away from the pointer.
  const float cx = (m.x - pl.origin_x - pl.pan_x) / z, cy = (m.y - pl.origin_y - pl.pan_y) / z;
  const int tool = g_cs_paint_tool;
  // Alt with the left button pans the canvas: no stroke starts then.
  if (ImGui::IsItemActivated() && !ImGui::GetIO().KeyAlt) {
    if (tool == 6 && ContactSheetNotesSkinned()) {
      ContactSheetTextNoteClick(m.x, m.y, cx, cy);
      return;
    }
    if (tool == 6) {
      const float paper[4] = {1, 0.95f, 0.6f, 0.9f};
      AddContactSheetStickyNote(cx, cy, "Review Note", paper);
      // Placing a sticky note uses the tool up, so the next click does not drop a second one.
      g_cs_paint_tool = 0;
      return;
    }
    if (tool != 5) {
      g_current_canvas_stroke = NewCanvasStroke(tool, cx, cy);
      // An arrow or shape always has exactly two points, its start and its moving end. The second
      // must exist from the press on, because dragging overwrites the last point and would
      // otherwise move the start.
      if (g_current_canvas_stroke.type != 0) g_current_canvas_stroke.points.push_back({cx, cy, 1});
      g_drawing = true;
    }
  }
  // The frame of the release still counts: a quick drag may bring its last
  // move and the release in one frame.
  const bool held = active || ImGui::IsItemDeactivated();
  // Erasing runs on each held frame, so one sweep can leave several undo steps, one for each frame
  // that hit something. Dividing by the zoom keeps the reach at 16 pixels on screen: at a zoom of
  // 2 it is 8 canvas units.
  if (held && tool == 5 && !ImGui::GetIO().KeyAlt) {
    if (CsEraseCanvasStrokes(g_cs_canvas_drawings, cx, cy, 16 / z) > 0)
      RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  if (g_drawing && held) {
    std::vector<StrokePoint>& pts = g_current_canvas_stroke.points;
    if (g_current_canvas_stroke.type == 0) {
      // Moves of 2 canvas units or less add no point, which keeps a slow or resting pointer from
      // filling the stroke with near duplicates.
      if (std::hypot(cx - pts.back().x, cy - pts.back().y) > 2) pts.push_back({cx, cy, 1});
    } else {
      pts.back() = {cx, cy, 1};
    }
  }
  // This comes after the drag step so that the last pointer position is already in the stroke. The
  // undo copy is taken before the stroke is added, so the saved list is the canvas without it.
  if (g_drawing && ImGui::IsItemDeactivated()) {
    CsKeepUndoStep(g_cs_canvas_drawings);
    g_cs_canvas_drawings.strokes.push_back(g_current_canvas_stroke);
    g_drawing = false;
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
}

// The stored strokes are drawn oldest first, so newer ones cover older ones, and the unfinished
// one comes last. Whether the bar is shown is not asked, so drawings stay visible after it closes.
void DrawContactSheetCanvasStrokes(const CsPaintPlace& pl) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ImVec2(pl.x0, pl.y0), ImVec2(pl.x1, pl.y1), true);
  for (const AnnotationStroke& s : g_cs_canvas_drawings.strokes) DrawStroke(dl, pl, s);
  if (g_drawing) DrawStroke(dl, pl, g_current_canvas_stroke);
  dl->PopClipRect();
}

void ToggleContactSheetPaintTools() {
  g_show_cs_paint_tools = !g_show_cs_paint_tools;
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

namespace {

// This table and the two below are indexed by button kind, in the order PlanCsPaintBar lays them
// out; a new kind needs an entry at the same place in each. Kinds 7 and 8 take their id from the
// PaintBarSetting call instead.
const char* const kWidgetIds[13] = {"##CsPaintSelect", "##CsPaintBrush", "##CsPaintText",  "##CsPaintArrow",
                                    "##CsPaintShape",  "##CsPaintEraser", "##CsPaintColor", "Size##CsPaint",
                                    "Opacity##CsPaint", "##CsPaintUndo",  "##CsPaintRedo",  "##CsPaintClear",
                                    "##CsPaintClose"};
const char* const kTips[13] = {"Select", "Brush", "Text Note", "Arrow", "Shape (right-click: Rectangle or Circle)",
                               "Eraser", "Color: click for the palette", "Size", "Opacity", "Undo", "Redo",
                               "Clear Contact Sheet Drawings", "Close the Paint bar"};
// These become the keys of the controls object in ContactSheetPaintBarStatus, so renaming one
// changes what its readers see.
const char* const kControlKeys[13] = {"select", "brush", "text", "arrow", "shape", "eraser", "color",
                                      "size",   "opacity", "undo", "redo",  "clear", "close"};

// The glyph of a paint button, drawn with lines so that it needs no icon font.
void DrawGlyph(ImDrawList* dl, int kind, ImVec2 a, ImVec2 b, ImU32 c, float s, int shape) {
  const ImVec2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
  // Most glyphs are built from this half-size around the centre, so they scale with the button:
  // about 7 pixels for one 32 wide.
  const float r = (b.x - a.x) * 0.22f, t = std::max(1.0f, 1.5f * s);
  switch (kind) {
    case 0:  // pointer
      dl->AddTriangleFilled(ImVec2(m.x - r * 0.7f, m.y - r), ImVec2(m.x - r * 0.7f, m.y + r * 0.8f),
                            ImVec2(m.x + r * 0.7f, m.y + r * 0.2f), c);
      break;
    case 1:  // brush
      dl->AddLine(ImVec2(m.x + r, m.y - r), ImVec2(m.x - r * 0.3f, m.y + r * 0.3f), c, t * 1.5f);
      dl->AddCircleFilled(ImVec2(m.x - r * 0.5f, m.y + r * 0.5f), r * 0.45f, c);
      break;
    case 2:  // text
      dl->AddLine(ImVec2(m.x - r, m.y - r), ImVec2(m.x + r, m.y - r), c, t);
      dl->AddLine(ImVec2(m.x, m.y - r), ImVec2(m.x, m.y + r), c, t);
      break;
    case 3:  // arrow
      dl->AddLine(ImVec2(m.x - r, m.y + r), ImVec2(m.x + r, m.y - r), c, t);
      dl->AddTriangleFilled(ImVec2(m.x + r, m.y - r), ImVec2(m.x + r * 0.1f, m.y - r), ImVec2(m.x + r, m.y - r * 0.1f), c);
      break;
    case 4: {  // shape: a rectangle, or a circle when `shape` is 4
      const float w = b.x - a.x, in = 0.28f * w;
      if (shape == 4) dl->AddCircle(m, w / 2 - in, c, 24, t);
      else dl->AddRect(ImVec2(a.x + in, a.y + in), ImVec2(b.x - in, b.y - in), c, 0, 0, t);
      break;
    }
    case 5:  // eraser
      dl->AddRect(ImVec2(m.x - r, m.y - r * 0.6f), ImVec2(m.x + r, m.y + r * 0.6f), c, 2, 0, t);
      dl->AddLine(ImVec2(m.x - r * 0.2f, m.y - r * 0.6f), ImVec2(m.x - r * 0.2f, m.y + r * 0.6f), c, t);
      break;
    case 9:
    case 10: {  // undo, redo: a hooked arrow
      const float d = kind == 9 ? 1.0f : -1.0f;  // undo points left
      dl->AddLine(ImVec2(m.x - d * r, m.y), ImVec2(m.x + d * r, m.y), c, t);
      dl->AddLine(ImVec2(m.x - d * r, m.y), ImVec2(m.x - d * r * 0.4f, m.y - r * 0.6f), c, t);
      dl->AddLine(ImVec2(m.x - d * r, m.y), ImVec2(m.x - d * r * 0.4f, m.y + r * 0.6f), c, t);
      break;
    }
    case 11: {  // trash, 20 x s
      const float h = 10 * s;
      dl->AddRect(ImVec2(m.x - h * 0.6f, m.y - h * 0.6f), ImVec2(m.x + h * 0.6f, m.y + h), c, 2, 0, t);
      dl->AddLine(ImVec2(m.x - h, m.y - h * 0.6f), ImVec2(m.x + h, m.y - h * 0.6f), c, t);
      dl->AddLine(ImVec2(m.x - h * 0.3f, m.y - h), ImVec2(m.x + h * 0.3f, m.y - h), c, t);
      break;
    }
    case 12: {
      const float h = 6 * s;
      dl->AddLine(ImVec2(m.x - h, m.y - h), ImVec2(m.x + h, m.y + h), c, t);
      dl->AddLine(ImVec2(m.x - h, m.y + h), ImVec2(m.x + h, m.y - h), c, t);
      break;
    }
    // Kinds 6 to 8, the colour and the two settings, have no glyph here.
    default:
      break;
  }
}

}  // namespace

namespace {
// A click on the sheet brings the sheet's window forward, so the toolbar
// comes back to the front every frame; but not over a popup, its own shape
// menu and colour picker included, which would open hidden behind it.
void KeepToolbarInFront() {
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}
void DrawSkinnedToolbar(float host_x, float host_y, float host_w, float host_h, bool appearing);
void DrawPlainToolbar(float host_x, float host_y, float host_w, float host_h, bool appearing);
}  // namespace

void DrawContactSheetPaintOverToolbar(float host_x, float host_y, float host_w, float host_h) {
  // Remembers whether the bar was up at the previous call. Hiding it resets this, so the next
  // showing counts as appearing and the bar is put back at its starting place.
  static bool was_shown = false;
  if (!g_show_cs_paint_tools) {
    was_shown = false;
    return;
  }
  // The canvas colour follows the theme until the user picks one.
  if (!g_cs_paint_color_picked) {
    const ImVec4 t = ThemeVec4(ThemeRole::annotation);
    g_cs_paint_color[0] = t.x, g_cs_paint_color[1] = t.y, g_cs_paint_color[2] = t.z, g_cs_paint_color[3] = 1;
  }
  const bool appearing = !was_shown;
  was_shown = true;
  if (CurrentThemeMode() == ThemeMode::Classic) DrawPlainToolbar(host_x, host_y, host_w, host_h, appearing);
  else DrawSkinnedToolbar(host_x, host_y, host_w, host_h, appearing);
}

namespace {

void DrawSkinnedToolbar(float host_x, float host_y, float host_w, float host_h, bool appearing) {
  const float s = 1;
  // Fixed sample values are measured rather than the current ones, so the bar keeps its width
  // while a setting changes.
  const float size_text = ImGui::CalcTextSize("Size").x + ImGui::CalcTextSize("100.0").x;
  const float opacity_text = ImGui::CalcTextSize("Opacity").x + ImGui::CalcTextSize("100 %").x;
  const CsPaintBarPlan plan = PlanCsPaintBar(s, size_text, opacity_text);
  // Placed only when it appears, so a moved toolbar keeps its place.
  if (appearing)
    ImGui::SetNextWindowPos(ImVec2(host_x + (host_w - plan.window_w) / 2, host_y + host_h - 10 * s - plan.window_h),
                            ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(plan.window_w, plan.window_h), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.95f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8 * s);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoScrollbar;
  const bool open = ImGui::Begin("Contact Sheet Paint Over", nullptr, flags);
  // Begin has already taken the padding and rounding, so they are popped at once, before the early
  // return and before any popup could inherit the zero padding.
  ImGui::PopStyleVar(2);
  if (!open) {
    // ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
    return;
  }
  KeepToolbarInFront();
  // This padding is for the popups and tooltips opened from the bar. It is pushed after the early
  // return, so the single pop before End always matches it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
  const ImVec2 wp = ImGui::GetWindowPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  g_paint_ui.frame = ImGui::GetFrameCount();
  g_paint_ui.skinned = true;
  g_paint_ui.rect[0] = wp.x, g_paint_ui.rect[1] = wp.y;
  g_paint_ui.rect[2] = wp.x + plan.window_w, g_paint_ui.rect[3] = wp.y + plan.window_h;
  const float top = wp.y + plan.margin, bh = plan.button;
  for (float sx : plan.separators)
    dl->AddLine(ImVec2(wp.x + sx, top + 6 * s), ImVec2(wp.x + sx, top + bh - 6 * s), ThemeU32(ThemeRole::separator),
                std::max(1.0f, s));
  CsCanvasDrawings& d = g_cs_canvas_drawings;
  // Each control first records its screen rectangle for the status, then draws itself and acts on
  // its click.
  for (const CsPaintBarItem& it : plan.items) {
    const ImVec2 a(wp.x + it.x, top), b(a.x + it.width, top + bh);
    float* r = g_paint_ui.controls[it.kind];
    r[0] = a.x, r[1] = a.y, r[2] = b.x, r[3] = b.y;
    g_paint_ui.drawn[it.kind] = true;
    if (it.kind == 7 || it.kind == 8) {
      // The paint bar's own setting: dragged, scrolled or typed.
      PaintBarSkinSetting k;
      k.pos = a;
      k.size = ImVec2(it.width, bh);
      k.kind = it.kind == 7 ? 3 : 4;
      k.label = it.kind == 7 ? "Size" : "Opacity";
      k.factor = it.kind == 7 ? 1.0f : 100.0f;
      // Both settings write straight to the shared globals. The limits, 1 to 60 and 0.1 to 1, are
      // the same as on the plain bar's sliders, so switching the look never meets a value out of
      // range.
      const bool changed = it.kind == 7 ? PaintBarSetting("Size##CsPaint", &g_cs_paint_size, 1, 60, "%.0f", &k)
                                        : PaintBarSetting("Opacity##CsPaint", &g_cs_paint_opacity, 0.1f, 1, "%.0f", &k);
      if (changed) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
      continue;
    }
    // Clear is also enabled when the canvas holds notes but no strokes, since it removes both.
    const bool enabled = it.kind == 9    ? !d.undo_stack.empty()
                         : it.kind == 10 ? !d.redo_stack.empty()
                         : it.kind == 11 ? !d.strokes.empty() || !g_cs_canvas_notes.empty()
                                         : true;
    const int tool = g_cs_paint_tool;
    // Matches button kinds with tool numbers: with tool 6 the text button, kind 2, is lit. The
    // colour and the action buttons never are.
    const bool on = (it.kind == 0 && tool == 0) || (it.kind == 1 && tool == 1) || (it.kind == 2 && tool == 6) ||
                    (it.kind == 3 && tool == 2) || (it.kind == 4 && (tool == 3 || tool == 4)) ||
                    (it.kind == 5 && tool == 5);
    const bool pressed = PaintBarButton(kWidgetIds[it.kind], on, enabled, a, ImVec2(it.width, bh));
    // Every action below tests this, so a press on a disabled button does nothing.
    const bool clicked = pressed && enabled;
    const bool hovered = PaintBarItemHovered();
    const bool right = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    if (hovered) ImGui::SetTooltip("%s", kTips[it.kind]);
    const int look = !enabled ? kPaintBarLookDisabled : hovered ? kPaintBarLookHovered : kPaintBarLookNormal;
    static const PaintBarGlyph kGlyphs[6] = {PaintBarGlyph::Select, PaintBarGlyph::Brush, PaintBarGlyph::Text,
                                             PaintBarGlyph::Arrow,  PaintBarGlyph::Square, PaintBarGlyph::Eraser};
    const float t = std::max(1.0f, 1.5f * s);
    if (it.kind == 6) {
      const ImVec2 c(a.x + 18 * s, (a.y + b.y) / 2);
      dl->AddCircleFilled(c, 10 * s, ImGui::GetColorU32(ImVec4(g_cs_paint_color[0], g_cs_paint_color[1], g_cs_paint_color[2], 1)));
      dl->AddCircle(c, 10 * s, ThemeU32(ThemeRole::border), 0, std::max(1.0f, s));
      DrawPaintBarChevron(dl, ImVec2(b.x - 12 * s, c.y), s);
    } else if (it.kind == 4) {
      // The shape last chosen from its menu.
      const ImU32 ink = ThemeU32(on ? ThemeRole::accent : hovered ? ThemeRole::text : ThemeRole::icon_idle);
      const float w = b.x - a.x, in = 0.28f * w;
      const ImVec2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
      if (g_cs_paint_last_shape == 4) dl->AddCircle(m, w / 2 - in, ink, 24, t);
      else dl->AddRect(ImVec2(a.x + in, a.y + in), ImVec2(b.x - in, b.y - in), ink, 0, 0, t);
    } else if (it.kind <= 5 || it.kind == 9 || it.kind == 10) {
      // The null entries belong to the shape, the colour and the two settings, which are handled
      // before this branch. Letting one of those kinds in here would dereference null.
      const IconPair* icons[11] = {&g_user_icons.mouse, &g_user_icons.draw, &g_user_icons.text, &g_user_icons.arrow,
                                   nullptr, &g_user_icons.eraser, nullptr, nullptr, nullptr, &g_user_icons.undo,
                                   &g_user_icons.redo};
      const PaintBarGlyph g = it.kind == 9 ? PaintBarGlyph::Undo : it.kind == 10 ? PaintBarGlyph::Redo : kGlyphs[it.kind];
      const ImTextureID tex = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(icons[it.kind]->normal.texture));
      PaintBarIcon(tex, g, on, look, a, ImVec2(it.width, bh));
    } else if (it.kind == 11) {
      DrawPaintBarTrash(dl, PaintBarLookTint(look), ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2), 20 * s, t);
    } else if (it.kind == 12) {
      const ImVec2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
      const float h = 6 * s;
      dl->AddLine(ImVec2(m.x - h, m.y - h), ImVec2(m.x + h, m.y + h), PaintBarLookTint(look), t);
      dl->AddLine(ImVec2(m.x - h, m.y + h), ImVec2(m.x + h, m.y - h), PaintBarLookTint(look), t);
    }
    // A right-click only opens the menu; the tool changes when an entry is chosen there.
    if (it.kind == 4 && right) {
      ImGui::OpenPopup("##CsPaintShapeMenu");
    } else if (clicked && it.kind <= 5) {
      g_cs_paint_tool = CsPaintToolAfterClick(tool, it.kind, g_cs_paint_last_shape);
    } else if (clicked && it.kind == 6) {
      ImGui::OpenPopup("##CsPaintColorPopover");
    } else if (clicked && it.kind == 9) {
      UndoStrokes(d);
    } else if (clicked && it.kind == 10) {
      RedoStrokes(d);
    } else if (clicked && it.kind == 11 && enabled) {
      ClearContactSheetCanvas();
    } else if (clicked && it.kind == 12) {
      // The rest of the bar is still drawn in this frame; the next call sees the flag and returns
      // early.
      g_show_cs_paint_tools = false;
    }
    if (clicked) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  // The popups are begun after the loop but in the same window as their OpenPopup calls, because
  // ImGui ties a popup's id to the window and id stack where it was opened.
  if (ImGui::BeginPopup("##CsPaintShapeMenu")) {
    // An entry sets both the remembered shape and the tool, so it selects the shape even if that
    // shape was already active, where a click on the button would turn it off.
    if (ImGui::MenuItem("Rectangle", nullptr, g_cs_paint_last_shape == 3)) g_cs_paint_last_shape = 3, g_cs_paint_tool = 3;
    if (ImGui::MenuItem("Circle", nullptr, g_cs_paint_last_shape == 4)) g_cs_paint_last_shape = 4, g_cs_paint_tool = 4;
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##CsPaintColorPopover")) {
    if (ImGui::ColorPicker3("##CsColor", g_cs_paint_color, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs))
      g_cs_paint_color_picked = true;
    static const float kPresets[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0.4f, 0.7f}, {1, 1, 1}, {0, 0, 0}};
    for (int k = 0; k < 6; ++k) {
      if (k) ImGui::SameLine();
      char id[16];
      // The index makes the six ids differ; with one shared id ImGui could not tell the swatches
      // apart.
      std::snprintf(id, sizeof id, "##CsC%d", k);
      if (ImGui::ColorButton(id, ImVec4(kPresets[k][0], kPresets[k][1], kPresets[k][2], 1), ImGuiColorEditFlags_NoTooltip,
                             ImVec2(20 * s, 20 * s))) {
        std::copy(kPresets[k], kPresets[k] + 3, g_cs_paint_color);
        g_cs_paint_color[3] = 1;
        g_cs_paint_color_picked = true;
      }
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar();
  ImGui::End();
}

// Theme mode 0: a titled window with a close box and plain widgets on one
// line, editing the same settings and canvas as the skinned bar.
void DrawPlainToolbar(float host_x, float host_y, float host_w, float host_h, bool appearing) {
  const float s = 1;
  // The window sizes itself, so its size is not known here. The pivot places its bottom centre at
  // the given point, 10 pixels above the host's lower edge.
  if (appearing)
    ImGui::SetNextWindowPos(ImVec2(host_x + host_w / 2, host_y + host_h - 10 * s), ImGuiCond_Always, ImVec2(0.5f, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10 * s, 8 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeVec4(ThemeRole::viewer_toolbar_bg));
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(ThemeRole::viewer_toolbar_border));
  bool keep_open = true;
  const bool open = ImGui::Begin("Contact Sheet Paint Over", &keep_open,
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  // The close box only clears the flag; the window is still finished in this frame, so Begin and
  // End stay paired.
  if (!keep_open) {
    g_show_cs_paint_tools = false;
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  }
  if (!open) {
    ImGui::End();
    return;
  }
  KeepToolbarInFront();
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  g_paint_ui.frame = ImGui::GetFrameCount();
  g_paint_ui.skinned = false;
  g_paint_ui.rect[0] = wp.x, g_paint_ui.rect[1] = wp.y;
  g_paint_ui.rect[2] = wp.x + ws.x, g_paint_ui.rect[3] = wp.y + ws.y;
  // Clears marks left from an earlier skinned frame, whose rectangles do not apply to this window.
  for (bool& b : g_paint_ui.drawn) b = false;

  CsCanvasDrawings& d = g_cs_canvas_drawings;
  const float gap = 4 * s, button = 32 * s;
  bool first = true;
  // Puts each widget on the same line as the one before; the first has nothing to follow and is
  // left where it is.
  auto place = [&](float spacing) {
    if (!first) ImGui::SameLine(0, spacing);
    first = false;
  };
  bool changed = false;
  // An icon button; `kind` picks the glyph (the skinned bar's numbering).
  auto icon = [&](const char* id, const char* tip, int kind, bool on, bool enabled, float spacing) {
    place(spacing);
    if (!enabled) ImGui::BeginDisabled();
    if (on) ImGui::PushStyleColor(ImGuiCol_Button, ThemeVec4(ThemeRole::sheet_toolbar_btn_on));
    const bool clicked = ImGui::Button(id, ImVec2(button, button));
    if (on) ImGui::PopStyleColor();
    // A disabled button reports no right-click, yet the tooltip test below allows it, so a greyed
    // button still explains itself.
    const bool right = enabled && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
    // Read inside the disabled block, where ImGui lowers the style's alpha, so the glyph fades
    // along with its button.
    ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    DrawGlyph(ImGui::GetWindowDrawList(), kind, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ink, s,
              g_cs_paint_tool == 4 ? 4 : 3);
    if (!enabled) ImGui::EndDisabled();
    if (clicked) changed = true;
    // Gives 2 for a right-click, 1 for a click and 0 for neither. Only a plain click asks for a
    // redraw here.
    return right ? 2 : clicked ? 1 : 0;
  };
  // The tool as it was before any button of this frame acted, so the lit states and the toggles
  // all work from one value.
  const int tool = g_cs_paint_tool;
  // The plain look's Shape always starts the rectangle.
  auto choose = [&](int kind) { g_cs_paint_tool = CsPaintToolAfterClick(tool, kind, 3); };
  if (icon("##cs_select", "Select", 0, tool == 0, true, gap) == 1) choose(0);
  if (icon("##cs_brush", "Brush", 1, tool == 1, true, gap) == 1) choose(1);
  if (icon("##cs_sticky", "Sticky Note", 2, tool == 6, true, gap) == 1) choose(2);
  if (icon("##cs_arrow", "Arrow", 3, tool == 2, true, gap) == 1) choose(3);
  const int shape = icon("##cs_shape", "Shape (Rectangle / Circle)", 4, tool == 3 || tool == 4, true, gap);
  if (shape == 1) choose(4);
  if (shape == 2) ImGui::OpenPopup("##cs_shape_popup");
  if (ImGui::BeginPopup("##cs_shape_popup")) {
    if (ImGui::MenuItem("Rectangle", nullptr, g_cs_paint_tool == 3)) g_cs_paint_tool = 3, changed = true;
    if (ImGui::MenuItem("Circle", nullptr, g_cs_paint_tool == 4)) g_cs_paint_tool = 4, changed = true;
    ImGui::EndPopup();
  }

  // A caption over a slider, as one item on the line.
  auto slider = [&](const char* caption, float* v, float lo, float hi, const char* format, float spacing) {
    place(spacing);
    ImGui::BeginGroup();
    ImGui::TextUnformatted(caption);
    ImGui::SetNextItemWidth(70 * s);
    // The hidden id is built from the caption, so two sliders need different captions.
    const std::string id = std::string("##cs_") + caption;
    // The clamp flag also holds typed values within the limits, which ImGui's sliders would
    // otherwise let through.
    if (ImGui::SliderFloat(id.c_str(), v, lo, hi, format, ImGuiSliderFlags_AlwaysClamp)) changed = true;
    ImGui::EndGroup();
  };
  slider("OPACITY", &g_cs_paint_opacity, 0.1f, 1, "%.2f", 10 * s);
  slider("SIZE", &g_cs_paint_size, 1, 60, "%.0f", 6 * s);

  place(10 * s);
  // Marking the colour as picked matters as much as storing it: without the mark, the theme colour
  // would overwrite it on the next frame.
  if (ImGui::ColorEdit3("##cs_color", g_cs_paint_color,
                        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha))
    g_cs_paint_color_picked = changed = true;
  static const float kPresets[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0.4f, 0.7f}, {1, 1, 1}, {0, 0, 0}};
  // The rounding exceeds half the 16-pixel side, so the swatches come out round.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10);
  for (int k = 0; k < 6; ++k) {
    place(k == 0 ? 6 * s : gap);
    const float* c = kPresets[k];
    // Brightens on hover and darkens on press, capped at 1. The preset 1, 0.4, 0.7 becomes 1,
    // 0.48, 0.84 when hovered and 0.8, 0.32, 0.56 when pressed.
    auto scaled = [&](float f) { return ImVec4(std::min(1.0f, c[0] * f), std::min(1.0f, c[1] * f), std::min(1.0f, c[2] * f), 1); };
    ImGui::PushStyleColor(ImGuiCol_Button, scaled(1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, scaled(1.2f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, scaled(0.8f));
    char id[16];
    std::snprintf(id, sizeof id, "##cs_c%d", k);
    if (ImGui::Button(id, ImVec2(16 * s, 16 * s))) {
      std::copy(c, c + 3, g_cs_paint_color);
      g_cs_paint_color[3] = 1;
      g_cs_paint_color_picked = changed = true;
    }
    ImGui::PopStyleColor(3);
  }
  ImGui::PopStyleVar();

  if (icon("##cs_eraser", "Eraser", 5, tool == 5, true, 10 * s) == 1) choose(5);
  // Undo and redo act only on a stack that holds a step; clear only when
  // something is there (the notes go too, but only strokes come back).
  if (icon("##cs_undo", "Undo", 9, false, !d.undo_stack.empty(), gap) == 1) UndoStrokes(d);
  if (icon("##cs_redo", "Redo", 10, false, !d.redo_stack.empty(), gap) == 1) RedoStrokes(d);
  const bool any = !d.strokes.empty() || !g_cs_canvas_notes.empty();
  if (icon("##cs_clear", "Clear Contact Sheet Drawings", 11, false, any, 6 * s) == 1) ClearContactSheetCanvas();
  // One request covers the whole bar; undo, redo and clear are included because their button sets
  // the flag when clicked.
  if (changed) RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
  ImGui::End();
}

}  // namespace

// Reports the bar as it was last drawn, together with the live settings and stack sizes. The size
// and opacity are those the next stroke will take, not those of strokes already on the canvas.
nlohmann::json ContactSheetPaintBarStatus() {
  using nlohmann::json;
  const PaintUi& u = g_paint_ui;
  // A bar counts as shown for two frames after it was drawn: drawn in frame 100, it is still
  // reported in frame 102 and gives null from 103 on. The first test covers a bar that was never
  // drawn.
  if (u.frame < 0 || ImGui::GetFrameCount() - u.frame > 2) return nullptr;
  // The plain look keeps only its window's rectangle.
  json controls = json::object();
  if (u.skinned)
    for (int k = 0; k < 13; ++k)
      controls[kControlKeys[k]] =
          u.drawn[k] ? json::array({u.controls[k][0], u.controls[k][1], u.controls[k][2], u.controls[k][3]}) : json(nullptr);
  const CsCanvasDrawings& d = g_cs_canvas_drawings;
  return {{"skinned", u.skinned},
          {"rect", {u.rect[0], u.rect[1], u.rect[2], u.rect[3]}},
          {"controls", controls},
          {"color", {g_cs_paint_color[0], g_cs_paint_color[1], g_cs_paint_color[2], g_cs_paint_color[3]}},
          {"size", g_cs_paint_size},
          {"opacity", g_cs_paint_opacity},
          {"strokes", d.strokes.size()},
          {"undo_steps", d.undo_stack.size()},
          {"redo_steps", d.redo_stack.size()}};
}
