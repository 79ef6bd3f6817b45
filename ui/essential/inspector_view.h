// The essential level's inspector: one scrolling column for the shot on
// screen (header with the export menu, notes, paint-overs, earlier notes,
// publish, colour correction, live-session card). The controller fills the
// model, the pure view draws it and returns the user's intents and the
// rectangles the automation status reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/shell/earlier_notes_view.h"
#include "ui/shell/note_image_row.h"
#include "ui/shell/session_ui_rect.h"

struct ImFont;

struct EssentialInspectorModel {
  struct ExportEntry {
    std::string label;
    bool enabled = false;
    std::string tooltip;
  };
  struct PaintOver {
    std::int32_t frame = 0;
    std::string label;
    std::uint64_t texture = 0;
    float aspect = 1.7777778f;
  };

  float scale = 1.0f;
  ImFont* heading_font = nullptr;
  ImFont* label_font = nullptr;

  // Shot.
  bool has_shot = false;
  std::string shot_name = "No shot";
  bool has_range = false;
  std::string range_label;
  // The note editor edits this text in place (the controller's own copy),
  // growing it as needed: a note of any length is edited whole.
  std::string* notes_text = nullptr;
  // Draws the dictation strip under the note field, given the width.
  std::function<void(float)> dictation_strip;
  // The note's images and the refusal of the last one attached.
  std::vector<NoteAttachmentTile> note_tiles;
  std::string note_refusal;
  std::vector<std::pair<std::string, std::string>> guest_notes;  // author, text
  std::vector<PaintOver> paint_overs;
  std::string paint_overs_text;

  // Earlier notes.
  std::string earlier_title = "Earlier notes";
  bool earlier_open = false;
  EarlierNotesViewModel earlier;  // drawn while open

  std::array<ExportEntry, 3> exports;

  // Header lines.
  std::string context_line;
  std::string tracker_line;
  std::string tracker_tooltip;
  bool tracker_highlight = false;
  std::string link_badge;

  // Publish.
  std::string publish_label = "Publish...";
  bool publish_enabled = false;
  std::string publish_tooltip = "Nothing to publish";

  // Colour.
  bool color_open = false;
  int channel = 0;
  float exposure = 0, gamma = 1, red = 1, green = 1, blue = 1;
  std::vector<std::string> input_spaces;
  int input_space = -1;
  bool space_by_hand = false;
  std::string detected_space;
  bool may_grade = true;

  // Session: no live session runs in this build's model unless set.
  bool session_active = false;
  bool signed_in = false;
};

struct EssentialInspectorOutput {
  // Intents.
  int export_index = -1;
  bool earlier_toggled = false, color_toggled = false;
  // Grade edits of this frame: field (0 exposure, 1 gamma, 2 red, 3 green,
  // 4 blue) and the new value.
  std::vector<std::pair<int, float>> grade_edits;
  bool reset = false;
  int channel = -1;
  int color_space = -2;  // -2 none, -1 Auto, else an input space index
  bool range_play = false;
  bool note_changed = false, note_edit_began = false, note_edit_ended = false;
  NoteAttachmentRowOut note_row;
  SessionUiRect note_drop;  // where dropped images land on the note
  std::int32_t paint_over_frame = -1;
  std::int32_t paint_over_delete = -1;
  bool start_online_review = false, start_session = false, join = false;
  bool publish_clicked = false;

  // Rectangles and what they showed.
  SessionUiRect title, export_button, head, publish, notes, color_head, color_space_rect, reset_rect, start_session_rect,
      join_rect, end_session, chat, mic, hand, invite, avatars_more, footer, scroll, link_pill_rect, link_badge_rect,
      earlier_head, earlier_show_older, earlier_try_again;
  bool export_menu_open = false;
  std::array<SessionUiRect, 6> channels{};
  std::vector<SessionUiRect> note_images, note_image_crosses, guest_notes, guest_note_images, paint_overs,
      paint_over_crosses, give_control, avatars, earlier_cards, earlier_thumbs, earlier_replies, earlier_fix_tags;
  std::vector<std::string> avatar_ids;
  int avatars_overflow = 0;
  int paint_over_crosses_shown = 0;
  int notes_lines = 0;
  bool notes_scrollbar = false;
  std::string link_pill, link_badge, publish_label, earlier_title, earlier_status_line;
  int earlier_replies_shown = 0;
  EarlierNotesViewOutput earlier_body;
  // The export menu's entries as drawn: label, enabled, rectangle.
  std::vector<std::pair<std::string, std::pair<bool, SessionUiRect>>> export_items;
};

// "HTML", "CSV", "PDF": enabled only with rows, else "The playlist is empty".
std::array<EssentialInspectorModel::ExportEntry, 3> EssentialExportEntries(bool playlist_empty);
// "No paint-overs on this shot", "1 paint-over on this shot", "N paint-overs on this shot".
std::string EssentialPaintOversText(std::size_t count);
// "frame N · TC" of a paint-over tile.
std::string EssentialPaintOverLabel(std::int64_t shown_frame, const std::string& timecode);
// The non-empty values joined by " · ".
std::string EssentialJoinDot(const std::vector<std::string>& parts);
// "Chat", or "Chat · N" with "9+" above nine.
std::string EssentialChatLabel(int unread);
// "HH:MM:SS", capped at 360,000,000 seconds; negatives read as 0.
std::string EssentialElapsedText(long long seconds);
// The earlier-notes title cut to at most 39 bytes on a character boundary.
std::string EssentialEarlierTitle(const std::string& title);

EssentialInspectorOutput DrawEssentialInspector(const EssentialInspectorModel& model);

// The "inspector" object of the status; `raised_hand` is the raised-hand
// notice's own object.
nlohmann::json EssentialInspectorRecord(const EssentialInspectorOutput& out, const nlohmann::json& raised_hand);
