/*
 * Turns the paint keys into edits of the drawings, the selection and the tool state.
 * PaintCopyPasteShortcuts gathers the facts of the window, ReadPaintShortcutKeys reduces the
 * pressed chords to plain values, and ApplyPaintShortcuts acts on both, so the last can run on
 * given input alone. The edits of strokes follow one pattern: push the old strokes on the undo
 * stack, drop the redo stack, change the list, broadcast. Nudges differ in that a run of them
 * shares one undo step and its final broadcast waits for a pause.
 */
#include "app/review/paint_shortcuts.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>

#include "app/keymap/key_actions.h"
#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_session.h"
#include "app/review/paint_state.h"
#include "app/review/viewport_annotations.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "render/grade_drag.h"
#include "review/onion_skin.h"

std::vector<AnnotationStroke> g_paint_clipboard;
int g_paint_copy_ui_frame = -1;
int g_paint_paste_ui_frame = -1;
PaintNudgeMemory g_paint_nudge;
int g_paint_nudges = 0;
bool g_paint_select_keys_answered = false;

namespace {

constexpr ActionID kSelectAll = 99, kNudgeLeft = 100, kSquare = 105, kCircle = 106, kSelectRect = 107,
                   kSelectLasso = 108, kOnion = 109, kShowHide = 110, kClear = 88, kCopy = 84, kPaste = 85;

// Far enough below zero that the picture does not count as active in the first interface frames,
// which -1 would allow.
int g_picture_active_frame = -1000;

int UiFrame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

bool SameSelection(const PaintSelection& a, const PaintSelection& b) {
  return a.track == b.track && a.frame == b.frame && a.row == b.row && a.indices == b.indices;
}

void Nudge(float dx, float dy, const PaintShortcutFacts& facts) {
  PaintSelection& sel = g_paint_selection;
  FrameAnnotation* f = PaintSelectionFrame();
  if (!f) return;
  // The strokes are indexed below without a range check, so the indices are tidied against the
  // stroke count first.
  PaintSelectionTidy(sel.indices, f->strokes.size());
  if (sel.indices.empty()) return;
  PaintNudgeMemory& mem = g_paint_nudge;
  // Nudges of the same selection at most 1 s apart share an undo step: those at 5.0, 5.8 and 6.7 s
  // are undone together, and one at 7.8 s starts a new step.
  const bool continues = SameSelection(mem.selection, sel) && mem.last >= 0 && facts.now - mem.last <= 1.0;
  if (!continues) {
    f->undo_stack.push_back(f->strokes);
    f->redo_stack.clear();
    mem.selection = sel;
    mem.count = 0;
  }
  mem.last = facts.now;
  ++mem.count;
  ++g_paint_nudges;
  const PaintPicture& pic = facts.picture;
  if (pic.width > 0 && pic.height > 0) {
    const PaintAffine m{1, 0, 0, 1, dx, dy};
    for (std::int32_t i : sel.indices)
      f->strokes[static_cast<std::size_t>(i)] = PaintTransformStroke(f->strokes[static_cast<std::size_t>(i)], m, pic);
    // A pivot the user placed moves along with the strokes: to pixels, shifted, and back to
    // picture coordinates.
    if (g_paint_custom_pivot) {
      const PaintPt px = paintdetail::MapPoint(pic, g_paint_pivot_uv.x, g_paint_pivot_uv.y, true);
      g_paint_pivot_uv = PaintUvOfPixel(pic, {px.x + dx, px.y + dy});
    }
  }
  NotePaintSelectionHistory();
  BroadcastAnnotations(sel.track, sel.frame, false);
  // The final broadcast is left to ApplyPaintShortcuts, which sends it once more than 1 s has
  // passed since the last nudge. The wake at 1.05 s lies just past that limit, so the send need
  // not wait for other input.
  g_paint_nudge_final_due = true;
  RedrawLogic::WakeAt(facts.now + 1.05);
}

void SelectAll(int playhead, const PaintShortcutFacts& facts) {
  const int track = facts.edit_target;
  const int key = AnnotationFrameOf(track, playhead);
  // Done before the frame is looked up, so the old selection is let go even where there is nothing
  // to select.
  LetPaintSelectionGo("select all");
  FrameAnnotationMap& map = GetAnnotations(track);
  auto it = map.find(key);
  if (it == map.end() || it->second.strokes.empty()) return;
  PaintSelection& sel = g_paint_selection;
  sel.track = track;
  sel.frame = key;
  sel.row = g_current_playlist_idx.load();
  sel.map = &map;
  sel.indices.clear();
  for (std::size_t i = 0; i < it->second.strokes.size(); ++i) sel.indices.push_back(static_cast<std::int32_t>(i));
  NotePaintSelectionHistory();
}

void Copy(int playhead, const PaintShortcutFacts& facts) {
  const int track = facts.edit_target;
  const int key = AnnotationFrameOf(track, playhead);
  const FrameAnnotationMap& map = GetAnnotations(track);
  auto it = map.find(key);
  if (it == map.end() || it->second.strokes.empty()) return;  // the clipboard keeps what it had
  const std::vector<AnnotationStroke>& strokes = it->second.strokes;
  const PaintSelection& sel = g_paint_selection;
  std::vector<AnnotationStroke> taken;
  // The selection counts only when it lies on this very track and frame; otherwise the whole frame
  // is copied. Indices past the end of the list are skipped.
  if (sel.track == track && sel.frame == key && !sel.indices.empty()) {
    for (std::int32_t i : sel.indices)
      if (i >= 0 && static_cast<std::size_t>(i) < strokes.size()) taken.push_back(strokes[static_cast<std::size_t>(i)]);
  } else {
    taken = strokes;
  }
  g_paint_clipboard = std::move(taken);
  g_paint_copy_ui_frame = UiFrame();
}

void Paste(int playhead, const PaintShortcutFacts& facts) {
  if (g_paint_clipboard.empty()) return;
  const int track = facts.edit_target;
  const int key = AnnotationFrameOf(track, playhead);
  FrameAnnotationMap& map = GetAnnotations(track);
  FrameAnnotation& f = map[key];
  f.undo_stack.push_back(f.strokes);
  f.redo_stack.clear();
  const std::string version = TrackVersionTag(track);
  const AnnotationStroke fresh = NewPaintStroke();  // carries the local author and the guest flag
  const std::size_t first = f.strokes.size();
  for (const AnnotationStroke& c : g_paint_clipboard) {
    AnnotationStroke s = c;
    // A pasted stroke takes the track and version of its new place and the guest flag of the local
    // seat, but keeps its author if it has a named one.
    s.track = track;
    s.version = version;
    if (s.author.name.empty()) s.author = fresh.author;
    s.proposed = fresh.proposed;
    f.strokes.push_back(std::move(s));
  }
  g_paint_paste_ui_frame = UiFrame();
  // With Select kept, the pasted strokes become the selection: two pasted onto a frame of four are
  // selected as indices 4 and 5.
  if (ActivePaintTool() == -1 && PaintSelectKept()) {
    LetPaintSelectionGo("pasted");
    PaintSelection& sel = g_paint_selection;
    sel.track = track;
    sel.frame = key;
    sel.row = g_current_playlist_idx.load();
    sel.map = &map;
    for (std::size_t i = first; i < f.strokes.size(); ++i) sel.indices.push_back(static_cast<std::int32_t>(i));
    NotePaintSelectionHistory();
  }
  BroadcastAnnotations(track, key, true);
}

}  // namespace

void NotePaintPictureActive() { g_picture_active_frame = UiFrame(); }

// Ctrl and Alt must match the chord exactly, and Super rules it out. For a chord of a plain arrow
// key, the arrow gives 1 and Shift with it 10; for a chord that itself has Shift, the arrow alone
// gives 0.
float PaintNudgeStep(const Shortcut& chord, const HeldModifiers& held) {
  if (held.super || held.ctrl != chord.ctrl || held.alt != chord.alt) return 0.0f;
  if (held.shift == chord.shift) return 1.0f;
  return held.shift ? 10.0f : 0.0f;
}

PaintShortcutKeys ReadPaintShortcutKeys() {
  PaintShortcutKeys k;
  k.select_all = IsActionPressed(kSelectAll);
  const HeldModifiers held = HeldModifiersNow();
  static const float dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int d = 0; d < 4; ++d) {
    // The four nudge actions have consecutive ids, 100 to 103, in the order of dirs. Steps add up
    // over actions and chords, so left with up moves diagonally and equal steps left and right
    // cancel out.
    const ActionID id = kNudgeLeft + d;
    for (const ShortcutMap* chords : {&g_shortcuts, &g_shortcuts_alt}) {
      auto it = chords->find(id);
      if (it == chords->end() || it->second.key == 0) continue;
      const Shortcut& c = it->second;
      const float step = PaintNudgeStep(c, held);
      if (step == 0.0f || !LayoutKeyPressed(c.key, true)) continue;
      k.nudge_x += dirs[d][0] * step;
      k.nudge_y += dirs[d][1] * step;
    }
  }
  k.square = IsActionPressed(kSquare);
  k.circle = IsActionPressed(kCircle);
  k.select_rect = IsActionPressed(kSelectRect);
  k.select_lasso = IsActionPressed(kSelectLasso);
  k.onion = IsActionPressed(kOnion);
  k.show_hide = IsActionPressed(kShowHide);
  k.clear = IsActionPressed(kClear);
  k.copy = IsActionPressed(kCopy);
  k.paste = IsActionPressed(kPaste);
  return k;
}

void ApplyPaintShortcuts(const PaintShortcutKeys& keys, int playhead, const PaintShortcutFacts& facts) {
  // Runs before this pass's housekeeping and nudges, so a finished run is closed before a new one
  // can start. The flag falls even when the selection has gone or the seat may not edit, and then
  // nothing is sent.
  if (g_paint_nudge_final_due && facts.now - g_paint_nudge.last > 1.0) {
    g_paint_nudge_final_due = false;
    const PaintSelection& sel = g_paint_selection;
    if (PaintSelectionStillHere(sel) && PaintSeatMayEdit()) BroadcastAnnotations(sel.track, sel.frame, true);
  }
  PaintSelectionHousekeeping();
  const bool dragging = g_paint_selection.dragging;
  const bool may_edit = PaintSeatMayEdit();
  if (facts.keys_answered && may_edit && !facts.suspended && !dragging) {
    // Select all comes first, so a nudge in the same pass moves everything just selected.
    if (keys.select_all) SelectAll(playhead, facts);
    if (!g_paint_selection.indices.empty() && (keys.nudge_x != 0.0f || keys.nudge_y != 0.0f))
      Nudge(keys.nudge_x, keys.nudge_y, facts);
  }

  // Tool keys.
  const int tool = ActivePaintTool();
  if (keys.square && facts.may_draw) {
    // Both keys in one pass choose the circle. Alone, the key of the shape already active puts the
    // tool back to -1.
    if (keys.circle) {
      g_shape_type = 1;
      ChoosePaintTool(3, false);
    } else if (tool == 3 && g_shape_type == 0) {
      ChoosePaintTool(-1, true);
    } else {
      g_shape_type = 0;
      ChoosePaintTool(3, false);
    }
  } else if (keys.circle) {
    if (tool == 3 && g_shape_type == 1) {
      ChoosePaintTool(-1, true);
    } else {
      g_shape_type = 1;
      ChoosePaintTool(3, false);
    }
  }
  if ((keys.select_rect || keys.select_lasso) && !dragging) {
    const int mode = keys.select_lasso ? 1 : 0;
    ChoosePaintTool(-1, true);
    // With both keys the lasso wins, and the selection is let go even if the lasso was already the
    // mode.
    const bool both = keys.select_rect && keys.select_lasso;
    if (mode != g_paint_select_mode || both) {
      g_paint_select_mode = mode;
      LetPaintSelectionGo("another way of selecting");
    }
  }
  if (keys.onion) g_onion_skinning = !g_onion_skinning;
  if (keys.show_hide) g_paint_view.show_drawings = !g_paint_view.show_drawings;

  // Clipboard and clear: not while Select is merely the absence of a tool
  // with nothing selected.
  if (ActivePaintTool() == -1 && !PaintSelectKept() && g_paint_selection.indices.empty()) return;
  // Copying changes no drawing, so it needs no right to edit. Clear runs first: pressed together
  // with Copy, it leaves an empty frame, on which Copy returns and the clipboard stays as it was.
  if (keys.clear && may_edit) PaintClearFrameDrawingsOf(facts.edit_target, playhead);
  if (keys.copy) Copy(playhead, facts);
  if (keys.paste && may_edit) Paste(playhead, facts);
}

void PaintClearFrameDrawingsOf(int track, int playhead) {
  const int key = AnnotationFrameOf(track, playhead);
  FrameAnnotationMap& map = GetAnnotations(track);
  auto it = map.find(key);
  if (it == map.end() || it->second.strokes.empty()) return;
  FrameAnnotation& f = it->second;
  // Only the strokes go; the frame's entry stays in the map because it holds the undo stack that
  // brings them back. An empty frame returned above, so it gains no empty undo step.
  f.undo_stack.push_back(f.strokes);
  f.redo_stack.clear();
  f.strokes.clear();
  BroadcastAnnotations(track, key, true);
}

void PaintClearFrameDrawings(int playhead) { PaintClearFrameDrawingsOf(g_edit_target, playhead); }

void PaintCopyPasteShortcuts(int playhead) {
  PaintShortcutFacts facts;
  facts.now = glfwGetTime();
  const int frame = UiFrame();
  // The previous interface frame counts too, so it does not matter whether the viewer window
  // reports before or after this call.
  const bool picture_active = g_picture_active_frame >= frame - 1;
  const bool text_field = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
  facts.keys_answered = ActivePaintTool() == -1 && PaintSelectKept() && picture_active && !text_field;
  g_paint_select_keys_answered = facts.keys_answered;
  facts.suspended = KeyboardShortcutsSuspended();
  facts.may_draw = PaintAllowedHere();
  facts.edit_target = g_edit_target == 1 ? 1 : 0;
  facts.picture = g_paint_picture_drawn;
  ApplyPaintShortcuts(ReadPaintShortcutKeys(), playhead, facts);
}
