// The skinned notes view of the "Review Notes" tab: a heading with its
// summary, the "Only annotated shots" filter and "Export as HTML", one card
// per shown row, the dashed cards of removed clips under their fold, and the
// status buttons. A pure view: it draws the model and returns what the user
// asked for with the rectangles it drew.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "review/review_notes.h"
#include "trackers/notes_tracker_side.h"
#include "ui/panels/status_buttons.h"
#include "ui/shell/note_image_row.h"
#include "ui/shell/session_ui_rect.h"

struct ImFont;

struct NotesPaintView {
  int32_t frame = 0;
  std::string label;   // "frame 1041 · 00:00:43:09"
  std::string tracks;  // "A V003 | B"
  int32_t side = 0;    // 0 A only, 1 B only, -1 both
  uint64_t texture = 0;
};

struct NotesLinkBadgeView {
  int32_t kind = 0;  // 2, 3 and 4 are link problems
  std::string text;
  std::string tooltip;
};

struct NotesCardView {
  int32_t row = -1;
  std::string index_label;  // "01"
  bool current = false;
  bool kept_for_current = false;  // shown only because it is the row in play
  bool empty = true;              // no note yet
  std::string title;
  std::string title_tooltip;
  std::string summary;
  std::string clip_name;
  int32_t status = 0;
  int32_t mark = 0;  // 0 none, 1 to publish, 2 published, 3 not linked
  std::string mark_tooltip;
  NotesLinkBadgeView badge;
  int32_t thumb_frames = 0;
  std::string range_label;
  std::string* editor = nullptr;  // the note being typed, owned by the controller; null: no field
  std::vector<NotesPaintView> drawings;
  const std::vector<GuestNote>* guest_notes = nullptr;
  std::vector<NoteAttachmentTile> own_tiles;
  std::vector<std::vector<NoteAttachmentTile>> guest_tiles;
  std::string image_refusal;
  bool has_earlier = false;
  bool earlier_open = false;
  std::string earlier_label;
};

struct NotesOffView {
  std::string key;
  std::string name;
  bool on_track_b = false;
  std::string note;
  std::vector<std::pair<int32_t, int32_t>> drawings;  // frame index, frame number shown
};

struct NotesViewState {
  bool publish_status = false;
  bool open_publish = false;
  bool publish_sent = false;
  bool publish_dry_run = false;
  bool status_preset = false;
  bool off_open = false;
};

struct NotesEarlierAsk {
  bool show_older = false;
  bool try_again = false;
};

struct NotesViewHooks {
  std::function<uint64_t(int32_t row, int32_t frame)> row_thumb;
  // A drawn frame's strokes (and who drew them) over its tile.
  std::function<void(int32_t row, int32_t frame, float x, float y, float w, float h)> paint_area;
  std::function<void()> tracker_connection;
  std::function<NotesEarlierAsk(int32_t row, float width)> earlier_notes;
  std::function<void(int32_t row, float x, float y, float width)> dictation_strip;
  bool (*studio_status_items)(int32_t row) = nullptr;
};

struct NotesViewModel {
  float scale = 1.0f;
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  std::string summary;
  bool only_annotated = false;
  bool playlist_empty = true;
  std::vector<NotesCardView> cards;
  std::vector<NotesOffView> off_cards;
  NotesTrackerModel tracker;
  int32_t publish_pending = 0;
  bool has_rows = false;
  int32_t pending_rows = 0;
  bool show_status_buttons = false;
  StatusButtonsModel status_buttons;
};

struct NotesEarlierHead {
  int32_t row = -1;
  SessionUiRect head;
};

struct NotesViewOutput {
  bool export_html = false;
  bool only_annotated_changed = false, only_annotated = false;
  int32_t open_row = -1;
  int32_t status_row = -1, status_value = -1;
  int32_t erase_row = -1, erase_frame = -1;
  int32_t cross_hover_count = 0;
  int32_t goto_row = -1, goto_frame = -1;
  int32_t edited_row = -1;
  int32_t edit_begin_row = -1;
  int32_t edit_end_row = -1;  // the field was left this frame
  int32_t play_range_row = -1;
  std::vector<SessionUiRect> range_rects;
  std::string off_jump_key;
  int32_t off_jump_frame = -1;
  std::string off_delete_key;
  bool empty_line_drawn = false;
  // The tracker line and the publish dialog.
  std::string connect_site;
  bool open_tracker_window = false, publish = false, publish_dry_run = false, publish_with_status = false,
       cancel_publish = false, finish_review = false;
  bool publish_open = false;  // the dialog was drawn this frame
  std::vector<std::string> publish_texts;  // its lines, in drawing order
  std::map<std::string, SessionUiRect> publish_buttons;
  std::string tracker_state_text;
  SessionUiRect export_rect, only_rect, tracker_list_rect, connect_rect, publish_rect, settings_rect,
      tracker_state_rect, publish_n_rect, finish_review_rect;
  std::vector<int32_t> rows;
  std::vector<SessionUiRect> card_rects, field_rects, pill_rects, header_rects, mark_rects;
  std::vector<SessionUiRect> thumb_rects;  // per card
  std::vector<int32_t> thumb_frames;       // per card, the frame its thumbnail shows
  std::vector<SessionUiRect> guest_note_rects;
  std::vector<NoteAttachmentRowOut> image_rows;
  int32_t image_row = -1, image_open = -1, image_remove = -1, image_guest = -1;
  std::vector<SessionUiRect> guest_image_rects;
  std::vector<SessionUiRect> field_visible_rects;
  std::vector<int32_t> field_rows;  // the row of each note field drawn
  std::vector<std::string> field_shown;  // each field's text as wrapped on screen
  std::vector<std::vector<SessionUiRect>> paint_rects, cross_rects;
  std::vector<std::vector<std::string>> paint_labels;  // per card, each tile's label
  std::vector<std::string> off_lines;
  std::string off_fold_text;
  SessionUiRect off_fold_rect;
  bool off_fold_open = false;
  std::vector<std::vector<SessionUiRect>> off_link_rects;
  std::vector<SessionUiRect> off_delete_rects;
  StatusButtonsOut status_out;
  std::vector<SessionUiRect> link_rects;
  int32_t earlier_toggle_row = -1, show_older_row = -1, try_again_row = -1;
  std::vector<NotesEarlierHead> earlier_heads;
  SessionUiRect list_rect;  // the scrolling list's visible part
  SessionUiRect status_popup_rect;  // the open status popup
  std::vector<SessionUiRect> status_popup_items;  // "Pending", "Approved", "Not Approved"
  int32_t status_popup_row = -1;
  // The classic tab's "Confirm Delete Annotation" question.
  bool delete_open = false;
  std::map<std::string, SessionUiRect> delete_buttons;
};

// The thumbnail's frame under the pointer (`scrubbing` set), else the middle.
int32_t NotesThumbFrame(int32_t thumb_frames, bool inside, float pointer_x, float left, float width, bool* scrubbing);
// Lines the note field shows for a text of `text_height` at `line_height`: 3 to 12.
int32_t NotesFieldLines(float text_height, float line_height);
// "Export as HTML" row wraps under the heading below this width.
std::string NotesOffFoldText(int32_t hidden);
// "sh010.mov (track B) · 3 drawings at 12, 15 and 20"
std::string NotesOffLine(const NotesOffView& off);

NotesViewOutput DrawNotesView(const NotesViewModel& model, NotesViewState& state, const NotesViewHooks& hooks);

namespace NotesViewDetail {
void NotesCard(const NotesCardView& card, const NotesViewModel& model, const NotesViewHooks& hooks,
               NotesViewOutput& out);
void NotesOff(const NotesOffView& off, const NotesViewModel& model, NotesViewOutput& out);
// One drawn frame's tile at the cursor: its picture or "Go", the strokes
// through the hooks, the track chip, the label band and the delete cross.
void NotesPaint(const NotesCardView& card, const NotesPaintView& paint, const NotesViewHooks& hooks, float scale,
                NotesViewOutput& out);
// Text cut by whole UTF-8 characters with "..." to end before `right`.
void TextClipped(ImDrawList* dl, ImFont* font, float size, uint32_t colour, const std::string& text, float x, float y,
                 float right);
}  // namespace NotesViewDetail
