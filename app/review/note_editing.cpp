/*
 * Commits edited note text with a frame range, runs the full-size image view and remembers where
 * note fields were drawn. TakeRowNoteEdit keeps an edit session across commits and lets
 * NoteRangeForCommit pick the range from it and the player's marks. OpenNoteFullView resets the
 * view and queues a decode job, and DrawNoteFullView shows the view until it is closed.
 * NoteFieldDrawn collects rectangles while the interface is drawn, and NoteDropRowAt looks a point
 * up in them.
 */
#include "app/review/note_editing.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>

#include "app/player_context.h"
#include "app/playback_globals.h"
#include "media/movie_thread_a.h"
#include "playlist/playlist_manager.h"
#include "ui/essential/essential_widgets.h"

NoteFullView g_note_view;
NoteRange::EditSession g_note_edit_session;
std::vector<NoteDropTarget> g_note_drop_targets;

namespace {

void FreeViewTexture() {
  if (g_note_view.texture) {
    GLuint t = g_note_view.texture;
    glDeleteTextures(1, &t);
  }
  g_note_view.texture = 0;
}

}  // namespace

// Only a note that was empty when editing began takes its range from the marks. With 100 frames,
// in 20 and no out gives 20-99, in 20 with out 10 gives 20-20, and out 50 alone gives 0-50. An in
// mark at 0 counts as none, and marks that span the whole media leave the row's range as it is.
NoteRange NoteRangeForCommit(const std::string& text, const NoteRange::EditSession& session, bool current_row,
                             const NoteRange& row_range, const NoteMarks& m) {
  if (text.empty()) return NoteRange{};
  // Editing a note keeps the range it had when editing began.
  if (!session.text_at_start.empty()) return session.range_at_start;
  if (!current_row || std::max<int64_t>(m.in, 1) >= m.count) return row_range;
  const int64_t out = m.out < 0 ? m.count - 1 : m.out;
  if (m.in > 0) {
    if (m.in > kNoteFrameMax) return row_range;
    return NoteRange{m.in, static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(out, m.in), kNoteFrameMax))};
  }
  if (out >= 0 && out < m.count - 1) return NoteRange{0, static_cast<int32_t>(std::min<int64_t>(out, kNoteFrameMax))};
  return row_range;
}

bool TakeRowNoteEdit(uint32_t row, const std::string& text) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  if (row >= g_playlist.size()) return false;
  PlaylistItem& item = g_playlist[row];
  const std::string stored = RowCurrentNoteText(item);
  if (text == stored) return false;
  NoteRange::EditSession& s = g_note_edit_session;
  // The session starts over when another row is edited, or when the stored text or range is no
  // longer what the last commit wrote, meaning something else changed the note in between.
  if (s.row != static_cast<int32_t>(row) || s.text_written != stored || !(s.range_written == item.note_range)) {
    s.row = static_cast<int32_t>(row);
    s.text_at_start = s.text_written = stored;
    s.range_at_start = s.range_written = item.note_range;
  }
  s.text_written = text;
  NoteMarks marks;
  marks.count = TimelinePanelInputsNow().frames_a;
  marks.in = g_in_point.load();
  marks.out = g_out_point.load();
  const bool current = g_current_playlist_idx.load() == static_cast<int32_t>(row);
  const NoteRange range = NoteRangeForCommit(text, s, current, item.note_range, marks);
  item.note_range = range;
  s.range_written = range;
  SetRowNotes(item, text);
  g_review_dirty.dirty = true;
  g_review_dirty.MarkRow(row);
  g_playlist.NotifyItemModified(row, item);
  // The safety copy holds the note whatever a later close decides.
  g_playlist.AutoSave();
  return true;
}

void OpenNoteFullView(const NoteAttachment& image) {
  // The texture must go before the reset below, which would lose its name and leak it.
  FreeViewTexture();
  g_note_view = NoteFullView{};
  g_note_view.attachment = image;
  g_note_view.open_request = true;
  g_note_view.open = true;
  NoteImageJob job;
  job.kind = kNoteJobFull;
  job.row = -1;
  job.attachment = image;
  QueueNoteImageJob(std::move(job));
}

void DrawNoteFullView() {
  NoteFullView& v = g_note_view;
  const int32_t frame = ImGui::GetFrameCount();
  // Several callers may ask in one frame; the viewer is drawn once.
  if (!v.open || v.last_frame == frame) return;
  v.last_frame = frame;
  NoteAttachmentViewerModel m;
  m.openRequest = v.open_request;
  m.name = v.attachment.name;
  m.width = v.attachment.width;
  m.height = v.attachment.height;
  m.texture = v.texture;
  m.failed = v.failed;
  const bool asked = v.open_request;
  v.open_request = false;
  v.last_output = DrawNoteAttachmentViewer(m);
  // In the frame that asks for the viewer to open, not being shown yet does not count as closed.
  if (v.last_output.closed || (!v.last_output.shown && !asked)) {
    FreeViewTexture();
    v = NoteFullView{};
  }
}

void NoteFieldDrawn(const SessionUiRect& rect, int32_t row) {
  if (!rect.drawn || row < 0) return;
  const int32_t frame = ImGui::GetFrameCount();
  // All entries share one frame number, so checking the first is enough to tell that the list is
  // from an earlier frame.
  if (!g_note_drop_targets.empty() && g_note_drop_targets.front().frame != frame) g_note_drop_targets.clear();
  g_note_drop_targets.push_back({rect, row, frame});
}

int32_t NoteDropRowAt(float x, float y) {
  const int32_t frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  for (const NoteDropTarget& t : g_note_drop_targets) {
    // The previous frame counts as well, since a drop can be looked up before this frame's fields
    // are drawn. Right and bottom edges are excluded, so fields that touch never both claim a
    // point.
    if (t.frame != frame && t.frame != frame - 1) continue;
    if (x >= t.rect.x0 && x < t.rect.x1 && y >= t.rect.y0 && y < t.rect.y1) return t.row;
  }
  return -1;
}

nlohmann::json NoteFullViewJson() {
  const NoteFullView& v = g_note_view;
  nlohmann::json o = {{"open", v.open}, {"failed", v.failed}, {"texture", v.texture != 0}};
  if (v.open) {
    o["sha256"] = v.attachment.sha256;
    o["name"] = v.attachment.name;
    o["shown"] = v.last_output.shown;
    o["window"] = EssentialRectJson(v.last_output.window);
    o["picture"] = EssentialRectJson(v.last_output.picture);
    o["close"] = EssentialRectJson(v.last_output.close);
  }
  return o;
}

nlohmann::json NoteDropTargetsJson() {
  nlohmann::json a = nlohmann::json::array();
  const int32_t frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  for (const NoteDropTarget& t : g_note_drop_targets) {
    if (t.frame != frame && t.frame != frame - 1) continue;
    a.push_back({{"row", t.row}, {"rect", EssentialRectJson(t.rect)}});
  }
  return a;
}
