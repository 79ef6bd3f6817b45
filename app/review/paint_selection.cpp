/*
 * Turns presses and drags over the picture into selections and edits of strokes. A press hit-tests
 * strokes and handles on a copy of the frame's strokes, settles the gesture kind and keeps that
 * copy; a drag then builds one transform from the press point to the pointer and writes the
 * transformed copies back to the frame. The global selection is tied to a playlist row, an
 * annotation map and the undo and redo depths, and it is let go when one of these no longer
 * matches. The release is finished by the overlay's drawing, which clears the dragging flag.
 */
#include "app/review/paint_selection.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/core/log.h"
#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_session.h"
#include "app/review/viewport_annotations.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"

PaintSelection g_paint_selection;
PaintSelectGesture g_paint_gesture;
PaintGestureMade g_paint_gesture_made;
bool g_paint_custom_pivot = false;
PaintPt g_paint_pivot_uv;
int g_paint_select_mode = 0;
bool g_paint_void_press = false;
bool g_paint_nudge_final_due = false;
PaintPicture g_paint_picture_drawn;
nlohmann::json g_paint_last_press;
nlohmann::json g_paint_last_let_go;

namespace {

PaintToolHooks g_tool_hooks;

// Gives 0 without an ImGui context, since GetFrameCount needs one; the press and let-go records
// can then still be written.
int UiFrame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

bool ButtonDown() { return ImGui::GetCurrentContext() && ImGui::IsMouseDown(ImGuiMouseButton_Left); }

int CurrentRow() { return g_current_playlist_idx.load(); }

// Copies the strokes while the playlist lock is held, so the caller can hit-test them after it is
// released. A frame without an entry gives an empty list and gains no entry.
std::vector<AnnotationStroke> StrokesOf(int track, int frame) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const FrameAnnotationMap& map = GetAnnotations(track);
  auto it = map.find(frame);
  return it == map.end() ? std::vector<AnnotationStroke>() : it->second.strokes;
}

void ResetGesture() { EndPaintGesture(); }

float Length(PaintPt a) { return std::sqrt(a.x * a.x + a.y * a.y); }

}  // namespace

void InstallPaintToolHooks(PaintToolHooks hooks) { g_tool_hooks = std::move(hooks); }

bool PaintSelectKept() { return g_tool_hooks.select_kept ? g_tool_hooks.select_kept() : false; }

void ChoosePaintTool(int tool, bool kept) {
  if (g_tool_hooks.choose) g_tool_hooks.choose(tool, kept);
}

// The floor also bounds the hit tolerances: at an interface scale of 0.25, the 6-unit pick
// distance in Press is 3 pixels and not 1.5.
float PaintUiScale() { return std::max(0.5f, g_dpi_scale.load()); }

TextExtent PaintMeasureText(std::int32_t face, std::string_view text, float px) {
  if (!ImGui::GetCurrentContext()) return {};
  ImFont* f = PaintTextFace(face, px, text);
  if (!f) return {};
  // FLT_MAX and 0 switch off the width limit and wrapping. The end pointer is needed because a
  // string_view need not end in a null character.
  const ImVec2 s = f->CalcTextSizeA(px, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

bool PaintSeatMayEdit() { return !PaintSessionSeat().Facts().active || AmIDriver(); }

// Uses find so that asking about a frame without drawings adds no entry. The pointer leads into
// the map, so it must not be kept past a change that could erase the entry.
FrameAnnotation* PaintSelectionFrame() {
  const PaintSelection& s = g_paint_selection;
  if (s.track < 0) return nullptr;
  FrameAnnotationMap& map = GetAnnotations(s.track);
  auto it = map.find(s.frame);
  return it == map.end() ? nullptr : &it->second;
}

// The negative-track test comes first so that GetAnnotations is not asked for an unset track.
// Comparing the map's address catches a track number that now leads to other drawings.
bool PaintSelectionStillHere(const PaintSelection& s) {
  return s.track >= 0 && CurrentRow() == s.row && &GetAnnotations(s.track) == s.map;
}

// Must follow each of the selection's own changes to the undo or redo stack; otherwise the next
// PaintSelectionHistoryMoved takes that change for a foreign one and the selection ends. A missing
// frame counts as depths 0 and 0 in both functions.
void NotePaintSelectionHistory() {
  PaintSelection& s = g_paint_selection;
  if (const FrameAnnotation* f = PaintSelectionFrame()) {
    s.undo_depth = f->undo_stack.size();
    s.redo_depth = f->redo_stack.size();
  } else {
    s.undo_depth = s.redo_depth = 0;
  }
  s.noted = true;
}

// Spots a foreign edit by stack depth alone. With 3 undo and 0 redo steps noted, an undo leaves 2
// and 1, so this returns true. Before the first note there is nothing to compare, and it returns
// false.
bool PaintSelectionHistoryMoved() {
  const PaintSelection& s = g_paint_selection;
  if (!s.noted) return false;
  const FrameAnnotation* f = PaintSelectionFrame();
  const std::uint64_t undo = f ? f->undo_stack.size() : 0, redo = f ? f->redo_stack.size() : 0;
  return undo != s.undo_depth || redo != s.redo_depth;
}

void LetPaintSelectionGo(const char* why) {
  PaintSelection& s = g_paint_selection;
  // The final broadcast comes before the reset below, which wipes the track and frame it needs. It
  // is skipped when the row or map has changed, because the track number may then mean other
  // drawings; the nudge flag is cleared either way.
  if ((s.dragging && s.changed) || g_paint_nudge_final_due) {
    if (s.track >= 0 && CurrentRow() == s.row && &GetAnnotations(s.track) == s.map && PaintSeatMayEdit())
      BroadcastAnnotations(s.track, s.frame, true);
    g_paint_nudge_final_due = false;
  }
  // The button is still held, so its release is yet to come and must not count as a click on the
  // picture.
  if (s.dragging && ButtonDown()) g_paint_void_press = true;
  if (!s.indices.empty()) {
    g_paint_last_let_go = {{"why", why}, {"frame", UiFrame()}};
    LogMsg(std::string("[Paint] selection let go: ") + why);
  }
  s = PaintSelection();
  ResetGesture();
  g_paint_custom_pivot = false;
  g_paint_pivot_uv = PaintPt();
}

void PaintSelectionHousekeeping() {
  const PaintSelection& s = g_paint_selection;
  // A running drag makes the same checks itself in Drag, with its own reason text.
  if (s.dragging) return;
  if (s.track >= 0) {
    if (CurrentRow() != s.row || &GetAnnotations(s.track) != s.map || PaintSelectionHistoryMoved())
      LetPaintSelectionGo("changed elsewhere");
  } else if (!s.indices.empty()) {
    LetPaintSelectionGo("changed elsewhere");
  }
}

PaintBox PaintSelectionScreenBox(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture,
                                 const std::vector<PaintBox>& text_boxes, PaintPt* pivot) {
  PaintBox box;
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto grow = [&](float a0, float b0, float a1, float b1) {
    if (!any) {
      x0 = a0, y0 = b0, x1 = a1, y1 = b1;
      any = true;
      return;
    }
    x0 = std::min(x0, a0), y0 = std::min(y0, b0), x1 = std::max(x1, a1), y1 = std::max(y1, b1);
  };
  for (std::int32_t i : g_paint_selection.indices) {
    // Indices can outlive the strokes they named, so those out of range are passed over.
    if (i < 0 || static_cast<std::size_t>(i) >= strokes.size()) continue;
    const AnnotationStroke& st = strokes[static_cast<std::size_t>(i)];
    if (st.type == 1) {
      // A text stroke without a valid measured box adds nothing to the bounds.
      if (static_cast<std::size_t>(i) < text_boxes.size() && text_boxes[static_cast<std::size_t>(i)].valid) {
        const PaintBox& t = text_boxes[static_cast<std::size_t>(i)];
        grow(t.x0, t.y0, t.x1, t.y1);
      }
      continue;
    }
    float a0, b0, a1, b1;
    if (PaintStrokeReach(st, picture, a0, b0, a1, b1)) grow(a0, b0, a1, b1);
  }
  if (any) {
    // Pads first, then widens about the centre. At scale 1, a reach of x 100 to 140 and y 50 to 50
    // becomes 96 to 144 by 46 to 54; the height of 8 is under 18, so y ends as 41 to 59.
    const float s = PaintUiScale();
    x0 -= 4 * s, y0 -= 4 * s, x1 += 4 * s, y1 += 4 * s;
    const float least = 18 * s;
    if (x1 - x0 < least) {
      const float c = (x0 + x1) * 0.5f;
      x0 = c - least * 0.5f, x1 = c + least * 0.5f;
    }
    if (y1 - y0 < least) {
      const float c = (y0 + y1) * 0.5f;
      y0 = c - least * 0.5f, y1 = c + least * 0.5f;
    }
    box = {x0, y0, x1, y1, 1};
  }
  if (pivot) {
    // A moved pivot is stored in picture coordinates and mapped anew at each call, so it stays on
    // the same spot of the picture when the view pans or zooms.
    if (g_paint_custom_pivot) {
      *pivot = paintdetail::MapPoint(picture, g_paint_pivot_uv.x, g_paint_pivot_uv.y, true);
    } else {
      *pivot = PaintHandlePos(box, kHandleInside);
    }
  }
  return box;
}

namespace {

// Returns false only when the press lets go of the selection; otherwise it starts a gesture, and
// later frames go to Drag.
bool Press(int track, int frame, const PaintPicture& pic, const PaintSelectPointer& in) {
  PaintSelection& sel = g_paint_selection;
  const float s = PaintUiScale();
  const bool kept = PaintSelectKept();
  const std::vector<AnnotationStroke> strokes = StrokesOf(track, frame);
  const std::vector<PaintBox> boxes = TextBoxesOnScreen(strokes, pic, PaintMeasureText);
  const int hit = PaintPickStroke(strokes, pic, in.at, 6 * s, boxes);

  bool elsewhere = true;
  PaintBox box;
  PaintPt pivot;
  bool hit_selected = false;
  // Box and pivot keep their defaults unless the selection belongs to this frame and its history
  // is unchanged, so a stale selection's handles are not offered to the press.
  if (sel.track == track && sel.frame == frame && PaintSelectionStillHere(sel) && !PaintSelectionHistoryMoved()) {
    elsewhere = false;
    PaintSelectionTidy(sel.indices, strokes.size());
    box = PaintSelectionScreenBox(strokes, pic, boxes, &pivot);
    hit_selected = hit >= 0 && std::binary_search(sel.indices.begin(), sel.indices.end(), hit);
  }
  const std::int32_t handle = PaintHandleAt(box, pivot, in.at, 6 * s, 22 * s, hit_selected, g_paint_custom_pivot);

  // The order decides. The pivot and the handles win over Shift, so Shift on a corner still
  // scales, while Shift is tested before the inside of the box, so Shift on a selected stroke
  // toggles it instead of moving it. The range test relies on the eight scale handles having
  // consecutive values.
  std::int32_t kind;
  if (handle == kHandlePivot) kind = kGesturePivot;
  else if (handle >= kHandleTopLeft && handle <= kHandleLeft) kind = kGestureScale;
  else if (handle == kHandleRotate) kind = kGestureRotate;
  else if (in.shift && hit < 0) kind = kept ? kGestureMarqueeAdd : kGestureLetGo;
  else if (in.shift) kind = kGestureToggle;
  else if (handle == kHandleInside) kind = kGestureMove;
  else if (hit < 0) kind = kept ? kGestureMarquee : kGestureLetGo;
  else kind = kGesturePick;

  g_paint_last_press = {{"frame", UiFrame()},  {"at", {in.at.x, in.at.y}},          {"track", track},
                        {"image_frame", frame}, {"strokes", strokes.size()},        {"hit", hit},
                        {"handle", PaintHandleName(handle)}, {"press", PaintGestureName(kind)}};

  if (kind == kGestureLetGo) {
    // No drag is running yet, so LetPaintSelectionGo would not set this flag itself.
    if (!sel.indices.empty()) g_paint_void_press = true;
    LetPaintSelectionGo("a click in the void");
    return false;
  }
  if (elsewhere) {
    // Comes before the new track and frame are stored, so that a nudge broadcast still due goes
    // out for the old frame.
    LetPaintSelectionGo("another frame");
    sel.track = track;
    sel.frame = frame;
    sel.row = CurrentRow();
    sel.map = &GetAnnotations(track);
  }
  if (kind == kGestureToggle) {
    // Inserting at the lower bound keeps the indices ascending and unique, as binary_search needs.
    // With 2 and 5 selected, a hit on 3 gives 2, 3, 5, and a second one removes 3 again.
    auto it = std::lower_bound(sel.indices.begin(), sel.indices.end(), hit);
    if (it != sel.indices.end() && *it == hit) sel.indices.erase(it);
    else sel.indices.insert(it, hit);
    g_paint_custom_pivot = false;
  } else if (kind == kGesturePick) {
    sel.indices = {hit};
    g_paint_custom_pivot = false;
  } else if (kind == kGestureMarquee) {
    sel.indices.clear();
    g_paint_custom_pivot = false;
  }

  ResetGesture();
  PaintSelectGesture& g = g_paint_gesture;
  // A pick goes on as a move, so one press can select a stroke and drag it.
  g.kind = kind == kGesturePick ? kGestureMove : kind;
  g.handle = handle;
  g.press = g.current = in.at;
  g.press_copy = strokes;
  // Measured again because the selection may have changed since the box used for the handle test.
  g.box = PaintSelectionScreenBox(strokes, pic, boxes, &g.pivot);
  if (kind == kGestureMarquee || kind == kGestureMarqueeAdd) g.lasso = {in.at};
  sel.dragging = true;
  sel.changed = false;
  NotePaintSelectionHistory();
  return true;
}

void Drag(int track, int frame, const PaintPicture& pic, const PaintSelectPointer& in) {
  PaintSelection& sel = g_paint_selection;
  PaintSelectGesture& g = g_paint_gesture;
  if (!PaintSelectionStillHere(sel) || PaintSelectionHistoryMoved()) {
    LetPaintSelectionGo("changed during the drag");
    return;
  }
  g.current = in.at;
  const bool transform = g.kind == kGestureMove || g.kind == kGestureScale || g.kind == kGestureRotate;
  FrameAnnotation* f = PaintSelectionFrame();
  // Press copy and live strokes are matched by index, so a differing count stops the transform.
  if (transform && f && f->strokes.size() == g.press_copy.size()) {
    PaintAffine m;
    if (g.kind == kGestureMove) {
      m.tx = g.current.x - g.press.x;
      m.ty = g.current.y - g.press.y;
    } else if (g.kind == kGestureScale) {
      m = PaintScaleFromDrag(g.handle, g.box, g.press, g.current, in.shift, in.alt).affine;
    } else {
      const PaintPt p0{g.press.x - g.pivot.x, g.press.y - g.pivot.y};
      const PaintPt p1{g.current.x - g.pivot.x, g.current.y - g.pivot.y};
      float angle = 0.0f;
      if (Length(p0) >= 0.001f && Length(p1) >= 0.001f) {
        // The difference of two atan2 results can pass half a turn: from 170 to -170 degrees it is
        // -340, which the loops below bring to 20. A pointer closer than 0.001 to the pivot has no
        // usable direction and leaves the angle at 0.
        angle = std::atan2(p1.y, p1.x) - std::atan2(p0.y, p0.x);
        const float pi = static_cast<float>(M_PI);
        while (angle > pi) angle -= 2 * pi;
        while (angle <= -pi) angle += 2 * pi;
        // Shift snaps to steps of 15 degrees, given in radians: 20 becomes 15, and 23 becomes 30.
        if (in.shift) angle = std::round(angle / 0.2617994f) * 0.2617994f;
      }
      const float c = std::cos(angle), sn = std::sin(angle);
      // The last two terms hold the pivot still. For a quarter turn about (10, 0) they are 10 and
      // -10, and (10, 0) maps to itself.
      m = {c, -sn, sn, c, g.pivot.x - (c * g.pivot.x - sn * g.pivot.y), g.pivot.y - (sn * g.pivot.x + c * g.pivot.y)};
      g.angle = angle;
    }
    // A pointer at rest yields the same transform and causes no broadcast, and a press without
    // movement leaves no undo step.
    if (!(m == g.affine)) {
      g.affine = m;
      // Saves the strokes once, before the first change, so the whole drag is one undo step.
      if (!sel.changed) {
        f->undo_stack.push_back(f->strokes);
        f->redo_stack.clear();
        sel.changed = true;
      }
      // Starts from the press copy and not from the last result, so rounding errors do not add up
      // over the drag.
      for (std::int32_t i : sel.indices)
        if (i >= 0 && static_cast<std::size_t>(i) < f->strokes.size())
          f->strokes[static_cast<std::size_t>(i)] = PaintTransformStroke(g.press_copy[static_cast<std::size_t>(i)], m, pic);
      NotePaintSelectionHistory();
      BroadcastAnnotations(track, frame, false);
    }
  }
  if (g.kind == kGesturePivot) {
    // The pivot moves by the pointer's travel since the press, so it does not jump when grabbed
    // off centre.
    const PaintPt px{g.pivot.x + g.current.x - g.press.x, g.pivot.y + g.current.y - g.press.y};
    g_paint_pivot_uv = PaintUvOfPixel(pic, px);
    g_paint_custom_pivot = true;
  }
  if (g.kind == kGestureMarquee || g.kind == kGestureMarqueeAdd) {
    if (g_paint_select_mode == 1) {
      const PaintPt last = g.lasso.empty() ? g.press : g.lasso.back();
      // Lasso points closer than 2 scaled units to the last one are dropped, which keeps the path
      // short.
      if (Length({g.current.x - last.x, g.current.y - last.y}) >= 2 * PaintUiScale()) g.lasso.push_back(g.current);
    }
  }
}

}  // namespace

bool SelectMoveWith(int track, int frame, const PaintPicture& picture, const PaintSelectPointer& pointer) {
  if (ActivePaintTool() != -1 || !PaintSeatMayEdit()) return false;
  if (pointer.pressed) return Press(track, frame, picture, pointer);
  PaintSelection& sel = g_paint_selection;
  if (!sel.dragging) return false;
  if (pointer.down && g_paint_gesture.kind != kGestureNone && sel.track == track && sel.frame == frame)
    Drag(track, frame, picture, pointer);
  // A frame of a running drag counts as taken even with the button up, so the release does not
  // reach the caller as unused input.
  return true;
}

bool SelectMoveOnViewport(int track, int frame, const PaintPicture& picture) {
  const ImGuiIO& io = ImGui::GetIO();
  PaintSelectPointer p;
  p.at = {io.MousePos.x, io.MousePos.y};
  p.pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  p.down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  p.shift = io.KeyShift;
  p.alt = io.KeyAlt;
  return SelectMoveWith(track, frame, picture, p);
}

bool CancelPaintGesture() {
  PaintSelection& sel = g_paint_selection;
  const PaintSelectGesture& g = g_paint_gesture;
  if (!sel.dragging || (g.kind != kGestureMove && g.kind != kGestureScale && g.kind != kGestureRotate)) return false;
  FrameAnnotation* f = PaintSelectionFrame();
  // The press copy goes back only while depths and stroke count still match; otherwise it would
  // overwrite someone else's edit.
  const bool restore = sel.changed && f && !PaintSelectionHistoryMoved() && f->strokes.size() == g.press_copy.size();
  if (restore) f->strokes = g.press_copy;
  // Track and frame are read here for the broadcast, and the strokes are restored above, because
  // EndPaintGesture clears the press copy.
  const int track = sel.track, frame = sel.frame;
  EndPaintGesture();
  sel.dragging = false;
  sel.changed = false;
  if (restore) {
    NotePaintSelectionHistory();
    BroadcastAnnotations(track, frame, true);
  }
  return true;
}

void EndPaintGesture() {
  const PaintSelectGesture& g = g_paint_gesture;
  // Saved before the reset, since g refers to the record being cleared. Without a gesture under
  // way, the last real one stays on record.
  if (g.kind != kGestureNone) g_paint_gesture_made = {g.kind, g.handle, g.angle};
  g_paint_gesture = PaintSelectGesture();
}
