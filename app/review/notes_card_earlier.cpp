/*
 * Connects a notes card to the state kept in g_earlier_notes, which is keyed by media path and so
 * does not depend on row numbers. Reading, drawing and toggling first ask EarlierPathOf, and an
 * empty path makes each of them do nothing. Drawing only reports the presses; they take effect
 * when they are passed to NotesCardEarlierAsk.
 */
#include "app/review/notes_card_earlier.h"

#include <imgui.h>

#include <mutex>

#include "app/review/earlier_notes_app.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"

namespace en = earlier_notes;

namespace {

// The media path of a row that may show earlier notes: it carries the
// pipeline's tracking ids (not a tracker site's) while the pipeline is the
// client connected now. Empty otherwise.
std::string EarlierPathOf(std::int32_t row) {
  if (!EarlierNotesPipelineLive()) return std::string();
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  if (row < 0 || static_cast<std::size_t>(row) >= g_playlist.size()) return std::string();
  const PlaylistItem& item = g_playlist.rows_unlocked()[static_cast<std::size_t>(row)];
  if (!item.x_tracking.IsSet() || !item.x_tracking.tracker_kind.empty()) return std::string();
  return item.path;
}

}  // namespace

NotesCardEarlier NotesCardEarlierFor(std::int32_t row) {
  NotesCardEarlier e;
  const std::string path = EarlierPathOf(row);
  if (path.empty()) return e;
  e.available = true;
  const auto it = g_earlier_notes.rows.find(path);
  // A row without an entry still has the section, closed and with the default head line.
  if (it == g_earlier_notes.rows.end()) return e;
  e.shown = it->second.shown;
  if (it->second.answered) e.label = EarlierNotesTitle(&it->second);
  return e;
}

NotesCardEarlierOut DrawNotesCardEarlier(std::int32_t row, float width) {
  NotesCardEarlierOut out;
  const std::string path = EarlierPathOf(row);
  if (path.empty()) return out;
  EarlierNotesOpenIfNeeded(row);
  EarlierNotesUploadThumbs();
  EarlierNotesViewModel m;
  const float s = g_dpi_scale.load();
  m.scale = s > 0 ? s : 1.0f;
  m.body_font = DefaultBrandLockupFonts().semibold;
  m.label_font = g_section_label_font;
  // Looked up after EarlierNotesOpenIfNeeded, so an entry made by that call is found in this same
  // frame. The model then points into the table, so the entry must stay in place until the body is
  // drawn.
  const auto it = g_earlier_notes.rows.find(path);
  if (it != g_earlier_notes.rows.end()) {
    m.row = &it->second;
    m.can_show_older = en::CanShowOlder(it->second);
    m.can_retry = en::CanRetry(it->second);
  }
  m.thumb_for = &EarlierThumbFor;
  const EarlierNotesViewOutput body = DrawEarlierNotesBody(m, width);
  EarlierNotesBodyDone(body);
  out.show_older = body.show_older;
  out.try_again = body.try_again;
  return out;
}

void NotesCardEarlierToggle(std::int32_t row) {
  const std::string path = EarlierPathOf(row);
  if (path.empty()) return;
  const auto it = g_earlier_notes.rows.find(path);
  if (it != g_earlier_notes.rows.end() && it->second.shown) {
    // Closing keeps the entry and what it holds; only the flag changes.
    it->second.shown = false;
    EarlierNotesSendClosed();
    return;
  }
  // The index operator creates the entry on the first opening, and the flag is set before the call
  // that may act on it.
  g_earlier_notes.rows[path].shown = true;
  EarlierNotesOpenIfNeeded(row);
}

void NotesCardEarlierAsk(std::int32_t row, bool older, bool retry) { EarlierNotesApply(row, older, retry); }
