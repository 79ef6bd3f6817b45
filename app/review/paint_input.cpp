/*
 * Turns pointer samples and key presses into edits of a frame's strokes and sends them on.
 * PaintViewportStep picks the track, checks that a stroke may start and runs PaintPointerStep,
 * whose state between frames is g_paint_press; while that is painting, the press's own tool, track
 * and frame count, not the current ones. PaintKeysStep takes back the tool after the picker,
 * applies tool keys and runs Undo and Redo, which wait until no press is under way. The pen's
 * eraser end and Escape are separate steps that change the active tool.
 */
#include "app/review/paint_input.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/keymap/key_actions.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_session.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_state.h"
#include "app/review/paint_text.h"
#include "app/review/paint_tools_kept.h"
#include "app/review/stroke_masks.h"
#include "app/review/viewport_annotations.h"
#include "review/paint_bar_layout.h"
#include "review/paint_select.h"
#include "ui/shell/theme_palette.h"

PaintPress g_paint_press;
// A reference to the shared capture: assigning to it resets that one object, it does not create a
// second.
PaintBrushCapture& g_brush_capture = g_paint_brush_capture;

namespace {

constexpr ActionID kToolBrushKey = 33, kToolTextKey = 34, kToolArrowKey = 35, kToolShapeKey = 36,
                   kToolLaserKey = 37, kToolSelectKey = 38, kUndoKey = 46, kRedoKey = 47,
                   kToggleEraserKey = 31;

// Brush sizes are relative to a picture whose longer side is 800 pixels: 1600 x 900 gives 2. The
// floor keeps tiny pictures from shrinking the brush to nothing.
float Scale(const PaintPicture& p) { return std::max(0.05f, std::max(p.width, p.height) / 800.0f); }

// The eraser reaches as far as the brush cursor shows.
float EraserRadius(const PaintPicture& p) { return BrushCursorRadius(p, g_paint_size); }

PaintPickerRead g_picker_read;
PaintStrokeFinished g_stroke_finished;

}  // namespace

bool g_paint_picker_done = false;

void InstallPaintPickerRead(PaintPickerRead read) { g_picker_read = std::move(read); }

void NotePaintToolChosen(int from, int to) {
  // Any other starting tool leaves the earlier memory as it was.
  if (to == kToolPicker && from >= kToolBrush && from <= kToolShape) g_paint_tool_settings.previousActiveTool = from;
}
void InstallPaintStrokeFinished(PaintStrokeFinished finished) { g_stroke_finished = std::move(finished); }

float BrushCursorRadius(const PaintPicture& picture, float size) {
  // Half the stroke's width on screen, but at least 2 pixels so the ring stays visible. Size 6 at
  // scale 2 gives 6; size 1 at scale 1 would give 0.5 and becomes 2.
  return std::max(2.0f, 0.5f * std::max(1.0f, size * Scale(picture)));
}

void DrawBrushCursor(ImDrawList* list, const PaintPicture& pic, PaintPt at) {
  // Written as a negated comparison so that a NaN size is refused too.
  if (!list || !(pic.width > 0.0f) || !(pic.height > 0.0f)) return;
  const float r = BrushCursorRadius(pic, g_paint_size);
  list->PushClipRect(ImVec2(pic.x, pic.y), ImVec2(pic.x + pic.width, pic.y + pic.height), true);
  const ImVec2 c(at.x, at.y);
  list->AddCircle(c, r, ThemeU32(ThemeRole::brush_cursor), 0, 1.5f);
  list->AddCircle(c, r + 1.5f, ThemeU32(ThemeRole::brush_cursor_outline), 0, 1.0f);
  if (r > 1.5f) list->AddCircle(c, r - 1.5f, ThemeU32(ThemeRole::brush_cursor_outline), 0, 1.0f);
  list->PopClipRect();
}

bool PaintToolTakesPresses(int tool) {
  return tool == kToolBrush || tool == kToolText || tool == kToolArrow || tool == kToolShape || tool == kToolEraser ||
         tool == kToolPicker;
}

// `broadcast` is called without a check, so it must hold a function. `frames` must be the map of
// the press's own track for as long as the press lasts.
bool PaintPointerStep(FrameAnnotationMap& frames, int track, int frame, int tool, const PaintPicture& picture,
                      const PaintPointerFrame& p, const std::function<void(bool final)>& broadcast) {
  PaintPress& press = g_paint_press;
  // The text tool places or picks a text stroke; a drag moves the picked one.
  if (!press.painting && tool == kToolText) {
    if (!p.pressed || picture.width <= 0.0f || picture.height <= 0.0f) return false;
    const bool editing = PaintTextPress(frames, track, frame, picture, p.at, PaintMeasureText, broadcast);
    // Without a text being edited the index is -1: the press still owns the pointer until release,
    // but a drag moves nothing.
    press = PaintPress{true, track, frame, editing ? g_paint_text_edit.index : -1, tool, p.at};
    // A press and release within one frame ends here, as no later sample would close it.
    if (p.released || !p.down) press = PaintPress{};
    return true;
  }
  if (press.painting && press.tool == kToolText) {
    // The text is moved by the step since the last sample, and not at all if another text has
    // become the edited one meanwhile.
    if (p.down && press.stroke >= 0 && g_paint_text_edit.index == press.stroke)
      PaintTextDrag(frames, picture, p.at.x - press.last.x, p.at.y - press.last.y, broadcast);
    press.last = p.at;
    if (p.released || !p.down) press = PaintPress{};
    return true;
  }
  // The picker takes the picture's colour under the pointer while held.
  if ((!press.painting && tool == kToolPicker) || (press.painting && press.tool == kToolPicker)) {
    if (!press.painting) {
      if (!p.pressed || picture.width <= 0.0f || picture.height <= 0.0f) return false;
      press = PaintPress{true, track, frame, -1, tool, p.at};
    }
    // Testing pressed as well lets a click that began and ended in one frame still take a colour.
    if (p.down || p.pressed) {
      const PaintPt uv = PaintUvOfPixel(picture, p.at);
      float rgb[3];
      // Outside the picture, or where the reader gives nothing, the last colour stays.
      if (g_picker_read && uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f && g_picker_read(uv.x, uv.y, rgb)) {
        // Values are held to 0..1, so 1.8 becomes 1, and NaN or infinity becomes 0. Alpha comes
        // from the opacity setting, not from the picture.
        for (int i = 0; i < 3; ++i) g_paint_color[i] = std::isfinite(rgb[i]) ? std::clamp(rgb[i], 0.0f, 1.0f) : 0.0f;
        g_paint_color[3] = g_paint_opacity;
        g_paint_color_user_set = true;
      }
    }
    if (p.released || !p.down) {
      press = PaintPress{};
      // PaintKeysStep reads this flag and brings the earlier tool back.
      g_paint_picker_done = true;
    }
    return true;
  }
  if (!press.painting) {
    if (!p.pressed || !PaintToolTakesPresses(tool) || picture.width <= 0.0f || picture.height <= 0.0f) return false;
    press = PaintPress{true, track, frame, -1, tool, p.at};
    FrameAnnotation& fa = frames[frame];
    // The snapshot is taken before the change and once per press, so an eraser drag across five
    // strokes is a single Undo. A new edit makes the redo list meaningless, hence the clear.
    fa.undo_stack.push_back(fa.strokes);
    fa.redo_stack.clear();
    if (tool != kToolEraser) {
      const PaintPt uv = PaintUvOfPixel(picture, p.at);
      AnnotationStroke s = NewPaintStroke();
      s.type = tool;
      s.shape_type = g_shape_type;
      s.track = track;
      s.version = TrackVersionTag(track);
      float w = 1.0f;
      if (tool == kToolBrush) {
        w = PenBrushWidth(p.pen_pressure, p.pressure, p.down, true);
        // A negative width cannot be stored in the first point, so it becomes 1; later samples
        // pass PenBrushWidth's result on as it is.
        if (w < 0.0f) w = 1.0f;
      }
      s.points.push_back({uv.x, uv.y, w});
      // Arrows and shapes are two points, both at the press to begin with. The drag moves the
      // second and the first stays as the anchor.
      if (tool != kToolBrush) s.points.push_back({uv.x, uv.y, 1.0f});
      fa.strokes.push_back(std::move(s));
      press.stroke = static_cast<int>(fa.strokes.size()) - 1;
      // Reset before the first broadcast, so nothing left from the previous stroke is read with
      // the new one.
      g_brush_capture = PaintBrushCapture{};
      broadcast(false);
    }
  }
  // The press keeps its own track and frame while the button is held.
  FrameAnnotation& fa = frames[press.frame];
  if (press.tool == kToolEraser) {
    if (p.down || p.pressed) {
      bool removed = false;
      // Strokes may overlap, so one sample goes on until nothing is hit. Each pass removes a
      // stroke, which is why the loop ends.
      for (;;) {
        const int hit = PaintPickStroke(fa.strokes, picture, p.at, EraserRadius(picture), {});
        if (hit < 0 || hit >= static_cast<int>(fa.strokes.size())) break;
        fa.strokes.erase(fa.strokes.begin() + hit);
        removed = true;
      }
      if (removed) broadcast(true);
    }
  } else if ((p.down || p.released) && press.stroke >= 0 && press.stroke < static_cast<int>(fa.strokes.size())) {
    AnnotationStroke& s = fa.strokes[press.stroke];
    const PaintPt uv = PaintUvOfPixel(picture, p.at);
    const float dx = p.at.x - press.last.x, dy = p.at.y - press.last.y;
    bool changed = false;
    // The press frame already stored its point, so the brush starts adding with the next sample.
    if (press.tool == kToolBrush && !p.pressed) {
      const float pen = PenBrushWidth(p.pen_pressure, p.pressure, p.down, false);
      if (p.shift) {
        PaintBrushStraightTo(s.points, g_brush_capture, uv.x, uv.y, pen);
        changed = true;
      } else if (!s.points.empty()) {
        const StrokePoint& lp = s.points.back();
        const float px = (uv.x - lp.x) * std::max(1.0f, picture.width), py = (uv.y - lp.y) * std::max(1.0f, picture.height);
        // Compares squared pixels, so the pointer must be half a pixel from the last stored point.
        // On a picture 1920 wide, a step of 0.0002 is 0.38 pixels and is skipped, 0.0003 is 0.58
        // and is added. Slow movement adds up until it passes.
        if (px * px + py * py >= 0.25f) {
          PaintBrushCaptureAdd(s.points, g_brush_capture, uv.x, uv.y, s.size, static_cast<int>(picture.width),
                               static_cast<int>(picture.height), pen);
          changed = true;
        }
      }
    } else if (press.tool != kToolBrush && s.points.size() >= 2 && (dx != 0.0f || dy != 0.0f || p.shift)) {
      const PaintPt first{s.points.front().x, s.points.front().y};
      const PaintPt end = PaintShiftedEnd(press.tool, s.shape_type != 0, p.shift, first, uv,
                                          static_cast<int>(picture.width), static_cast<int>(picture.height));
      if (end.x != s.points.back().x || end.y != s.points.back().y) {
        s.points.back().x = end.x;
        s.points.back().y = end.y;
        changed = true;
      }
    }
    press.last = p.at;
    // A change in the release frame is left to the final broadcast below.
    if (changed && !p.released) broadcast(false);
  }
  // A button that is no longer down ends the press too, so a missed release does not leave it
  // open.
  if (p.released || !p.down) {
    if (press.tool != kToolEraser) {
      g_brush_capture = PaintBrushCapture{};
      broadcast(true);
    }
    // Copied and cleared before the callback, so g_paint_press is already idle when it runs.
    const PaintPress done = press;
    press = PaintPress{};
    if (g_stroke_finished) g_stroke_finished(done.track, done.frame);
  }
  return true;
}

int g_paint_edit_target = 0;

int PaintTrackUnder(const PaintPicture& pic, PaintPt at) {
  const PaintViewFacts& v = g_paint_view;
  if (!v.ab_mode || v.ab_view == 0) return 0;
  // The position is passed as a fraction of the picture: x 1060 on a picture at 100 and 1920 wide
  // gives 0.5. The floor of 1 avoids a division by zero.
  return StrokeTrackAt(v.ab_mode, v.ab_view, (at.x - pic.x) / std::max(1.0f, pic.width),
                       (at.y - pic.y) / std::max(1.0f, pic.height), v.swipe, v.angle, v.flip_h, v.flip_v, v.rotation)
      .track;
}

bool PaintViewportStep(int track, int frame, int tool, const PaintPicture& picture, const PaintPointerFrame& pointer) {
  const bool starting = !g_paint_press.painting;
  if ((tool == kToolBrush || tool == kToolEraser) && !ImGui::IsMouseDragging(ImGuiMouseButton_Middle) &&
      pointer.at.x >= picture.x && pointer.at.x <= picture.x + picture.width && pointer.at.y >= picture.y &&
      pointer.at.y <= picture.y + picture.height)
    DrawBrushCursor(ImGui::GetWindowDrawList(), picture, pointer.at);
  // Permission is asked at the start alone, so a stroke already begun can be finished after it is
  // withdrawn.
  if (starting && pointer.pressed && !PaintStrokeMayStart()) return false;
  // Under way, the press's own track and frame are used, so playback or a crossed wipe does not
  // move the stroke elsewhere.
  const int t = starting ? track : g_paint_press.track;
  const int f = starting ? frame : g_paint_press.frame;
  if (starting && pointer.pressed) g_paint_edit_target = t;
  return PaintPointerStep(GetAnnotations(t), t, f, tool, picture, pointer,
                          [t, f](bool final) { BroadcastAnnotations(t, f, final); });
}

// The text tool is tested before the range, so its own gate applies. A refused key leaves the tool
// alone. With the brush active, the brush key gives Select and the arrow key gives the arrow; the
// Select key does not toggle.
int PaintToolAfterKey(int active, int pressed, const PaintToolKeyGate& gate) {
  bool allowed = true;
  if (pressed == kToolText)
    allowed = !gate.session_active || gate.driver;
  else if (pressed >= kToolBrush && pressed <= kToolShape)
    allowed = gate.paint_allowed;
  if (!allowed) return active;
  if (pressed == kToolSelect) return kToolSelect;
  return active == pressed ? kToolSelect : pressed;
}

PaintToolKeyGate PaintToolKeyGateNow() {
  return PaintToolKeyGate{PaintAllowedHere(), PaintSessionSeat().Facts().active, AmIDriver()};
}

void PaintKeysStep(int& active_tool, bool& select_kept, int playhead, const std::function<bool()>& undo_taken) {
  static const struct {
    ActionID action;
    int tool;
  } kKeys[] = {{kToolBrushKey, kToolBrush}, {kToolTextKey, kToolText},   {kToolArrowKey, kToolArrow},
               {kToolShapeKey, kToolShape}, {kToolLaserKey, kToolLaser}, {kToolSelectKey, kToolSelect}};
  PaintTextEditStep(active_tool, playhead);
  // The picker goes back to the drawing tool it was chosen from.
  static int seen_tool = -1;
  // Notices tool changes made outside this function since the last call, so they need not be
  // reported by hand.
  if (seen_tool != active_tool) NotePaintToolChosen(seen_tool, active_tool);
  if (g_paint_picker_done) {
    g_paint_picker_done = false;
    const int back = g_paint_tool_settings.previousActiveTool;
    // If another tool was chosen meanwhile, that choice stands. A remembered value out of range
    // falls back to Select.
    if (active_tool == kToolPicker) active_tool = back >= kToolSelect && back <= kToolEraser ? back : kToolSelect;
  }
  seen_tool = active_tool;
  const SessionFacts facts = PaintSessionSeat().Facts();
  const PaintToolKeyGate gate = PaintToolKeyGateNow();
  for (const auto& k : kKeys) {
    if (!IsActionPressed(k.action)) continue;
    active_tool = PaintToolAfterKey(active_tool, k.tool, gate);
    if (k.tool == kToolSelect) select_kept = true;
  }
  // The eraser's toggle returns to the tool it was chosen from.
  if (IsActionPressed(kToggleEraserKey) && gate.paint_allowed) {
    const int back = g_paint_tool_settings.previousActiveTool;
    active_tool = active_tool == kToolEraser ? (back >= kToolSelect && back <= kToolShape ? back : kToolBrush)
                                             : kToolEraser;
  }
  const bool follower = facts.active && !AmIDriver();
  // Undo and Redo replace the stroke list, which would leave the open press pointing at the wrong
  // stroke.
  if (g_paint_press.painting) return;
  const int track = g_paint_edit_target;
  if (IsActionPressed(kUndoKey, true)) {
    // The other owner is asked before the follower test, so a follower can still take back what
    // that owner holds.
    if ((undo_taken && undo_taken()) || follower) return;
    const int frame = AnnotationFrameOf(track, playhead);
    FrameAnnotationMap& frames = GetAnnotations(track);
    // Looked up with find, since indexing would create an empty entry for a frame nobody drew on.
    const auto it = frames.find(frame);
    if (it != frames.end() && UndoStrokes(it->second)) BroadcastAnnotations(track, frame, true);
  } else if (IsActionPressed(kRedoKey, true) && !follower) {
    const int frame = AnnotationFrameOf(track, playhead);
    FrameAnnotationMap& frames = GetAnnotations(track);
    const auto it = frames.find(frame);
    if (it != frames.end() && RedoStrokes(it->second)) BroadcastAnnotations(track, frame, true);
  }
}

PenEraserSwitch g_pen_eraser_switch;

// Touching with the brush active remembers the brush and gives the eraser. The release frame keeps
// the eraser, so the press ends under the tool it used; the next frame brings the brush back.
// While may_switch is false the memory is kept untouched.
int PenEraserEndStep(PenEraserSwitch& sw, int tool, bool eraser_touching, bool left_down, bool released_now,
                     bool may_switch) {
  if (!may_switch) return tool;
  if (eraser_touching && !sw.on) {
    sw.on = true;
    sw.remembered = tool;
    return kToolEraser;
  }
  if (!eraser_touching && !left_down && !released_now && sw.on) {
    sw.on = false;
    // A tool picked by hand in the meantime is not the eraser, so it is kept.
    if (tool == kToolEraser && sw.remembered != kToolEraser && sw.remembered != -1000) tool = sw.remembered;
  }
  return tool;
}

bool PenEraserMaySwitch() { return !PaintSessionSeat().Facts().active || AmIDriver(); }

const char* g_paint_escape_taken = "none";
int g_paint_escape_frame = -1;

// One press takes one step. With the brush active and strokes selected, the first Escape lets the
// selection go, the second goes to Select, and a third drops the Select bar if it is kept.
void PaintEscapeStep(int& active_tool, bool& select_kept, bool escape_pressed, bool text_input, int frame_count) {
  if (!escape_pressed) return;
  // True for this frame or the one before; negative means it has not happened.
  auto recent = [frame_count](int at) { return at >= 0 && frame_count - at <= 1; };
  // A paint-bar field being typed in, or one that Escape just closed, keeps
  // the key: cancelling the typing does not also leave the tool.
  const bool field = g_paint_bar_field.id != 0 || recent(g_paint_bar_field_escape_frame);
  // Text typed elsewhere owns the key, so not even the frame is recorded.
  if (text_input && !field) return;
  g_paint_escape_frame = frame_count;
  g_paint_escape_taken = "none";
  if (field) {
    g_paint_escape_taken = "field";
    return;
  }
  // Escape does not cancel a stroke being drawn; the result stays "none".
  if (g_paint_press.painting) return;
  if (CancelPaintGesture()) {
    g_paint_escape_taken = "gesture";
  } else if (!g_paint_selection.indices.empty()) {
    LetPaintSelectionGo("Escape");
    g_paint_escape_taken = "selection";
  } else if (active_tool == kToolSelect && select_kept) {
    select_kept = false;
    g_paint_escape_taken = "select_bar";
  } else if (active_tool != kToolSelect) {
    active_tool = kToolSelect;
  }
}
