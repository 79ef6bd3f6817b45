/*
 * Gathers the state of the notes feature into one JSON object for a given interface frame and
 * time. Rows are read under the playlist lock and kept entries from a copy, both through the same
 * helper, so their counts compare directly. The toast, menu and dialog parts come from what those
 * views recorded at their last draw, so they describe what was on screen, not what is about to be.
 */
#include "playlist/media_notes_status.h"

#include <string>

#include "playlist/media_notes_delete.h"
#include "playlist/media_notes_toast.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_menu.h"
#include "playlist/row_removal.h"
#include "playlist/row_text.h"
#include "review/note_range.h"
#include "review/review_notes.h"

using nlohmann::json;

namespace {

json Corners(const float r[4]) { return json::array({r[0], r[1], r[2], r[3]}); }

// "count", "frames" and "note" of a media's review.
void Review(json& o, const std::string& text, const FrameAnnotationMap& drawings) {
  const std::vector<int64_t> frames = MediaNoteFrames(drawings);
  // Text counts once and each listed frame once: a note plus frames 10 and 12 gives 3.
  o["count"] = (IsBlankText(text) ? 0 : 1) + static_cast<int64_t>(frames.size());
  o["frames"] = frames;
  o["note"] = text;
}

}  // namespace

json MediaNotesStatusJson(int64_t frame_now, double now) {
  json out;
  // Made an array explicitly, because a default json value would come out as null when there are
  // no rows.
  json rows = json::array();
  {
    // The lock covers the whole loop, since items refers to the playlist's own storage.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const std::vector<PlaylistItem>& items = g_playlist.rows_unlocked();
    for (size_t i = 0; i < items.size(); ++i) {
      const PlaylistItem& r = items[i];
      json o = {{"index", i}, {"key", PlaylistManager::MediaKeyOf(r.path)}, {"path", r.path}};
      Review(o, RowNoteText(r), r.annotations);
      rows.push_back(std::move(o));
    }
  }
  out["rows"] = std::move(rows);
  json kept = json::array();
  for (const auto& [key, k] : g_playlist.KeptNotesCopy()) {  // a map: ascending keys
    json o = {{"key", key}, {"path", k.path}};
    Review(o, k.notes, k.annotations);
    // Entries with neither text nor listed frames are left out, while rows are reported even with
    // a count of 0.
    if (o["count"].get<int64_t>() == 0) continue;
    kept.push_back(std::move(o));
  }
  out["kept"] = std::move(kept);

  const MediaNotesToast& t = g_media_notes_toast;
  out["toast"] = {{"kind", t.kind == 1 ? "removed" : t.kind == 2 ? "restored" : "none"},
                  {"text", t.text},
                  {"undo", MediaNotesUndoOffered(now)},
                  {"shown", g_media_notes_toast_out.drawn},
                  {"box", Corners(g_media_notes_toast_out.rect)},
                  {"undo_box", Corners(g_media_notes_toast_out.undoRect)}};

  out["menu_entry"] = nullptr;
  // The recorded items outlive the menu, so they count only if drawn at most 2 frames ago;
  // otherwise the entry stays null. The label is matched word for word and has to stay equal to
  // the menu's.
  if (frame_now - g_playlist_row_menu_frame <= 2)
    for (const PlaylistRowMenuDrawn& d : g_playlist_row_menu_last.items)
      if (d.label == "Delete notes of this clip...")
        out["menu_entry"] = json::array({d.rect.x0, d.rect.y0, d.rect.x1, d.rect.y1});

  // The test for 0 or more is needed because the frame starts at -1: at frame 1 the difference
  // would be 2, and a dialog that was never drawn would read as open.
  out["delete_dialog"] = {{"open", g_media_notes_dialog_frame >= 0 && frame_now - g_media_notes_dialog_frame <= 2},
                          {"question", g_media_notes_delete.question},
                          {"delete", Corners(g_media_notes_confirm_out.delete_rect)},
                          {"cancel", Corners(g_media_notes_confirm_out.cancel_rect)}};
  // No live session navigates this seat's rows in this build.
  out["session_nav"] = {{"driver_idx", -1}, {"local_idx", -1}};
  return out;
}
