/*
 * Paints a frame's strokes over its tile, adds the authors strip or the proposal pill, and erases
 * a whole drawing with one Undo held ready. DrawNotesPaintArea copies the strokes under the
 * playlist lock and paints from the copy. NotesCardEraseDrawing moves the strokes to the frame's
 * own undo stack and records in g_notes_card_erase how deep that stack and the viewport's stack
 * then are. NotesCardUndoLast compares the record with the present state and restores the strokes
 * only when nothing that matters has changed.
 */
#include "app/review/notes_card_paint.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/review/frame_drawings.h"
#include "app/review/paint_input.h"
#include "app/review/paint_proposals.h"
#include "app/review/paint_session.h"
#include "app/review/viewport_annotations.h"
#include "playlist/playlist_manager.h"
#include "review/text_stroke_layout.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

// A single slot: a second erase replaces the record of the first, whose strokes remain on their
// frame's undo stack. Row -1 means there is nothing to give back.
NotesCardErase g_notes_card_erase;

PaintPicture NoteThumbnailPicture(ImVec2 origin, ImVec2 size, bool mirror_h, bool mirror_v) {
  PaintPicture p;
  p.x = origin.x;
  p.y = origin.y;
  p.width = size.x;
  p.height = size.y;
  p.flipX = mirror_h ? 1 : 0;
  p.flipY = mirror_v ? 1 : 0;
  return p;
}

void DrawNoteThumbnailStrokes(ImDrawList* list, const std::vector<AnnotationStroke>& strokes, ImVec2 origin,
                              ImVec2 size, bool mirror_h, bool mirror_v) {
  if (!list || size.x <= 0 || size.y <= 0) return;
  const PaintPicture pic = NoteThumbnailPicture(origin, size, mirror_h, mirror_v);
  for (const AnnotationStroke& s : strokes) {
    if (s.points.empty()) continue;
    const ImVec4 c(s.color[0], s.color[1], s.color[2], s.color[3]);
    // This conversion leaves out the style's alpha, so arrows, rectangles and circles keep their
    // own opacity even in a faded window.
    const ImU32 plain = ImGui::ColorConvertFloat4ToU32(c);
    const float width = paintdetail::StrokeFullWidth(s.size, pic);
    // On a 160 x 90 tile the factor is 160 / 800 = 0.2, so a stroke of size 10 is 2 pixels wide.
    if (s.type == 1) {
      if (s.text.empty()) continue;
      const PaintPt at = paintdetail::MapPoint(pic, s.points[0].x, s.points[0].y, true);
      DrawTextStroke(list, s, at.x, at.y, TextStrokeViewportPx(s.size, size.x, size.y), false, s.color, 1.0f);
      continue;
    }
    if (s.type < 0 || s.type > 3) continue;
    const PaintShape shape = PaintShapeOf(s, pic);
    // The switch runs on the kind of the computed shape, which is numbered apart from the stroke's
    // type: 1 is a freehand line, 2 an arrow, 3 a rectangle and 4 a circle.
    switch (shape.kind) {
      case 1: {
        std::vector<ImVec2> pts;
        pts.reserve(shape.points.size());
        for (const PaintPt& p : shape.points) pts.emplace_back(p.x, p.y);
        const ImU32 col = ImGui::GetColorU32(c);  // brushes take the style's alpha
        // Round ends, as the viewer's brush has.
        if (pts.size() > 1) list->AddPolyline(pts.data(), static_cast<int>(pts.size()), col, 0, width);
        // Lines of 2 pixels or less go without round ends. A stroke of a single point has no line
        // at all, so it is drawn as one dot whatever its width.
        if (width > 2.0f || pts.size() == 1) {
          list->AddCircleFilled(pts.front(), width * 0.5f, col);
          if (pts.size() > 1) list->AddCircleFilled(pts.back(), width * 0.5f, col);
        }
        break;
      }
      case 2:
        // The shaft needs two points, while the head is filled from its own three corners in
        // either case.
        if (shape.points.size() >= 2)
          list->AddLine(ImVec2(shape.points.front().x, shape.points.front().y),
                        ImVec2(shape.points.back().x, shape.points.back().y), plain, width);
        list->AddTriangleFilled(ImVec2(shape.tip.x, shape.tip.y), ImVec2(shape.wingA.x, shape.wingA.y),
                                ImVec2(shape.wingB.x, shape.wingB.y), plain);
        break;
      case 3:
        list->AddRect(ImVec2(shape.rect[0], shape.rect[1]), ImVec2(shape.rect[2], shape.rect[3]), plain, 0.0f, 0,
                      width);
        break;
      case 4:
        list->AddCircle(ImVec2(shape.centre.x, shape.centre.y), shape.radius, plain, 0, width);
        break;
      default:
        break;
    }
  }
}

namespace {

// A frame without an entry counts as depth 0, the same as one whose undo stack is empty.
int64_t UndoDepthOf(const FrameAnnotationMap& map, int32_t frame) {
  const auto it = map.find(frame);
  return it == map.end() ? 0 : static_cast<int64_t>(it->second.undo_stack.size());
}

}  // namespace

void NotesCardEraseDrawing(int32_t row, int32_t frame, int32_t frame_on_screen) {
  const SessionFacts facts = PaintSessionSeat().Facts();
  // In a live session only the driver may erase.
  if (facts.active && !AmIDriver()) return;
  NotesCardErase e;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    PlaylistItem& item = g_playlist[static_cast<size_t>(row)];
    const auto it = item.annotations.find(frame);
    if (it == item.annotations.end() || it->second.strokes.empty()) return;
    FrameAnnotation& fa = it->second;
    // The whole drawing becomes one undo step. The moved-from vector is cleared explicitly because
    // the language leaves its contents unspecified, and the redo steps go because they belong to
    // the drawing before this edit.
    fa.undo_stack.push_back(std::move(fa.strokes));
    fa.strokes.clear();
    fa.redo_stack.clear();
    e.row = row;
    e.path = item.path;
    e.frame = frame;
    // Taken after the push: a stack of 2 is recorded as 3, and Undo later insists on finding 3.
    e.undo_depth = static_cast<int64_t>(fa.undo_stack.size());
    e.view_target = g_paint_edit_target;
    e.view_row = AnnotationRowOfTrack(e.view_target);
    e.view_frame = AnnotationFrameOf(e.view_target, frame_on_screen);
    // Also read after the push, so when the viewport shows this same drawing its depth already
    // includes the erase and does not look like a later edit.
    e.view_undo_depth = UndoDepthOf(GetAnnotations(e.view_target), e.view_frame);
  }
  NotesCardRowChanged(row, frame);
  // Stored only once the erase has happened, so the early returns above leave the previous record
  // usable.
  g_notes_card_erase = std::move(e);
}

bool NotesCardUndoLast(int32_t frame_on_screen) {
  NotesCardErase& e = g_notes_card_erase;
  const SessionFacts facts = PaintSessionSeat().Facts();
  // Asked again here, because the driver can have changed since the erase. Each false return keeps
  // the record.
  if (facts.active && !AmIDriver()) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (e.row < 0 || static_cast<size_t>(e.row) >= g_playlist.size()) return false;
    // The path must name exactly one row, the recorded one: a moved or
    // doubled row is another shot's drawing.
    size_t same = 0;
    for (size_t i = 0; i < g_playlist.size(); ++i) same += g_playlist[i].path == e.path ? 1 : 0;
    PlaylistItem& item = g_playlist[static_cast<size_t>(e.row)];
    if (same != 1 || item.path != e.path) return false;
    const auto it = item.annotations.find(e.frame);
    // The frame must still be empty and its undo stack as deep as the erase left it; otherwise the
    // top step may not be the erased drawing.
    if (it == item.annotations.end() || !it->second.strokes.empty() ||
        static_cast<int64_t>(it->second.undo_stack.size()) != e.undo_depth)
      return false;
    // Drawn on the viewport since: its own undo comes first.
    const int32_t target = g_paint_edit_target;
    const int32_t view_frame = AnnotationFrameOf(target, frame_on_screen);
    const int64_t view_depth = UndoDepthOf(GetAnnotations(target), view_frame);
    const bool untouched = target == e.view_target && AnnotationRowOfTrack(target) == e.view_row &&
                           view_frame == e.view_frame && view_depth == e.view_undo_depth;
    // A changed viewport blocks this Undo only if its frame has steps of its own. After moving to
    // a frame with depth 2 the answer is false; on a frame with depth 0 the erase is still given
    // back.
    if (!untouched && view_depth != 0) return false;
    if (!UndoStrokes(it->second)) return false;
  }
  // Copied out first, since e refers to the global record that the next line resets.
  const int32_t row = e.row, frame = e.frame;
  e = NotesCardErase{};
  NotesCardRowChanged(row, frame);
  return true;
}

std::string NotesPaintAuthorsText(const std::vector<AnnotationStroke>& strokes, bool proposed_only) {
  // Holds pointers into the strokes, which is sound because the list outlives the call. Strokes
  // without an author name add nothing.
  std::vector<const std::string*> names;
  for (const AnnotationStroke& s : strokes) {
    if (proposed_only && !s.proposed) continue;
    if (s.author.name.empty()) continue;
    if (std::none_of(names.begin(), names.end(), [&](const std::string* n) { return *n == s.author.name; }))
      names.push_back(&s.author.name);
  }
  if (names.empty()) return std::string();
  std::string text = *names[0];
  if (names.size() >= 2) text += ", " + *names[1];
  // Two names are spelled out and the rest counted, so four authors read "Ann, Bob +2".
  if (names.size() > 2) text += " +" + std::to_string(names.size() - 2);
  return text;
}

// Each pass moves every channel about a quarter of the way to white until the weighted brightness
// reaches 89.25 of 255. Pure blue starts near 18, goes to (64, 64, 255) at about 78, then to (112,
// 112, 255) at about 122 and stops.
int32_t NotesAuthorColourOnDark(int32_t rgb) {
  int c[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
  for (int i = 0; i < 16 && 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2] < 89.25; ++i)
    for (int& v : c) v = std::min(255, v + (258 - v) / 4);
  return (c[0] << 16) | (c[1] << 8) | c[2];
}

namespace {

ImU32 Opaque(int32_t rgb) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// A negative rgb means the author carries no colour, so one is derived from the name.
int32_t AuthorRgb(const PaintAuthor::Author& a) { return a.rgb >= 0 ? a.rgb : PaintAuthor::NameColour(a.name); }

void AuthorsLine(ImDrawList* dl, const std::vector<AnnotationStroke>& strokes, ImVec2 pos, ImVec2 size, float s) {
  // Keeps the first stroke of each distinct name, which also decides the colour that name is
  // painted in.
  std::vector<const AnnotationStroke*> firsts;
  for (const AnnotationStroke& st : strokes) {
    if (st.author.name.empty()) continue;
    if (std::none_of(firsts.begin(), firsts.end(), [&](const AnnotationStroke* f) { return f->author.name == st.author.name; }))
      firsts.push_back(&st);
  }
  if (firsts.empty()) return;
  // The plain text serves to measure the strip, while the pieces below are painted one by one in
  // their colours. Both must pick the same names and separators, or the background will not fit
  // the words.
  const std::string text = NotesPaintAuthorsText(strokes, false);
  const float p = 3 * s;
  const ImVec2 tsz = ImGui::CalcTextSize(text.c_str());
  // The line is dropped whole when it would cover more than 0.6 of the tile's width: 96 pixels,
  // padding included, on a tile 160 wide.
  if (tsz.x + 2 * p > 0.6f * size.x) return;
  const ImVec2 b(pos.x + size.x, pos.y + size.y);
  const ImVec2 a(b.x - tsz.x - 2 * p, b.y - ImGui::GetTextLineHeight() - 2 * p);
  dl->AddRectFilled(a, b, OverPictureU32A(ThemeRole::app_bg, 170), p);
  float x = a.x + p;
  const float y = a.y + p;
  auto put = [&](const std::string& piece, ImU32 col) {
    dl->AddText(ImVec2(x, y), col, piece.c_str());
    x += ImGui::CalcTextSize(piece.c_str()).x;
  };
  put(firsts[0]->author.name, Opaque(NotesAuthorColourOnDark(AuthorRgb(firsts[0]->author))));
  if (firsts.size() >= 2) {
    put(", ", OverPictureU32(ThemeRole::text_secondary));
    put(firsts[1]->author.name, Opaque(NotesAuthorColourOnDark(AuthorRgb(firsts[1]->author))));
  }
  if (firsts.size() > 2) put(" +" + std::to_string(firsts.size() - 2), OverPictureU32(ThemeRole::text_secondary));
}

void ProposalPill(ImDrawList* dl, const std::vector<AnnotationStroke>& strokes, int32_t row, int32_t frame, ImVec2 pos,
                  ImVec2 size, float s) {
  const std::string who = NotesPaintAuthorsText(strokes, true);
  const std::string label = who.empty() ? std::string("Proposed") : "Proposed \xC2\xB7 " + who;
  const float w = size.x, p = 3 * s;
  // A long label is capped and then cut by the clip rectangle. At scale 1 on a tile 160 wide, the
  // cap is 160 - 6 - 8 = 146 pixels.
  const float lw = std::min(ImGui::CalcTextSize(label.c_str()).x, w - 2 * p - 8 * s);
  // Measured from the tile's bottom edge by a share of its width. A 160 x 90 tile at y 0 and scale
  // 1 gives 19 + 90 - 89.6 = 19.4, rounded to 19.
  const float top = std::round(19 * s + pos.y + size.y - 0.56f * w);
  const float left = std::round(pos.x + (w - lw) / 2 - p);
  const ImVec2 a(left, top), b(left + lw + 2 * p, top + ImGui::GetTextLineHeight() + 2 * p);
  dl->AddRectFilled(a, b, OverPictureU32A(ThemeRole::app_bg, 204), p);
  dl->PushClipRect(a, b, true);
  dl->AddText(ImVec2(a.x + p, a.y + p), OverPictureU32(ThemeRole::notify_warning), label.c_str());
  dl->PopClipRect();
  PaintProposedThumb rec;
  rec.row = row;
  rec.frame = frame;
  rec.ui_frame = ImGui::GetFrameCount();
  rec.words = label;
  const SessionFacts facts = PaintSessionSeat().Facts();
  // Keep and Remove appear without a session or for its host; others see the pill alone, and the
  // record's two button rectangles keep their defaults.
  if (!facts.active || SeatHostsSession(facts)) {
    const ImGuiStyle& st = ImGui::GetStyle();
    const float total = ImGui::CalcTextSize("Keep").x + ImGui::CalcTextSize("Remove").x + 4 * st.FramePadding.x + 4 * s;
    // The buttons move ImGui's cursor, so it is saved here and put back afterwards to leave the
    // card's layout undisturbed.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(std::round(pos.x + (w - total) / 2), std::round(b.y + 4 * s)));
    if (ImGui::SmallButton("Keep##proposed")) PaintDecideHere(row, frame, true);
    if (ImGui::IsItemHovered()) SetTooltipInHost("Keep this proposed drawing: it becomes an ordinary one");
    // ImGui reports the rectangle of the last item, so Keep's has to be read before Remove is
    // submitted. Remove is then placed from it.
    const ImVec2 k0 = ImGui::GetItemRectMin(), k1 = ImGui::GetItemRectMax();
    ImGui::SetCursorScreenPos(ImVec2(k1.x + 4 * s, k0.y));
    if (ImGui::SmallButton("Remove##proposed")) PaintDecideHere(row, frame, false);
    if (ImGui::IsItemHovered()) SetTooltipInHost("Remove this proposed drawing, for everyone");
    const ImVec2 r0 = ImGui::GetItemRectMin(), r1 = ImGui::GetItemRectMax();
    const float keep[4] = {k0.x, k0.y, k1.x, k1.y}, remove[4] = {r0.x, r0.y, r1.x, r1.y};
    std::copy(keep, keep + 4, rec.keep);
    std::copy(remove, remove + 4, rec.remove);
    ImGui::SetCursorScreenPos(back);
  }
  NotePaintProposedThumb(rec);
}

}  // namespace

void DrawNotesPaintArea(int32_t row, int32_t frame, ImVec2 pos, ImVec2 size, float scale) {
  std::vector<AnnotationStroke> strokes;
  bool flip_h = false, flip_v = false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return;
    const PlaylistItem& item = g_playlist[static_cast<size_t>(row)];
    const auto it = item.annotations.find(frame);
    if (it == item.annotations.end()) return;
    // Copied so that no lock is held while painting, and so that a press on Keep or Remove cannot
    // change the list being drawn.
    strokes = it->second.strokes;
    flip_h = item.flip_h;
    flip_v = item.flip_v;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  DrawNoteThumbnailStrokes(dl, strokes, pos, size, flip_h, flip_v);
  // One proposed stroke is enough for the whole frame to get the pill in place of the authors
  // line.
  if (std::any_of(strokes.begin(), strokes.end(), [](const AnnotationStroke& s) { return s.proposed; }))
    ProposalPill(dl, strokes, row, frame, pos, size, scale);
  else
    AuthorsLine(dl, strokes, pos, size, scale);
}
