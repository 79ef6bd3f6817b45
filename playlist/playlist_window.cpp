#include "playlist/playlist_window.h"

#include <imgui.h>

#include <algorithm>

#include "playlist/playlist_pick.h"
#include "playlist/playlist_ui_last.h"

namespace {

PlaylistRowServices& Services() {
  static PlaylistRowServices s;
  return s;
}

SessionUiRect LastItemRect() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return SessionUiRect{a.x, a.y, b.x, b.y, true};
}

bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

void DeleteShotsQuestion() {
  g_playlist_remove_confirm_out = PlaylistConfirmOut();
  if (g_playlist_remove_ask >= 1) {
    g_playlist_remove_shots = g_playlist_remove_ask;
    ImGui::OpenPopup("Delete shots?");
  }
  g_playlist_remove_ask = 0;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Delete shots?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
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
  if (confirm || cancel || KeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void MediaNotesNotice() {
  const double now = Services().now ? Services().now() : ImGui::GetTime();
  ExpireMediaNotesToast(now);
  const MediaNotesToast t = g_media_notes_toast;
  if (t.kind == 0) return;
  const float alpha = MediaNotesToastOpacity(t.kind, now - t.shown_at);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y - 24.0f),
                          ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.9f * alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::max(alpha, 0.01f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##media_notes_notice", nullptr, flags)) {
    ImGui::TextUnformatted(t.text.c_str());
    if (MediaNotesUndoOffered(now)) {
      ImGui::SameLine();
      if (ImGui::Button("Undo")) UndoRowRemoval(Services());
    }
  }
  ImGui::End();
  ImGui::PopStyleVar();
}

// The row menu's delete and clear entries: the targets are all picked rows
// when the clicked row is one of them, else the clicked row alone.
void RowMenu(int row, bool picked, size_t row_count) {
  const size_t targets = picked ? std::max<size_t>(1, CurrentPlaylistPick().rows.size()) : 1;
  const std::string label = targets == 1 ? "Delete Shot..." : "Delete " + std::to_string(targets) + " Shots...";
  if (ImGui::MenuItem(label.c_str(), "Delete")) {
    if (!picked) PickPlaylistRow(row, std::vector<bool>(row_count, true), false, false);
    if (targets < 2) RemovePickedPlaylistRows(Services());
    else g_playlist_remove_ask = static_cast<int32_t>(targets);
  }
  if (ImGui::MenuItem("Clear Playlist")) {
    if (Services().clear_playlist) Services().clear_playlist();
    else g_playlist.clear();
    g_current_playlist_idx.store(-1);
  }
}

}  // namespace

void InstallPlaylistWindowServices(PlaylistRowServices services) { Services() = std::move(services); }
const PlaylistRowServices& PlaylistWindowServices() { return Services(); }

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

std::string PlaylistRowLine(int index, const std::string& display_name, const std::string& path) {
  std::string name = display_name;
  if (name.empty()) {
    const size_t slash = path.find_last_of("/\\");
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  if (name.empty()) name = "(no media)";
  return std::to_string(index + 1) + ". " + name;
}

void DrawPlaylistWindows() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float w = std::min(360.0f, vp->WorkSize.x * 0.4f);
  // It starts folded to its title bar in the top-left corner, so the picture
  // stays clear until the reviewer opens it.
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 8.0f, vp->WorkPos.y + 8.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(w, std::max(160.0f, vp->WorkSize.y * 0.6f)), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Playlist", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    PlaylistUiLast& last = PlaylistUiLastHere("Playlist", ImGui::GetFrameCount());
    last.skinned = false;
    last.radios = true;
    static const char* kFilters[] = {"All", "Pending", "Not Approved", "Approved"};
    for (int i = 0; i < 4; ++i) {
      if (i > 0) ImGui::SameLine();
      if (ImGui::RadioButton(kFilters[i], g_playlist_filter == i)) g_playlist_filter = i;
      last.radio_rects[i] = LastItemRect();
    }
    ImGui::Separator();

    std::vector<PlaylistItem> rows = g_playlist.GetItemsCopy();
    std::vector<int> statuses;
    for (const auto& r : rows) statuses.push_back(r.status);
    const std::vector<bool> shown = PlaylistRowsShown(statuses, g_playlist_filter);
    g_playlist_ui_total = static_cast<int32_t>(rows.size());
    g_playlist_ui_shown = static_cast<int32_t>(std::count(shown.begin(), shown.end(), true));
    g_playlist_ui_drag_allowed = g_playlist_ui_shown == g_playlist_ui_total;
    KeepPickOnTheShotFollowed();
    const int32_t current = g_current_playlist_idx.load();
    const ImGuiIO& io = ImGui::GetIO();
    int clicked = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!shown[i]) continue;
      const PlaylistItem& r = rows[i];
      const bool picked = !r.path.empty() && g_playlist_picked_set.count(r.path) > 0;
      const bool playing = static_cast<int32_t>(i) == current;
      std::string line = PlaylistRowLine(static_cast<int>(i), r.display_name, r.path);
      if (playing) line = "> " + line;
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(line.c_str(), picked)) clicked = static_cast<int>(i);
      if (ImGui::BeginPopupContextItem("row menu")) {
        RowMenu(static_cast<int>(i), picked, rows.size());
        ImGui::EndPopup();
      }
      PlaylistUiRowLast row;
      row.index = static_cast<int32_t>(i);
      row.status = r.status;
      row.box = LastItemRect();
      row.playing = playing;
      row.thumb_ready = r.thumbnail_texture != 0;
      row.lines[0] = line;
      last.rows.push_back(std::move(row));
      ImGui::PopID();
    }
    if (clicked >= 0) {
      PickPlaylistRow(clicked, shown, io.KeyCtrl, io.KeyShift);
      // A plain click shows the row; Ctrl and Shift only change the pick.
      if (!io.KeyCtrl && !io.KeyShift && clicked != current && Services().load_row) Services().load_row(clicked);
    }
    const bool over = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) ||
                      ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    if (over && !io.WantTextInput && (KeyPressed(ImGuiKey_Delete) || KeyPressed(ImGuiKey_Backspace)))
      ApplyPlaylistDeleteKey(Services());
  }
  ImGui::End();
  DeleteShotsQuestion();
  MediaNotesNotice();
}
