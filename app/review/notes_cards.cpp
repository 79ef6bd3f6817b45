/*
 * Turns playlist rows into the views that the notes cards draw. NotesCardsForRows decides for each
 * row whether it gets a card, then fills in the title, the summary line, one entry per drawn
 * frame, the status, mark and badge, using defaults where the context gives no callback. It works
 * on the rows it is handed and takes no lock itself. NotesRowThumbAt stands apart: it locks the
 * live playlist and may queue a request for a closer thumbnail.
 */
#include "app/review/notes_cards.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "app/core/text.h"
#include "app/core/timecode.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_layout.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "trackers/tracker_link.h"

namespace {

const char* const kDot = " \xC2\xB7 ";

// Adds in 64 bits and then clamps, so a large start number cannot wrap: 2147483647 + 10 stays
// 2147483647.
int32_t ClampAdd(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Images count without any text, both the row's own and a guest's.
bool NotesRowHasNote(const PlaylistItem& row) {
  if (!IsBlankText(RowCurrentNoteText(row))) return true;
  for (const GuestNote& g : row.guest_notes)
    if (!g.text.empty() || !g.attachments.empty()) return true;
  return !row.attachments.empty();
}

// Counts frames that have strokes and not map entries, because an erased frame keeps its entry for
// the undo stack.
int32_t NotesRowDrawnCount(const PlaylistItem& row) {
  int32_t n = 0;
  for (const auto& [frame, fa] : row.annotations)
    if (!fa.strokes.empty()) ++n;
  return n;
}

// Parts that are zero are left out, separators included. With 120 frames and one drawing it reads
// "120 frames · 1 drawing · first at" and the timecode.
std::string NotesCardMetaLine(int32_t frames, int32_t drawn, const std::string& first_timecode) {
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : kDot) + part; };
  if (frames > 0) add(std::to_string(frames) + (frames == 1 ? " frame" : " frames"));
  if (drawn > 0) {
    add(std::to_string(drawn) + (drawn == 1 ? " drawing" : " drawings"));
    add("first at " + first_timecode);
  }
  return out;
}

// Any track other than 1 counts as A, and each side shows the version of its first stroke, as in
// "A v2 | B v3". The side is -1 for both, 1 for B alone and 0 otherwise, an empty list included.
std::string NotesPaintTracks(const std::vector<AnnotationStroke>& strokes, int32_t* side) {
  bool a = false, b = false;
  std::string va, vb;
  for (const AnnotationStroke& s : strokes) {
    if (s.track == 1) {
      if (!b) vb = s.version;
      b = true;
    } else {
      if (!a) va = s.version;
      a = true;
    }
  }
  if (side) *side = a && b ? -1 : (b ? 1 : 0);
  std::string out;
  if (a) out = va.empty() ? "A" : "A " + va;
  if (b) out += std::string(a ? " | " : "") + (vb.empty() ? "B" : "B " + vb);
  return out;
}

std::string NotesCardTitle(const PlaylistItem& row) {
  const std::string shot = Utf8Sanitize(NoteCardShotName(row.display_name, row.x_tracking.shot_name));
  std::string version = row.x_tracking.version_id;
  // The tracking id comes first, then the row's version tag, and last a version read from the
  // display name.
  if (version.empty()) version = !row.version_tag.empty() ? row.version_tag : NameVersionToken(row.display_name);
  version = Utf8Sanitize(version);
  if (shot.empty()) return version;
  if (version.empty() || version == shot) return shot;
  return shot + kDot + version;
}

std::vector<NotesCardView> NotesCardsForRows(const std::vector<PlaylistItem>& rows, const NotesCardsContext& ctx,
                                             MediaNotesTally* tally) {
  std::vector<NotesCardView> cards;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlaylistItem& row = rows[i];
    const int32_t r = static_cast<int32_t>(i);
    const bool has_note = NotesRowHasNote(row);
    int32_t drawn = NotesRowDrawnCount(row);
    // Tallied before the filter below, so the totals include rows that get no card.
    if (tally) {
      tally->notes += has_note ? 1 : 0;
      tally->drawings += drawn;
    }
    bool kept_for_current = false;
    if (ctx.only_annotated && !has_note && drawn == 0) {
      // The current row stays in the filtered list even with nothing on it, marked as an empty
      // card.
      if (r != ctx.current_row) continue;
      kept_for_current = true;
    }
    const bool has_content = !kept_for_current && (has_note || drawn > 0);
    if (kept_for_current) drawn = 0;
    NotesCardView c;
    c.row = r;
    char number[16];
    std::snprintf(number, sizeof number, "%02d", r + 1);
    c.index_label = number;
    c.current = r == ctx.current_row;
    c.kept_for_current = kept_for_current;
    c.empty = !has_content;
    c.title = NotesCardTitle(row);
    c.clip_name = Utf8Sanitize(row.display_name);
    if (c.title.empty()) c.title = c.clip_name;
    if (c.clip_name != c.title) c.title_tooltip = c.clip_name;
    // Without callbacks, numbering starts at 0 and timecode runs at 24 frames per second without
    // drop-frame.
    const int32_t first = ctx.first_number ? ctx.first_number(r, row) : 0;
    const double rate = ctx.rate ? ctx.rate(row) : 24.0;
    const bool drop = ctx.drop_frame ? ctx.drop_frame(row, rate) : false;
    std::vector<int> frames;
    if (!kept_for_current)
      for (const auto& [frame, fa] : row.annotations)
        if (!fa.strokes.empty()) frames.push_back(frame);
    // Sorted so that the entries run in time order and frames[0] is the earliest, which the
    // summary's timecode relies on.
    std::sort(frames.begin(), frames.end());
    const std::string first_tc = frames.empty() ? std::string() : SmpteTimecode(ClampAdd(frames[0], first), rate, drop);
    c.summary = NotesCardMetaLine(row.duration_frames, drawn, first_tc);
    for (int frame : frames) {
      NotesPaintView p;
      p.frame = frame;
      // Only the label is shifted by the first number; p.frame keeps the annotation's key. Frame
      // 11 with a first number of 1001 reads "frame 1012".
      const int32_t shown = ClampAdd(frame, first);
      p.label = "frame " + std::to_string(shown) + kDot + SmpteTimecode(shown, rate, drop);
      p.tracks = NotesPaintTracks(row.annotations.at(frame).strokes, &p.side);
      // Takes the nearest picture already in layer 0, or the row's own thumbnail when that layer
      // is missing or empty.
      const auto layer0 = row.timeline_thumbnails.find(0);
      p.texture = layer0 == row.timeline_thumbnails.end() || layer0->second.empty()
                      ? row.thumbnail_texture
                      : PickThumbnailNearestFrame(layer0->second, frame, row.thumbnail_texture);
      c.drawings.push_back(std::move(p));
    }
    // A status outside 0 to 2 is shown as 0.
    c.status = row.status >= 0 && row.status <= 2 ? row.status : 0;
    if (ctx.signatures)
      c.mark = NotesRowMark(r, rows, has_content, ctx.generation, *ctx.signatures, &c.mark_tooltip);
    // Badges are matched by row index, and the list may be shorter than the rows.
    if (ctx.badges && i < ctx.badges->size()) {
      const TrackerLink::Badge& b = (*ctx.badges)[i];
      c.badge = {b.state, b.text, b.tooltip};
    }
    c.thumb_frames = row.duration_frames;
    if (row.note_range.Usable())
      c.range_label = NoteRange::Label(ClampAdd(row.note_range.note_in, first), ClampAdd(row.note_range.note_out, first));
    cards.push_back(std::move(c));
  }
  return cards;
}

uint32_t NotesRowThumbAt(int32_t row, int32_t frame) {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (row < 0 || static_cast<size_t>(row) >= g_playlist.size()) return 0;
  PlaylistItem& r = g_playlist[static_cast<size_t>(row)];
  const int32_t ask = PlaylistThumbAskFrame(frame, r.duration_frames, r.is_video);
  // The index operator adds an empty layer 0 when the row has none, so this lookup can change the
  // row and needs the lock.
  std::map<int32_t, uint32_t>& layer0 = r.timeline_thumbnails[0];
  const auto exact = layer0.find(ask);
  // A texture of 0 counts as no picture, so the search goes on.
  if (exact != layer0.end() && exact->second != 0) return exact->second;
  // The playlist's own thumbnails share the worker's answers (tracks 200 and on).
  if (!r.path.empty() && r.duration_frames > 0 && PlaylistThumbAskOnce(r.path, ask, 0)) {
    TimelineThumbnailRequest req;
    req.path = r.path;
    req.track = 200 + row;
    req.frame = ask;
    req.is_video = r.is_video;
    req.layer = 0;
    req.row = row;
    req.item = ThumbnailGradingSnapshot(r);
    timeline_thumbnail_request_queue.enqueue(std::move(req));
  }
  // This call does not wait for the request: the row's own thumbnail stands in, and a later call
  // returns the exact picture once layer 0 holds it.
  return r.thumbnail_texture;
}
