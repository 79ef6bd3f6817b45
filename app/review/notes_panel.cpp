/*
 * Turns the playlist into a model of note cards, has the skinned or classic view draw it, then
 * carries out what the drawn view reports back: note edits, statuses, seeks, deletions and tracker
 * requests. The rows are read under the playlist lock, which is let go before drawing, so the
 * cards point at copies kept in file-level state instead of at the rows. That makes build, draw,
 * apply a required order, since the next build rewrites those copies. A note being typed lives in
 * a per-row editor that is refilled from the row once typing ends.
 */
#include "app/review/notes_panel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "app/core/text.h"
#include "app/review/dictation_strip.h"
#include "app/review/frame_drawings.h"
#include "app/review/note_band.h"
#include "app/review/note_editing.h"
#include "app/review/note_image_tiles.h"
#include "app/review/note_images.h"
#include "app/review/notes_card_earlier.h"
#include "app/review/notes_card_paint.h"
#include "ui/panels/notes_classic_view.h"
#include "app/review/notes_cards.h"
#include "app/core/timecode.h"
#include "export/notes_export.h"
#include "media/frame_numbers.h"
#include "media/media_kind.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "playlist/media_notes_delete.h"
#include "playlist/notes_marks.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_status.h"
#include "playlist/shot_numbering.h"
#include "playlist/timecode_rules.h"
#include "trackers/notes_publish_gate.h"
#include "trackers/notes_tracker_side.h"
#include "render/grade_drag.h"
#include "ui/panels/status_buttons_model.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_scale.h"
#include "ui/timeline/edit_cut.h"

std::map<uint32_t, NotesViewState> g_notes_view_states;
NotesViewOutput g_notes_view_last;
int32_t g_notes_view_last_frame = -1;
bool g_notes_view_last_skinned = false;
bool g_notes_only_annotated = false;

namespace {

// The note a card's field edits: the whole text, however long, kept while
// the field is active so the row's own copy never fights the typing.
struct CardEditor {
  std::string path;
  std::string text;
  // Set when a field reports the start of an edit and cleared at its end; while false, each build
  // overwrites the text from the row.
  bool editing = false;
};
// Keyed by row index. Cards hold pointers to the texts in here, and map entries stay put when
// other rows add theirs, which a vector would not promise.
std::map<int32_t, CardEditor> g_card_editors;

NotesKeptValue<std::vector<uint64_t>> g_notes_row_signatures;
NotesKeptValue<std::vector<TrackerLink::Badge>> g_notes_link_badges;

// What the cards point at for one frame: the rows' images and guest notes.
struct FrameCopies {
  // Indexed by card, not by row: with rows filtered out, card 0 may be row 5.
  std::vector<std::vector<NoteAttachment>> images;
  std::vector<std::vector<GuestNote>> guests;
};
FrameCopies g_frame_copies;

// An explicit start frame of 0 or more wins; a negative one means unset and leaves the number to
// the shot numbering, which for stills gets the stored digits or, without them, those of the path.
int32_t RowFirstNumber(int32_t row, const PlaylistItem& item) {
  ShotNumbering n;
  n.start_frame = item.start_frame;
  n.is_video = item.is_video;
  n.default_start_frame = g_default_start_frame.load();
  if (!item.is_video) n.digits = !item.first_frame_digits.empty() ? item.first_frame_digits : FrameNumberDigitsOfPath(item.path);
  (void)row;
  return item.start_frame >= 0 ? item.start_frame : ShotFirstNumber(n);
}

// A removed clip has no row left to ask, so its start number comes from the digits in a still's
// path, "0101" giving 101, and otherwise from the default start frame.
int32_t KeptStartNumber(const std::string& path) {
  if (!IsVideoExtension(MediaNotesExtension(path))) {
    const std::string digits = FrameNumberDigitsOfPath(path);
    if (!digits.empty() && digits.size() <= 10 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // Ten digits at most fit a long long, so stoll cannot throw here. 9999999999 parses but
      // exceeds INT32_MAX and falls through to the default.
      const long long v = std::stoll(digits);
      if (v <= INT32_MAX) return static_cast<int32_t>(v);
    }
  }
  return g_default_start_frame.load();
}

// The targets are stored before the request flag, so a thread that sees the flag finds the new
// frame. The separate request flag of track B is not raised here; a jump on track B does that
// itself.
void SeekTo(int32_t& frame, int32_t target) {
  frame = target;
  g_streaming_target_frame.store(target);
  g_streaming_target_frame_b.store(target);
  g_streaming_seek_requested.store(true);
}

// The returned reference is to the kept list, one badge per row in row order, and its contents
// hold until a call with another generation rebuilds it.
const std::vector<TrackerLink::Badge>& LinkBadges(const std::vector<PlaylistItem>& rows, uint64_t generation) {
  // No tracker site can be connected in this build: the key is the generation.
  if (!g_notes_link_badges.valid || g_notes_link_badges.key != generation) {
    g_notes_link_badges.value.clear();
    for (const PlaylistItem& r : rows) g_notes_link_badges.value.push_back(TrackerLinkBadgeOf(r.x_tracking, "", ""));
    g_notes_link_badges.key = generation;
    g_notes_link_badges.valid = true;
  }
  return g_notes_link_badges.value;
}

}  // namespace

namespace {
std::function<void(int32_t)> g_notes_finish_ask;
}  // namespace

void SetNotesFinishReviewAsk(std::function<void(int32_t pending)> ask) { g_notes_finish_ask = std::move(ask); }

// The count is zeroed first, so a tracker that is not connected shows nothing to publish whatever
// its model held. Connected, 3 notes and 2 lone statuses give 5.
NotesTrackerModel NotesTrackerModelFor() {
  NotesTrackerModel m = NotesTracker().Model();
  // What is left to send: notes, and statuses on their own.
  m.to_publish = 0;
  if (m.connected) {
    const NotesPublishCounts c = NotesPublishCountsOf(m.facts, true);
    m.to_publish = c.notes + c.status_only;
  }
  return m;
}

void ApplyNotesTrackerOutput(const NotesViewOutput& out) {
  NotesTrackerAsk ask;
  ask.connect_site = out.connect_site;
  ask.open_tracker_window = out.open_tracker_window;
  ask.publish = out.publish;
  ask.publish_dry_run = out.publish_dry_run;
  ask.publish_with_status = out.publish_with_status;
  ask.cancel_publish = out.cancel_publish;
  if (ask.Any()) NotesTracker().Apply(ask);
  if (out.finish_review && g_notes_finish_ask) {
    int32_t pending = 0;
    {
      // Held just for the count of rows with status 0; the ask below runs after this lock is
      // released.
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      for (const PlaylistItem& r : g_playlist.rows_unlocked()) pending += r.status == 0 ? 1 : 0;
    }
    g_notes_finish_ask(pending);
  }
}

void InstallNotesPanel() {
  const nlohmann::json& doc = SessionConfigAtStart();
  const auto it = doc.find("notes_only_annotated");
  // A missing or non-boolean setting leaves the default. The writer below reads the global when it
  // is called, so a save stores the value of that moment.
  if (it != doc.end() && it->is_boolean()) g_notes_only_annotated = it->get<bool>();
  RegisterSessionConfigWriter("notes_panel",
                              [](nlohmann::json& d, std::int32_t) { d["notes_only_annotated"] = g_notes_only_annotated; });
}

namespace {

// The cards' model from the playlist, built alike for both looks of the tab.
NotesViewModel BuildNotesViewModel() {
  NotesViewModel model;
  const float s = g_dpi_scale.load();
  model.scale = s > 0 ? s : 1.0f;
  model.title_font = g_section_label_font;
  model.label_font = g_section_label_font;
  model.only_annotated = g_notes_only_annotated;
  const int32_t current = g_current_playlist_idx.load();
  MediaNotesTally tally;
  std::vector<std::string> paths;
  {
    // `rows` is a reference into the playlist, so whatever the cards need from it is gathered
    // before this lock ends.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::vector<PlaylistItem>& rows = g_playlist.rows_unlocked();
    const uint64_t generation = NotesTabGeneration(rows);
    NotesCardsContext ctx;
    ctx.only_annotated = g_notes_only_annotated;
    ctx.current_row = current;
    ctx.first_number = RowFirstNumber;
    ctx.rate = [](const PlaylistItem& r) {
      const double fps = Edit::RowFps(r.target_fps_idx, r.custom_fps);
      // Timecode needs a positive rate; a row without one counts at 24.
      return fps > 0 ? fps : 24.0;
    };
    ctx.drop_frame = [](const PlaylistItem& r, double rate) {
      if (!TimecodeRateCanDrop(rate)) return false;
      // Negative means the file does not say, and the application's setting decides; 1 means
      // drop-frame and other values mean not. A rate that cannot drop has already returned false.
      const int says = TimecodeFileSaysForPath(r.path);
      return says < 0 ? g_timecode_drop_frame.load() : says == 1;
    };
    ctx.badges = &LinkBadges(rows, generation);
    ctx.generation = generation;
    ctx.signatures = &g_notes_row_signatures;
    model.cards = NotesCardsForRows(rows, ctx, &tally);
    model.playlist_empty = rows.empty();
    // Both lists get their full size before a card takes a pointer into them; growing them later
    // in the build would move the elements and leave those pointers dangling.
    g_frame_copies.images.assign(model.cards.size(), {});
    g_frame_copies.guests.assign(model.cards.size(), {});
    for (size_t i = 0; i < model.cards.size(); ++i) {
      NotesCardView& c = model.cards[i];
      const PlaylistItem& r = rows[static_cast<size_t>(c.row)];
      if (c.kept_for_current) continue;
      g_frame_copies.images[i] = r.attachments;
      g_frame_copies.guests[i] = r.guest_notes;
      // Cleans the copy for display; the row keeps its text as it was.
      for (GuestNote& g : g_frame_copies.guests[i]) g.text = Utf8Sanitize(g.text);
    }
    for (size_t i = 0; i < model.cards.size(); ++i) {
      NotesCardView& c = model.cards[i];
      const PlaylistItem& r = rows[static_cast<size_t>(c.row)];
      CardEditor& ed = g_card_editors[c.row];
      // A row index can come to mean another shot. If row 2 was a.mov and is now b.mov, the old
      // text and its editing flag are dropped, so typing meant for one shot does not land on the
      // other.
      if (ed.path != r.path) {
        ed = CardEditor{};
        ed.path = r.path;
      }
      // Refreshing on each build shows changes made elsewhere; during an edit it would overwrite
      // what was just typed.
      if (!ed.editing) ed.text = RowCurrentNoteText(r);
      c.editor = &ed.text;
      // A card kept merely because its row is current still gets its editor, but no guest notes or
      // image tiles.
      if (c.kept_for_current) continue;
      c.guest_notes = &g_frame_copies.guests[i];
      for (const GuestNote& g : g_frame_copies.guests[i]) c.guest_tiles.push_back(NoteAttachmentTilesFor(g.attachments));
      c.own_tiles = NoteAttachmentTilesFor(g_frame_copies.images[i]);
    }
    model.has_rows = !rows.empty();
    // Counts over the rows, not the cards, so hiding rows without notes does not lower the number.
    for (const PlaylistItem& r : rows) model.pending_rows += r.status == 0 ? 1 : 0;
  }
  for (NotesCardView& c : model.cards) {
    if (!c.kept_for_current) c.image_refusal = NoteAttachmentRefusalFor(c.row);
    const NotesCardEarlier e = NotesCardEarlierFor(c.row);
    c.has_earlier = e.available;
    c.earlier_open = e.shown;
    c.earlier_label = e.label;
  }
  // Removed clips whose notes are kept.
  const std::string track_b_key = g_track_b_annotation_home.key;
  for (const auto& [key, kept] : g_playlist.KeptNotesCopy()) {
    std::vector<int32_t> frames;
    // A frame whose strokes were all removed can still have an entry, and it does not count as a
    // drawing.
    for (const auto& [f, fa] : kept.annotations)
      if (!fa.strokes.empty()) frames.push_back(f);
    std::sort(frames.begin(), frames.end());
    const bool has_note = !IsBlankText(kept.notes);
    // Kept entries with neither drawings nor a written note add no card and nothing to the tally.
    if (frames.empty() && !has_note) continue;
    tally.notes += has_note ? 1 : 0;
    tally.drawings += static_cast<int32_t>(frames.size());
    NotesOffView off;
    off.key = key;
    off.name = Utf8Sanitize(NotesOffShotName(kept.shot, kept.path.empty() ? key : kept.path));
    off.on_track_b = !track_b_key.empty() && key == track_b_key;
    if (has_note) off.note = Utf8Sanitize(kept.notes);
    const int32_t start = KeptStartNumber(kept.path.empty() ? key : kept.path);
    // Shows frame 12 of a clip starting at 1001 as 1013. The sum is made in 64 bits and clamped,
    // because a large start number could overflow an int32_t.
    for (int32_t f : frames)
      off.drawings.emplace_back(f, static_cast<int32_t>(std::clamp<int64_t>(int64_t(f) + start, INT32_MIN, INT32_MAX)));
    model.off_cards.push_back(std::move(off));
  }
  // Comes after the loop above because the tally covers the playlist's rows and the removed clips
  // together.
  model.summary = tally.notes + tally.drawings < 1 ? std::string("No notes yet") : MediaNotesCountText(tally);
  // Replaces the whole tracker model, so the finish button and the undecided count have to be
  // filled in afterwards.
  model.tracker = NotesTrackerModelFor();
  model.publish_pending = model.tracker.to_publish;
  model.tracker.show_finish = model.has_rows;
  model.tracker.undecided = model.pending_rows;
  model.show_status_buttons = model.has_rows;
  if (model.has_rows) model.status_buttons = StatusButtonsModelNow(true);

  return model;
}

// The scale is captured by value and the other hooks capture nothing, so they do not depend on
// this function's locals. The connection hook stays empty when the tracker has no form to draw.
NotesViewHooks NotesHooks(float scale) {
  NotesViewHooks hooks;
  hooks.row_thumb = [](int32_t row, int32_t f) -> uint64_t { return NotesRowThumbAt(row, f); };
  hooks.earlier_notes = [](int32_t row, float width) {
    const NotesCardEarlierOut e = DrawNotesCardEarlier(row, width);
    return NotesEarlierAsk{e.show_older, e.try_again};
  };
  hooks.dictation_strip = &DictationNotesStrip;
  hooks.paint_area = [scale](int32_t row, int32_t f, float x, float y, float w, float h) {
    DrawNotesPaintArea(row, f, ImVec2(x, y), ImVec2(w, h), scale);
  };
  if (NotesTracker().HasConnectionForm()) hooks.tracker_connection = [] { NotesTracker().DrawConnection(); };
  // The studio statuses come with the tracker's own part; until then the
  // status popup lists the review statuses.
  return hooks;
}

// Declared ahead because both draw functions below end in it while its body stands after them.
void ApplyNotesViewOutput(const NotesViewOutput& out, bool skinned, int32_t& frame,
                          const std::function<void(int32_t)>& select_row);

}  // namespace

void DrawReviewNotesTab(int32_t& frame, const std::function<void(int32_t)>& select_row) {
  if (CurrentThemeMode() == ThemeMode::Classic) {
    DrawReviewNotesClassic(frame, select_row);
    return;
  }
  DrawReviewNotesSkinned(frame, select_row);
}

void DrawReviewNotesSkinned(int32_t& frame, const std::function<void(int32_t)>& select_row) {
  NotesViewState& state = g_notes_view_states[ImGui::GetID("##notes_view")];
  const NotesViewModel model = BuildNotesViewModel();
  const NotesViewOutput out = DrawNotesView(model, state, NotesHooks(model.scale));
  ApplyStatusButtons(out.status_out);
  ApplyNotesViewOutput(out, true, frame, select_row);
}

NotesClassicDelete g_notes_classic_delete;

void DrawReviewNotesClassic(int32_t& frame, const std::function<void(int32_t)>& select_row) {
  NotesViewState& state = g_notes_view_states[ImGui::GetID("##notes_view")];
  const NotesViewModel model = BuildNotesViewModel();
  NotesViewOutput out = DrawNotesClassic(model, state, NotesHooks(model.scale));
  // A cross asks first; the question keeps the shot and the frame it is about.
  if (out.erase_row >= 0 && out.erase_frame >= 0) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (static_cast<size_t>(out.erase_row) < g_playlist.size()) {
      g_notes_classic_delete = {out.erase_row, g_playlist[static_cast<size_t>(out.erase_row)].path, out.erase_frame,
                                true};
      ImGui::OpenPopup("Confirm Delete Annotation");
    }
  }
  // Clearing the request keeps ApplyNotesViewOutput from erasing the drawing at once, before the
  // question is answered.
  out.erase_row = out.erase_frame = -1;
  NotesClassicDelete& del = g_notes_classic_delete;
  // 1 goes on to delete and 2 drops the question; on other values it stays as it is.
  const int ask = DrawNotesClassicDeleteQuestion(out.delete_buttons);
  del.open = ImGui::IsPopupOpen("Confirm Delete Annotation");
  if (ask == 1) {
    // The shot is found again by its media: a moved row is still that shot,
    // and a shot that left the playlist or shares its media with another
    // row is not guessed at.
    int32_t row = -1, same = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      for (size_t i = 0; i < g_playlist.size(); ++i)
        if (g_playlist[i].path == del.path) {
          ++same;
          row = static_cast<int32_t>(i);
        }
    }
    // With rows a, b, a and a question about a, `same` ends at 2 and nothing is deleted; one match
    // gives the row's present index.
    if (same == 1) {
      NotesCardEraseDrawing(row, del.frame, frame);
      LogMsg("[Review] drawing of frame " + std::to_string(del.frame) + " deleted from row " + std::to_string(row + 1));
    } else {
      LogMsg("[Review] the shot of the drawing to delete is no longer one row of the playlist: nothing deleted");
    }
    del = NotesClassicDelete{};
  } else if (ask == 2) {
    del = NotesClassicDelete{};
  }
  // Read after the answer is handled, so an answered question is already reported as closed in the
  // output kept for automation.
  out.delete_open = del.open;
  ApplyNotesViewOutput(out, false, frame, select_row);
}

namespace {

// A negative row or an empty key means nothing was asked. The requests are tested independently,
// so one frame can carry several, and they are applied in the order written here.
void ApplyNotesViewOutput(const NotesViewOutput& out, bool skinned, int32_t& frame,
                          const std::function<void(int32_t)>& select_row) {
  g_notes_view_last = out;
  g_notes_view_last_frame = ImGui::GetFrameCount();
  g_notes_view_last_skinned = skinned;
  // The two lists are matched by index, so they are used only when their lengths agree.
  if (out.field_visible_rects.size() == out.field_rows.size())
    for (size_t i = 0; i < out.field_rows.size(); ++i)
      if (out.field_visible_rects[i].drawn && out.field_rows[i] >= 0) NoteFieldDrawn(out.field_visible_rects[i], out.field_rows[i]);
  if (out.image_row >= 0) {
    // A guest's image can just be opened; the row's own images can also be removed.
    if (out.image_guest >= 0) {
      OpenGuestNoteImage(out.image_row, out.image_guest, out.image_open);
    } else {
      NoteAttachmentRowOut act;
      act.openIndex = out.image_open;
      act.removeIndex = out.image_remove;
      ApplyNoteAttachmentRowOut(out.image_row, act);
    }
  }
  DrawNoteFullView();
  if (out.export_html) StartNotesFileExport(g_edit_target, 2, std::string());
  if (out.only_annotated_changed) {
    // Must be set before saving, because the registered writer takes the value from this global.
    g_notes_only_annotated = out.only_annotated;
    SaveSessionConfig(frame);
  }
  if (out.edit_begin_row >= 0) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    if (static_cast<size_t>(out.edit_begin_row) < g_playlist.size()) {
      const PlaylistItem& r = g_playlist[static_cast<size_t>(out.edit_begin_row)];
      const std::string text = RowCurrentNoteText(r);
      // The session starts with both of its text and range pairs equal to what the row holds now.
      g_note_edit_session = {out.edit_begin_row, text, r.note_range, text, r.note_range};
      g_card_editors[out.edit_begin_row].editing = true;
    }
  }
  if (out.edited_row >= 0) {
    CardEditor& ed = g_card_editors[out.edited_row];
    // The text ends at its first zero whatever the field left after it.
    ed.text.resize(std::strlen(ed.text.c_str()));
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const size_t r = static_cast<size_t>(out.edited_row);
    // The text is taken only if the row still shows the media its editor was filled for; otherwise
    // the edit is dropped.
    if (r < g_playlist.size() && g_playlist[r].path == ed.path) TakeRowNoteEdit(static_cast<uint32_t>(r), ed.text);
  }
  // Comes after the text is taken, so a last change arriving in the same frame as the end of the
  // edit still reaches the row.
  if (out.edit_end_row >= 0) g_card_editors[out.edit_end_row].editing = false;
  // Values outside 0 to 2 are ignored.
  if (out.status_row >= 0 && out.status_value >= 0 && out.status_value <= 2)
    SetPlaylistRowsStatus({out.status_row}, out.status_value);
  if (out.open_row >= 0 && select_row) select_row(out.open_row);
  if (out.earlier_toggle_row >= 0) NotesCardEarlierToggle(out.earlier_toggle_row);
  if (out.show_older_row >= 0) NotesCardEarlierAsk(out.show_older_row, true, false);
  if (out.try_again_row >= 0) NotesCardEarlierAsk(out.try_again_row, false, true);
  if (out.play_range_row >= 0) PlayNoteRange(out.play_range_row, frame, select_row);
  if (out.erase_row >= 0 && out.erase_frame >= 0) NotesCardEraseDrawing(out.erase_row, out.erase_frame, frame);
  if (out.goto_row >= 0) {
    // Selecting comes before the seek, so the asked frame is what the playhead and the targets
    // hold last, whatever the selection did to them.
    if (out.goto_row != g_current_playlist_idx.load() && select_row) select_row(out.goto_row);
    SeekTo(frame, out.goto_frame);
  }
  // The jump works while the removed clip is still the one on track B. The empty check matters
  // because both keys are empty when nothing was asked and track B has no home.
  if (!out.off_jump_key.empty() && out.off_jump_key == g_track_b_annotation_home.key) {
    SeekTo(frame, out.off_jump_frame);
    g_streaming_seek_requested_b.store(true);
  }
  if (!out.off_delete_key.empty()) {
    // Read again from the playlist, as the kept notes may have changed since the cards were built.
    // This asks for the deletion with the current counts and asks nothing when none are left.
    const std::optional<ClipAnnotations> kept = g_playlist.KeptNotesSnapshot(out.off_delete_key);
    if (kept) {
      const MediaNotesTally t = MediaNoteTally(kept->notes, kept->annotations);
      if (t.notes + t.drawings > 0)
        AskDeleteMediaNotes(out.off_delete_key, NotesOffShotName(kept->shot, kept->path.empty() ? out.off_delete_key : kept->path), t);
    }
  }
  // Last, so this frame's note and status changes are handed over before a publish or the count of
  // undecided rows for Finish Review.
  ApplyNotesTrackerOutput(out);
}

}  // namespace

SessionUiRect g_view_menu_rects[3];
// Far enough back that an entry not drawn yet is too old even at frame 0, where the difference is
// 10.
int32_t g_view_menu_frames[3] = {-10, -10, -10};

void NoteViewMenuItem(ViewMenuNote which) {
  if (which < 0 || which > 2) return;
  SessionUiLastItemRect(g_view_menu_rects[which]);
  g_view_menu_frames[which] = ImGui::GetFrameCount();
}

// The keys follow the order of ViewMenuNote. An entry drawn at frame 100 gives its rectangle up to
// frame 102 and null from 103.
nlohmann::json ViewMenuNotesJson(int32_t frame_now) {
  static const char* const kKeys[3] = {"header", "paint_bar", "wipe_line"};
  nlohmann::json j = nlohmann::json::object();
  for (int i = 0; i < 3; ++i) {
    const SessionUiRect& r = g_view_menu_rects[i];
    j[kKeys[i]] = r.drawn && frame_now - g_view_menu_frames[i] <= 2
                      ? nlohmann::json::array({r.x0, r.y0, r.x1, r.y1})
                      : nlohmann::json(nullptr);
  }
  return j;
}
