/*
 * Draws the playlist panel with ImGui and runs the questions, menus and notices that go with it.
 * Each frame DrawPlaylistPanelBody copies the rows, filters them, draws those in view and gathers
 * clicks and drops as requests, which it applies once the list is closed. Menu entries that need a
 * confirmation leave a request in a global, and DrawPlaylistWindows turns it into a modal
 * question. Work that belongs to the host goes through the callbacks given to
 * InstallPlaylistWindowServices, many of which may be empty. What was drawn is written to the
 * window's PlaylistUiLast record for the automation status.
 */
#include "playlist/playlist_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/ram_fit.h"
#include "media/sequence_detect.h"
#include "playlist/playlist_pick.h"
#include "playlist/playlist_header.h"
#include "playlist/import_directory.h"
#include "playlist/media_notes_delete.h"
#include "playlist/media_notes_toast.h"
#include "playlist/playlist_words.h"
#include "playlist/relink_window.h"
#include "playlist/row_probes.h"
#include "playlist/row_reorder.h"
#include "playlist/row_text.h"
#include "playlist/playlist_ui_last.h"
#include "app/core/desktop_open.h"
#include "app/core/log.h"
#include "playlist/playlist_chips_footer.h"
#include "playlist/playlist_dialogs.h"
#include "playlist/row_menu.h"
#include "playlist/row_status.h"
#include "review/review_notes.h"
#include "playlist/row_layout.h"
#include "playlist/ram_fit_residency.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/brand_lockup.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_pills.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/host_popups.h"

namespace {

// Set by ClearPlaylistOrAsk and taken by ClearPlaylistQuestion, which puts it back to 0; 0 means
// no question is waiting.
int32_t g_playlist_clear_ask = 0;
std::map<std::string, int32_t> g_pl_last_scrubbed_frames;  // by path, for the run  // rows to name in the question asked next frame

// A click on a picked row, waiting for the release; and the row to show then.
struct WaitingPick {
  // -1 means no pick is waiting. The modifier keys are stored as they were at the press, so
  // letting go of Ctrl before the mouse button does not change what the click does.
  int32_t row = -1;
  bool ctrl = false, shift = false;
};
WaitingPick g_pick_wait;
// The row pressed without Ctrl or Shift, to be loaded at the release; -1 when none is waiting.
int32_t g_show_wait = -1;
// The row the mouse held and the row whose popup was open, last frame.
int32_t g_pl_held_row = -1;
int32_t g_pl_menu_row = -1;
// A frame number instead of a flag: it goes out of date by itself when the next frame begins, so
// nothing has to clear it when a popup closes.
int g_left_popup_seen_frame = -1;

void NoteLeftPopupOpen() { g_left_popup_seen_frame = ImGui::GetFrameCount(); }

// One set of callbacks for the whole panel, built on first use and empty until
// InstallPlaylistWindowServices fills it. That is why callers test a callback before calling it.
PlaylistRowServices& Services() {
  static PlaylistRowServices s;
  return s;
}

// Reads ImGui's last submitted item, so it must directly follow the widget it is meant for;
// another item in between would be measured instead. The corners are in screen coordinates.
SessionUiRect LastItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return SessionUiRect{a.x, a.y, b.x, b.y, true};
}

// The last argument turns on key repeat, so a key held down reports again at ImGui's repeat rate
// and not just once.
bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

// A row menu leaves the count in g_playlist_remove_ask; this call moves it to
// g_playlist_remove_shots, opens the modal and clears the request. The number is only for the
// wording: the delete acts on the rows picked at the moment of the click.
void DeleteShotsQuestion() {
  // Reset on each call, so "confirmed" is seen for one frame only and the rectangles vanish once
  // the modal is closed.
  g_playlist_remove_confirm_out = PlaylistConfirmOut();
  if (g_playlist_remove_ask >= 1) {
    g_playlist_remove_shots = g_playlist_remove_ask;
    ImGui::OpenPopup("Delete shots?");
  }
  g_playlist_remove_ask = 0;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The position is set only when the modal appears, so it starts centred and can then be moved
  // without snapping back.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // A modal that is not open ends the call here; EndPopup belongs only to a Begin that returned
  // true.
  if (!BeginModalPopup("Delete shots?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const std::string n = std::to_string(g_playlist_remove_shots);
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 26.0f);
  ImGui::TextUnformatted(("Delete " + n + " shots? Files stay on disk.").c_str());
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  g_playlist_remove_confirm_out.open = true;
  const float w = 140.0f;
  const bool confirm = ImGui::Button(("Delete " + n + " Shots").c_str(), ImVec2(w, 0));
  g_playlist_remove_confirm_out.confirm = LastItemRect();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel", ImVec2(w, 0));
  g_playlist_remove_confirm_out.cancel = LastItemRect();
  if (confirm) {
    g_playlist_remove_confirm_out.confirmed = true;
    RemovePickedPlaylistRows(Services());
  }
  // Escape closes the modal like Cancel. CloseCurrentPopup takes effect on the popup being drawn,
  // so it has to come before EndPopup.
  if (confirm || cancel || KeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// AskToDeleteClipNotes prepares the question; the pending flag is used once to open the modal,
// while the question text and the media key stay in g_media_notes_delete for as long as it is
// shown.
void DeleteNotesQuestionPopup() {
  if (g_media_notes_delete.pending) {
    g_media_notes_delete.pending = false;
    ImGui::OpenPopup("Delete notes of this clip?");
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!BeginModalPopup("Delete notes of this clip?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 26.0f);
  ImGui::TextUnformatted(g_media_notes_delete.question.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  auto corners = [](float out[4]) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    out[0] = a.x, out[1] = a.y, out[2] = b.x, out[3] = b.y;
  };
  g_media_notes_dialog_frame = ImGui::GetFrameCount();
  const bool confirm = ImGui::Button("Delete", ImVec2(120, 0));
  corners(g_media_notes_confirm_out.delete_rect);
  ImGui::SameLine();
  // SetKeyboardFocusHere applies to the next widget, so it has to stand between the two buttons:
  // this way Cancel starts with the focus, not Delete.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool cancel = ImGui::Button("Cancel", ImVec2(120, 0));
  corners(g_media_notes_confirm_out.cancel_rect);
  // The keys only dismiss it: a delete needs the click.
  const bool keys = ImGui::IsWindowFocused() && (KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter) ||
                                                 KeyPressed(ImGuiKey_Escape));
  if (confirm) {
    if (Services().let_go_of_typed_note) Services().let_go_of_typed_note();
    ConfirmDeleteMediaNotes(g_media_notes_delete.key);
  }
  if (confirm || cancel || keys) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Drops an expired notice first, then draws what is left with an opacity taken from its age. Kind
// 0 means there is nothing to show.
void MediaNotesNotice() {
  // The same clock must have stamped shown_at, because the age is the difference of the two.
  // ImGui's own time is the fallback when the host supplies none.
  const double now = Services().now ? Services().now() : ImGui::GetTime();
  ExpireMediaNotesToast(now);
  const MediaNotesToast t = g_media_notes_toast;
  if (t.kind == 0) {
    // Clearing the output keeps a past Undo click or an old rectangle from being read as current
    // once the notice has gone.
    g_media_notes_toast_out = MediaNotesToastOut();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  MediaNotesToastModel m;
  m.scale = g_dpi_scale.load();
  m.skinned = Services().skinned && Services().skinned();
  m.area[0] = vp->WorkPos.x;
  m.area[1] = vp->WorkPos.y;
  m.area[2] = vp->WorkPos.x + vp->WorkSize.x;
  m.area[3] = vp->WorkPos.y + vp->WorkSize.y;
  m.text = t.text;
  m.withUndo = MediaNotesUndoOffered(now);
  m.alpha = MediaNotesToastOpacity(t.kind, now - t.shown_at);
  g_media_notes_toast_out = DrawMediaNotesToast(m);
  if (g_media_notes_toast_out.undoClicked) UndoRowRemoval(Services());
}

// Does the clear itself, with no question. The current index is set to -1 afterwards, since the
// row it named is no longer in the list.
void ClearFromMenu() {
  if (Services().clear_playlist) Services().clear_playlist();
  else g_playlist.clear();
  g_current_playlist_idx.store(-1);
}

// The clear cannot be undone and the autosave then overwrites the only other
// copy of the review, so unsaved work asks first.
void ClearPlaylistQuestion() {
  g_playlist_clear_confirm_out = PlaylistConfirmOut();
  if (g_playlist_clear_ask > 0) {
    // The count is copied because the request is cleared right below, while the sentence needs the
    // number in each frame the modal stays open.
    g_playlist_clear_rows = g_playlist_clear_ask;
    ImGui::OpenPopup("Clear playlist?");
  }
  g_playlist_clear_ask = 0;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!BeginModalPopup("Clear playlist?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const std::string n = std::to_string(g_playlist_clear_rows);
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 26.0f);
  ImGui::TextUnformatted(("Clear the playlist? " + n +
                          " shots hold notes, drawings or statuses not yet saved or published; clearing cannot be "
                          "undone. Files stay on disk.")
                             .c_str());
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  g_playlist_clear_confirm_out.open = true;
  const float w = 140.0f;
  // ImGui hides the text from ## on but uses it in the widget's ID.
  const bool confirm = ImGui::Button("Clear Playlist##confirm", ImVec2(w, 0));
  g_playlist_clear_confirm_out.confirm = LastItemRect();
  ImGui::SameLine();
  // Gives Cancel the focus when the question appears, so a key pressed without looking does not
  // land on the button that clears.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool cancel = ImGui::Button("Cancel", ImVec2(w, 0));
  g_playlist_clear_confirm_out.cancel = LastItemRect();
  if (confirm) {
    g_playlist_clear_confirm_out.confirmed = true;
    ClearFromMenu();
  }
  if (confirm || cancel || KeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void OpenFoldersQuestion() {
  g_playlist_open_confirm_out = PlaylistConfirmOut();
  if (!g_playlist_open_ask.empty()) {
    // The folders are moved, not counted, because the confirmation has to open the very ones it
    // names.
    g_playlist_open_folders = std::move(g_playlist_open_ask);
    // A moved-from vector has no guaranteed content. Without this clear the question could be
    // raised again in the next frame.
    g_playlist_open_ask.clear();
    ImGui::OpenPopup("Open folders?");
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!BeginModalPopup("Open folders?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // Forgets the folders as soon as the modal is closed, however that came about. In the frame
    // that opens it the Begin already succeeds, so a fresh list is not lost.
    g_playlist_open_folders.clear();
    return;
  }
  const std::string n = std::to_string(g_playlist_open_folders.size());
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 26.0f);
  ImGui::TextUnformatted(("Open " + n + " folders? Each one opens its own window.").c_str());
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  g_playlist_open_confirm_out.open = true;
  const float w = 140.0f;
  const bool confirm = ImGui::Button(("Open " + n + " Folders").c_str(), ImVec2(w, 0));
  g_playlist_open_confirm_out.confirm = LastItemRect();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel", ImVec2(w, 0));
  g_playlist_open_confirm_out.cancel = LastItemRect();
  if (confirm) {
    g_playlist_open_confirm_out.confirmed = true;
    OpenPlaylistFolders(g_playlist_open_folders);
  }
  if (confirm || cancel || KeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The view: draws the items and returns the chosen action with what it drew.
PlaylistRowMenuOutput DrawPlaylistRowMenuItems(const PlaylistRowMenuModel& model) {
  // Reports at most one action, which the caller carries out after the menu is drawn. A disabled
  // item cannot be chosen, since MenuItem returns false for it.
  PlaylistRowMenuOutput out;
  for (const PlaylistRowMenuItem& it : PlaylistRowMenuItems(model)) {
    if (it.separator) {
      ImGui::Separator();
      continue;
    }
    const bool chosen =
        ImGui::MenuItem(it.label.c_str(), it.shortcut.empty() ? nullptr : it.shortcut.c_str(), false, it.enabled);
    const SessionUiRect rect = LastItemRect();
    out.items.push_back({it.label, rect});
    // Hover is accepted on disabled items too, because that is where a tip is needed to say why
    // the entry is greyed out.
    if (!it.tip.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", it.tip.c_str());
    if (it.action == PlaylistRowAction::CompareAsB) out.compare_as_b = rect;
    if (it.action == PlaylistRowAction::CompareSelection) out.compare_selection = rect;
    if (it.action == PlaylistRowAction::DeleteClipNotes) out.delete_notes = rect;
    if (chosen) out.action = it.action;
  }
  return out;
}

// Removes one row and keeps the current index on the shot that was playing. With five rows and row
// 3 current, deleting row 1 makes the current row 2; deleting a row after the current one changes
// nothing.
void DeleteOneShot(int32_t row) {
  // Read before the removal, because the comparisons below are between positions in the old list.
  const int32_t current = g_current_playlist_idx.load();
  RemoveRowKeepingNotes(row, Services());
  const int32_t size = static_cast<int32_t>(g_playlist.size());
  if (size == 0) {
    ClearFromMenu();
    return;
  }
  // The playing row itself went, so its successor is loaded, or the new last row if there is none.
  // With five rows, deleting row 2 loads the old row 3, now at 2; deleting row 4 loads min(4, 3) =
  // 3.
  if (row == current) {
    if (Services().load_row) Services().load_row(std::min(row, size - 1));
  } else if (row < current) {
    g_current_playlist_idx.store(current - 1);
  }
}

// Deletes nothing: it only raises the question that DeleteNotesQuestionPopup shows. A row that is
// gone, has no media path, or has neither notes nor drawings raises none.
void AskToDeleteClipNotes(int32_t row) {
  PlaylistItem item;
  if (!g_playlist.GetItemCopy(static_cast<size_t>(row), item)) return;
  const std::string key = item.path.empty() ? std::string() : PlaylistManager::MediaKeyOf(item.path);
  const MediaNotesTally tally = RowMenuNotesTally(item);
  if (!key.empty() && tally.notes + tally.drawings > 0) AskDeleteMediaNotes(key, RowShotLabel(item), tally);
}

// The controller of a row's context menu, drawn inside its open popup.
void DrawPlaylistRowMenu(int32_t row) {
  const size_t count = g_playlist.size();
  // The popup can outlive its row when the list shrinks while it is open, so both the index and
  // the copy below are checked before use.
  if (row < 0 || static_cast<size_t>(row) >= count) return;
  PlaylistItem clicked;
  if (!g_playlist.GetItemCopy(static_cast<size_t>(row), clicked)) return;
  const PlaylistPick pick = CurrentPlaylistPick();
  const std::vector<int32_t> picked(pick.rows.begin(), pick.rows.end());
  // The rows the action covers are worked out from the clicked row and the pick together, so the
  // status, path and folder entries agree on the same set.
  const std::vector<int32_t> targets = PlaylistRowMenuTargets(row, picked, count);
  std::vector<std::string> paths;
  // Rows without media add an empty string, which keeps paths parallel to targets. That is why
  // path_count below counts the filled ones and may be smaller than row_count.
  for (int32_t t : targets) {
    std::string p;
    g_playlist.GetItemPath(static_cast<size_t>(t), p);
    paths.push_back(p);
  }
  const std::vector<std::string> folders = PlaylistFoldersOf(paths);
  PlaylistRowMenuModel m;
  m.has_media = !clicked.path.empty();
  m.has_notes = RowMenuHasNotes(clicked);
  m.row_count = static_cast<int32_t>(targets.size());
  m.folder_count = static_cast<int32_t>(folders.size());
  m.path_count = static_cast<int32_t>(std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
    return !p.empty();
  }));
  m.picked_count = static_cast<int32_t>(picked.size());
  m.compare_as_b = static_cast<bool>(Services().compare_row_as_b);
  // With fewer than two picked rows the comparison fields keep their defaults, and the host is not
  // asked for a count.
  if (Services().compare_selection && Services().compare_selection_shots && m.picked_count > 1) {
    const int32_t shots = Services().compare_selection_shots();
    m.can_compare_selection = shots > 0;
    m.compare_selection_count = CompareSelectionCountText(shots);
    m.compare_selection_tip = "Steps track B through the picked rows with the version keys (Up and Down)";
  }
  const PlaylistRowMenuOutput out = DrawPlaylistRowMenuItems(m);
  // Kept with the row and the frame number, so a reader of the globals can tell whether the menu
  // is still being drawn.
  g_playlist_row_menu_last = out;
  g_playlist_row_menu_row = row;
  g_playlist_row_menu_frame = ImGui::GetFrameCount();

  // The steps stack is not in this build: the entry says how it comes.
  ImGui::Separator();
  if (ImGui::BeginMenu("Send to step", false)) ImGui::EndMenu();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kSendToStepClosedTip);

  using A = PlaylistRowAction;
  // Acts only after the items are drawn, so a delete or a clear does not change the list while the
  // menu is being built from it.
  switch (out.action) {
    case A::OpenFileOrSequence:
    case A::AddMedia:
    case A::AddFolder: RunPlaylistImport(Services(), out.action); break;
    case A::CompareAsB:
      if (Services().compare_row_as_b) Services().compare_row_as_b(row, "menu");
      break;
    case A::CompareSelection:
      if (Services().compare_selection) Services().compare_selection();
      break;
    case A::OpenFolders:
      // Up to 10 folders open at once; from 11 on the list is handed to OpenFoldersQuestion, which
      // asks first.
      if (folders.size() < 11) OpenPlaylistFolders(folders);
      else g_playlist_open_ask = folders;
      break;
    case A::CopyPaths: ImGui::SetClipboardText(PlaylistPathsClipboardText(paths).c_str()); break;
    case A::OpenTerminal:
      if (!OpenTerminalAt(clicked.path) && g_content_notice_sink)
        g_content_notice_sink(
            "No terminal opened in the shot's folder: the folder is missing or x-terminal-emulator did not start.");
      break;
    case A::SetPending:
    case A::SetApproved:
    case A::SetNotApproved: SetPlaylistRowsStatus(targets, StatusOfRowAction(out.action)); break;
    case A::DeleteShot: DeleteOneShot(row); break;
    case A::DeleteClipNotes: AskToDeleteClipNotes(row); break;
    case A::DeleteShots:
      // A single target is removed without a question. From two on, the count goes to
      // DeleteShotsQuestion.
      if (targets.size() < 2) RemovePickedPlaylistRows(Services());
      else g_playlist_remove_ask = static_cast<int32_t>(targets.size());
      break;
    case A::Clear: ClearPlaylistOrAsk(); break;
    default: break;
  }
}

ImU32 FitDotColour(RowFitState s) { return ThemeU32(RowFitStateRole(s)); }

// For text painted with the draw list, which is not an ImGui item and so has no hover state of its
// own. The window test keeps the tip from showing through a popup that lies on top, and still
// allows it while an item is held.
void TipOver(const ImVec2& a, const ImVec2& b, const std::string& tip) {
  if (tip.empty() || !ImGui::IsMouseHoveringRect(a, b)) return;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
  ImGui::SetTooltip("%s", tip.c_str());
}

// The row as a drag source ("PLAYLIST_ITEM", its index) and a drop target
// between rows; reordering only while every row is shown.
void RowDragAndDrop(int32_t row, const std::string& name, bool allowed, int32_t* move_from, int32_t* move_to) {
  // Uses the last item's rectangle and hover state, so it has to be called while the row's
  // Selectable is still the last item submitted.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float gap = ImGui::GetStyle().ItemSpacing.y + 4.0f;
  if (allowed && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
    // ImGui copies the bytes of the payload, so passing the address of a parameter is enough.
    // Readers must check that the size is that of an int32_t.
    ImGui::SetDragDropPayload("PLAYLIST_ITEM", &row, sizeof row);
    ImGui::Text("Move %s", name.c_str());
    ImGui::EndDragDropSource();
    PickDraggedPlaylistRow(row);
  } else if (!allowed && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    ImGui::SetTooltip("Reordering needs every shot shown: clear the search and set the filter to All.");
  }
  if (!ImGui::BeginDragDropTarget()) return;
  const ImGuiPayload* peek =
      ImGui::AcceptDragDropPayload("PLAYLIST_ITEM", ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                        ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
  // AcceptBeforeDelivery returns the payload while it merely hovers, which is what allows the
  // insertion line to be drawn. The move is reported only when IsDelivery says the button was
  // released.
  if (peek && peek->DataSize == sizeof(int32_t)) {
    int32_t src = 0;
    std::memcpy(&src, peek->Data, sizeof src);
    const int32_t slot = DropSlotOnRow(row, ImGui::GetIO().MousePos.y, a.y, b.y);
    // A slot is a gap between rows: one equal to this row means the gap above it, otherwise the
    // gap below. A drop that would leave the order as it was gets neither a line nor a move.
    if (!SlotMovesNothing(src, slot)) {
      const float y = slot == row ? a.y - gap / 2 : b.y + gap / 2;
      ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, y), ImVec2(b.x, y), ImGui::GetColorU32(ImGuiCol_DragDropTarget));
      if (peek->IsDelivery()) {
        *move_from = src;
        *move_to = slot;
      }
    }
  }
  ImGui::EndDragDropTarget();
}

// The plain theme's header buttons: Add, Save (right-click for Save As) and
// More, with the same menus as the skinned header.
void PlainHeaderButtons(PlaylistHeaderOutput& out) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  if (ImGui::Button("Add##PlaylistAdd")) ImGui::OpenPopup("##PlaylistAddMenu");
  out.add_rect = LastItemRect();
  ImGui::SameLine();
  if (ImGui::Button("Save##PlaylistSave")) SavePlaylistNowOrChoose(nullptr, false, nullptr);
  out.save_rect = LastItemRect();
  // Opened on the release, as the list's own right-click menu is, so that
  // menu does not take this click too.
  ImGui::OpenPopupOnItemClick("##PlaylistSaveMenu", ImGuiPopupFlags_MouseButtonRight);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Save Playlist\nRight-click: Save Playlist, Save Playlist As...");
  ImGui::SameLine();
  if (ImGui::Button("More##PlaylistMore")) ImGui::OpenPopup("##PlaylistMoreMenu");
  out.more_rect = LastItemRect();
  ImGui::OpenPopupOnItemClick("##PlaylistMoreMenu", ImGuiPopupFlags_MouseButtonRight);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("More: Continuous Playback (Play All), Clear Playlist");
  const ImVec2 end = ImGui::GetItemRectMax();
  // Spans from the cursor before the first button to the lower right corner of the last, so it
  // covers the three buttons, which share one line.
  out.header_rect = SessionUiRect{top.x, top.y, end.x, end.y, true};
  if (ImGui::BeginPopup("##PlaylistAddMenu")) {
    out.add_menu_open = true;
    DrawPlaylistAddMenuItems(true);
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##PlaylistSaveMenu")) {
    out.save_menu_open = true;
    if (ImGui::MenuItem("Save Playlist")) SavePlaylistNowOrChoose(nullptr, false, nullptr);
    if (ImGui::MenuItem("Save Playlist As...")) SavePlaylistAsDialog();
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopup("##PlaylistMoreMenu")) {
    out.more_menu_open = true;
    std::atomic<bool>* continuous = Services().continuous;
    bool on = continuous && continuous->load();
    // The item toggles a local copy that is then stored in the shared atomic. With no atomic the
    // item is disabled and returns false, so the null pointer is never used.
    if (ImGui::MenuItem("Continuous Playback (Play All)", nullptr, &on, continuous != nullptr)) continuous->store(on);
    if (ImGui::MenuItem("Clear Playlist")) ClearPlaylistOrAsk();
    ImGui::EndPopup();
  }
}

// The scale used across the whole panel, not just its empty state. A DPI scale of zero or less
// counts as 1, so that sizes multiplied by it do not collapse.
float EmptyStateScale() {
  const float s = g_dpi_scale.load();
  return s > 0.0f ? s : 1.0f;
}

// The widest pill ("Not Approved"), so every row's pill lines up.
ImVec2 StatusPillSize() {
  // At a scale of 1.5 the text is 18 pixels and the pill 39 high.
  const float s = EmptyStateScale();
  return ImVec2(SkinStatusPillWidth("Not Approved", ImGui::GetFont(), std::round(12.0f * s), s), std::round(26.0f * s));
}

// The status pill at the row's right, centred on it; a click opens the
// status popup of that row (or of the picked rows it belongs to).
SessionUiRect RowStatusPill(int32_t row, int32_t status, float x0, float y0, float x1, float y1, bool tag,
                            bool* popup_open) {
  // With less than a pixel of room nothing is drawn; the default rectangle then appears as null in
  // the status.
  if (x1 - x0 < 1 || y1 - y0 < 1) return SessionUiRect();
  const float s = EmptyStateScale();
  // The pill is placed on top of a row that is already laid out. Its button moves the cursor, so
  // the old position is put back at the end; otherwise the following rows would shift.
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(x0, y0));
  if (ImGui::InvisibleButton("##status_pill", ImVec2(x1 - x0, y1 - y0))) ImGui::OpenPopup("StatusPopup");
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Drawing uses the clamped status. The tick in the popup compares with the raw one, so a value
  // outside 0 to 2 leaves the three choices unticked.
  const int32_t st = std::clamp(status, 0, 2);
  if (!tag) {
    DrawSkinStatusPill(dl, ImVec2(x0, y0), ImVec2(x1, y1), st, hovered, ImGui::GetFont(), std::round(12.0f * s), s);
  } else {
    // The compact tag: a coloured box with the icon and the word, and a chevron.
    const ImVec2 box = StatusTagBox(st);
    // The tag is as high as its text needs, so it is centred in the area given, while the
    // invisible button keeps the whole area clickable.
    const float ty0 = std::round((y0 + y1 - box.y) / 2);
    dl->AddRectFilled(ImVec2(x0, ty0), ImVec2(x0 + box.x, ty0 + box.y), ThemeU32(SkinStatusFillRole(st)),
                      std::round(2 * s));
    ImFont* font = g_section_label_font ? g_section_label_font : ImGui::GetFont();
    const float px = std::round(0.7f * ImGui::GetFontSize());
    const float icon = std::round(0.8f * px), inset = std::round(5 * s);
    SkinDrawStatusIcon(dl, st, ImVec2(x0 + inset, std::round(ty0 + (box.y - icon) / 2)), icon,
                       ThemeU32(SkinStatusInkRole(st)));
    const ImVec2 ts = font->CalcTextSizeA(px, 1e9f, 0.0f, StatusTagText(st));
    dl->AddText(font, px, ImVec2(x0 + inset + icon + std::round(4 * s), std::round(ty0 + (box.y - ts.y) / 2)),
                ThemeU32(SkinStatusInkRole(st)), StatusTagText(st));
    DrawSkinChevron(dl, ImVec2(x1 - std::round(5 * s), std::round((y0 + y1) / 2)),
                    ThemeU32(hovered ? ThemeRole::text : ThemeRole::text_muted), s);
  }
  if (ImGui::BeginPopup("StatusPopup")) {
    *popup_open = true;
    // Records that a popup is open in this frame. Through popup_open the caller also learns which
    // row must stay drawn when it scrolls out of view.
    NoteLeftPopupOpen();
    const PlaylistPick pick = CurrentPlaylistPick();
    const std::vector<int32_t> picked(pick.rows.begin(), pick.rows.end());
    // The same targets as in the row's context menu, worked out again in each frame the popup is
    // open, so a changed pick is respected.
    const std::vector<int32_t> targets = PlaylistRowMenuTargets(row, picked, g_playlist.size());
    for (int32_t choice : {0, 1, 2})
      if (ImGui::MenuItem(SkinStatusWord(choice), nullptr, choice == status)) SetPlaylistRowsStatus(targets, choice);
    ImGui::EndPopup();
  }
  ImGui::SetCursorScreenPos(keep);
  return SessionUiRect{x0, y0, x1, y1, true};
}

// Inside the list of an empty playlist: the brand lockup and the drop hint,
// each only where it fits.
void DrawEmptyState(PlaylistUiLast& last) {
  last.empty_state = true;
  const char* hint = "Drag & drop media, folders or playlists here";
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float s = EmptyStateScale();
  const ImVec2 hint_size = ImGui::CalcTextSize(hint);
  const float room_h = std::max(avail.y - 2.0f, 1.0f);  // the plan drops what does not fit
  const BrandLockupFonts& fonts = DefaultBrandLockupFonts();
  // Measured with the same size, fonts and width as the drawing below; if these differed, the plan
  // would judge the fit of a lockup other than the one shown.
  const BrandLockupLayout lockup =
      MeasureBrandLockup(ImVec2(origin.x + avail.x / 2, origin.y + room_h / 2), 28.0f * s, fonts, avail.x);
  const EmptyStatePlan plan = EmptyStateLayout(EmptyStateSize{avail.x, room_h}, EmptyStateSize{lockup.w, lockup.h},
                                               EmptyStateSize{hint_size.x, hint_size.y}, 10.0f, s);
  last.empty_lockup = plan.show_first;
  last.empty_hint = plan.show_second;
  if (plan.show_first)
    DrawBrandLockup(ImGui::GetWindowDrawList(), ImVec2(origin.x + plan.first_cx, origin.y + plan.first_cy), 28.0f * s,
                    0.35f, fonts, avail.x, -1);
  if (plan.show_second) {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + plan.second_left, origin.y + plan.second_top));
    ImGui::TextDisabled("%s", hint);
  }
  // Back to the start, so that one Dummy claims the whole area. The content height is then the
  // same whether the lockup, the hint, both or neither were drawn.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(avail.x, room_h));
}

// Below the last row: where dropped files join the playlist.
SessionUiRect DrawDropZone(float width) {
  // Draws a frame and its words and reserves their space; it accepts no drop itself.
  const float s = EmptyStateScale();
  const float h = std::round(44.0f * s);
  const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + width, a.y + h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 edge = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  dl->AddRect(a, b, edge, std::round(8.0f * s), 0, std::max(1.0f, std::round(s)));
  const char* text = "Drop media, folders or playlists";
  const ImVec2 ts = ImGui::CalcTextSize(text);
  // The words need 8 scaled pixels on each side: at scale 1 a text 200 wide shows from a width of
  // 216. Below that only the frame is left.
  if (ts.x + 16.0f * s <= width)
    dl->AddText(ImVec2(std::round(a.x + (width - ts.x) / 2), std::round(a.y + (h - ts.y) / 2)), edge, text);
  ImGui::Dummy(ImVec2(width, h));
  return SessionUiRect{a.x, a.y, b.x, b.y, true};
}

// The rows of a loaded playlist being read: how far it is, and a Cancel.
void DrawRowProbesLine(PlaylistUiLast& last) {
  const RowProbeProgress p = RowProbesNow();
  // Cleared before the early return, so a finished read does not leave its last rectangles in the
  // status.
  last.probes = SessionUiRect{};
  last.probes_cancel = SessionUiRect{};
  last.probes_line = RowProbeLine(p);
  if (last.probes_line.empty()) return;
  const float bar_h = std::round(4.0f * EmptyStateScale());
  const ImGuiStyle& st = ImGui::GetStyle();
  // The child needs its height before its content exists, so this adds up what is drawn inside: a
  // button row, a gap, the bar and the padding above and below. Adding a line there means adding
  // it here too.
  const float h = ImGui::GetFrameHeight() + st.ItemSpacing.y + bar_h + 2.0f * st.WindowPadding.y;
  if (ImGui::BeginChild("##RowProbes", ImVec2(0, h), false, ImGuiWindowFlags_NoScrollbar)) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(last.probes_line.c_str());
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("The rows are listed; their frame counts and rates are being read from the media.");
    // Once cancelled, the button goes while the line and the bar remain for as long as
    // RowProbeLine returns text.
    if (!p.cancelled) {
      ImGui::SameLine();
      if (ImGui::Button("Cancel##RowProbes")) CancelRowProbes();
      last.probes_cancel = LastItemRect();
    }
    // A total of 0 gives an empty bar instead of a division by zero; 30 of 120 gives 0.25.
    const float fraction = p.total > 0 ? static_cast<float>(double(p.done) / double(p.total)) : 0.0f;
    ImGui::ProgressBar(fraction, ImVec2(-1.0f, bar_h), "");
  }
  // ImGui wants EndChild even when BeginChild returned false. After it the child counts as the
  // last item, which is how its rectangle is read next.
  ImGui::EndChild();
  SessionUiLastItemRect(last.probes);
}

// Two lines of text, the second as high as a button, with one gap and the window padding. The
// panel reserves this height before it sizes the list, so it has to match what DrawRamFitBanner
// draws.
float RamFitBannerHeight() {
  const ImGuiStyle& st = ImGui::GetStyle();
  return 2 * ImGui::GetTextLineHeight() + 2 * st.FramePadding.y + 2 * st.WindowPadding.y + st.ItemSpacing.y;
}

// Above the status buttons: what the RAM fit has to say, with its offer.
void DrawRamFitBanner(PlaylistUiLast& last, const MemoryBudget::RamFitBannerText& banner, bool can_apply) {
  // The colours and the border size are read when the child begins, so they are pushed first. The
  // two colours and one variable are popped at the end, whether or not the content was drawn.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeVec4(ThemeRole::ramfit_banner_bg));
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(ThemeRole::ramfit_banner_border));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  if (ImGui::BeginChild("##RamFitBanner", ImVec2(0, RamFitBannerHeight()), true, ImGuiWindowFlags_NoScrollbar)) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeVec4(ThemeRole::ramfit_banner_text));
    ImGui::TextUnformatted(banner.line.c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", banner.line.c_str());
    // The buttons keep their room on a narrow panel; the body gives way (its tooltip has it whole).
    const ImGuiStyle& st = ImGui::GetStyle();
    // The Apply button needs both an offer in the text and a scale to apply. The width kept free
    // for the buttons below depends on the same flag.
    const bool apply_shown = banner.offer && can_apply;
    float buttons = ImGui::CalcTextSize("Ignore").x + 2 * st.FramePadding.x + st.ItemSpacing.x;
    if (apply_shown) buttons += ImGui::CalcTextSize("Apply").x + 2 * st.FramePadding.x + st.ItemSpacing.x;
    const std::string body = PlaylistViewDetail::Ellipsize(
        banner.question, [](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x; },
        std::max(0.0f, ImGui::GetContentRegionAvail().x - buttons));
    ImGui::TextUnformatted(body.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", banner.question.c_str());
    ImGui::SameLine();
    if (apply_shown) {
      if (ImGui::Button("Apply##RamFit")) {
        // Only raises a flag; nothing is rescaled here. The banner is hidden at once and does not
        // wait for the result.
        g_ram_fit_apply_requested.store(true);
        g_ram_fit_banner_dismissed.store(true);
      }
      last.banner_apply = LastItemRect();
      ImGui::SameLine();
    }
    if (ImGui::Button("Ignore##RamFit")) {
      g_ram_fit_banner_dismissed.store(true);
      // Offers ignored stay silent across runs; a clip that does not fit whole still says so.
      if (!banner.short_ && Services().dismiss_ram_fit_notice) Services().dismiss_ram_fit_notice();
    }
    last.banner_ignore = LastItemRect();
  }
  ImGui::EndChild();
  // The lower corner is known only after EndChild, when the child has become the last item; the
  // upper one was taken from the cursor beforehand.
  const ImVec2 b = ImGui::GetItemRectMax();
  last.banner = SessionUiRect{a.x, a.y, b.x, b.y, true};
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

// The skinned header: title, summary and the four buttons; its result is
// kept for the status and applied here.
void SkinnedHeader(PlaylistUiLast& last) {
  const float s = EmptyStateScale();
  PlaylistHeaderModel model;
  model.scale = s;
  model.font = DefaultBrandLockupFonts().semibold;
  model.label_font = g_section_label_font;
  model.title = last.title;
  model.summary = last.summary;
  if (Services().save_chord) model.save_chord = Services().save_chord();
  std::atomic<bool>* continuous = Services().continuous;
  model.continuous = continuous && continuous->load();
  PlaylistHeaderHooks hooks;
  // Passes in the same items as the plain theme's Add popup, so both headers offer the same
  // entries.
  hooks.draw_add_menu = [] { DrawPlaylistAddMenuItems(true); };
  const PlaylistHeaderOutput out = DrawPlaylistHeader(model, hooks, ImGui::GetContentRegionAvail().x);
  // Stored before the actions run. SettleLeftPopupOpen later reads the menu flags from this copy.
  last.header = out;
  if (out.save) {
    if (Services().request_save_action) Services().request_save_action();
    else SavePlaylistNowOrChoose(nullptr, false, nullptr);
  }
  if (out.save_as) SavePlaylistAsDialog();
  // The header reports only that a toggle was asked for, so the new value is made here from the
  // current one.
  if (out.toggle_continuous && continuous) continuous->store(!continuous->load());
  ImGui::Dummy(ImVec2(0, std::round(6 * s)));
  // Handled after the header is fully drawn, since each of these may open a dialog or empty the
  // list.
  if (out.open_play) RunOpenAndPlayDialog(Services());
  if (out.clear) ClearPlaylistOrAsk();
}

}  // namespace

// One menu body for three places. The essential form sets its own order whatever add_button says,
// and add_button alone decides whether Clear Playlist follows at the end. An import chosen here is
// run after the first three entries are drawn.
void DrawPlaylistAddMenuItems(bool add_button, bool essential) {
  // Kinds 0 open, 1 add media, 2 add folder, in the order of each form.
  static const int kEssential[] = {1, 0, 2}, kAddButton[] = {1, 2, 0}, kContext[] = {0, 1, 2};
  const int* order = essential ? kEssential : (add_button ? kAddButton : kContext);
  PlaylistRowAction chosen = PlaylistRowAction::None;
  PlaylistAddMenuLast& drawn = g_playlist_add_menu_last;
  // Menus drawn more than once in a frame add to the same record; only the first of a new frame
  // empties it.
  if (drawn.frame != ImGui::GetFrameCount()) {
    drawn.frame = ImGui::GetFrameCount();
    drawn.entries.clear();
  }
  auto note = [&drawn](const char* label) {
    SessionUiRect r;
    SessionUiLastItemRect(r);
    drawn.entries.emplace_back(label, r);
  };
  for (int i = 0; i < 3; ++i) {
    const int kind = order[i];
    const char* label = kind == 0   ? "Open File or Sequence..."
                        : kind == 1 ? (essential ? "Add Media..." : "Add Videos / Image Sequences...")
                                    : "Add Folder...";
    // Kinds 0, 1 and 2 become the action values 1, 2 and 3. The enum therefore has to keep open,
    // add media and add folder at these values and in this order.
    if (ImGui::MenuItem(label)) chosen = static_cast<PlaylistRowAction>(kind + 1);
    note(label);
  }
  // Called in each frame the menu is open, mostly with None, so RunPlaylistImport has to treat
  // None as nothing to do.
  RunPlaylistImport(Services(), chosen);
  if (ImGui::MenuItem("Import Shot List...")) ImportShotListDialog();
  // Greyed out when no row lacks its media. The rows are looked up again while the menu is open,
  // so a relink shows at once.
  if (ImGui::MenuItem("Relink Missing Media...", nullptr, false, !g_playlist.MissingRows().empty())) OpenRelinkWindow();
  bool relative = g_playlist.paths_relative;
  if (ImGui::MenuItem("Save Paths Relative to the Playlist File", nullptr, &relative)) g_playlist.paths_relative = relative;
  ImGui::Separator();
  std::atomic<bool>& detect = SequenceLogic::AutoDetectSequenceSetting();
  bool on = detect.load();
  if (ImGui::MenuItem("Auto-Detect Sequence", nullptr, &on)) {
    // The setting is changed first, then the session is saved, so the saved configuration can hold
    // the new value.
    detect.exchange(on);
    if (Services().save_session_config) Services().save_session_config();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Ticked: a numbered image you add (dropped, opened, or given to the player) brings in its whole\nsequence "
        "as one shot.\nUnticked: every image you add is a shot of its own, one frame long.\nThe shots already in "
        "the playlist keep what they were added as.");
  if (add_button) return;
  ImGui::Separator();
  if (ImGui::MenuItem("Clear Playlist")) ClearPlaylistOrAsk();
}

void DrawPlaylistRowMenuFor(int32_t row) { DrawPlaylistRowMenu(row); }

// Gives -1 unless a playlist row is being dragged. The type and the size are both checked, because
// other drags use the same global payload.
int32_t DraggedPlaylistRow() {
  const ImGuiPayload* p = ImGui::GetDragDropPayload();
  if (!p || p->DataFrameCount == -1 || !p->IsDataType("PLAYLIST_ITEM") || p->DataSize != sizeof(int32_t)) return -1;
  int32_t row = -1;
  // The payload is an untyped byte buffer, so the index is copied out and not read through a cast
  // pointer.
  std::memcpy(&row, p->Data, sizeof row);
  return row;
}

// Paints up to three lines straight into the draw list: name with badge, detail, RAM fit. It adds
// no ImGui item and does not move the cursor, so the row's Selectable is still the last item
// afterwards. Returns the name as shown, which may be cut.
std::string DrawPlaylistRowText(const PlaylistRowTextModel& m, ImVec2 pos, float name_width, float fit_width,
                                float line_gap) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  const float name_px = std::round(13 * s), detail_px = std::round(12 * s), fit_px = std::round(11 * s);
  const float badge_px = std::round(10 * s), pad = std::round(6 * s);
  // Makes a measuring function for one pixel size. The text is drawn at sizes other than the
  // current font size, so ImGui::CalcTextSize would give the wrong widths.
  auto width_at = [&](float px) {
    return [font, px](const std::string& t) { return font->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x; };
  };
  const ImU32 text_col = ThemeU32(ThemeRole::text);
  const ImU32 secondary = ThemeU32(ThemeRole::text_secondary);
  const ImU32 muted = ThemeU32(ThemeRole::text_muted);
  // The plain theme colours the fit words one by one.
  auto word = [&](PlaylistTextRole role) {
    return m.legacy_colours ? ImU32(PlaylistSecondaryTextColor(m.is_current, role)) : muted;
  };
  // The order decides: streamed wins over unmeasured, and both win over how the tier was chosen.
  const PlaylistTextRole tier_role = m.state == RowFitState::Streamed     ? PlaylistTextRole::Streamed
                                     : m.state == RowFitState::Unmeasured ? PlaylistTextRole::Unmeasured
                                     : m.auto_tier                        ? PlaylistTextRole::TierAuto
                                                                          : PlaylistTextRole::TierFixed;
  float room = name_width;
  const float badge_w = width_at(badge_px)(m.badge);
  const bool badge = m.is_current && !m.badge.empty();
  // The badge takes its room before the name is cut, so it stays visible behind a long name. At
  // scale 1 a badge text 40 wide costs 2 * 6 + 40 + 8 = 60, which leaves 140 of 200 for the name.
  if (badge) room -= 2 * pad + badge_w + std::round(8 * s);
  bool cut = false;
  const std::string name = PlaylistViewDetail::Ellipsize(m.name, width_at(name_px), std::max(0.0f, room), &cut);
  dl->AddText(font, name_px, pos, text_col, name.c_str());
  const float name_w = width_at(name_px)(name);
  // The tip carries the whole name, and only when the row had to cut it.
  if (cut) TipOver(pos, ImVec2(pos.x + name_w, pos.y + name_px), m.name);
  if (badge) {
    const float x = std::round(pos.x + name_w + std::round(8 * s));
    const float y = std::round(pos.y + (name_px - badge_px) / 2 - std::round(s));
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + badge_w + 2 * pad, y + badge_px + 2 * std::round(s)),
                      ThemeU32(ThemeRole::accent), std::round(4 * s));
    dl->AddText(font, badge_px, ImVec2(x + pad, y + std::round(s)), ThemeU32(ThemeRole::primary_fg), m.badge.c_str());
  }
  float y = pos.y + name_px + line_gap;
  const std::string detail = PlaylistViewDetail::Ellipsize(m.detail, width_at(detail_px), name_width);
  dl->AddText(font, detail_px, ImVec2(pos.x, y), secondary, detail.c_str());
  y += detail_px + line_gap;
  if (m.has_fit || m.session_active) {
    const ImVec2 clip_a(pos.x, y), clip_b(pos.x + std::max(0.0f, fit_width), y + fit_px + std::round(2 * s));
    // This line is clipped at its edge, not shortened with an ellipsis, because it is made of
    // separately coloured pieces. Intersecting with the current clip keeps it inside the scrolling
    // list as well.
    dl->PushClipRect(clip_a, clip_b, true);
    float x = pos.x;
    // Draws one piece and moves x on by its width, so the order of the calls is the order on
    // screen. The hover area ends at the clip edge, so a hidden part shows no tip.
    auto piece = [&](const std::string& t, ImU32 col, const std::string& tip) {
      const float w = width_at(fit_px)(t);
      dl->AddText(font, fit_px, ImVec2(x, y), col, t.c_str());
      TipOver(ImVec2(x, y), ImVec2(std::min(x + w, clip_b.x), y + fit_px), tip);
      x += w;
    };
    if (m.has_fit) {
      const float r = std::round(0.36f * fit_px);
      dl->AddCircleFilled(ImVec2(x + r, std::round(y + fit_px / 2)), r, FitDotColour(m.state), 16);
      TipOver(ImVec2(x, y), ImVec2(x + 2 * r, y + fit_px), m.dot_tip);
      x += 2 * r + std::round(8 * s);
      piece(m.tier, word(tier_role), m.tier_tip);
      piece(" · ", muted, "");
      piece(m.weight, word(tier_role), m.weight_tip);
      if (m.show_in_ram) {
        piece(" · ", muted, "");
        piece(m.in_ram, word(m.state == RowFitState::InRam ? PlaylistTextRole::InRamFull : PlaylistTextRole::InRamPartial),
              m.dot_tip);
      }
      if (m.session_active) x += std::round(8 * s);
    }
    if (m.session_active)
      piece(m.upload_text,
            word(m.upload_text == "uploaded"    ? PlaylistTextRole::UploadReady
                 : m.upload_text == "uploading" ? PlaylistTextRole::Uploading
                                                : PlaylistTextRole::UploadPending),
            m.upload_tip);
    dl->PopClipRect();
  }
  return name;
}

void OpenPlaylistFolders(const std::vector<std::string>& folders) {
  int32_t failed = 0;
  // One folder that fails does not stop the others. Failures are counted, so the user gets a
  // single notice for the whole batch.
  for (const std::string& f : folders)
    if (!OpenExplorerAt(f)) ++failed;
  if (failed > 0 && g_content_notice_sink)
    g_content_notice_sink(std::to_string(failed) + " folder(s) could not be opened: the desktop's file manager "
                          "(xdg-open) did not start.");
  LogMsg("[Playlist] opened " + std::to_string(folders.size()) + " folder(s) of the shots picked");
}

// When nothing in the review has changed the answer is 0, even if rows hold notes. Otherwise each
// row with notes, drawings or a status other than 0 counts, changed or not: two rows with notes
// and one merely approved give 3.
int32_t RowsWithUnsavedWork(const std::vector<PlaylistItem>& rows, bool review_changed) {
  if (!review_changed) return 0;
  int32_t n = 0;
  for (const PlaylistItem& r : rows) {
    const MediaNotesTally t = RowMenuNotesTally(r);
    if (t.notes + t.drawings > 0 || r.status != 0) ++n;
  }
  return n;
}

// Clears at once when no unsaved work is at stake. Otherwise it only leaves the count, and the
// list stays untouched until ClearPlaylistQuestion is confirmed.
void ClearPlaylistOrAsk() {
  const int32_t n = RowsWithUnsavedWork(g_playlist.GetItemsCopyForViews(), g_review_dirty.dirty.load());
  if (n > 0) g_playlist_clear_ask = n;
  else ClearFromMenu();
}

// The answer settled last. It can be read at any point of a frame, even before the popups of that
// frame are drawn.
bool g_left_popup_open_cache = false;

// Has to run after the panel has drawn in the same frame. It compares frame numbers, so an earlier
// call would find no popup and settle on false.
void SettleLeftPopupOpen() {
  const int frame = ImGui::GetFrameCount();
  bool open = g_left_popup_seen_frame == frame;
  for (const PlaylistUiLast& r : g_playlist_ui_last)
    if (r.frame == frame && (r.header.add_menu_open || r.header.save_menu_open || r.header.more_menu_open)) open = true;
  g_left_popup_open_cache = open;
}

// Replaces the whole set, so a callback missing from the new one is gone even if an earlier set
// had it.
void InstallPlaylistWindowServices(PlaylistRowServices services) { Services() = std::move(services); }
const PlaylistRowServices& PlaylistWindowServices() { return Services(); }

// Gives one flag per status, in the same order. Filter numbers are not status numbers: with
// statuses 0, 1, 2, filter 2 gives false, false, true, and filter 3 gives false, true, false. An
// unknown filter shows everything.
std::vector<bool> PlaylistRowsShown(const std::vector<int>& statuses, int filter) {
  std::vector<bool> shown;
  shown.reserve(statuses.size());
  for (int s : statuses) {
    switch (filter) {
      case 1: shown.push_back(s == 0); break;
      case 2: shown.push_back(s == 2); break;
      case 3: shown.push_back(s == 1); break;
      default: shown.push_back(true); break;
    }
  }
  return shown;
}

// Counts from 1 and falls back from the display name to the file name: index 0 with the path
// "/a/b.mov" gives "1. b.mov". Both kinds of slash are accepted. An empty path, or one ending in a
// slash, gives "(no media)".
std::string PlaylistRowLine(int index, const std::string& display_name, const std::string& path) {
  std::string name = display_name;
  if (name.empty()) {
    const size_t slash = path.find_last_of("/\\");
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  if (name.empty()) name = "(no media)";
  return std::to_string(index + 1) + ". " + name;
}

void DrawPlaylistPanelBody() {
  // This reference is written to until the function ends, so nothing called from here may ask
  // PlaylistUiLastHere for another window's record.
  PlaylistUiLast& last = PlaylistUiLastHere("Playlist", ImGui::GetFrameCount());
  const bool skinned = Services().skinned && Services().skinned();
  last.skinned = skinned;
  if (!skinned) PlainHeaderButtons(last.header);
  if (!skinned) {
    last.radios = true;
    for (int i = 0; i < 4; ++i) {
      // A narrow panel wraps the filters rather than cutting the last ones off.
      if (i > 0) {
        const ImGuiStyle& st = ImGui::GetStyle();
        const float w = ImGui::GetFrameHeight() + st.ItemInnerSpacing.x + ImGui::CalcTextSize(kPlaylistChipLabels[i]).x;
        const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetItemRectMax().x + st.ItemSpacing.x + w <= right_edge) ImGui::SameLine();
      }
      if (ImGui::RadioButton(kPlaylistChipLabels[i], g_playlist_filter == i)) g_playlist_filter = i;
      last.radio_rects[i] = LastItemRect();
    }
  }
  last.title = PlaylistTitleOf(g_current_playlist_path);
  {
    std::vector<PlaylistClipLength> lengths;
    {
      // Two fields a row: read in place rather than copying every row each frame.
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      for (size_t i = 0; i < g_playlist.size(); ++i) {
        const PlaylistItem& r = g_playlist[i];
        lengths.push_back(PlaylistClipLength{r.duration_frames, PlaylistRowRate(r.target_fps_idx, r.custom_fps)});
      }
    }
    last.summary = PlaylistSummary(lengths).text;
  }
  if (skinned) {
    SkinnedHeader(last);
  } else {
    ImGui::TextUnformatted(last.title.c_str());
    ImGui::TextDisabled("%s", last.summary.c_str());
  }
  static char search[256] = "";  // the search field's text, kept for the run
  if (skinned) {
    const float ui_scale = EmptyStateScale();
    // The chips share the search field's line when it keeps its minimum width.
    PlaylistChipsModel chips;
    chips.filter = g_playlist_filter;
    // These counts are still those of the previous frame; they are taken anew further down, after
    // the search field has been read.
    chips.shown = g_playlist_ui_shown;
    chips.total = g_playlist_ui_total;
    const PlaylistTextMeasure measure = [](const std::string& t, float px) {
      return ImGui::GetFont()->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x;
    };
    const PlaylistChipsPlan plan = PlanPlaylistChips(PlaylistChipWidths(chips, measure),
                                                     PlaylistChipLabelWidth(chips, measure),
                                                     ImGui::GetContentRegionAvail().x, chips.scale);
    const ImVec2 field = ImGui::GetCursorScreenPos();
    ImGui::SetNextItemWidth(plan.search_width);
    PushPlaylistSearchSkin(ui_scale);
    ImGui::InputTextWithHint("##SearchPlaylist", "Search shots...", search, sizeof search);
    const bool editing = ImGui::IsItemActive();
    // ImGui drops the focus of a text field on Escape, so "just deactivated while Escape is
    // pressed" means the user left it with that key. The search is then emptied.
    const bool left_with_escape =
        ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    last.search = PopPlaylistSearchSkin(ui_scale, search[0] == '\0' && !editing);
    if (left_with_escape) search[0] = '\0';
    // The clear button sits inside the field and moves the cursor, so the position is saved and
    // put back.
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    SkinSearchClear("##SearchPlaylistClear", search, ui_scale, ImVec2(last.search.x0, last.search.y0),
                    ImVec2(last.search.x1, last.search.y1));
    ImGui::SetCursorScreenPos(keep);
    // Taken after Escape and the clear button have had their chance to empty the buffer, so the
    // status reports the text that filters the rows below.
    g_playlist_search = search;
    const float top = plan.inline_row ? field.y : ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y;
    last.chips = DrawPlaylistChips(chips, plan, field.x, top);
    last.chips_inline = plan.inline_row;
    // Set before the rows are filtered, so a clicked chip changes the list in this same frame.
    if (last.chips.clicked >= 0) g_playlist_filter = last.chips.clicked;
  } else {
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##SearchPlaylist", "Search shots...", search, sizeof search);
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) search[0] = '\0';
    last.search = LastItemRect();
    g_playlist_search = search;
  }
  ImGui::Separator();

  // The panel draws from a copy, so the list can change meanwhile. Indices into it are positions
  // in the playlist at this moment, and they are what the requests gathered below refer to.
  std::vector<PlaylistItem> rows = g_playlist.GetItemsCopyForViews();
  const std::string query = PlaylistSearchQuery(search);
  std::vector<bool> shown(rows.size(), true);
  for (size_t i = 0; i < rows.size(); ++i) shown[i] = PlaylistRowShown(rows[i], query, g_playlist_filter);
  g_playlist_ui_total = static_cast<int32_t>(rows.size());
  g_playlist_ui_shown = static_cast<int32_t>(std::count(shown.begin(), shown.end(), true));
  // A drop position is a place in the full list. With rows hidden, the gap the user sees would not
  // say where the row should go, so dragging is off.
  g_playlist_ui_drag_allowed = g_playlist_ui_shown == g_playlist_ui_total;
  KeepPickOnTheShotFollowed();
  const int32_t current = g_current_playlist_idx.load();
  // Copied under its lock once, so all rows, the banner flag and the footer of this frame work
  // with the same figures and the lock is not held while drawing.
  RamFitSnapshot fit_now;
  {
    std::lock_guard<std::mutex> lk(g_ram_fit_mut);
    fit_now = g_ram_fit;
  }
  const ImGuiIO& io = ImGui::GetIO();
  // Clicks and drops are only noted while rows are drawn and are carried out after EndChild.
  // Loading or moving a row halfway would leave the copy and the shown flags out of step with the
  // list.
  int32_t pick_now = -1, show_now = -1, load_again = -1;
  WaitingPick pick_waited;
  int32_t move_from = -1, move_to = -1;
  const float ui_s = EmptyStateScale();
  // The list scrolls in its own child; the status buttons and the footer stay below it.
  const PlaylistStatusTally& tally = PlaylistStatusCountsNow();
  PlaylistFooterModel footer;
  footer.scale = ui_s;
  footer.counts[0] = tally.pending;
  footer.counts[1] = tally.approved;
  footer.counts[2] = tally.not_approved;
  // Converts bytes with 2^30, so 3221225472 bytes read as 3.0.
  footer.need_gb = static_cast<double>(fit_now.estimated_bytes) / 1073741824.0;
  footer.available_gb = static_cast<double>(fit_now.budget_bytes) / 1073741824.0;
  footer.over = fit_now.budget_bytes < fit_now.estimated_bytes;
  footer.unmeasured = fit_now.unmeasured_count;
  const MemoryBudget::RamFitBannerText banner = RamFitBannerNow();
  const bool banner_shown = RamFitBannerShown(banner);
  // Above the list, where a short panel still shows it.
  DrawRowProbesLine(last);
  // Adds up what is drawn under the list: banner, status buttons and footer. The list gets the
  // rest, so a change in height further down has to be made here too, or the panel starts to
  // scroll.
  float bottom = banner_shown ? ImGui::GetStyle().ItemSpacing.y + RamFitBannerHeight() : 0.0f;
  if (!rows.empty()) {
    const ImGuiStyle& st = ImGui::GetStyle();
    bottom += 2 * st.ItemSpacing.y + (Services().status_buttons_height ? Services().status_buttons_height() : 0.0f);
    if (skinned) {
      const PlaylistTextMeasure measure = [](const std::string& t, float px) {
        return ImGui::GetFont()->CalcTextSizeA(px, 1e9f, 0.0f, t.c_str()).x;
      };
      const int32_t n = PlaylistFooterLines(footer, ImGui::GetContentRegionAvail().x, measure);
      bottom += n * std::round(12 * ui_s) + std::round(36 * ui_s) + (n == 2 ? std::round(4 * ui_s) : 0.0f);
    } else {
      bottom += 2 * ImGui::GetTextLineHeightWithSpacing() + st.ItemSpacing.y + 2.0f;
    }
  }
  // A short panel keeps two rows of list and scrolls as a whole instead.
  float list_h = ImGui::GetContentRegionAvail().y - bottom;
  if (!rows.empty()) {
    const PlaylistRowLayout probe = PlanPlaylistRowLayout(ImGui::GetContentRegionAvail().x, ui_s,
                                                          ImGui::GetTextLineHeight(), skinned ? StatusPillSize().x : 0,
                                                          skinned ? StatusTagBox(0).x : 0);
    // The minimum follows the rows really shown: with one match the list keeps one row, with none
    // just the padding.
    const float shown_rows = static_cast<float>(std::min<int32_t>(g_playlist_ui_shown, 2));
    list_h = std::max(list_h, shown_rows * probe.pitch + ImGui::GetStyle().WindowPadding.y);
  }
  // ImGui reads a child height of 0 as "all the room left" and a negative one as "all but that
  // much", so the height is kept at 1 or more; otherwise the status buttons and the footer would
  // be pushed out.
  ImGui::BeginChild("PlaylistList", ImVec2(0, std::max(list_h, 1.0f)), false);
  const float line_h = ImGui::GetTextLineHeight();
  const float list_w = ImGui::GetContentRegionAvail().x;
  const float full_pill_w = skinned ? StatusPillSize().x : 0.0f;
  const int32_t screen_frames = Services().current_frames ? Services().current_frames() : 0;
  const int32_t screen_frame = Services().current_frame ? Services().current_frame() : 0;
  const bool list_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) ||
                            ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
  // Only the rows in view are drawn; the others keep the place their list
  // position gives them. The row the mouse holds and the row whose menu is
  // open are drawn wherever they are, so they stay alive out of view.
  std::vector<int32_t> pl_rows;
  pl_rows.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    if (shown[i]) pl_rows.push_back(static_cast<int32_t>(i));
  // One layout stands for the whole list, since the clipper needs a single pitch. It takes the tag
  // width of status 0; draw_row plans again with the row's own tag, and the height must come out
  // the same.
  const PlaylistRowLayout even = PlanPlaylistRowLayout(list_w, ui_s, line_h, full_pill_w,
                                                       skinned ? StatusTagBox(0).x : 0.0f);
  const ImVec2 list_top = ImGui::GetCursorScreenPos();
  // Sized once for all shown rows and not resized afterwards, so draw_row can be handed references
  // to its elements.
  last.rows.assign(pl_rows.size(), PlaylistUiRowLast());
  int32_t forced[2] = {-1, -1};
  for (size_t k = 0; k < pl_rows.size(); ++k) {
    const int32_t i = pl_rows[k];
    PlaylistUiRowLast& planned = last.rows[k];
    planned.index = i;
    planned.status = rows[static_cast<size_t>(i)].status;
    planned.playing = i == current;
    // With a pitch of 60 the fourth shown row starts 180 below the top. Rows in view later
    // overwrite this planned box with the one really drawn.
    const float y0 = list_top.y + static_cast<float>(k) * even.pitch;
    planned.box = SessionUiRect{list_top.x, y0, list_top.x + list_w, y0 + even.row_h, true};
    if (i == g_pl_held_row) forced[0] = static_cast<int32_t>(k);
    if (i == g_pl_menu_row) forced[1] = static_cast<int32_t>(k);
  }
  int32_t held_now = -1, menu_now = -1;
  // i is the position in the playlist, number the position among the shown rows. With a filter on,
  // the third visible row may be number 3 and index 7; actions use the index, the number is only
  // painted.
  auto draw_row = [&](size_t i, int32_t number, PlaylistUiRowLast& row) {
    const PlaylistItem& r = rows[i];
    // The pick is kept by path, so two rows of the same file light up together, and a row without
    // media never does.
    const bool picked = !r.path.empty() && g_playlist_picked_set.count(r.path) > 0;
    const bool playing = static_cast<int32_t>(i) == current;
    PlaylistItem named = r;
    // Works on a copy, so the list's own name is untouched. The skinned row then cuts at the first
    // ". ", which is the one after the number: "12. shot" becomes "shot", and a name with dots of
    // its own stays whole.
    named.display_name = PlaylistRowLine(static_cast<int>(i), r.display_name, r.path);
    // The skinned row has its number in a column of its own.
    if (skinned) named.display_name = named.display_name.substr(named.display_name.find(". ") + 2);
    PlaylistRowFit fit = RamFitRowFor(fit_now, r.path);
    if (Services().resident_frames) fit.resident_frames = Services().resident_frames(r.path);
    else fit.found = false;  // without the cache's count the line would guess
    PlaylistRowTextModel text =
        PlaylistRowTextModelFor(named, playing, fit, fit_now.budget_bytes, false, skinned ? ui_s : 1.0f, even.compact);
    text.legacy_colours = !skinned;
    if (g_playlist.IsMediaMissing(r.path)) text.detail = PlaylistRowDetail(r, true);
    // Clamped because a status outside 0 to 2 would ask for a tag that RowStatusPill does not draw
    // either.
    const float tag_w = skinned ? StatusTagBox(std::clamp(r.status, 0, 2)).x : 0.0f;
    const PlaylistRowLayout L = PlanPlaylistRowLayout(list_w, ui_s, line_h, full_pill_w, tag_w);
    // The widgets of each row share the same names, so the index on the ID stack is what keeps
    // their states and popups apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    // Without vertical spacing the row takes exactly its planned height. The gap between rows is
    // added by the Dummy at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // Overlap is allowed because the status pill is a button laid on top of this one; otherwise
    // the row would swallow its clicks.
    ImGui::Selectable("##row", picked, ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, L.row_h));
    // Remembered for the next frame, when the row is drawn even if it has scrolled out of view.
    // Its release is then still handled and the waiting pick is not left hanging.
    if (ImGui::IsItemActive()) held_now = static_cast<int32_t>(i);
    ImGui::PopStyleVar();
    {
      // A press picks an unpicked row at once; a picked row waits for the
      // release, so a drag of several picked rows keeps them. The viewer
      // shows the row at the release, unless the mouse travelled.
      const int32_t idx = static_cast<int32_t>(i);
      // While something is being dragged, hovering a row is not a click on it.
      const bool hit_hovered = ImGui::IsItemHovered() && ImGui::GetDragDropPayload() == nullptr;
      if (hit_hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) load_again = idx;
      if (hit_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        if (picked) {
          g_pick_wait = {idx, io.KeyCtrl, io.KeyShift};
        } else {
          pick_now = idx;
        }
        // With Ctrl or Shift the click changes the pick only, so no row is queued for loading.
        g_show_wait = io.KeyCtrl || io.KeyShift ? -1 : idx;
      }
      const float threshold = io.MouseDragThreshold;
      // Both sides are squared, which saves a root: with a threshold of 6, the pointer may have
      // strayed 6 pixels at most, 36 squared.
      const bool still = io.MouseDragMaxDistanceSqr[0] <= threshold * threshold;
      if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        // At the release the row's own controls (pill, texts) may take the
        // hover from the hit area: the row counts as long as the pointer is on it.
        const bool on_row = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                            ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()) &&
                            ImGui::GetDragDropPayload() == nullptr;
        if (g_pick_wait.row == idx) {
          if (still && on_row) pick_waited = g_pick_wait;
          // Reset whether or not the click counted, so a drag or a release elsewhere does not fire
          // later.
          g_pick_wait.row = -1;
        }
        if (g_show_wait == idx) {
          if (still && on_row && idx != current) show_now = idx;
          g_show_wait = -1;
        }
      }
    }
    // Read now, since the pill and the closing Dummy become the last item later on.
    const SessionUiRect box = LastItemRect();
    RowDragAndDrop(static_cast<int32_t>(i), named.display_name, g_playlist_ui_drag_allowed, &move_from, &move_to);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cy = std::round(top_left.y + L.row_h / 2);
    if (playing) {
      dl->AddRectFilled(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ThemeU32A(ThemeRole::accent, 26),
                        std::round(8 * ui_s));
      dl->AddRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), ThemeU32A(ThemeRole::accent, 102),
                  std::round(8 * ui_s), 0, std::max(1.0f, std::round(ui_s)));
    }
    // Number column: the position in the shown list, a play mark on the row on screen.
    const float ncx = top_left.x + L.pad + L.number_w / 2;
    if (playing) {
      const float t = std::round(9 * ui_s);
      dl->AddTriangleFilled(ImVec2(ncx - 0.4f * t, cy - 0.55f * t), ImVec2(ncx + 0.6f * t, cy),
                            ImVec2(ncx - 0.4f * t, cy + 0.55f * t), ThemeU32(ThemeRole::accent));
    } else {
      char num[16];
      // At least two digits, so 7 shows as 07 and 123 as it is.
      std::snprintf(num, sizeof num, "%02d", number);
      ImFont* nf = g_section_label_font ? g_section_label_font : ImGui::GetFont();
      const float px = std::round(12 * ui_s);
      const ImVec2 ns = nf->CalcTextSizeA(px, 1e9f, 0.0f, num);
      dl->AddText(nf, px, ImVec2(std::round(ncx - ns.x / 2), std::round(cy - ns.y / 2)), ThemeU32(ThemeRole::text_muted),
                  num);
    }
    // The thumbnail follows the mouse across it, else shows the frame last scrubbed.
    const ImVec2 th0(top_left.x + L.thumb_x, std::round(cy - L.thumb_h / 2)), th1(th0.x + L.thumb_w, th0.y + L.thumb_h);
    PlaylistThumbFacts tf;
    tf.frames = r.duration_frames;
    tf.is_current = playing;
    tf.hovered = list_hovered && ImGui::IsMouseHoveringRect(th0, th1);
    tf.mouse_x = io.MousePos.x - th0.x;
    tf.thumb_w = L.thumb_w;
    // Scrubbed frames are kept by path, so a row finds its frame again after a reorder, and rows
    // of the same file share one.
    const auto stored = g_pl_last_scrubbed_frames.find(r.path);
    tf.has_stored = stored != g_pl_last_scrubbed_frames.end();
    tf.stored = tf.has_stored ? stored->second : 0;
    tf.current_frame = screen_frame;
    tf.current_frames = screen_frames;
    bool scrubbing = false;
    const int32_t shown_frame = PlaylistThumbFrame(tf, &scrubbing);
    if (scrubbing) g_pl_last_scrubbed_frames[r.path] = shown_frame;
    const int32_t ask = PlaylistThumbAskFrame(shown_frame, r.duration_frames, r.is_video);
    // A lasting empty map, so the reference below always has something to refer to and the
    // thumbnails need not be copied.
    static const std::map<int32_t, uint32_t> kNoThumbs;
    const auto layer0 = r.timeline_thumbnails.find(0);
    const std::map<int32_t, uint32_t>& thumbs = layer0 != r.timeline_thumbnails.end() ? layer0->second : kNoThumbs;
    const bool exact = thumbs.count(ask) > 0;
    // A request goes out only when the exact frame is missing and the row has media and at least
    // one frame. The ask-once test comes last, so it is reached only when a request would really
    // be sent; without it each frame would queue another.
    if (!exact && !r.path.empty() && r.duration_frames >= 1 && PlaylistThumbAskOnce(r.path, ask, 0)) {
      TimelineThumbnailRequest req;
      req.path = r.path;
      req.track = 200 + static_cast<int32_t>(i);
      req.frame = ask;
      req.is_video = r.is_video;
      req.layer = 0;
      req.row = static_cast<int32_t>(i);
      req.item = ThumbnailGradingSnapshot(r);
      timeline_thumbnail_request_queue.enqueue(std::move(req));
    }
    // Until the exact frame arrives, the nearest one or the row's general thumbnail is shown; 0
    // means there is no texture, and the placeholder is drawn.
    const uint32_t tex = PickThumbnailNearestFrame(thumbs, ask, r.thumbnail_texture);
    if (tex != 0) {
      // The texture name is 32 bits wide and ImGui's handle may be a pointer, so it is widened
      // through intptr_t first.
      dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), th0, th1);
    } else {
      dl->AddRectFilled(th0, th1, ThemeU32(ThemeRole::thumb_placeholder), 3.0f);
      dl->AddText(ImVec2(th0.x + 0.4f * L.thumb_w, top_left.y + (L.row_h - line_h) / 2),
                  ImGui::GetColorU32(ImGuiCol_TextDisabled), "...");
    }
    // The bar under the thumbnail: how far the scrub is, else how much of the clip is in RAM.
    const PlaylistThumbBar bar = PlaylistThumbBarFor(scrubbing, shown_frame, r.duration_frames, fit.found,
                                                     fit.streamed, fit.measured, fit.resident_frames);
    // Never thinner than a pixel, so the bar does not vanish at a small scale.
    const float bar_h = std::max(1.0f, std::round(3 * ui_s));
    dl->AddRectFilled(ImVec2(th0.x, th1.y - bar_h), th1, ThemeU32(ThemeRole::border));
    if (bar.filled) {
      const ThemeRole fill = bar.scrub ? ThemeRole::thumb_scrub_fill
                                       : RowFitStateRole(RowFitStateOf(fit, r.duration_frames, fit_now.budget_bytes));
      dl->AddRectFilled(ImVec2(th0.x, th1.y - bar_h), ImVec2(th0.x + L.thumb_w * bar.fraction, th1.y), ThemeU32(fill));
    }
    if (scrubbing && r.duration_frames >= 1) {
      // Frames count from 0 inside and from 1 on screen: frame 0 of 120 reads "1/120".
      const std::string badge = std::to_string(shown_frame + 1) + "/" + std::to_string(r.duration_frames);
      ImFont* bf = g_section_label_font ? g_section_label_font : ImGui::GetFont();
      const float px = std::round(10 * ui_s), in = std::round(2 * ui_s), bp = std::round(3 * ui_s);
      const ImVec2 bs = bf->CalcTextSizeA(px, 1e9f, 0.0f, badge.c_str());
      const ImVec2 b1(th1.x - in, th1.y - in - bar_h), b0(b1.x - bs.x - 2 * bp, b1.y - bs.y - 2 * bp);
      dl->AddRectFilled(b0, b1, ThemeU32(ThemeRole::thumb_badge_bg), bp);
      dl->AddText(bf, px, ImVec2(b0.x + bp, b0.y + bp), ThemeU32(ThemeRole::thumb_badge_text), badge.c_str());
    }
    // Text (and, below it on a narrow panel, the pill) centred on the row.
    const float block_h = L.text_block_h + (L.pill_beside || !skinned ? 0.0f : std::round(4 * ui_s) + L.pill_h);
    // The text is centred together with the pill when that sits below it. With a text block of 44,
    // a pill of 26 and scale 1, the block is 44 + 4 + 26 = 74 and starts 37 above the middle.
    const float text_top = std::round(cy - block_h / 2);
    const float text_w = skinned ? L.text_w : std::max(0.0f, list_w - L.text_x - L.pad);
    DrawPlaylistRowText(text, ImVec2(top_left.x + L.text_x, text_top), text_w, text_w,
                        std::round(4 * ui_s));
    // Has to come before the pill: the context popup attaches to the last item, which is still the
    // row itself. After the pill, a right click on the rest of the row would no longer open it.
    if (ImGui::BeginPopupContextItem("PlaylistContext")) {
      menu_now = static_cast<int32_t>(i);
      NoteLeftPopupOpen();
      DrawPlaylistRowMenu(static_cast<int32_t>(i));
      ImGui::EndPopup();
    }
    // Drops the planned values, so the status reports what was drawn and nothing guessed from the
    // list position.
    row = PlaylistUiRowLast();
    row.index = static_cast<int32_t>(i);
    row.drawn = true;
    row.status = r.status;
    row.box = box;
    row.thumb = SessionUiRect{th0.x, th0.y, th1.x, th1.y, true};
    if (skinned) {
      const float px1 = box.x1 - L.pad, px0 = px1 - L.pill_w;
      // Beside the text the pill is centred on the row; on a narrow panel it goes under the text
      // block, in the room that block_h set aside.
      const float py0 = L.pill_beside ? std::round(cy - L.pill_h / 2) : text_top + L.text_block_h + std::round(4 * ui_s);
      bool status_open = false;
      row.pill = RowStatusPill(static_cast<int32_t>(i), r.status, px0, py0, px1, py0 + L.pill_h, L.use_tag, &status_open);
      if (status_open) menu_now = static_cast<int32_t>(i);
      row.pill_words = L.pill_beside;
    }
    row.playing = playing;
    row.thumb_ready = exact;
    // While the user scrubs, the bar shows the position and not memory, so -1 is recorded and the
    // status gives null.
    row.ram_bar = bar.filled && !bar.scrub ? bar.fraction : -1.0f;
    row.lines[0] = text.name;  // whole, as its tooltip shows it when the row cuts it
    row.lines[1] = text.detail;
    row.lines[2] = text.has_fit ? text.tier + " · " + text.weight + (text.show_in_ram ? " · " + text.in_ram : "") : "";
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // The gap to the next row, 2 pixels at scale 1, with no spacing of its own. Row height and gap
    // together must equal even.pitch, or the clipper misplaces the rows after it.
    ImGui::Dummy(ImVec2(0, std::round(2 * ui_s)));
    ImGui::PopStyleVar();
    ImGui::PopID();
  };
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(pl_rows.size()), even.pitch);
  // Forced rows have to be named before the first Step, because that is when the clipper settles
  // its ranges. Without them, scrolling would end the press on the held row or close the open
  // popup.
  for (int32_t k : forced)
    if (k >= 0) clipper.ForceDisplayRangeByIndices(k, k + 1);
  while (clipper.Step())
    for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k)
      draw_row(static_cast<size_t>(pl_rows[static_cast<size_t>(k)]), k + 1, last.rows[static_cast<size_t>(k)]);
  g_pl_held_row = held_now;
  g_pl_menu_row = menu_now;
  // Tests the playlist itself, not the filter: a search without matches shows an empty list, not
  // the invitation to drop media.
  if (rows.empty()) {
    DrawEmptyState(last);
  } else if (skinned) {
    ImGui::Dummy(ImVec2(0, 6.0f));
    last.drop = DrawDropZone(ImGui::GetContentRegionAvail().x);
  }
  if (!skinned && g_playlist_ui_shown != g_playlist_ui_total)
    ImGui::TextDisabled("%s", PlaylistShownLabel(g_playlist_ui_shown, g_playlist_ui_total).c_str());
  // The list's empty space offers the ways to bring media in.
  if (ImGui::BeginPopupContextWindow("PlaylistWindowContext",
                                     ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems)) {
    NoteLeftPopupOpen();
    DrawPlaylistAddMenuItems(false);
    ImGui::EndPopup();
  }
  ImGui::EndChild();
  if (banner_shown) DrawRamFitBanner(last, banner, fit_now.suggested_fixed_scale > 0.0f);
  if (move_from >= 0) {
    MovePlaylistRowTo(move_from, move_to, Services().request_mutex);
    // After a move, the indices noted in this frame point at other rows, so the picks and loads
    // that came with the drop are discarded.
    pick_now = show_now = load_again = pick_waited.row = -1;
  }
  if (pick_now >= 0) PickPlaylistRow(pick_now, shown, io.KeyCtrl, io.KeyShift);
  // Uses the modifiers stored at the press, where the immediate pick above uses the keys held now.
  if (pick_waited.row >= 0) PickPlaylistRow(pick_waited.row, shown, pick_waited.ctrl, pick_waited.shift);
  // Ctrl and Shift only change the pick; a double click loads the row again.
  if (Services().load_row) {
    // Showing a new row wins over loading the same one again, so at most one load is asked for in
    // a frame.
    if (show_now >= 0) Services().load_row(show_now);
    else if (load_again >= 0) Services().load_row(load_again);
  }
  if (!rows.empty()) {
    const PlaylistStatusTally& t = tally;
    const double gib = 1073741824.0;
    const double need = static_cast<double>(fit_now.estimated_bytes) / gib;
    const double available = static_cast<double>(fit_now.budget_bytes) / gib;
    const bool over_budget = fit_now.budget_bytes < fit_now.estimated_bytes;
    // The host draws the buttons and fills their part of the record. Their height was reserved
    // above through status_buttons_height, so the two callbacks have to agree.
    if (Services().draw_status_buttons) Services().draw_status_buttons(last, ImGui::GetContentRegionAvail().x);
    if (skinned) {
      last.footer = DrawPlaylistFooter(footer, ImGui::GetContentRegionAvail().x);
      last.footer_drawn = true;
    } else {
      ImGui::Separator();
      ImGui::TextDisabled("%s", PlaylistStatusCounts(t.pending, t.approved, t.not_approved).c_str());
      const PlaylistRamFitWords words = PlaylistRamFitLine(need, available);
      const std::string tip = PlaylistRamFitConsequence(over_budget, need, available) + "\n" +
                              PlaylistRamBudgetTip(120);
      ImGui::TextDisabled("%s", words.label.c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
      // No spacing, so label, amount and remainder read as one sentence. They are three items
      // because the amount has its own colour, and each needs the tooltip for itself.
      ImGui::SameLine(0, 0);
      ImGui::TextColored(over_budget ? ImVec4(0.86f, 0.27f, 0.24f, 1) : ImVec4(0.30f, 0.73f, 0.38f, 1), "%s",
                         words.amount.c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
      ImGui::SameLine(0, 0);
      ImGui::TextDisabled("%s", words.available.c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
      if (fit_now.unmeasured_count > 0) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(0.91f, 0.59f, 0.19f, 1), "+%d not measured", fit_now.unmeasured_count);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", PlaylistUnmeasuredTip(fit_now.unmeasured_count).c_str());
      }
    }
  }
  const bool over = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) ||
                    ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
  // The text input test keeps Backspace and Delete in the search field from removing shots. Focus
  // or hover on the panel is enough, so the keys work without a click into it first.
  if (over && !io.WantTextInput && (KeyPressed(ImGuiKey_Delete) || KeyPressed(ImGuiKey_Backspace)))
    ApplyPlaylistDeleteKey(Services());
}

// To be called each frame, whether or not the panel is drawn. ImGui looks a popup up by the ID
// stack it was opened on, so menus deep in the panel only leave a request, and each question opens
// and draws its modal here on one level.
void DrawPlaylistWindows() {
  DeleteShotsQuestion();
  ClearPlaylistQuestion();
  OpenFoldersQuestion();
  DeleteNotesQuestionPopup();
  MediaNotesNotice();
  DrawRelinkMissingMedia(Services().load_row);
  DrawImportDirectoryPopup(ClearFromMenu, Services().load_row);
}
