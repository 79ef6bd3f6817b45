/*
 * Shows the files found in a dropped folder and imports the ticked ones. drop_callback fills the
 * item, tick and texture lists, which are matched by index, and raises g_show_dir_import_window.
 * DrawImportDirectoryPopup runs once per frame: it opens the popup, edits the ticks, and on Import
 * or Cancel closes it and empties the lists through EndDirectoryImport.
 */
#include "playlist/import_directory.h"

#include <imgui.h>

#include <algorithm>

#include "media/media_kind.h"
#include "playlist/add_media.h"
#include "playlist/drops.h"
#include "playlist/playlist_manager.h"
#include "review/review_notes.h"
#include "ui/shell/host_popups.h"

bool g_replace_playlist_import = false;

namespace {
float s_import_footer_h = 0.0f;
int32_t s_import_open_frame = 0;
}  // namespace

std::string ImportItemTag(const std::string& path) {
  // Two tags are enough because CollectDroppedFile lets just videos and sequence frames into the
  // import list.
  return IsVideoExtension(MediaNotesExtension(path)) ? "[Video]" : "[Sequence]";
}

std::string ImportReplaceWarning(bool replace, size_t rows) {
  if (!replace || rows == 0) return std::string();
  return "(Warning: will clear " + std::to_string(rows) + " items)";
}

void ImportSelectedDirectoryItems(const std::vector<std::string>& items, const std::vector<bool>& ticks, bool replace,
                                  const std::function<void()>& clear, const std::function<void(int32_t)>& load_row,
                                  const std::function<void(const std::string&)>& add) {
  // The old row count is also the index of the first new row. Adding two items to 5 rows loads row
  // 5; with replace the count restarts and row 0 is loaded. If nothing was added, the row on
  // screen stays.
  size_t n = g_playlist.size();
  if (replace) {
    if (clear) clear();
    n = 0;
  }
  for (size_t j = 0; j < items.size() && j < ticks.size(); ++j)
    if (ticks[j] && add) add(items[j]);
  if (g_playlist.empty() || !load_row) return;
  if (replace) load_row(0);
  else if (g_playlist.size() > n) load_row(static_cast<int32_t>(n));
}

void EndDirectoryImport() {
  ClearDirImportTextures();
  g_dir_import_items.clear();
  g_dir_import_checkboxes.clear();
}

void DrawImportDirectoryPopup(const std::function<void()>& clear, const std::function<void(int32_t)>& load_row) {
  // The request is used up once, so the popup opens a single time. The replace tick is preset at
  // each opening, on for an empty playlist, and then left to the user.
  if (g_show_dir_import_window) {
    ImGui::OpenPopup("Import Directory");
    g_show_dir_import_window = false;
    g_replace_playlist_import = g_playlist.empty();
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(700, 0), ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(ImVec2(400, 0), ImVec2(FLT_MAX, FLT_MAX));
  // The early return also skips EndPopup, which is owed only when the popup began.
  if (!BeginModalPopup("Import Directory", nullptr, 0)) return;
  if (ImGui::IsWindowAppearing()) s_import_open_frame = ImGui::GetFrameCount();
  ImGui::TextUnformatted("Select the media files you want to import:");
  ImGui::Separator();
  float list_h = 280.0f;
  // The popup sizes itself around a fixed list height for its first three frames. After that the
  // list takes what the window leaves above the footer as measured in the previous frame: 400
  // available and a footer of 110 give 290, and the list does not go below 80.
  if (ImGui::GetFrameCount() - s_import_open_frame >= 3 && s_import_footer_h > 0.0f)
    list_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - s_import_footer_h);
  ImGui::BeginChild("##import_list", ImVec2(0, list_h), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (size_t j = 0; j < g_dir_import_items.size() && j < g_dir_import_checkboxes.size(); ++j) {
    const std::string& path = g_dir_import_items[j];
    // The checkboxes share the label "##check", so without the index as ID they would act as one
    // widget.
    ImGui::PushID(static_cast<int>(j));
    const float y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(y + 4);
    // std::vector<bool> has no bool to point at, so the checkbox edits a copy that is written back
    // on a change.
    bool tick = g_dir_import_checkboxes[j];
    if (ImGui::Checkbox("##check", &tick)) g_dir_import_checkboxes[j] = tick;
    ImGui::SameLine();
    ImGui::SetCursorPosY(y);
    const uint32_t tex = j < g_dir_import_textures.size() ? g_dir_import_textures[j] : 0;
    if (tex != 0) {
      ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), ImVec2(48, 27));
    } else {
      // Draw-list calls do not advance the layout, so the Dummy reserves the size of the image and
      // the row does not jump when its thumbnail arrives.
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(p, ImVec2(p.x + 48, p.y + 27), IM_COL32(52, 52, 58, 255), 3.0f);
      dl->AddText(ImVec2(p.x + 16, p.y + 6), IM_COL32(150, 150, 156, 255), "...");
      ImGui::Dummy(ImVec2(48, 27));
    }
    const std::string tag = ImportItemTag(path);
    ImGui::SameLine();
    ImGui::SetCursorPosY(y + 4);
    ImGui::TextColored(tag == "[Video]" ? ImVec4(0.45f, 0.70f, 1.0f, 1) : ImVec4(0.55f, 0.85f, 0.55f, 1), "%s",
                       tag.c_str());
    ImGui::SameLine();
    ImGui::SetCursorPosY(y + 4);
    const size_t slash = path.find_last_of("/\\");
    ImGui::TextUnformatted(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path.c_str());
    // Sets a fixed step of 31 pixels from the row's top, undoing the offsets used to centre the
    // items.
    ImGui::SetCursorPosY(y + 27 + 4);
    ImGui::PopID();
  }
  ImGui::EndChild();
  const float footer_top = ImGui::GetCursorPosY();
  if (ImGui::Button("Select All", ImVec2(100, 0))) std::fill(g_dir_import_checkboxes.begin(), g_dir_import_checkboxes.end(), true);
  ImGui::SameLine();
  if (ImGui::Button("Deselect All", ImVec2(100, 0)))
    std::fill(g_dir_import_checkboxes.begin(), g_dir_import_checkboxes.end(), false);
  ImGui::Separator();
  ImGui::Checkbox("Replace current Playlist", &g_replace_playlist_import);
  const std::string warning = ImportReplaceWarning(g_replace_playlist_import, g_playlist.size());
  if (!warning.empty()) {
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(0.95f, 0.65f, 0.25f, 1), "%s", warning.c_str());
  }
  ImGui::Separator();
  // Worked out after the Select buttons, so they take effect in the same frame. Import stays
  // disabled with nothing ticked; otherwise a replace would clear the playlist and add nothing.
  const bool any = std::find(g_dir_import_checkboxes.begin(), g_dir_import_checkboxes.end(), true) !=
                   g_dir_import_checkboxes.end();
  ImGui::BeginDisabled(!any);
  const bool import = ImGui::Button("Import Selected", ImVec2(150, 0));
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel", ImVec2(120, 0));
  if (import) {
    // Copies keep the import loop steady should a callback change the global lists.
    const std::vector<std::string> items = g_dir_import_items;
    const std::vector<bool> ticks = g_dir_import_checkboxes;
    ImportSelectedDirectoryItems(items, ticks, g_replace_playlist_import, clear, load_row,
                                 [](const std::string& p) { AddToPlaylist(p); });
  }
  if (import || cancel) {
    ImGui::CloseCurrentPopup();
    EndDirectoryImport();
  }
  // Measured after the last footer item, for the list height of the next frame.
  s_import_footer_h = ImGui::GetCursorPosY() - footer_top;
  ImGui::EndPopup();
}
