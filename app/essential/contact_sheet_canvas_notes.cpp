// Notes on the contact-sheet canvas, in canvas units so that they follow zoom
// and pan. The classic theme shows sticky notes (boxes holding a text field);
// the skinned themes show outlined text with no box, edited in place.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/essential/contact_sheet_note_look.h"
#include "app/essential/contact_sheet_paint.h"
#include "app/essential/contact_sheet_views.h"
#include "media/redraw.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

// Each frame one of two paths draws the notes, both turning a canvas position into pixels as
// origin plus pan plus position times zoom. A note holds its text twice, as a string and in the
// fixed buffer the ImGui field edits, and each change is copied from the buffer back to the
// string. The outlined path leaves screen boxes behind for the next click to test, and a single
// index says which note is being edited. Notes, boxes and status records are matched by index, so
// clearing empties all three.
std::vector<CanvasFloatingNote> g_cs_canvas_notes;

namespace {

// The notes as drawn in the last frame, for the status block.
struct UiNote {
  // A record that no drawing has filled yet keeps -1, and the status block skips it.
  int frame = -1;
  std::string text;  // as drawn: the editor may change the note after the drawing
  CsRect box;
  CsNoteRgba ink, outline;
  float outline_px = 0;
  bool editing = false;
};
std::vector<UiNote> g_ui_notes;

// The text note being edited (-1 none), its one focus request, its cursor
// (a byte index into the text) and the screen boxes of this frame's notes.
int s_cs_note_edit = -1;
bool s_cs_note_focus = false;
int s_cs_note_cursor = 0;
std::vector<CsNoteBox> s_cs_note_boxes;
// The field took the keyboard since editing started: losing it ends the edit.
bool s_cs_note_field_active = false;
// The field starts with its cursor at 0: the edit starts at the text's end.
bool s_cs_note_cursor_to_end = false;

void Wake() { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); }

CsNoteRgba Rgba(const ImVec4& v) { return {v.x, v.y, v.z, v.w}; }
// GetColorU32 also multiplies in the style's global alpha, so notes fade along with a dimmed
// interface.
ImU32 U32(const CsNoteRgba& c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a)); }

// Returns begin and end pointers into the string itself, valid only while text lives unchanged.
// There is at least one line: empty text gives one empty line, and "a\n" gives "a" and an empty
// line, so the caret can stand after a final newline.
std::vector<std::pair<const char*, const char*>> Lines(const std::string& text) {
  std::vector<std::pair<const char*, const char*>> out;
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (;;) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    out.emplace_back(p, nl ? nl : end);
    if (!nl) break;
    // After a final newline p equals end; the next search covers zero bytes, finds nothing and
    // adds the last, empty line.
    p = nl + 1;
  }
  return out;
}

// The index is copied before the state is reset, because the copy decides which note to test.
// Erasing moves later notes down by one, so this must not be called from inside a loop over the
// notes.
void EndNoteEdit() {
  const int i = s_cs_note_edit;
  s_cs_note_edit = -1;
  s_cs_note_focus = false;
  s_cs_note_field_active = false;
  // A note left without text is no note.
  if (i >= 0 && i < static_cast<int>(g_cs_canvas_notes.size()) && g_cs_canvas_notes[static_cast<std::size_t>(i)].text.empty())
    g_cs_canvas_notes.erase(g_cs_canvas_notes.begin() + i);
  Wake();
}

// ImGui calls this in each frame the field is active, because of the CallbackAlways flag. It is
// the only way to learn the field's cursor, which DrawTextNotes needs for its own caret.
int KeepCursor(ImGuiInputTextCallbackData* d) {
  if (s_cs_note_cursor_to_end) {
    // Cursor and both selection ends get the same value, so nothing is selected and typing appends
    // instead of replacing.
    d->CursorPos = d->SelectionStart = d->SelectionEnd = d->BufTextLen;
    s_cs_note_cursor_to_end = false;
  }
  s_cs_note_cursor = d->CursorPos;
  return 0;
}

// A note is its own width by 90 canvas units: at zoom 2 a note 180 wide covers 360 by 180 pixels.
// Corner radius and outline stay in pixels.
void DrawStickyNotes(const CsCanvasPlace& place) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float z = place.zoom > 0 ? place.zoom : 1.0f;
  const ImVec4 outline = ThemeVec4(ThemeRole::sheet_sticky_outline);
  g_ui_notes.resize(g_cs_canvas_notes.size());
  for (std::size_t i = 0; i < g_cs_canvas_notes.size(); ++i) {
    CanvasFloatingNote& n = g_cs_canvas_notes[i];
    const ImVec2 a(place.origin_x + place.pan_x + n.x * z, place.origin_y + place.pan_y + n.y * z);
    const ImVec2 b(a.x + n.width * z, a.y + 90 * z);
    dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(n.color[0], n.color[1], n.color[2], n.color[3])), 6);
    dl->AddRect(a, b, ThemeU32(ThemeRole::sheet_sticky_outline), 6, 0, 1.5f);
    // The field label is the same for all notes, so the pushed index is what gives each field its
    // own ImGui id.
    ImGui::PushID(10000 + static_cast<int>(i));
    ImGui::SetCursorScreenPos(ImVec2(a.x + 8 * z, a.y + 8 * z));
    // The field leaves 8 units free on either side. The floor of 1 matters because ImGui gives
    // zero and negative widths a different meaning.
    ImGui::SetNextItemWidth(std::max(1.0f, (n.width - 16) * z));
    // Dark text on the pale note whatever the theme.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.08f, 0.08f, 1));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(1, 1, 1, 0.35f));
    if (ImGui::InputText("##stickytxt", n.buffer, sizeof n.buffer)) n.text = n.buffer;
    ImGui::PopStyleColor(2);
    // This asks about the last submitted item, so it has to follow the field directly.
    const bool editing = ImGui::IsItemActive();
    ImGui::PopID();
    // Here the ink slot carries the note's own colour, which is the fill of the box and not the
    // dark text colour.
    g_ui_notes[i] = {ImGui::GetFrameCount(), n.text, {a.x, a.y, b.x, b.y},
                     {n.color[0], n.color[1], n.color[2], n.color[3]}, Rgba(outline), 1.5f, editing};
  }
}

// The multi-line field over the edited note: invisible itself (the note's
// outlined text shows through) but for its selection.
void NoteEditor(const CsNoteBox& box, float font_size) {
  // EndNoteEdit may erase this note, so the reference must not be used after that call at the
  // bottom.
  CanvasFloatingNote& n = g_cs_canvas_notes[static_cast<std::size_t>(s_cs_note_edit)];
  ImFont* font = ImGui::GetFont();
  const float scale = std::max(0.5f, g_dpi_scale.load());
  // The field is one font size wider than the text and half a font size taller, so there is room
  // at the end of a line; the minimum keeps a nearly empty note usable.
  const ImVec2 size(std::max(box.x1 - box.x0 + font_size, 10 * scale), box.y1 - box.y0 + font_size * 0.5f);
  ImGui::PushID("##CsNotes");
  ImGui::SetCursorScreenPos(ImVec2(box.x0, box.y0));
  const ImVec4 clear = ThemeVec4(ThemeRole::transparent);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, clear);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, clear);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, clear);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, clear);
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, ThemeVec4(ThemeRole::text_edit_selection));
  // The field's own letters are fully transparent because DrawTextNotes has already drawn the
  // visible ones.
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  // The field measures its text in the note's font size.
  const float kept_scale = font->Scale;
  // With a current font size of 16 and a note size of 32 the scale doubles. The font object is
  // shared, so the kept scale is put back before PopFont, or other text would change size too.
  font->Scale = kept_scale * font_size / ImGui::GetFontSize();
  ImGui::PushFont(font);
  // Focus is asked for once and applies to the next widget. Asking in every frame would hold the
  // keyboard here and the edit could not end by losing it.
  if (s_cs_note_focus) {
    ImGui::SetKeyboardFocusHere();
    s_cs_note_focus = false;
  }
  const bool changed = ImGui::InputTextMultiline(
      "##CsNoteEdit", n.buffer, sizeof n.buffer, size,
      ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_NoHorizontalScroll, KeepCursor);
  const bool active = ImGui::IsItemActive();
  font->Scale = kept_scale;
  ImGui::PopFont();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(6);
  ImGui::PopID();
  if (changed) {
    n.text = n.buffer;
    Wake();
  }
  // The field may not be active yet in the frame that asks for focus, so inactivity ends the edit
  // only after the field has been active once.
  if (active) {
    s_cs_note_field_active = true;
  } else if (s_cs_note_field_active) {
    EndNoteEdit();
  }
}

// Each note is drawn, measured and recorded in one pass. The editor follows the loop because it
// needs this frame's box and may erase its note.
void DrawTextNotes(const CsCanvasPlace& place) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const float z = place.zoom > 0 ? place.zoom : 1.0f;
  const float fs = CsNoteFontSize(z);
  const float ow = CsNoteOutlineWidth(fs);
  const CsNoteRgba bg = Rgba(ThemeVec4(ThemeRole::sheet_canvas_bg));
  // The list can shrink while an edit is open, and a stale index would read past its end below.
  if (s_cs_note_edit >= static_cast<int>(g_cs_canvas_notes.size())) s_cs_note_edit = -1;
  g_ui_notes.resize(g_cs_canvas_notes.size());
  s_cs_note_boxes.resize(g_cs_canvas_notes.size());
  // The outline is the text drawn at these eight offsets, one outline width away, with the ink on
  // top; drawing the ink first would let the outline cover it.
  static const float kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (std::size_t i = 0; i < g_cs_canvas_notes.size(); ++i) {
    const CanvasFloatingNote& n = g_cs_canvas_notes[i];
    const float x = place.origin_x + place.pan_x + n.x * z, y = place.origin_y + place.pan_y + n.y * z;
    const CsNoteRgba ink = CsNoteInk({n.color[0], n.color[1], n.color[2], n.color[3]}, bg);
    const CsNoteRgba outline = CsNoteOutline(ink);
    const auto lines = Lines(n.text);
    std::vector<float> widths;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const auto [b, e] = lines[l];
      widths.push_back(font->CalcTextSizeA(fs, FLT_MAX, 0, b, e).x);
      const ImVec2 at(x, y + fs * static_cast<float>(l));
      for (const auto& d : kAround) dl->AddText(font, fs, ImVec2(at.x + d[0] * ow, at.y + d[1] * ow), U32(outline), b, e);
      dl->AddText(font, fs, at, U32(ink), b, e);
    }
    const CsNoteBox box = CsNoteLinesBox(x, y, widths, fs);
    s_cs_note_boxes[i] = box;
    const bool editing = static_cast<int>(i) == s_cs_note_edit;
    if (editing) {
      const float grow = std::round(0.2f * fs);
      dl->AddRect(ImVec2(box.x0 - grow, box.y0 - grow), ImVec2(box.x1 + grow, box.y1 + grow),
                  ThemeU32(ThemeRole::text_edit_box), 4, 0, 1.5f);
      // The caret after the text up to the cursor, on the cursor's line.
      const std::size_t cursor = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, s_cs_note_cursor)), n.text.size());
      // This points into the same string as the line pointers, so they can be compared.
      const char* c = n.text.c_str() + cursor;
      std::size_t line = 0;
      while (line + 1 < lines.size() && c > lines[line].second) ++line;
      const float cx = x + font->CalcTextSizeA(fs, FLT_MAX, 0, lines[line].first, c).x;
      const float cy = y + fs * static_cast<float>(line);
      dl->AddRectFilled(ImVec2(cx, cy), ImVec2(cx + 2, cy + fs), ThemeU32(ThemeRole::text_edit_caret));
    }
    g_ui_notes[i] = {ImGui::GetFrameCount(), n.text, {box.x0, box.y0, box.x1, box.y1}, ink, outline, ow, editing};
  }
  // The text above is already drawn, so typing and cursor moves made here show in the next frame.
  if (s_cs_note_edit >= 0) NoteEditor(s_cs_note_boxes[static_cast<std::size_t>(s_cs_note_edit)], fs);
}

}  // namespace

bool ContactSheetNotesSkinned() { return CurrentThemeMode() != ThemeMode::Classic; }

// The text must be a terminated string and color must point to four floats. snprintf cuts what
// does not fit the buffer and still terminates it.
void AddContactSheetStickyNote(float x, float y, const char* text, const float color[4]) {
  CanvasFloatingNote n;
  n.x = x;
  n.y = y;
  n.text = text;
  std::memcpy(n.color, color, sizeof n.color);
  n.width = 180;
  std::snprintf(n.buffer, sizeof n.buffer, "%s", text);
  g_cs_canvas_notes.push_back(n);
  Wake();
}

// The note starts empty, in the paint colour at full opacity, and goes straight into editing. If
// nothing is typed, EndNoteEdit removes it again.
void NewContactSheetTextNote(float x, float y) {
  CanvasFloatingNote n;
  n.x = x;
  n.y = y;
  n.color[0] = g_cs_paint_color[0];
  n.color[1] = g_cs_paint_color[1];
  n.color[2] = g_cs_paint_color[2];
  n.color[3] = 1;
  n.width = 180;
  g_cs_canvas_notes.push_back(n);
  EditContactSheetNote(static_cast<int>(g_cs_canvas_notes.size()) - 1);
}

// Only prepares the state; the field itself appears with the next DrawTextNotes. An index out of
// range is ignored.
void EditContactSheetNote(int index) {
  if (index < 0 || index >= static_cast<int>(g_cs_canvas_notes.size())) return;
  CanvasFloatingNote& n = g_cs_canvas_notes[static_cast<std::size_t>(index)];
  std::snprintf(n.buffer, sizeof n.buffer, "%s", n.text.c_str());
  s_cs_note_edit = index;
  s_cs_note_focus = true;
  // Left true from an earlier edit, this would end the new one before its field gets the keyboard.
  s_cs_note_field_active = false;
  // The length is taken from the buffer, not the string, because the copy may have been cut.
  s_cs_note_cursor = static_cast<int>(std::strlen(n.buffer));
  s_cs_note_cursor_to_end = true;
  Wake();
}

bool ContactSheetNoteBeingEdited() { return s_cs_note_edit >= 0; }

// Screen coordinates are tested against the boxes of the last drawing; canvas coordinates place a
// new note. During an edit the click neither adds a note nor switches to another.
void ContactSheetTextNoteClick(float screen_x, float screen_y, float canvas_x, float canvas_y) {
  if (s_cs_note_edit >= 0) return;
  const int hit = CsNoteAt(s_cs_note_boxes, screen_x, screen_y);
  // The boxes can be older than the list, so the hit is checked against the present count.
  if (hit >= 0 && hit < static_cast<int>(g_cs_canvas_notes.size())) {
    EditContactSheetNote(hit);
  } else {
    NewContactSheetTextNote(canvas_x, canvas_y);
  }
}

// Returns false when there was nothing to clear.
bool ClearContactSheetCanvasNotes() {
  if (g_cs_canvas_notes.empty()) return false;
  g_cs_canvas_notes.clear();
  g_ui_notes.clear();
  s_cs_note_boxes.clear();
  s_cs_note_edit = -1;
  s_cs_note_focus = false;
  s_cs_note_field_active = false;
  Wake();
  return true;
}

bool ClearContactSheetCanvas() {
  CsCanvasDrawings& d = g_cs_canvas_drawings;
  if (d.strokes.empty() && g_cs_canvas_notes.empty()) return false;
  // The strokes come back with undo; the notes do not.
  CsKeepUndoStep(d);
  // The undo step must be kept before this, while the strokes still exist.
  d.strokes.clear();
  ClearContactSheetCanvasNotes();
  Wake();
  return true;
}

void DrawContactSheetCanvasNotes(const CsCanvasPlace& place) {
  if (ContactSheetNotesSkinned()) {
    DrawTextNotes(place);
  } else {
    // The theme can change during an edit. Ending it first also drops an empty note before the
    // sticky notes are drawn.
    if (s_cs_note_edit >= 0) EndNoteEdit();
    s_cs_note_boxes.clear();
    DrawStickyNotes(place);
  }
}

nlohmann::json ContactSheetNotesStatus() {
  using nlohmann::json;
  json notes = json::array();
  for (std::size_t i = 0; i < g_ui_notes.size() && i < g_cs_canvas_notes.size(); ++i) {
    const UiNote& u = g_ui_notes[i];
    // At frame 100 a record from frame 98 is still reported and one from frame 97 is left out, so
    // notes no longer drawn disappear from the status.
    if (u.frame < 0 || ImGui::GetFrameCount() - u.frame > 2) continue;
    notes.push_back({{"index", i},
                     {"text", u.text},
                     {"box", {u.box.x0, u.box.y0, u.box.x1, u.box.y1}},
                     {"ink", {u.ink.r, u.ink.g, u.ink.b, u.ink.a}},
                     {"outline", {u.outline.r, u.outline.g, u.outline.b, u.outline.a}},
                     {"outline_px", u.outline_px},
                     {"editing", u.editing}});
  }
  return notes;
}
