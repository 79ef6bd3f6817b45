/*
 * Draws the selection over the picture and finishes the gestures that a press began. Each call
 * first drops a selection that no longer fits the view, then draws a running marquee or completes
 * a released drag, handles the Delete key, and at last draws the box, handles, pivot and rotate
 * icon and picks the cursor. It shares the global selection and gesture with the press and drag
 * code, so it has to run during a drag for the release to be noticed. What was drawn is left in
 * g_paint_overlay and g_paint_cursor.
 */
#include "app/review/paint_selection_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/playback_globals.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_session.h"
#include "playlist/playlist_manager.h"
#include "review/text_stroke_layout.h"
#include "ui/shell/theme_palette.h"

PaintOverlayDrawn g_paint_overlay;
int g_paint_cursor = kPaintCursorNone;

const char* PaintCursorName(int cursor) {
  // The order must follow the cursor codes, which index this table; a code outside 0 to 6 reads as
  // "none".
  static const char* const names[] = {"none", "all", "nwse", "ns", "nesw", "ew", "hand"};
  return cursor >= 0 && cursor <= 6 ? names[cursor] : "none";
}

// Measures how far a marquee got, to tell it from a click. A lasso uses its farthest point because
// it tends to end near its start: 50 pixels out and back gives 50, while the pointer's own
// distance would be about 0.
float PaintMarqueeReach(int mode, PaintPt press, PaintPt current, const std::vector<PaintPt>& lasso) {
  auto dist = [&](PaintPt p) { return std::hypot(p.x - press.x, p.y - press.y); };
  if (mode != 1) return dist(current);
  float far = 0.0f;
  for (PaintPt p : lasso) far = std::max(far, dist(p));
  return far;
}

// A stroke counts as hit once a single point of its outline lies inside, so it need not be
// enclosed. The indices come out ascending and without repeats.
std::vector<std::int32_t> PaintMarqueeHits(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture,
                                           const std::vector<PaintBox>& text_boxes, int mode, PaintPt press,
                                           PaintPt current, const std::vector<PaintPt>& lasso) {
  std::vector<std::int32_t> hits;
  // Fewer than three points enclose no area; this also guards the read of lasso[0] below.
  if (mode == 1 && lasso.size() < 3) return hits;
  float x0, y0, x1, y1;
  if (mode == 1) {
    x0 = x1 = lasso[0].x;
    y0 = y1 = lasso[0].y;
    for (PaintPt p : lasso) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  } else {
    // Sorting the corners lets the rectangle be dragged in any direction.
    x0 = std::min(press.x, current.x), x1 = std::max(press.x, current.x);
    y0 = std::min(press.y, current.y), y1 = std::max(press.y, current.y);
  }
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const PaintBox box = i < text_boxes.size() ? text_boxes[i] : PaintBox();
    for (PaintPt p : PaintStrokeOutline(strokes[i], picture, box, 2.0f)) {
      const bool in_box = p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
      // The bounds test is cheap and spares the lasso test for points that are plainly outside.
      if (in_box && (mode != 1 || paintdetail::InsideEvenOdd(lasso, p))) {
        hits.push_back(static_cast<std::int32_t>(i));
        break;
      }
    }
  }
  return hits;
}

// Places the square for the rotate icon diagonally outside a corner, taking the first corner where
// it fits wholly in the clip.
PaintBox PaintRotateCueBox(const PaintPt corners[4], const PaintAffine& turn, float s, const PaintBox& clip) {
  // Top-right, top-left, bottom-right, bottom-left: corner index and outward direction.
  struct Try {
    int corner;
    float dx, dy;
  } tries[] = {{1, 1, -1}, {0, -1, -1}, {2, 1, 1}, {3, -1, 1}};
  const float half = 5 * s, out = 16 * s;
  PaintBox first;
  for (int k = 0; k < 4; ++k) {
    // Only the turning part of the transform is applied, because this is a direction and not a
    // point; the icon so stays outward of a turned corner.
    float dx = turn.m00 * tries[k].dx + turn.m01 * tries[k].dy;
    float dy = turn.m10 * tries[k].dx + turn.m11 * tries[k].dy;
    const float len = std::hypot(dx, dy);
    // A direction of almost no length cannot be normalised, so up and to the right is used.
    if (len < 1e-6f) {
      dx = 1.0f / std::sqrt(2.0f), dy = -1.0f / std::sqrt(2.0f);
    } else {
      dx /= len, dy /= len;
    }
    // At scale 1 with no turn, a top-right corner at (100, 50) gives the centre (111.3, 38.7) and
    // a square from 106.3 to 116.3 by 33.7 to 43.7.
    const PaintPt c{corners[tries[k].corner].x + dx * out, corners[tries[k].corner].y + dy * out};
    const PaintBox b{c.x - half, c.y - half, c.x + half, c.y + half, 1};
    if (k == 0) first = b;
    if (b.x0 >= clip.x0 && b.y0 >= clip.y0 && b.x1 <= clip.x1 && b.y1 <= clip.y1) return b;
  }
  // Nowhere fits: the top-right square pushed inside, right and bottom first.
  float shift_x = 0, shift_y = 0;
  if (first.x1 > clip.x1) shift_x = clip.x1 - first.x1;
  if (first.y1 > clip.y1) shift_y = clip.y1 - first.y1;
  first.x0 += shift_x, first.x1 += shift_x, first.y0 += shift_y, first.y1 += shift_y;
  // Left and top are settled last, so they win when the clip is smaller than the square.
  if (first.x0 < clip.x0) shift_x = clip.x0 - first.x0, first.x0 += shift_x, first.x1 += shift_x;
  if (first.y0 < clip.y0) shift_y = clip.y0 - first.y0, first.y0 += shift_y, first.y1 += shift_y;
  return first;
}

namespace {

ImVec2 V(PaintPt p) { return ImVec2(p.x, p.y); }

// The factors are the cosine and sine of 5.1 radians, the angle where the icon's arc ends. The
// base therefore lies along the radius there, and the tip points along the arc's direction; a new
// end angle needs new factors.
void Arrowhead(ImDrawList* dl, PaintPt at, float size, ImU32 col) {
  const ImVec2 a(at.x + size * 0.37797767f, at.y - size * 0.92581475f);
  const ImVec2 b(at.x - size * 0.37797767f, at.y + size * 0.92581475f);
  const ImVec2 tip(at.x + size * 0.92581475f, at.y + size * 0.37797767f);
  dl->AddTriangleFilled(a, b, tip, col);
}

void DrawRotateIcon(ImDrawList* dl, const PaintBox& cue, float s, ImU32 accent, ImU32 bg) {
  const PaintPt c{(cue.x0 + cue.x1) * 0.5f, (cue.y0 + cue.y1) * 0.5f};
  const float r = (cue.x1 - cue.x0) * 0.5f;
  const PaintPt end{c.x + r * std::cos(5.1f), c.y + r * std::sin(5.1f)};
  dl->PathArcTo(V(c), r, 0.45f, 5.25f, 18);
  // The icon is drawn twice, first wider in the background colour, so it stands out from the
  // picture. At scale 1 the strokes are 3.5 and 1.5 pixels wide, leaving a rim of 1 pixel on
  // either side.
  dl->PathStroke(bg, 0, 2 * std::max(1.0f, s) + std::max(1.0f, 1.5f * s));
  Arrowhead(dl, end, 3.8f * s, bg);
  dl->PathArcTo(V(c), r, 0.6f, 5.1f, 18);
  dl->PathStroke(accent, 0, std::max(1.0f, 1.5f * s));
  Arrowhead(dl, end, 2.8f * s, accent);
}

bool PictureWindowActive() { return ImGui::IsWindowHovered() || ImGui::IsWindowFocused(); }

}  // namespace

void DrawPaintSelectionOverlay(ImDrawList* dl, const PaintPicture& pic, int playhead) {
  // Cleared ahead of the early returns, so a frame without a selection leaves no old handles or
  // cursor behind.
  g_paint_overlay = PaintOverlayDrawn();
  g_paint_cursor = kPaintCursorNone;
  PaintSelection& sel = g_paint_selection;
  PaintSelectGesture& g = g_paint_gesture;
  if (sel.indices.empty() && !sel.dragging) return;

  // Runs before the indices are used, since they mean nothing for another tool, row, map or frame.
  // A drag under way is ended here too.
  if (ActivePaintTool() != -1 || sel.track < 0 || g_current_playlist_idx.load() != sel.row ||
      &GetAnnotations(sel.track) != sel.map || AnnotationFrameOf(sel.track, playhead) != sel.frame) {
    LetPaintSelectionGo("no longer on screen");
    return;
  }
  if (!sel.dragging && PaintSelectionHistoryMoved()) {
    LetPaintSelectionGo("changed elsewhere");
    return;
  }

  const float s = PaintUiScale();
  const ImU32 accent = OverPictureU32(ThemeRole::accent);
  // Reads the button's state and not a release event, so a release that happened outside the
  // window still ends the drag.
  const bool ends = sel.dragging && !ImGui::IsMouseDown(ImGuiMouseButton_Left);
  const ImVec2 wmin = ImGui::GetWindowPos();
  const ImVec2 wmax(wmin.x + ImGui::GetWindowSize().x, wmin.y + ImGui::GetWindowSize().y);
  // With false the clip is not cut down to the current one, so handles may show across the whole
  // window. The early returns below have to pop it again.
  dl->PushClipRect(wmin, wmax, false);
  FrameAnnotation* f = PaintSelectionFrame();
  const bool marquee = g.kind == kGestureMarquee || g.kind == kGestureMarqueeAdd;

  if (sel.dragging && !ends && marquee) {
    if (g_paint_select_mode == 1) {
      if (g.lasso.size() >= 2) {
        std::vector<ImVec2> pts;
        for (PaintPt p : g.lasso) pts.push_back(V(p));
        dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), accent, ImDrawFlags_Closed, std::max(1.0f, 1.5f * s));
      }
    } else {
      const ImVec2 a(std::min(g.press.x, g.current.x), std::min(g.press.y, g.current.y));
      const ImVec2 b(std::max(g.press.x, g.current.x), std::max(g.press.y, g.current.y));
      dl->AddRectFilled(a, b, OverPictureU32A(ThemeRole::accent, 36));
      dl->AddRect(a, b, accent, 0, 0, std::max(1.0f, s));
    }
  }

  if (ends) {
    // Cleared first, because the checks further down let an empty selection go only when no drag
    // is running.
    sel.dragging = false;
    if (marquee && f) {
      // Under 3 scaled units the marquee counts as a click and takes nothing. A plain marquee was
      // already emptied by its press, while an adding one keeps what it had.
      if (PaintMarqueeReach(g_paint_select_mode, g.press, g.current, g.lasso) >= 3 * s) {
        const std::vector<PaintBox> boxes = TextBoxesOnScreen(f->strokes, pic, PaintMeasureText);
        const std::vector<std::int32_t> hits =
            PaintMarqueeHits(f->strokes, pic, boxes, g_paint_select_mode, g.press, g.current, g.lasso);
        if (g.kind == kGestureMarquee) sel.indices = hits;
        else sel.indices.insert(sel.indices.end(), hits.begin(), hits.end());
        PaintSelectionTidy(sel.indices, f->strokes.size());
        g_paint_custom_pivot = false;
      }
    } else if (sel.changed) {
      // Carries a moved pivot along with the strokes: mapped to the screen, transformed, then
      // turned back into picture coordinates. It has to come before EndPaintGesture, which resets
      // the transform.
      if (g_paint_custom_pivot) {
        const PaintPt px = paintdetail::MapPoint(pic, g_paint_pivot_uv.x, g_paint_pivot_uv.y, true);
        g_paint_pivot_uv = PaintUvOfPixel(pic, PaintApply(g.affine, px));
      }
      if (PaintSeatMayEdit()) BroadcastAnnotations(sel.track, sel.frame, true);
    }
    sel.changed = false;
    EndPaintGesture();
  }

  if (!f) {
    dl->PopClipRect();
    if (!sel.dragging) LetPaintSelectionGo("no drawing there");
    return;
  }
  PaintSelectionTidy(sel.indices, f->strokes.size());
  // While a marquee is being drawn an empty selection is normal, so it is let go only after the
  // drag.
  if (sel.indices.empty()) {
    dl->PopClipRect();
    if (!sel.dragging) LetPaintSelectionGo("nothing taken");
    return;
  }
  // Passing false ignores key repeat, so holding Delete removes one selection. The key is left
  // alone while a text field has the input or the picture's window is neither hovered nor focused.
  if (PaintSeatMayEdit() && !sel.dragging && !ImGui::GetIO().WantTextInput &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false) && PictureWindowActive()) {
    f->undo_stack.push_back(f->strokes);
    f->redo_stack.clear();
    // Goes from the highest index down, since an erase shifts the strokes behind it. With 1 and 4
    // selected, erasing 1 first would make 4 name the stroke that was at 5.
    for (auto it = sel.indices.rbegin(); it != sel.indices.rend(); ++it)
      if (*it >= 0 && static_cast<std::size_t>(*it) < f->strokes.size())
        f->strokes.erase(f->strokes.begin() + *it);
    BroadcastAnnotations(sel.track, sel.frame, true);
    dl->PopClipRect();
    LetPaintSelectionGo("deleted");
    return;
  }

  // Boxes: text strokes by their measured box, the others by their reach.
  std::vector<PaintBox> boxes(f->strokes.size());
  for (std::int32_t i : sel.indices)
    if (f->strokes[static_cast<std::size_t>(i)].type == 1)
      boxes[static_cast<std::size_t>(i)] = TextStrokeBoxOnScreen(f->strokes[static_cast<std::size_t>(i)], pic, PaintMeasureText);
  PaintPt pivot;
  const PaintBox box = PaintSelectionScreenBox(f->strokes, pic, boxes, &pivot);
  if (!box.valid) {
    dl->PopClipRect();
    return;
  }
  const bool turning = sel.dragging && g.kind == kGestureRotate && sel.changed;
  PaintAffine turn;
  // Clockwise from the top left; PaintRotateCueBox picks its corners by these positions.
  PaintPt corners[4] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
  PaintPt handles[8];
  // Handle ids 3 to 10 fill slots 0 to 7.
  for (int h = 3; h <= 10; ++h) handles[h - 3] = PaintHandlePos(box, h);
  if (turning) {
    // During a turn the box from the press is rotated in place of the fresh upright one, which
    // would swell and shrink with the angle: the bounds of a 100-pixel square reach about 141 at
    // 45 degrees.
    turn = g.affine;
    const PaintBox& b0 = g.box;
    const PaintPt c0[4] = {{b0.x0, b0.y0}, {b0.x1, b0.y0}, {b0.x1, b0.y1}, {b0.x0, b0.y1}};
    for (int k = 0; k < 4; ++k) corners[k] = PaintApply(turn, c0[k]);
    for (int h = 3; h <= 10; ++h) handles[h - 3] = PaintApply(turn, PaintHandlePos(b0, h));
  } else if (sel.indices.size() > 1) {
    // With several strokes selected, each one that has a box gets a fainter outline, showing what
    // belongs to the group inside the common box.
    for (std::int32_t i : sel.indices) {
      const AnnotationStroke& st = f->strokes[static_cast<std::size_t>(i)];
      PaintBox b = boxes[static_cast<std::size_t>(i)];
      if (st.type != 1) {
        b = PaintBox();
        if (PaintStrokeReach(st, pic, b.x0, b.y0, b.x1, b.y1)) b.valid = 1;
      }
      if (b.valid)
        dl->AddRect(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), OverPictureU32A(ThemeRole::accent, 150), 0, 0,
                    std::max(1.0f, s));
    }
  }
  const ImVec2 outline[4] = {V(corners[0]), V(corners[1]), V(corners[2]), V(corners[3])};
  dl->AddPolyline(outline, 4, accent, ImDrawFlags_Closed, std::max(1.0f, 1.5f * s));
  const ImU32 bg = OverPictureU32(ThemeRole::app_bg);
  const float hs = 3.5f * s;
  for (int k = 0; k < 8; ++k) {
    const PaintPt p = handles[k];
    dl->AddRectFilled(ImVec2(p.x - hs, p.y - hs), ImVec2(p.x + hs, p.y + hs), bg);
    dl->AddRect(ImVec2(p.x - hs, p.y - hs), ImVec2(p.x + hs, p.y + hs), accent, 0, 0, std::max(1.0f, s));
    g_paint_overlay.handles[k] = p;
  }
  dl->AddCircle(V(pivot), 4 * s, accent, 16, std::max(1.0f, 1.5f * s));
  dl->AddLine(ImVec2(pivot.x - 6 * s, pivot.y), ImVec2(pivot.x + 6 * s, pivot.y), accent, std::max(1.0f, s));
  dl->AddLine(ImVec2(pivot.x, pivot.y - 6 * s), ImVec2(pivot.x, pivot.y + 6 * s), accent, std::max(1.0f, s));
  // The ninth slot, after the eight scale handles, holds the pivot.
  g_paint_overlay.handles[8] = pivot;
  g_paint_overlay.handles_drawn = true;

  const ImVec2 cmin = dl->GetClipRectMin(), cmax = dl->GetClipRectMax();
  const PaintBox cue = PaintRotateCueBox(corners, turn, s, PaintBox{cmin.x, cmin.y, cmax.x, cmax.y, 1});
  g_paint_overlay.cue = cue;
  DrawRotateIcon(dl, cue, s, accent, bg);
  dl->PopClipRect();

  g_paint_overlay.box = box;
  g_paint_overlay.frame = ImGui::GetFrameCount();
  if (!sel.dragging && ImGui::IsWindowHovered() && PaintSeatMayEdit()) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    const PaintPt at{m.x, m.y};
    std::int32_t h = PaintHandleAt(box, pivot, at, 6 * s, 22 * s, false, g_paint_custom_pivot);
    // Finding the stroke under the pointer measures text, so it is done only when the first answer
    // is the pivot or an edge handle. The second call then passes the same facts as Press, so the
    // cursor shows what a press would start.
    if (h == kHandlePivot || h == kHandleTop || h == kHandleRight || h == kHandleBottom || h == kHandleLeft) {
      const int hit = PaintPickStroke(f->strokes, pic, at, 6 * s, TextBoxesOnScreen(f->strokes, pic, PaintMeasureText));
      const bool over = hit >= 0 && std::binary_search(sel.indices.begin(), sel.indices.end(), hit);
      h = PaintHandleAt(box, pivot, at, 6 * s, 22 * s, over, g_paint_custom_pivot);
    }
    // Opposite handles share a cursor because they resize along the same line. A pointer on no
    // handle keeps the "none" set at the top.
    switch (h) {
      case kHandleInside:
      case kHandlePivot: g_paint_cursor = kPaintCursorAll; break;
      case kHandleTopLeft:
      case kHandleBottomRight: g_paint_cursor = kPaintCursorNwse; break;
      case kHandleTop:
      case kHandleBottom: g_paint_cursor = kPaintCursorNs; break;
      case kHandleTopRight:
      case kHandleBottomLeft: g_paint_cursor = kPaintCursorNesw; break;
      case kHandleRight:
      case kHandleLeft: g_paint_cursor = kPaintCursorEw; break;
      case kHandleRotate: g_paint_cursor = kPaintCursorHand; break;
      default: break;
    }
  }
}
