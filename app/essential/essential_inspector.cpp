/*
 * Each frame DrawEssentialInspectorFor copies the current playlist row under the playlist lock,
 * fills a static model from that copy and the shared grade and earlier-notes state, draws it, and
 * then applies the returned output. Changes to a row go back through the live playlist, found
 * again by index and path, because the copy may be out of date by then. The note text is the
 * exception to the copying: it lives in a static NotesField that the view edits in place and
 * StoreNote commits. Transport, colour and channel changes leave through the player context, the
 * streaming atomics and RequestAction.
 */
#include "app/essential/essential_inspector.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/log.h"
#include "app/core/session_config_file.h"
#include "compare/versions/essential_facts.h"
#include "render/grade_drag.h"
#include "render/grade_state.h"
#include "app/keymap/key_actions.h"
#include "export/notes_export.h"
#include "app/playback_globals.h"
#include "app/review/dictation_strip.h"
#include "app/review/earlier_notes_app.h"
#include "app/review/note_editing.h"
#include "app/review/note_image_tiles.h"
#include "app/review/note_images.h"
#include "app/player_context.h"
#include "media/movie_thread_a.h"
#include "color/builtin_spaces.h"
#include "color/grading_params.h"
#include "playlist/playlist_manager.h"
#include "playlist/strip_textures.h"
#include "playlist/timecode_rules.h"
#include "render/grading_shader.h"
#include "render/input_space_screen.h"
#include "review/review_notes.h"
#include "ui/essential/inspector_view.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"

bool g_essential_color_open = false;

namespace en = earlier_notes;

namespace {

constexpr int kInspectorView = 5;  // slot of g_essential_last.views
// Indexed by the channel number the view returns, 0 to 5, so the order here must match the order
// of the view's channel buttons.
constexpr ActionID kChannelActions[6] = {11, 12, 13, 14, 15, 65};
// The view names a slider by its position, 0 for exposure up to 4 for the blue gain. Reordering
// this table would send a slider's value to another field.
constexpr ColorField kSliderFields[5] = {ColorField::Exposure, ColorField::Gamma, ColorField::GainR,
                                         ColorField::GainG, ColorField::GainB};

float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0 ? s : 1.0f;
}

// The note being typed: the row it belongs to and the editor's own text,
// so the field keeps its edit while the same shot's notes are shown.
struct NotesField {
  // Row and path are kept together: the index finds the row quickly, and the path proves that it
  // is still the same one.
  std::int32_t row = -1;
  std::string path;
  std::string text;
  bool editing = false;
};

// Commits the typed note into its row (the row found again by path, in case
// rows moved while typing).
void StoreNote(const NotesField& f) {
  // The lock spans both the search and the write, so the index found here still names the same row
  // when the text is stored.
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (f.row < 0 || static_cast<std::size_t>(f.row) >= g_playlist.size()) return;
  std::size_t row = static_cast<std::size_t>(f.row);
  // The remembered index wins while its path still matches, which keeps two rows of the same path
  // apart. If a row above row 3 was removed and the list is still long enough, the paths differ
  // and the search finds the note's row at 2. With no match the text is dropped.
  if (g_playlist[row].path != f.path) {
    const auto& rows = g_playlist.rows_unlocked();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const PlaylistItem& r) { return r.path == f.path; });
    if (it == rows.end()) return;
    row = static_cast<std::size_t>(it - rows.begin());
  }
  TakeRowNoteEdit(static_cast<std::uint32_t>(row), f.text);
}

}  // namespace

// Model and note text are static because the text field needs the same string from frame to frame
// while it is being edited. Everything before DrawEssentialInspector only fills the model, apart
// from the earlier-notes requests; the effects of the reviewer's clicks come after it.
void DrawEssentialInspectorFor(PlayerContext& ctx) {
  static EssentialInspectorModel model;
  static NotesField notes;
  const float s = Scale();
  model.scale = s;
  model.heading_font = DefaultBrandLockupFonts().semibold;
  model.label_font = g_section_label_font;

  const TimelinePanelInputs& in = TimelinePanelInputsNow();
  const double rate = in.fps > 0 ? in.fps : 24.0;
  const std::int32_t current = g_current_playlist_idx.load();
  // Working from a copy means the playlist lock is not held while the inspector is drawn.
  PlaylistItem row;
  bool has_shot = false, empty = true;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    empty = g_playlist.empty();
    has_shot = current >= 0 && static_cast<std::size_t>(current) < g_playlist.size() &&
               g_playlist.GetItemCopyForViews(static_cast<std::size_t>(current), row);
  }
  model.has_shot = has_shot;
  // Depends on the whole playlist being empty, not on whether a shot is on screen.
  model.exports = EssentialExportEntries(empty);
  model.guest_notes.clear();
  model.paint_overs.clear();
  if (has_shot) {
    const EssentialReviewContext c = ReviewContextOf(current);
    model.shot_name = !c.shot.empty() ? c.shot : row.display_name;
    if (model.shot_name.empty()) model.shot_name = "No shot";
    model.context_line = EssentialJoinDot({c.project, c.sequence, c.shot, c.version, c.department, c.artist});
    model.has_range = row.note_range.Usable();
    // Note ranges are stored counting from 0 and shown from the clip's start number: 10 to 20 with
    // a start of 1001 reads "Frames 1011 – 1021".
    model.range_label = model.has_range ? "Frames " + std::to_string(row.note_range.note_in + in.start_number) +
                                              " \xE2\x80\x93 " +
                                              std::to_string(row.note_range.note_out + in.start_number)
                                        : std::string();
    // A new shot on screen, or the note changed elsewhere while not typing:
    // the editor takes the row's note.
    if (notes.row != current || notes.path != row.path || !notes.editing) {
      const std::string text = RowCurrentNoteText(row);
      // Outside an edit an identical text is left alone, so the string the field points at is not
      // rewritten on each frame. During an edit of the same row this block is skipped and the
      // typed text stands.
      if (notes.row != current || notes.path != row.path || text != notes.text) notes.text = text;
      notes.row = current;
      notes.path = row.path;
    }
    for (const GuestNote& g : row.guest_notes) model.guest_notes.push_back({g.author, g.text});
    std::vector<std::int32_t> frames;
    // A frame whose drawings were erased keeps its annotation entry for undo, so the strokes are
    // tested and not just the presence of the entry.
    for (const auto& [frame, a] : row.annotations)
      if (!a.strokes.empty()) frames.push_back(frame);
    std::sort(frames.begin(), frames.end());
    // The conditional produces a temporary map, a copy when key 0 exists, and the const reference
    // keeps it alive for the loop below.
    const auto& thumbs = row.timeline_thumbnails.count(0) ? row.timeline_thumbnails.at(0) : std::map<std::int32_t, std::uint32_t>{};
    for (std::int32_t f : frames) {
      EssentialInspectorModel::PaintOver p;
      // The label carries the shown number, but this stays the clip's own frame counted from 0,
      // since deleting and seeking use it as it comes back from the view.
      p.frame = f;
      const std::int64_t shown = f + in.start_number;
      p.label = EssentialPaintOverLabel(shown, FrameToTimecode(shown, rate));
      p.texture = thumbs.empty() ? 0 : PickThumbnailNearestFrame(thumbs, f, 0);
      p.aspect = row.thumbnail_width > 0 && row.thumbnail_height > 0
                     ? static_cast<float>(row.thumbnail_width) / static_cast<float>(row.thumbnail_height)
                     : 1.7777778f;
      model.paint_overs.push_back(p);
    }
    model.paint_overs_text = EssentialPaintOversText(frames.size());
  } else {
    model.shot_name = "No shot";
    model.context_line.clear();
    model.has_range = false;
    notes.row = -1;
    notes.path.clear();
  }
  // The view writes straight into this string, which is why the apply step below reads notes.text
  // and not a field of the output.
  model.notes_text = has_shot ? &notes.text : nullptr;
  model.dictation_strip = &DictationEssentialStrip;
  model.note_tiles = has_shot ? NoteAttachmentTilesFor(row.attachments) : std::vector<NoteAttachmentTile>{};
  model.note_refusal = has_shot ? NoteAttachmentRefusalFor(current) : std::string();

  // Earlier reviews' notes of the shot on screen, asked of the pipeline
  // client while the section is open.
  EarlierNotesEssentialDrawn();
  en::Store& earlier = g_earlier_notes;
  model.earlier_open = earlier.essential_open;
  model.earlier = EarlierNotesViewModel();
  model.earlier.scale = s;
  model.earlier.body_font = DefaultBrandLockupFonts().semibold;
  model.earlier.label_font = g_section_label_font;
  const en::RowNotes* earlier_row = nullptr;
  if (has_shot && earlier.essential_open) {
    // essential_path names the row whose earlier notes are open. On a change it already holds the
    // new path when EarlierNotesSendClosed runs, and the new row is opened right after.
    if (earlier.essential_path != row.path) {
      earlier.essential_path = row.path;
      EarlierNotesSendClosed();
    }
    EarlierNotesOpenIfNeeded(current);
    EarlierNotesUploadThumbs();
    const auto found = earlier.rows.find(row.path);
    if (found != earlier.rows.end()) earlier_row = &found->second;
    model.earlier.row = earlier_row;
    model.earlier.can_show_older = earlier_row && en::CanShowOlder(*earlier_row);
    model.earlier.can_retry = earlier_row && en::CanRetry(*earlier_row);
    model.earlier.thumb_for = &EarlierThumbFor;
  } else if (!earlier.essential_path.empty()) {
    // Reached when the section is folded or the shot has gone. Clearing the path makes the close
    // go out once and not on each later frame.
    earlier.essential_path.clear();
    EarlierNotesSendClosed();
  }
  // With the section folded nothing is requested, but notes already held for this path still feed
  // the title.
  if (!earlier_row && has_shot) {
    const auto found = earlier.rows.find(row.path);
    if (found != earlier.rows.end()) earlier_row = &found->second;
  }
  model.earlier_title = EarlierNotesTitle(earlier_row);

  // Nothing can be sent without a production tracker.
  model.tracker_line.clear();
  model.publish_label = "Publish...";
  model.publish_enabled = false;
  model.publish_tooltip = "Nothing to publish";

  // Colour of the grade the tools edit.
  const GradingParams& g = g_edit_target == 1 ? gdata.grade_b : gdata.grade_a;
  model.color_open = g_essential_color_open;
  model.channel = g_edit_target == 1 ? g_channel_idx_b : g_channel_idx;
  model.exposure = g.exposure;
  model.gamma = g.gamma;
  model.red = g.rgb[0];
  model.green = g.rgb[1];
  model.blue = g.rgb[2];
  model.input_spaces = InputSpaceNames();
  model.input_space = g.input_space;
  model.space_by_hand = has_shot && g_playlist.ColorSpaceChosenByUser(static_cast<std::size_t>(current));
  const int detected = has_shot ? DetectedInputSpaceOnScreen() : -1;
  // -2 marks a data pass. Other negative values, and indexes past the end of the names, read as
  // "none", so the list is not indexed out of range.
  model.detected_space = detected == -2 ? std::string("data pass, no transform")
                         : detected >= 0 && static_cast<std::size_t>(detected) < model.input_spaces.size()
                             ? model.input_spaces[static_cast<std::size_t>(detected)]
                             : std::string("none");
  model.may_grade = true;  // no live session: this seat always grades
  model.session_active = false;
  model.signed_in = false;

  EssentialInspectorOutput out = DrawEssentialInspector(model);

  // Apply, in order.
  if (out.earlier_toggled) {
    earlier.essential_open = !earlier.essential_open;
    if (earlier.essential_open && has_shot) {
      earlier.essential_path = row.path;
      EarlierNotesOpenIfNeeded(current);
    }
  }
  // model.earlier_open still holds the value from before the toggle above. On the frame the
  // section is folded its drawn body is therefore still handled, and on the frame it unfolds there
  // is no body to handle yet.
  if (model.earlier_open && has_shot) {
    EarlierNotesBodyDone(out.earlier_body);
    EarlierNotesApply(current, out.earlier_body.show_older, out.earlier_body.try_again);
    EarlierNotesTrimThumbs();
  }
  if (out.start_online_review) OpenOnlineReview();
  // The menu order is the reverse of the exporter's numbers: entry 0 sends 2, entry 1 sends 1 and
  // entry 2 sends 0.
  if (out.export_index >= 0 && out.export_index <= 2)
    StartNotesFileExport(g_edit_target, out.export_index == 0 ? 2 : out.export_index == 1 ? 1 : 0, std::string());
  if (out.color_toggled) g_essential_color_open = !g_essential_color_open;
  if (has_shot) {
    // The text ends at its first zero whatever the field left after it.
    notes.text.resize(std::strlen(notes.text.c_str()));
    // Set before the end is handled, so an edit that begins and ends within one frame leaves
    // editing false.
    if (out.note_edit_began) notes.editing = true;
    // Stored on each change as well as at the end, so the row follows the typing without waiting
    // for the field to lose focus.
    if (out.note_changed || out.note_edit_ended) StoreNote(notes);
    if (out.note_edit_ended) notes.editing = false;
    ApplyNoteAttachmentRowOut(current, out.note_row);
    NoteFieldDrawn(out.note_drop, current);
    if (out.range_play && ctx.current_frame) {
      *ctx.current_frame = std::max(0, row.note_range.note_in);
      if (ctx.playing) *ctx.playing = true;
    }
    if (out.paint_over_delete >= 0) {
      LogMsg("[Review] paint-over of frame " + std::to_string(out.paint_over_delete) + " deleted");
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      // The row was copied before drawing, so index and path are checked again under the lock. If
      // another row has taken this place, nothing is erased.
      if (static_cast<std::size_t>(current) < g_playlist.size() && g_playlist[static_cast<std::size_t>(current)].path == row.path) {
        PlaylistItem& r = g_playlist[static_cast<std::size_t>(current)];
        auto it = r.annotations.find(out.paint_over_delete);
        if (it != r.annotations.end()) {
          // Undoable like any other erase of the frame's drawings.
          it->second.undo_stack.push_back(it->second.strokes);
          it->second.strokes.clear();
          // The redo steps followed from the strokes just removed, so they no longer apply.
          it->second.redo_stack.clear();
          g_review_dirty.dirty = true;
          // The dirty mark and the notification are both needed: the first records which row has
          // unsaved review changes, the second reports the modified item to the playlist.
          g_review_dirty.MarkRow(static_cast<std::uint64_t>(current));
          g_playlist.NotifyItemModified(static_cast<std::size_t>(current), r);
        }
      }
    }
    if (out.paint_over_frame >= 0 && ctx.current_frame) {
      if (ctx.playing) *ctx.playing = false;
      *ctx.current_frame = out.paint_over_frame;
      // The target is stored before the request flag is raised, so a thread that sees the flag
      // also finds this frame and not the previous target.
      g_streaming_target_frame.store(out.paint_over_frame);
      g_streaming_seek_requested.store(true);
    }
    // -1 hands the choice back to the file, 0 and up picks an entry of the list, and lower values
    // do nothing.
    if (model.may_grade && out.color_space == -1) {
      ReturnInputSpaceToTheFile();
    } else if (model.may_grade && out.color_space >= 0 &&
               static_cast<std::size_t>(out.color_space) < model.input_spaces.size()) {
      if (ctx.apply_color_edits)
        ctx.apply_color_edits({{ColorField::InputSpace, static_cast<float>(out.color_space)}});
      SaveSessionConfigAuto();
    }
  }
  // Outside the has_shot block, so the grade sliders work without a shot as well. The frame's
  // edits are gathered and applied in one call.
  if (!out.grade_edits.empty() && model.may_grade) {
    std::vector<ColorEdit> edits;
    for (const auto& [field, value] : out.grade_edits)
      if (field >= 0 && field < 5) edits.push_back({kSliderFields[field], value});
    if (ctx.apply_color_edits) ctx.apply_color_edits(edits);
  }
  if (out.channel >= 0 && out.channel <= 5) RequestAction(kChannelActions[out.channel]);
  if (out.reset) RequestAction(48);
  if (out.start_session) OpenSessionDialog(0);
  if (out.join) OpenSessionDialog(1);

  DrawNoteFullView();
  // No live session: the raised-hand notice is never drawn.
  g_essential_last.views[kInspectorView] = {ImGui::GetFrameCount(), EssentialInspectorRecord(out, nullptr)};
}

void OpenOnlineReview() {
  // The online review relay is still to come; its sign-in starts here.
}

void OpenSessionDialog(int which) {
  // The live session's create (0) and join (1) dialogs are still to come.
  (void)which;
}
