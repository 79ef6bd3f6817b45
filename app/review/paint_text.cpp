/*
 * Lets text strokes be placed, picked, moved, typed into and restyled on the picture itself,
 * through a transparent Dear ImGui field laid over the drawn text. g_paint_text_edit names the
 * stroke being edited by track, frame, row and index, and the stroke is looked up from it anew
 * instead of being held by pointer. The first change keeps one undo snapshot, changes are
 * broadcast as not final, and PaintTextEnd sends the final one. For a click that ends an edit to
 * be recognised, PaintTextPress must follow DrawPaintTextEditing with no PaintTextEditStep between
 * them.
 */
#include "app/review/paint_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "app/review/frame_drawings.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_session.h"
#include "app/review/paint_state.h"
#include "app/review/viewport_annotations.h"
#include "playlist/playlist_manager.h"
#include "review/paint_select.h"
#include "ui/shell/theme_palette.h"

char g_paint_text_buf[kPaintTextBufSize] = {};
int g_text_cursor_pos = 0;
// Passes left in which the field asks for the keyboard; opening an edit sets it to 2.
int g_focus_text = 0;
int g_selected_stroke_idx = -1;
PaintTextEdit g_paint_text_edit;

namespace {

// Serves both as the tool's number and as the type of a text stroke.
constexpr int kTextTool = 1;

// Null when no edit is open, the frame has no entry, the index is past the end or the stroke there
// is not text. The pointer is good only until the frame's list changes.
AnnotationStroke* EditedStroke(FrameAnnotationMap& frames) {
  const PaintTextEdit& e = g_paint_text_edit;
  if (e.index < 0) return nullptr;
  const auto it = frames.find(e.frame);
  if (it == frames.end() || e.index >= static_cast<int>(it->second.strokes.size())) return nullptr;
  AnnotationStroke& s = it->second.strokes[static_cast<std::size_t>(e.index)];
  return s.type == kTextTool ? &s : nullptr;
}

// The first change of an editing session keeps what the frame was before.
void KeepSnapshot(FrameAnnotation& fa) {
  PaintTextEdit& e = g_paint_text_edit;
  if (e.snapshot) return;
  // Has to come before the change itself, since it saves the strokes as they stand.
  fa.undo_stack.push_back(fa.strokes);
  fa.redo_stack.clear();
  e.snapshot = true;
}

void FillBuffer(const std::string& text) {
  // One byte is left for the terminator, so longer text is cut to fit the field.
  const std::size_t n = std::min(text.size(), kPaintTextBufSize - 1);
  std::memcpy(g_paint_text_buf, text.data(), n);
  g_paint_text_buf[n] = '\0';
  g_text_cursor_pos = static_cast<int>(n);
}

void Reset() {
  g_paint_text_edit = PaintTextEdit{};
  g_selected_stroke_idx = -1;
  g_paint_text_buf[0] = '\0';
  g_text_cursor_pos = 0;
  g_focus_text = 0;
}

// Set when a left click made the field give up its edit, so that PaintTextPress does not take the
// same click as a wish for a new text. The press and the next step clear it.
bool clicked_away = false;

TextExtent MeasureFace(std::int32_t face, std::string_view text, float px) { return PaintMeasureText(face, text, px); }

}  // namespace

int PaintTextHit(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture, PaintPt at,
                 const TextFaceMeasure& measure) {
  // Walks from the end of the list, so of overlapping texts the later stroke wins. Each box is
  // widened by 4 pixels: one from 100 to 180 is hit from 96 to 184. An empty text is measured as
  // its placeholder and so can still be hit.
  for (int i = static_cast<int>(strokes.size()) - 1; i >= 0; --i) {
    const AnnotationStroke& s = strokes[static_cast<std::size_t>(i)];
    if (s.type != kTextTool || s.points.empty()) continue;
    AnnotationStroke shown = s;
    if (shown.text.empty()) shown.text = kTextStrokePlaceholder;
    const TextBox b = TextStrokeBox(LayTextStrokeOnPicture(shown, picture, measure));
    if (at.x >= b.x0 - 4.0f && at.x <= b.x1 + 4.0f && at.y >= b.y0 - 4.0f && at.y <= b.y1 + 4.0f) return i;
  }
  return -1;
}

// Returns true when the press continued, opened or placed a text, and false when it did no more
// than end an edit. A press on the text already being edited leaves that edit untouched.
bool PaintTextPress(FrameAnnotationMap& frames, int track, int frame, const PaintPicture& picture, PaintPt at,
                    const TextFaceMeasure& measure, const std::function<void(bool final)>& broadcast) {
  PaintTextEdit& e = g_paint_text_edit;
  const bool was_editing = e.index >= 0;
  const bool by_click = clicked_away;
  clicked_away = false;
  int hit = PaintTextHit(frames[frame].strokes, picture, at, measure);
  if (was_editing && hit >= 0 && e.track == track && e.frame == frame && e.index == hit) return true;
  if (was_editing) {
    // `frames` belongs to `track`, so an edit on the other track has to end through
    // EndPaintTextEdit, which fetches that track's own map.
    if (e.track == track) PaintTextEnd(frames, broadcast);
    else EndPaintTextEdit(false);
    if (hit < 0) return false;  // a click away only ends the edit
    // Removing a stroke shifts those after it: with stroke 1 gone, a hit on 3 now means 2.
    hit = PaintTextHit(frames[frame].strokes, picture, at, measure);  // an emptied stroke may have gone
  }
  FrameAnnotation& fa = frames[frame];
  const std::int32_t row = g_current_playlist_idx.load();
  if (hit >= 0) {
    const AnnotationStroke& s = fa.strokes[static_cast<std::size_t>(hit)];
    // No snapshot is marked as taken, so opening a text without changing it adds no undo step.
    e = PaintTextEdit{track, frame, row, hit, false, false, false, false, -1};
    g_selected_stroke_idx = hit;
    g_paint_font_idx = s.font_idx;
    g_paint_is_bold = s.is_bold;
    g_paint_is_italic = s.is_italic;
    g_paint_alignment = s.alignment;
    FillBuffer(s.text);
    g_focus_text = 2;
    return true;
  }
  if (by_click) return false;  // the field's own click-away ended an edit this frame
  const PaintPt uv = PaintUvOfPixel(picture, at);
  AnnotationStroke s = NewPaintStroke();
  s.type = kTextTool;
  s.text.clear();
  s.track = track;
  s.version = TrackVersionTag(track);
  s.points = {{uv.x, uv.y, 1.0f}};
  // Placing the text is the undo step. The edit below starts with its snapshot marked as taken, so
  // the typing that follows joins this step.
  fa.undo_stack.push_back(fa.strokes);
  fa.redo_stack.clear();
  fa.strokes.push_back(std::move(s));
  e = PaintTextEdit{track, frame, row, static_cast<int>(fa.strokes.size()) - 1, true, true, false, false, -1};
  g_selected_stroke_idx = e.index;
  FillBuffer({});
  g_focus_text = 2;
  broadcast(false);
  return true;
}

void PaintTextDrag(FrameAnnotationMap& frames, const PaintPicture& picture, float dx, float dy,
                   const std::function<void(bool final)>& broadcast) {
  AnnotationStroke* s = EditedStroke(frames);
  if (!s || s->points.empty() || (dx == 0.0f && dy == 0.0f)) return;
  KeepSnapshot(frames[g_paint_text_edit.frame]);
  s = EditedStroke(frames);
  // Screen pixels become fractions of the picture: 50 pixels on a width of 1000 move x by 0.05, or
  // by -0.05 when flipped. The floor of 1 keeps an empty picture from dividing by zero.
  const float ux = dx / std::max(1.0f, picture.width), uy = dy / std::max(1.0f, picture.height);
  s->points.front().x += picture.flipX ? -ux : ux;
  s->points.front().y += picture.flipY ? -uy : uy;
  g_paint_text_edit.changed = true;
  broadcast(false);
}

void PaintTextTyped(FrameAnnotationMap& frames, const std::string& text,
                    const std::function<void(bool final)>& broadcast) {
  AnnotationStroke* s = EditedStroke(frames);
  if (!s || s->text == text) return;
  KeepSnapshot(frames[g_paint_text_edit.frame]);
  EditedStroke(frames)->text = text;
  g_paint_text_edit.changed = true;
  broadcast(false);
}

bool PaintTextRestyle(FrameAnnotationMap& frames, const std::function<void(AnnotationStroke&)>& change,
                      const std::function<void(bool final)>& broadcast) {
  AnnotationStroke* s = EditedStroke(frames);
  if (!s || s->type != 1) return false;
  // The change is tried on a copy, so the snapshot still gets the old style. Only the fields
  // compared here count; if they are all equal nothing is stored or sent, yet the result is true
  // because a text is being edited.
  AnnotationStroke after = *s;
  change(after);
  const bool same = std::equal(after.color, after.color + 4, s->color) && after.size == s->size &&
                    after.feather == s->feather && after.font_idx == s->font_idx && after.is_bold == s->is_bold &&
                    after.is_italic == s->is_italic && after.alignment == s->alignment;
  if (same) return true;
  KeepSnapshot(frames[g_paint_text_edit.frame]);
  *EditedStroke(frames) = std::move(after);
  g_paint_text_edit.changed = true;
  broadcast(false);
  return true;
}

void PaintTextEnd(FrameAnnotationMap& frames, const std::function<void(bool final)>& broadcast) {
  // A copy, because Reset wipes the shared edit before the last broadcast.
  const PaintTextEdit e = g_paint_text_edit;
  if (e.index < 0) return;
  AnnotationStroke* s = EditedStroke(frames);
  const bool there = s != nullptr;
  bool send = e.changed || e.created;
  if (there && s->text.empty()) {
    // The size test below recognises the step made by placing: with three strokes before, placing
    // makes four and this removal three again, as many as in the snapshot, which is then dropped.
    FrameAnnotation& fa = frames[e.frame];
    fa.strokes.erase(fa.strokes.begin() + e.index);
    // A text placed and left empty leaves nothing behind, not even an undo step.
    if (e.created && !e.changed && e.snapshot && !fa.undo_stack.empty() && fa.undo_stack.back().size() == fa.strokes.size())
      fa.undo_stack.pop_back();
    // The others may already have the empty text, so its removal is sent even when nothing was
    // typed.
    send = true;
  }
  Reset();
  if (there && send) broadcast(true);
}

void EndPaintTextEdit(bool ended_by_click) {
  const PaintTextEdit e = g_paint_text_edit;
  if (e.index < 0) return;
  // The edit is captured by value, since it has been reset by the time the final broadcast asks
  // for its track and frame.
  PaintTextEnd(GetAnnotations(e.track), [e](bool final) { BroadcastAnnotations(e.track, e.frame, final); });
  clicked_away = ended_by_click;
}

void PaintTextEditStep(int tool, int playhead) {
  clicked_away = false;
  const PaintTextEdit& e = g_paint_text_edit;
  if (e.index < 0) return;
  if (!EditedStroke(GetAnnotations(e.track))) {
    Reset();  // undone or removed under it: nothing left to write back
    return;
  }
  // Choosing another tool, another playlist row or a playhead position that maps to another
  // drawing frame ends the edit as finished.
  if (tool != kTextTool || g_current_playlist_idx.load() != e.row || AnnotationFrameOf(e.track, playhead) != e.frame)
    EndPaintTextEdit(false);
}

void DrawPaintTextEditing(ImDrawList* list, const PaintPicture& pic) {
  PaintTextEdit& e = g_paint_text_edit;
  if (e.index < 0 || ActivePaintTool() != kTextTool || !(pic.width > 0.0f) || !(pic.height > 0.0f)) return;
  FrameAnnotationMap& frames = GetAnnotations(e.track);
  AnnotationStroke* edited = EditedStroke(frames);
  if (!edited || edited->points.empty()) return;
  // Escape ends the edit here, before the field would take the typing back.
  if (e.field_active && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    EndPaintTextEdit(false);
    return;
  }
  // Caret and field are laid out from the text as it was before the field ran; what is typed is
  // stored at the end and shapes the next pass.
  const AnnotationStroke s = *edited;
  const std::int32_t face = TextFontEntry(s.font_idx, s.is_bold, s.is_italic);
  const float px = TextStrokeViewportPx(s.size, pic.width, pic.height);
  const TextMeasure measure = [face](std::string_view text, float size) { return MeasureFace(face, text, size); };
  const TextStrokeLayout lay = LayTextStrokeOnPicture(s, pic, MeasureFace);
  if (s.text.empty()) {
    AnnotationStroke placeholder = s;
    placeholder.text = kTextStrokePlaceholder;
    DrawTextStroke(list, placeholder, lay.anchorX, lay.anchorY, px, true, s.color, 0.5f);
  }
  float cx = 0.0f, cy = 0.0f;
  // Drawn by hand because the field below has a transparent text colour. The position comes from
  // the field's callback in an earlier pass or from FillBuffer.
  if (TextCaretVisible(ImGui::GetTime()) && TextCaretAt(lay, s.text, g_text_cursor_pos, measure, &cx, &cy))
    list->AddLine(ImVec2(cx, cy), ImVec2(cx, cy + px), ThemeU32(ThemeRole::text_edit_caret), 2.0f);

  // The field lies under the text itself, transparent but for its
  // selection: Dear ImGui skips a multi-line field whose window is clipped
  // away, so it cannot sit off screen.
  const TextBox box = TextStrokeEditBox(lay, s.alignment);
  ImFont* font = PaintTextFace(face, px, s.text);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float old_scale = window->FontWindowScale;
  const ImVec2 old_cursor = ImGui::GetCursorScreenPos();
  ImGui::PushID(e.index);
  ImGui::PushFont(font);
  // Brings the face to the stroke's size on screen: a 24 pixel face for text of 36 pixels is
  // scaled by 1.5. The old scale is put back after the field.
  ImGui::SetWindowFontScale(px / std::max(1.0f, font->FontSize));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ThemeVec4(ThemeRole::transparent));
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::transparent));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, ThemeVec4(ThemeRole::text_edit_selection));
  ImGui::SetCursorScreenPos(ImVec2(box.x0, box.y0));
  ImGui::PushClipRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), true);
  const TextExtent size = TextEditInputSize({lay.blockWidth, lay.totalHeight}, px);
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackAlways |
                              ImGuiInputTextFlags_CtrlEnterForNewLine;
  const SessionFacts facts = PaintSessionSeat().Facts();
  // In a session, whoever is not the driver can open and select the text but not type into it.
  if (facts.active && !AmIDriver()) flags |= ImGuiInputTextFlags_ReadOnly;
  if (g_focus_text > 0) {
    ImGui::SetKeyboardFocusHere();
    --g_focus_text;
  }
  const bool changed = ImGui::InputTextMultiline(
      "##OnCanvasEdit", g_paint_text_buf, kPaintTextBufSize, ImVec2(size.width, size.height), flags,
      [](ImGuiInputTextCallbackData* d) {
        g_text_cursor_pos = d->CursorPos;
        return 0;
      });
  // Must be asked before PopID, as the field's id depends on the id stack.
  const bool active = ImGui::GetActiveID() == ImGui::GetID("##OnCanvasEdit");
  ImGui::PopClipRect();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(old_scale);
  ImGui::PopFont();
  ImGui::PopID();
  ImGui::SetCursorScreenPos(old_cursor);

  const PaintTextEdit now = e;
  auto send = [now](bool final) { BroadcastAnnotations(now.track, now.frame, final); };
  // Stored before the edit can end below, so a change made in the very pass in which the field
  // lets go is kept.
  if (changed) PaintTextTyped(frames, g_paint_text_buf, send);
  // The edit ends only after the field has once been active; otherwise it would close in the
  // passes before the focus request takes effect.
  if (active) {
    e.field_active = true;
  } else if (e.field_active) {
    // Enter, or a click elsewhere, let the field go.
    EndPaintTextEdit(ImGui::IsMouseClicked(ImGuiMouseButton_Left));
  }
}
