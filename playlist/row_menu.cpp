/*
 * Decides what a right-click on playlist rows acts on and offers. The target rows and their paths
 * give the folders and clipboard text, and the counts in the model choose the labels, enabled
 * states and tips of the items. A chosen status action is then turned into a status number. The
 * globals hold the last drawn menu for the status report, and the two note functions look at a row
 * together with the notes kept under its media key.
 */
#include "playlist/row_menu.h"

#include <algorithm>
#include <set>

#include "playlist/playlist_manager.h"
#include "playlist/playlist_words.h"
#include "playlist/row_text.h"
#include "review/annotation.h"
#include "review/review_notes.h"

PlaylistRowMenuOutput g_playlist_row_menu_last;
int32_t g_playlist_row_menu_row = -1;
// Far enough below zero that a status read at frame 0 still counts the menu as not drawn.
int64_t g_playlist_row_menu_frame = -1000;

const char* const kSendToStepClosedTip = "open View > Steps first: the playlist on screen becomes the first step";

std::vector<int32_t> PlaylistRowMenuTargets(int32_t clicked, const std::vector<int32_t>& picked, size_t row_count) {
  if (std::find(picked.begin(), picked.end(), clicked) == picked.end()) return {clicked};
  // The set sorts and removes duplicates: clicking row 2 with {5, 2, 5, 9} picked in a playlist of
  // 6 gives {2, 5}.
  std::set<int32_t> rows;
  for (int32_t r : picked)
    if (r >= 0 && static_cast<size_t>(r) < row_count) rows.insert(r);
  return std::vector<int32_t>(rows.begin(), rows.end());
}

std::string PlaylistFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::vector<std::string> PlaylistFoldersOf(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    const std::string f = PlaylistFolderOf(p);
    if (f.empty() || std::find(out.begin(), out.end(), f) != out.end()) continue;
    out.push_back(f);
  }
  return out;
}

std::string PlaylistPathsClipboardText(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    // The line feed goes in before a path, and only after earlier text, so skipped empty paths
    // leave no blank lines and the text has no trailing one.
    if (!text.empty()) text += '\n';
    text += p;
  }
  return text;
}

std::string CompareSelectionCountText(int32_t shots) {
  return std::to_string(shots) + (shots == 1 ? " shot" : " shots");
}

int32_t StatusOfRowAction(PlaylistRowAction a) {
  switch (a) {
    case PlaylistRowAction::SetPending: return 0;
    case PlaylistRowAction::SetApproved: return 1;
    case PlaylistRowAction::SetNotApproved: return 2;
    // Not 0, which is the pending status.
    default: return -1;
  }
}

std::vector<PlaylistRowMenuItem> PlaylistRowMenuItems(const PlaylistRowMenuModel& m) {
  using A = PlaylistRowAction;
  const int32_t n = std::max<int32_t>(1, m.row_count);
  const PlaylistSelectionWords w = PlaylistSelectionMenuWords(n, m.folder_count, m.path_count);
  std::vector<PlaylistRowMenuItem> items;
  // The returned reference points into the vector, so it must be used before the next item or
  // separator is added, since growth can move the elements.
  auto item = [&](std::string label, bool enabled, A action) -> PlaylistRowMenuItem& {
    PlaylistRowMenuItem it;
    it.label = std::move(label);
    it.enabled = enabled;
    it.action = action;
    items.push_back(std::move(it));
    return items.back();
  };
  auto separator = [&] {
    PlaylistRowMenuItem s;
    s.separator = true;
    items.push_back(std::move(s));
  };
  item("Open File or Sequence...", true, A::OpenFileOrSequence);
  item("Add Videos / Image Sequences...", true, A::AddMedia);
  item("Add Folder...", true, A::AddFolder);
  separator();
  // Exporting a clip needs exactly one target row; with several, the item stays visible but
  // disabled and its tip names the alternatives.
  PlaylistRowMenuItem& exp = item(w.export_label, n == 1 && m.has_media && m.export_window, A::ExportClip);
  if (n > 1)
    exp.tip = "The export takes one clip or the whole playlist: right-click one shot, or use Export Whole Playlist...";
  item("Export Whole Playlist...", m.export_window, A::ExportPlaylist);
  separator();
  item("Compare as B", m.has_media && m.compare_as_b, A::CompareAsB);
  PlaylistRowMenuItem& sel = item("Compare Selection", m.can_compare_selection, A::CompareSelection);
  if (m.can_compare_selection) {
    sel.shortcut = m.compare_selection_count;
    sel.tip = m.compare_selection_tip;
  } else if (m.picked_count < 2) {
    // Shown only when too few rows are picked; if two or more are picked and comparing is still
    // impossible, the item has no tip.
    sel.tip = "Pick two rows or more first: a click, then Ctrl+Click or Shift+Click";
  }
  separator();
  std::string open = w.open_folder_label;
  if (m.folder_count >= 11) open += "...";
  item(open, m.folder_count > 0, A::OpenFolders);
  item(w.copy_path_label, m.path_count > 0, A::CopyPaths);
  item("Open Terminal Here", true, A::OpenTerminal);
  separator();
  // The labels are indexed by status number, while the menu lists approved first, hence 1, 0, 2.
  item(w.set_status_labels[1], true, A::SetApproved);
  item(w.set_status_labels[0], true, A::SetPending);
  item(w.set_status_labels[2], true, A::SetNotApproved);
  separator();
  // One row and several rows send different actions, and only the plural label gets the dots.
  PlaylistRowMenuItem& del = item(n == 1 ? w.delete_label : w.delete_label + "...", true, n == 1 ? A::DeleteShot : A::DeleteShots);
  del.shortcut = m.delete_shortcut;
  item("Delete notes of this clip...", m.has_notes, A::DeleteClipNotes);
  item("Clear Playlist", true, A::Clear);
  return items;
}

nlohmann::json PlaylistRowMenuStatusJson(int64_t frame_now) {
  // A menu drawn at frame 50 is still reported at 50 and 51, and is null from 52 on.
  if (frame_now - g_playlist_row_menu_frame > 1) return nullptr;
  nlohmann::json entries = nlohmann::json::array();
  for (const PlaylistRowMenuDrawn& d : g_playlist_row_menu_last.items)
    entries.push_back({{"words", d.label}, {"rect", SessionUiRectToJson(d.rect)}});
  return {{"row", g_playlist_row_menu_row}, {"entries", std::move(entries)}};
}

bool RowMenuHasNotes(const PlaylistItem& row) {
  const MediaNotesTally t = MediaNoteTally(RowNoteText(row), row.annotations);
  // Only whether the sum is above zero matters, so attachments count as one however many there
  // are, and overlap with the kept notes does no harm.
  int32_t n = t.notes + t.drawings + (row.attachments.empty() ? 0 : 1);
  if (!row.path.empty()) n += g_playlist.KeptNoteCount(PlaylistManager::MediaKeyOf(row.path));
  return n > 0;
}

MediaNotesTally RowMenuNotesTally(const PlaylistItem& row) {
  // The merge works on copies, so asking the question leaves the row's own drawings and text
  // unchanged.
  FrameAnnotationMap drawings = row.annotations;
  std::string text = RowNoteText(row);
  if (!row.path.empty()) {
    if (const auto kept = g_playlist.KeptNotesSnapshot(PlaylistManager::MediaKeyOf(row.path))) {
      MergeMediaStrokes(drawings, kept->annotations);
      text = MergeMediaNoteTexts(text, kept->notes);
    }
  }
  // Tallied once, after merging, instead of adding two separate tallies.
  MediaNotesTally t = MediaNoteTally(text, drawings);
  if (!row.attachments.empty()) t.notes += 1;
  return t;
}
