/*
 * Draws review strokes, held strokes and onion-skin ghosts over the viewport picture through an
 * ImGui draw list. RenderViewportAnnotations turns the published view facts into one placement,
 * has DrawSide draw each shown track under the playlist lock, then adds the author tag and the
 * text editor and warms up masks for coming frames. Text strokes go through DrawTextStroke, other
 * strokes through the mask cache, which ties each mask to the map it came from. The view facts
 * must be set before the pass. RenderStrokesOnCanvas reuses the same stroke drawing for a plain
 * rectangle and reads none of the view facts.
 */
#include "app/review/viewport_annotations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "app/review/ab_draw_clip.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_state.h"
#include "app/review/paint_text.h"
#include "app/review/stroke_masks.h"
#include "compare/ab_labels.h"
#include "playlist/playlist_manager.h"
#include "review/onion_skin.h"
#include "review/paint_select.h"
#include "review/review_notes.h"
#include "review/text_stroke_layout.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

PaintViewFacts g_paint_view;
PaintHeldIndex g_paint_held[2];
std::int32_t g_paint_held_drawn[2] = {0, 0};
PaintAuthorHover g_paint_author_hover;

namespace {

// Only code points up to U+00FF: no UTF-8 lead byte above 0xC3.
bool Latin1Only(std::string_view text) {
  // U+00FF is encoded as C3 BF and U+0100 as C4 80, while continuation bytes stay at 0xBF or
  // below, so one byte of 0xC4 or more proves a later code point. Empty text passes.
  for (unsigned char c : text)
    if (c >= 0xC4) return false;
  return true;
}

// Starting at -2 makes the first pass count as a row change, whether the current row is 0 or -1.
std::int32_t g_seen_row = -2;

// Draws the strokes stored under one key. `held` is how many frames back that key lies, 0 for the
// frame itself and for ghosts; a null `tint` keeps each stroke's own colour.
void DrawFrame(ImDrawList* list, const FrameAnnotationMap& map, int track, int key, const float* tint, int held,
               float opacity, const PaintPicture& pic) {
  if (!g_paint_view.show_drawings) return;
  const auto it = map.find(key);
  if (it == map.end()) return;
  for (const AnnotationStroke& s : it->second.strokes) {
    if (s.points.empty()) continue;
    if (held > 0) {
      // A stroke with hold 3 drawn on frame 10 shows on 10, 11 and 12: at 12 `held` is 2 and
      // passes, at 13 it is 3 and the stroke is skipped.
      if (!(s.hold > held)) continue;
      ++g_paint_held_drawn[track];
    }
    const float rgb[3] = {tint ? tint[0] : s.color[0], tint ? tint[1] : s.color[1], tint ? tint[2] : s.color[2]};
    const float a = std::clamp(s.color[3], 0.0f, 1.0f);
    if (s.type == 1) {
      if (s.text.empty()) continue;
      const PaintPt anchor = paintdetail::MapPoint(pic, s.points.front().x, s.points.front().y, true);
      // Only `opacity` is passed, without `a`, because DrawTextStroke multiplies by the stroke's
      // own alpha itself.
      DrawTextStroke(list, s, anchor.x, anchor.y, TextStrokeViewportPx(s.size, pic.width, pic.height), true, rgb,
                     opacity);
      continue;
    }
    // The map's address goes along as the mask's owner, the same pointer that g_note_masks_shown
    // publishes for the drawings on show.
    DrawStrokeMask(list, s, pic, rgb[0], rgb[1], rgb[2], opacity * a, &map);
  }
}

// Returns the track's cached index and rebuilds it when the map is another object or, outside a
// brush stroke, when its size or the drawing revision changed.
const PaintHeldIndex& HeldIndexOf(int track, const FrameAnnotationMap& map) {
  PaintHeldIndex& h = g_paint_held[track];
  const std::uint64_t revision = g_review_dirty.drawCount.load();
  const bool painting = g_paint_brush_capture.heldCount != 0;
  bool rebuild = !h.valid || h.map != &map;
  // While a brush stroke is being captured these two tests are skipped, so new samples do not
  // cause a rebuild each frame. The stored values stay old, and the first call after the stroke
  // catches up.
  if (!rebuild && !painting) rebuild = h.frames != map.size() || h.revision != revision;
  if (rebuild) {
    h.map = &map;
    h.frames = map.size();
    h.revision = revision;
    h.valid = true;
    h.held = PaintHold::IndexHeld(map);
    ++h.rebuilds;
  }
  return h;
}

// Layers one track from back to front: ghosts, then strokes held from earlier frames in ascending
// order, then the frame's own strokes on top.
void DrawSide(ImDrawList* list, int track, int frame, const PaintPicture& pic) {
  const FrameAnnotationMap& map = GetAnnotations(track);
  const int u = AnnotationFrameOf(track, frame);
  if (g_onion_skinning) {
    static const float kBefore[3] = {1.0f, 0.25f, 0.22f}, kAfter[3] = {0.24f, 0.86f, 0.33f};
    for (const OnionGhost& g : OnionGhosts(g_onion_skin)) {
      const float* tint = g_onion_skin.tint ? (g.isBefore ? kBefore : kAfter) : nullptr;
      DrawFrame(list, map, track, u + g.offset, tint, 0, g.opacity, pic);
    }
  }
  g_paint_held_drawn[track] = 0;
  const PaintHeldIndex& held = HeldIndexOf(track, map);
  // The search needs the index sorted by ascending frame. It starts 998 frames back, so at key
  // 1200 the oldest frame looked at is 202, and a longer hold reaches no further.
  auto from = std::lower_bound(held.held.begin(), held.held.end(), u - 998,
                               [](const PaintHold::HeldFrame& e, int k) { return e.frame < k; });
  // Stops before `u`, whose strokes are drawn in full below. The test here only rules out whole
  // frames; DrawFrame checks each stroke's own hold again.
  for (auto it = from; it != held.held.end() && it->frame < u; ++it)
    if (u - it->frame < it->hold) DrawFrame(list, map, track, it->frame, nullptr, u - it->frame, 1.0f, pic);
  DrawFrame(list, map, track, u, nullptr, 0, 1.0f, pic);
}

// Shows the name of the author of the stroke under the pointer. The pick is kept in
// g_paint_author_hover and repeated only when something it is compared against has changed, so a
// resting pointer costs no new hit test.
void AuthorTag(ImDrawList* list, int frame, const PaintPicture& pic) {
  PaintAuthorHover& c = g_paint_author_hover;
  const PaintViewFacts& v = g_paint_view;
  const ImVec2 m = ImGui::GetIO().MousePos;
  // Dropping `valid` forces a fresh pick the next time the pointer is over drawings, even at the
  // same position.
  const auto forget = [&c] {
    c.valid = false;
    c.picked = -1;
  };
  // The negated comparisons also turn away NaN sizes, and they keep the divisions by width and
  // height below from dividing by zero.
  if (ActivePaintTool() >= 0 || !v.picture_hovered || !(pic.width > 0.0f) || !(pic.height > 0.0f)) return forget();
  int side = 0;
  // The pointer belongs to track B when B is shown alone, or in the wipe view when its wipe
  // parameter lies past the swipe; otherwise to track A.
  if (v.ab_mode && v.ab_view == 2) side = 1;
  else if (v.ab_mode && v.ab_view == 1 &&
           ViewportWipeT((m.x - pic.x) / pic.width, (m.y - pic.y) / pic.height, v.angle, v.flip_h, v.flip_v,
                         v.rotation) > v.swipe)
    side = 1;
  const FrameAnnotationMap& map = GetAnnotations(side);
  const int key = AnnotationFrameOf(side, frame);
  const auto it = map.find(key);
  if (it == map.end() || it->second.strokes.empty()) return forget();
  const std::vector<AnnotationStroke>& strokes = it->second.strokes;
  const std::int32_t row = g_current_playlist_idx.load();
  const std::uint64_t revision = g_review_dirty.drawCount.load();
  // The strokes' address alone would not reveal an edit made in place, so the drawing revision is
  // compared as well.
  const bool same = c.valid && c.mx == m.x && c.my == m.y && c.picture.x == pic.x && c.picture.y == pic.y &&
                    c.picture.width == pic.width && c.picture.height == pic.height &&
                    c.picture.flipX == pic.flipX && c.picture.flipY == pic.flipY && c.side == side && c.key == key &&
                    c.row == row && c.strokes == &strokes && c.revision == revision;
  const float s = std::max(0.5f, v.ui_scale);
  if (!same) {
    c.picked = PaintPickStroke(strokes, pic, PaintPt{m.x, m.y}, 6.0f * s, TextBoxesOnScreen(strokes, pic, PaintMeasureText));
    // The braced list is built in full before the assignment, so it carries over the index picked
    // just above and the old pick count plus one.
    c = {m.x, m.y, pic, side, key, row, &strokes, revision, true, c.picked, c.picks + 1};
  }
  if (c.picked < 0 || c.picked >= static_cast<int>(strokes.size())) return;
  const PaintAuthor::Author& author = strokes[static_cast<std::size_t>(c.picked)].author;
  if (author.name.empty()) return;
  ImFont* font = ImGui::GetFont();
  const ImVec2 ts = font->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, author.name.c_str());
  const ImVec2 pad(6.0f * s, 3.0f * s);
  const ImVec2 a(m.x + 14.0f * s, m.y + 18.0f * s);
  const ImVec2 b(a.x + ts.x + 2 * pad.x, a.y + ts.y + 2 * pad.y);
  const std::uint32_t rgb = AuthorTagColour(author);
  const float r = float(rgb >> 16 & 0xFF) / 255.0f, g = float(rgb >> 8 & 0xFF) / 255.0f, bl = float(rgb & 0xFF) / 255.0f;
  list->AddRectFilled(a, b, IM_COL32(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF, 0xEB), 4.0f * s);
  // Weighs green most, so the text contrasts with the fill: pure green gives 0.7152 and takes the
  // app_bg role, pure red gives 0.2126 and takes the text role.
  const bool light = 0.2126f * r + 0.7152f * g + 0.0722f * bl > 0.5f;
  list->AddText(font, ImGui::GetFontSize(), ImVec2(a.x + pad.x, a.y + pad.y),
                OverPictureU32(light ? ThemeRole::app_bg : ThemeRole::text), author.name.c_str());
}

// At most one mask is built ahead per interface frame, and none in a frame
// that already built one for drawing.
void WarmUp(int frame, const PaintPicture& pic, const PaintClip& clip, const FrameAnnotationMap* const maps[2],
            const int tracks[2]) {
  const PaintViewFacts& v = g_paint_view;
  if (!v.playing || !v.show_drawings) return;
  for (int i = 0; i < 2; ++i) {
    if (!maps[i] || maps[i]->empty()) continue;
    TrimStrokeMasks();
    if (g_stroke_mask_counters.built_this_frame > 0) return;
    const int base = AnnotationFrameOf(tracks[i], frame);
    // Both tracks follow the playhead's order, which is worked out from track A's length and the
    // in and out points.
    for (std::int32_t f : WarmUpFrames(frame, v.frames_a, v.in_point, v.out_point, v.reverse, v.loop_mode,
                                       v.shot_loops)) {
      // Carries the playhead's step over to the track's own keys: with playhead 100 at key 110,
      // coming frame 102 is looked up at key 112.
      const auto it = maps[i]->find(base + (f - frame));
      if (it == maps[i]->end()) continue;
      for (const AnnotationStroke& s : it->second.strokes) {
        // Text has no mask, and a stroke with no alpha would not be drawn, so neither may use up
        // the one build.
        if (s.points.empty() || s.type == 1 || !(s.color[3] > 0.0f)) continue;
        // Tested again before each stroke: masks already in the cache let the walk go on, and the
        // first one really built ends it.
        if (g_stroke_mask_counters.built_this_frame > 0) return;
        const std::int64_t before = g_stroke_mask_counters.built_total;
        StrokeMaskFor(s, pic, clip, maps[i]);
        // The difference is 0 when the mask was already there, so only real builds count as
        // warmed.
        g_stroke_mask_counters.warmed_total += g_stroke_mask_counters.built_total - before;
      }
    }
  }
}

}  // namespace

ImFont* PaintTextFace(std::int32_t entry, float px, std::string_view text) {
  ImFont* f = entry >= 0 && entry < kTextFontFamilies * 4 ? g_text_fonts[entry] : nullptr;
  if (!f) f = ImGui::GetFont();
  // The index is checked again because `f` may be the interface font, chosen for an entry out of
  // range. With a 32 px face the large bake is used above 48 px, and only for Latin-1 pieces.
  if (entry >= 0 && entry < kTextFontFamilies * 4 && g_text_fonts_large[entry] && f &&
      px > 1.5f * f->FontSize && Latin1Only(text))
    return g_text_fonts_large[entry];
  return f;
}

// Undoes the flips, then the quarter turns, and projects the point onto the wipe direction. View 2
// answers track B at once; the other views go through the projection.
StrokeTrack StrokeTrackAt(bool ab_mode, int view, float x, float y, float swipe, float angle, bool flip_h,
                          bool flip_v, int rotation) {
  (void)ab_mode;
  if (view == 2) return {1, 1.0f};
  if (flip_h) x = 1.0f - x;
  if (flip_v) y = 1.0f - y;
  float su = x, sv = y;
  // Turns the screen point back into the picture's own axes. With one quarter turn the corner
  // (0,0) becomes (0,1); values other than 1 to 3 leave the point alone.
  switch (rotation) {
    case 1: su = y; sv = 1.0f - x; break;
    case 2: su = 1.0f - x; sv = 1.0f - y; break;
    case 3: su = 1.0f - y; sv = x; break;
    default: break;
  }
  const float c = std::cos(angle * 0.017453292f), s = std::sin(angle * 0.017453292f);
  // The least value and the spread of the projection over the unit square, so t runs from 0 to 1
  // at any angle. At 0 degrees t equals su, at 180 degrees 1 - su, and at 45 degrees the centre
  // gives 0.5.
  const float lo = std::min(c, 0.0f) + std::min(s, 0.0f);
  const float range = std::max(c, 0.0f) + std::max(s, 0.0f) - lo;
  const float t = (c * su + s * sv - lo) / std::max(1e-4f, range);
  return {t > swipe ? 1 : 0, t};
}

void DrawTextStroke(ImDrawList* list, const AnnotationStroke& stroke, float anchor_x, float anchor_y, float px,
                    bool justify, const float rgb[3], float alpha) {
  const std::int32_t face = TextFontEntry(stroke.font_idx, stroke.is_bold, stroke.is_italic);
  // With no face at all there is nothing to measure or draw with, so this stops before the layout.
  if (!PaintTextFace(face, px, {})) return;
  const TextStrokeLayout lay = LayTextStroke(
      stroke.text, anchor_x, anchor_y, px, stroke.alignment, justify,
      [face](std::string_view text, float size) { return PaintMeasureText(face, text, size); });
  const float fill_alpha = alpha * stroke.color[3];
  const TextOutline o = TextStrokeOutline(rgb, fill_alpha, px);
  const ImU32 fill = ImGui::ColorConvertFloat4ToU32(ImVec4(rgb[0], rgb[1], rgb[2], std::clamp(fill_alpha, 0.0f, 1.0f)));
  const ImU32 edge = ImGui::ColorConvertFloat4ToU32(ImVec4(o.rgb[0], o.rgb[1], o.rgb[2], o.alpha));
  auto draw = [&](const std::string& text, float x, float y) {
    // The face is chosen for each piece, since one character beyond Latin-1 keeps its piece off
    // the large bake while other pieces may still use it.
    ImFont* font = PaintTextFace(face, px, text);
    // The outline copies come first so that the fill lands on top of them.
    for (const auto& d : kTextOutlineOffsets)
      list->AddText(font, px, ImVec2(x + d[0] * o.width, y + d[1] * o.width), edge, text.c_str());
    list->AddText(font, px, ImVec2(x, y), fill, text.c_str());
  };
  for (const TextLine& line : lay.lines) {
    // A spread line has a position for every run and is drawn run by run; other lines are one
    // piece, cut from the text with `end` exclusive.
    if (line.spread) {
      for (const TextRun& run : line.runs) draw(run.text, run.x, run.y);
      continue;
    }
    std::string text = stroke.text.substr(line.begin, line.end - line.begin);
    if (text.empty()) continue;  // an empty line keeps its height only
    draw(text, line.x, line.y);
  }
}

std::uint32_t AuthorTagColour(const PaintAuthor::Author& author) {
  // Only a negative value means that the author has no colour; 0 is a real black.
  return static_cast<std::uint32_t>(author.rgb >= 0 ? author.rgb & 0xFFFFFF : PaintAuthor::NameColour(author.name));
}

// Steps a virtual playhead up to eight times. From 7 in the range 0 to 9, looping gives 8, 9, 0,
// 1, 2, 3, 4, 5 and ping-pong gives 8, 9, 8, 7, 6, 5, 4, 3; with neither it stops after 9.
std::vector<std::int32_t> WarmUpFrames(std::int32_t frame, std::int32_t count, std::int64_t in_point,
                                       std::int64_t out_point, bool reverse, int loop_mode, bool shot_loops) {
  std::vector<std::int32_t> out;
  if (count < 1) return out;
  const std::int64_t last = count - 1;
  const std::int64_t out_p = out_point < 0 || out_point > last ? last : out_point;
  // An in point past the out point is pulled down to it, which leaves a single frame and so an
  // empty result.
  const std::int64_t in_p = std::clamp<std::int64_t>(in_point, 0, out_p);
  if (frame < in_p || frame > out_p || in_p == out_p) return out;
  int dir = reverse ? -1 : 1;
  std::int64_t f = frame;
  for (int i = 0; i < 8; ++i) {
    std::int64_t next = f + dir;
    if (next > out_p || next < in_p) {
      if (loop_mode == 3) {
        dir = -dir;
        // Stays inside the range because single-frame ranges have already returned.
        next = f + dir;
      } else if (!shot_loops) {
        break;
      } else {
        next = next > out_p ? in_p : out_p;
      }
    }
    f = next;
    out.push_back(static_cast<std::int32_t>(f));
  }
  return out;
}

void RenderViewportAnnotations(ImDrawList* list, ImVec2 pos, ImVec2 size, int frame) {
  const PaintViewFacts& v = g_paint_view;
  // Held for the whole pass, because the map references taken below are used until the warm-up
  // ends.
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const PaintClip clip = DrawListPaintClip(list);
  PaintPicture pic;
  pic.x = pos.x;
  pic.y = pos.y;
  pic.width = size.x;
  pic.height = size.y;
  pic.flipX = v.flip_h ? 1 : 0;
  pic.flipY = v.flip_v ? 1 : 0;

  const bool wipe = v.ab_mode && v.ab_view == 1;
  // Only view 2 shows track B's drawings alone; views 0 and 3 show those of track A.
  const int single = v.ab_mode && v.ab_view == 2 ? 1 : 0;
  const FrameAnnotationMap* maps[2] = {&GetAnnotations(wipe ? 0 : single), wipe ? &GetAnnotations(1) : nullptr};
  const int tracks[2] = {wipe ? 0 : single, 1};
  // Set before any drawing, so the mask cache can tell which maps, placement and revision are on
  // show in this frame.
  g_note_masks_shown = {{maps[0], maps[1]}, NoteMaskPlace(pic, clip), StrokeMaskRevisionNow(), StrokeMaskFrameNow()};

  // The tool settings are observed once a frame by the loop itself
  // (ObservePaintToolsFrame), before the picture is drawn.
  const std::int32_t row = g_current_playlist_idx.load();
  // Changing to another playlist row puts the hold back to 1.
  if (row != g_seen_row) {
    g_seen_row = row;
    g_paint_hold = 1;
  }

  if (!wipe) {
    DrawSide(list, single, frame, pic);
  } else {
    for (int side = 0; side < 2; ++side) {
      // The mark must be taken before the side is drawn: the clip afterwards cuts only what was
      // added since, which leaves the other side and earlier items whole.
      const AbDrawMark mark = AbDrawMarkOf(list);
      DrawSide(list, side, frame, pic);
      AbClipDrawnSince(list, mark,
                       AbSideHalfPlane(side == 1, pic.x, pic.y, pic.width, pic.height, v.swipe, v.angle, v.flip_h,
                                       v.flip_v, v.rotation));
    }
  }
  AuthorTag(list, frame, pic);
  DrawPaintTextEditing(list, pic);
  // Last, so that masks needed for this frame are built first and a frame that built one skips the
  // warm-up.
  WarmUp(frame, pic, clip, maps, tracks);
}

// Point coordinates are fractions of the rectangle. Strokes with no points and text strokes with
// no text are skipped.
void RenderStrokesOnCanvas(ImDrawList* list, ImVec2 pos, ImVec2 size, const std::vector<AnnotationStroke>& strokes,
                           float opacity, bool editable, int active_index, char* text_buffer,
                           std::size_t text_buffer_size) {
  // Editing on a canvas belongs to the text tool's in-place editor.
  (void)editable;
  (void)active_index;
  (void)text_buffer;
  (void)text_buffer_size;
  PaintPicture pic;
  pic.x = pos.x;
  pic.y = pos.y;
  pic.width = size.x;
  pic.height = size.y;
  for (const AnnotationStroke& s : strokes) {
    if (s.points.empty()) continue;
    const float a = std::clamp(s.color[3], 0.0f, 1.0f);
    if (s.type == 1) {
      if (s.text.empty()) continue;
      const float anchor_x = pos.x + size.x * s.points.front().x, anchor_y = pos.y + size.y * s.points.front().y;
      DrawTextStroke(list, s, anchor_x, anchor_y, TextStrokeCanvasPx(s.size, size.x, size.y), false, s.color,
                     opacity);
      continue;
    }
    // A null owner, since these strokes belong to no map of drawings.
    DrawStrokeMask(list, s, pic, s.color[0], s.color[1], s.color[2], opacity * a, nullptr);
  }
}
