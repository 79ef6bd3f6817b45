/*
 * Describes the notes panel as it was last drawn, so that an automation client can find and click
 * its parts. The saved view output supplies rectangles and texts in parallel lists, which are
 * joined into one object per card. The tracker state, the playlist marks and the link badges are
 * worked out at the time of the call instead, the last two under the playlist lock. Row numbers in
 * the view output may therefore be older than the playlist and are checked before use.
 */
#include "app/status/status_review_notes.h"

#include <mutex>

#include "app/core/text.h"
#include "app/review/notes_panel.h"
#include "playlist/notes_marks.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_ui_last.h"
#include "trackers/notes_publish_gate.h"
#include "trackers/tracker_link.h"
#include "ui/panels/notes_tracker_line.h"

using nlohmann::json;

namespace {

json Rect(const SessionUiRect& r) { return SessionUiRectToJson(r); }

// The parallel lists may be shorter than the card list; a missing entry is null.
json RectAt(const std::vector<SessionUiRect>& list, size_t i) { return i < list.size() ? Rect(list[i]) : json(nullptr); }

json Rects(const std::vector<SessionUiRect>& list) {
  json a = json::array();
  for (const SessionUiRect& r : list) a.push_back(Rect(r));
  return a;
}

// Writes the four corners directly, without consulting the rectangle's drawn flag.
json AlwaysArrays(const std::vector<SessionUiRect>& list) {
  json a = json::array();
  for (const SessionUiRect& r : list) a.push_back(json::array({r.x0, r.y0, r.x1, r.y1}));
  return a;
}

// The lines of a note field as it wraps them on screen: its soft breaks
// ("\r\n") and the note's own line breaks both end a line.
json FieldLines(const std::string& shown) {
  json lines = json::array();
  std::string line;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r') continue;
    if (shown[i] == '\n') {
      lines.push_back(Utf8Sanitize(line));
      line.clear();
      continue;
    }
    line += shown[i];
  }
  if (!shown.empty()) lines.push_back(Utf8Sanitize(line));
  return lines;
}

// Any other mark gives an empty word, so every playlist row still has an entry in the marks list.
const char* MarkWord(int32_t mark) {
  switch (mark) {
    case 1: return "to publish";
    case 2: return "published";
    case 3: return "not linked to a tracker shot";
    default: return "";
  }
}

}  // namespace

// Publish counts are taken only while connected; otherwise the summary is empty and not_linked is
// 0, which then does not mean that every note is linked. With 2 unlinked the line reads "2 not
// linked: kept in the player, not sent".
json NotesTrackerBlockJson(const NotesTrackerModel& t) {
  json entries = json::array();
  for (const NotesTrackerEntry& e : t.sites) entries.push_back({{"label", e.label}, {"site", e.id}, {"enabled", e.enabled}});
  std::string summary, not_linked_line;
  int32_t not_linked = 0;
  if (t.connected) {
    const NotesPublishCounts c = NotesPublishCountsOf(t.facts, true);
    summary = NotesPublishSummaryText(c, t.site_id);
    not_linked = c.unlinked;
    if (not_linked >= 1) not_linked_line = std::to_string(not_linked) + " not linked: kept in the player, not sent";
  }
  return {{"entries", std::move(entries)},
          {"state", NotesTrackerStateText(t)},
          {"can_publish", t.can_publish},
          {"publish_why", t.why_not},
          {"summary", summary},
          {"error", t.error},
          {"not_linked", not_linked},
          {"not_linked_line", not_linked_line}};
}

json ReviewNotesUiJsonOf(const NotesViewOutput& o, int32_t frame, bool skinned, bool only_annotated) {
  json j;
  j["skinned"] = skinned;
  j["frame"] = frame;
  j["only_annotated"] = only_annotated;
  j["export"] = Rect(o.export_rect);
  j["only"] = Rect(o.only_rect);
  j["tracker_list"] = Rect(o.tracker_list_rect);
  j["tracker_state"] = Rect(o.tracker_state_rect);
  j["connect"] = Rect(o.connect_rect);
  j["publish"] = Rect(o.publish_rect);
  j["settings"] = Rect(o.settings_rect);
  j["publish_n"] = Rect(o.publish_n_rect);
  j["finish_review"] = Rect(o.finish_review_rect);
  j["rows"] = o.rows;
  json cards = json::array();
  for (size_t i = 0; i < o.card_rects.size(); ++i) {
    json c;
    c["card"] = Rect(o.card_rects[i]);
    c["header"] = RectAt(o.header_rects, i);
    // Fields are listed only for cards that drew one: match by row.
    json field = nullptr, lines = json::array();
    // With rows 4, 7, 9 and field_rows holding just 7, the second card gets the first field
    // rectangle and the other two keep null and no lines.
    if (i < o.rows.size())
      for (size_t k = 0; k < o.field_rows.size() && k < o.field_rects.size(); ++k)
        if (o.field_rows[k] == o.rows[i]) {
          field = Rect(o.field_rects[k]);
          if (k < o.field_shown.size()) lines = FieldLines(o.field_shown[k]);
        }
    c["field"] = field;
    c["field_lines"] = std::move(lines);
    c["pill"] = RectAt(o.pill_rects, i);
    c["thumb"] = RectAt(o.thumb_rects, i);
    c["thumb_frame"] = i < o.thumb_frames.size() ? json(o.thumb_frames[i]) : json(nullptr);
    c["mark"] = RectAt(o.mark_rects, i);
    c["paints"] = i < o.paint_rects.size() ? Rects(o.paint_rects[i]) : json::array();
    c["crosses"] = i < o.cross_rects.size() ? Rects(o.cross_rects[i]) : json::array();
    c["paint_labels"] = i < o.paint_labels.size() ? json(o.paint_labels[i]) : json::array();
    // Without an image row the two lists are empty arrays, but image_refusal is left out
    // altogether.
    if (i < o.image_rows.size()) {
      c["images"] = Rects(o.image_rows[i].imageRects);
      c["image_crosses"] = Rects(o.image_rows[i].crossRects);
      c["image_refusal"] = Rect(o.image_rows[i].textRect);
    } else {
      c["images"] = json::array();
      c["image_crosses"] = json::array();
    }
    cards.push_back(std::move(c));
  }
  j["cards"] = std::move(cards);
  j["off_lines"] = o.off_lines;
  j["off_fold"] = o.off_fold_text.empty()
                      ? json(nullptr)
                      : json{{"text", o.off_fold_text}, {"rect", Rect(o.off_fold_rect)}, {"open", o.off_fold_open}};
  j["empty_line"] = o.empty_line_drawn;
  // The tracker model is fetched now and does not come from the saved view, so it can be newer
  // than the rectangles around it.
  j["tracker"] = NotesTrackerBlockJson(NotesTrackerModelFor());
  j["guest_note_images"] = AlwaysArrays(o.guest_image_rects);
  j["guest_notes"] = AlwaysArrays(o.guest_note_rects);

  json marks = json::array(), links = json::array();
  {
    static NotesKeptValue<std::vector<uint64_t>> signatures;
    // The rows are read through a reference, so all use of them must stay inside this block. The
    // mutex is recursive, so a helper that locks it again on this thread does not block. The
    // static signatures are kept between calls and are used here only under this lock.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    const std::vector<PlaylistItem>& rows = g_playlist.rows_unlocked();
    const uint64_t generation = NotesTabGeneration(rows);
    // Marks cover the whole playlist, one per row in playlist order, and not just the cards on
    // screen.
    for (size_t i = 0; i < rows.size(); ++i) {
      const MediaNotesTally t = MediaNoteTally(RowCurrentNoteText(rows[i]), rows[i].annotations);
      // Attachments alone are enough for a row to count as having something, even with no note
      // text and no drawing.
      const bool has = t.notes + t.drawings > 0 || !rows[i].attachments.empty();
      marks.push_back(MarkWord(NotesRowMark(static_cast<int32_t>(i), rows, has, generation, signatures, nullptr)));
    }
    for (size_t i = 0; i < o.rows.size() && i < o.link_rects.size(); ++i) {
      const int32_t row = o.rows[i];
      // The row number dates from the last drawing and the playlist may have shrunk since. Such a
      // row gives an empty text but keeps its entry, so links stay in step with the cards.
      const std::string text = row >= 0 && static_cast<size_t>(row) < rows.size()
                                   ? TrackerLinkBadgeOf(rows[static_cast<size_t>(row)].x_tracking, "", "").text
                                   : std::string();
      links.push_back({{"text", text}, {"rect", Rect(o.link_rects[i])}});
    }
  }
  j["marks"] = std::move(marks);
  j["links"] = std::move(links);
  json ranges = json::array();
  // Only drawn ranges are listed, so positions do not match the cards and each entry carries its
  // row.
  for (size_t i = 0; i < o.rows.size() && i < o.range_rects.size(); ++i)
    if (o.range_rects[i].drawn) ranges.push_back({{"row", o.rows[i]}, {"rect", Rect(o.range_rects[i])}});
  j["ranges"] = std::move(ranges);
  json earlier = json::array();
  for (const NotesEarlierHead& h : o.earlier_heads) earlier.push_back({{"row", h.row}, {"head", Rect(h.head)}});
  j["earlier"] = std::move(earlier);
  // The open status popup and its three choices, so a client can click one.
  json popup = nullptr;
  // A negative row means that no popup is open, and the member is null. Labels are paired with
  // rectangles by position, so the order of kWords must follow the order in which the items are
  // drawn.
  if (o.status_popup_row >= 0) {
    static const char* const kWords[3] = {"Pending", "Approved", "Not Approved"};
    json items = json::array();
    for (size_t i = 0; i < o.status_popup_items.size() && i < 3; ++i)
      items.push_back({{"label", kWords[i]}, {"rect", Rect(o.status_popup_items[i])}});
    popup = {{"row", o.status_popup_row}, {"rect", Rect(o.status_popup_rect)}, {"items", std::move(items)}};
  }
  j["status_popup"] = std::move(popup);
  j["off_links"] = json::array();
  for (const auto& list : o.off_link_rects) j["off_links"].push_back(Rects(list));
  j["off_deletes"] = Rects(o.off_delete_rects);
  j["list"] = Rect(o.list_rect);
  j["crosses_shown"] = o.cross_hover_count;
  json buttons = json::object();
  // Keyed by label, so two buttons with the same label would leave only the later one.
  for (const auto& [label, r] : o.delete_buttons) buttons[label] = Rect(r);
  const NotesClassicDelete& del = g_notes_classic_delete;
  // Row, frame and path come from the global delete state whether or not the dialog is open; only
  // the buttons are emptied when it is closed. Clients should test open first.
  j["delete_dialog"] = {{"open", o.delete_open},
                        {"row", del.row},
                        {"frame", del.frame},
                        {"path", del.path},
                        {"buttons", o.delete_open ? buttons : json::object()}};
  return j;
}

// A negative frame gives null in place of the block, so a client can tell that state from a panel
// with no cards.
json ReviewNotesUiStatusJson() {
  if (g_notes_view_last_frame < 0) return nullptr;
  return ReviewNotesUiJsonOf(g_notes_view_last, g_notes_view_last_frame, g_notes_view_last_skinned,
                             g_notes_only_annotated);
}
