/*
 * Draws the viewport's right-click popup and applies a choice straight to the loop state or
 * through the callbacks in ViewportMenuInputs. Entries drawn through Item also leave their screen
 * rectangle in a MenuRecord, built afresh while the popup is open and moved into g_record once the
 * whole menu is drawn. ViewportMenuStatusJson reads g_record, so it reports the last finished
 * menu. The Versions submenu is filled by the function given to SetViewportVersionsItems.
 */
#include "app/viewer/viewport_context_menu.h"

#include <imgui.h>

#include <filesystem>
#include <map>
#include <vector>

#include "app/core/desktop_open.h"
#include "app/viewer/viewer_info_marks.h"
#include "ui/shell/theme_palette.h"
#include "playlist/playlist_manager.h"

namespace {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct MenuRecord {
  bool open = false;
  int frame = -1;
  // Keyed by label, submenu entries included, so a later entry with the same label replaces the
  // earlier rectangle.
  std::map<std::string, Rect> items;
};
MenuRecord g_record;
ViewportVersionsItems g_versions_items;

// The rectangle is read straight after MenuItem, while that entry is still ImGui's last item.
// Disabled entries are recorded too, but never count as chosen.
bool Item(MenuRecord& r, const std::string& label, bool ticked = false, bool enabled = true) {
  const bool chosen = ImGui::MenuItem(label.c_str(), nullptr, ticked, enabled);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  r.items[label] = {a.x, a.y, b.x, b.y};
  return chosen;
}

}  // namespace

void SetViewportVersionsItems(ViewportVersionsItems draw) { g_versions_items = std::move(draw); }

std::string ViewportRowLabel(int index, const std::string& display_name, const std::string& path) {
  const std::string name = display_name.empty() ? std::filesystem::path(path).filename().string() : display_name;
  return std::to_string(index + 1) + ". " + name;
}

void DrawViewportContextMenu(const ViewportMenuInputs& in) {
  if (!in.st) return;
  LoopState& st = *in.st;
  // The first test is also true for this menu's own popup; the second keeps the menu from counting
  // itself as another one.
  const bool other_popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
                           !ImGui::IsPopupOpen("ViewportContextMenu");
  if (!other_popup && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
      ImGui::IsMouseReleased(ImGuiMouseButton_Right))
    ImGui::OpenPopup("ViewportContextMenu");
  MenuRecord r;
  if (!ImGui::BeginPopup("ViewportContextMenu")) {
    // Just the flag changes here, so the items and frame number of the last menu stay in the
    // record.
    g_record.open = false;
    return;
  }
  r.open = true;
  r.frame = ImGui::GetFrameCount();
  const bool has_media = !in.media_path.empty();

  if (Item(r, st.playing ? "Pause" : "Play")) st.playing = !st.playing;
  if (Item(r, "Next Frame")) {
    st.playhead += 1;
    st.playing = false;
  }
  if (Item(r, "Previous Frame")) {
    st.playhead = std::max(0, st.playhead - 1);
    st.playing = false;
  }
  ImGui::Separator();
  if (Item(r, "Export Frames / Movie...", false, has_media) && in.open_export) in.open_export();
  ImGui::Separator();
  // All three entries are drawn before their results are used. Inside a single || test, choosing
  // Reset would skip drawing Fit in that frame.
  const bool reset = Item(r, "Reset Zoom & Pan");
  const bool actual = Item(r, "Actual Size (100%)");
  const bool fit = Item(r, "Fit to Window");
  if (reset || fit) {
    st.fit = true;
    st.initial_fit = false;
    st.pan_x = st.pan_y = 0.0f;
  }
  if (actual) {
    st.fit = false;
    st.initial_fit = false;
    st.zoom = 1.0f;
    st.pan_x = st.pan_y = 0.0f;
  }
  ImGui::Separator();
  if (Item(r, "Flip Horizontal", st.flip_h)) st.flip_h = !st.flip_h;
  if (in.flip_v && Item(r, "Flip Vertical", *in.flip_v)) *in.flip_v = !*in.flip_v;
  ImGui::Separator();
  // BeginMenu does not go through Item, so its rectangle is stored by hand, before the submenu's
  // entries become the last item.
  const bool watermark = ImGui::BeginMenu("Watermark");
  const ImVec2 wm0 = ImGui::GetItemRectMin(), wm1 = ImGui::GetItemRectMax();
  r.items["Watermark"] = {wm0.x, wm0.y, wm1.x, wm1.y};
  if (watermark) {
    DrawWatermarkMenu(CurrentThemeMode() == ThemeMode::Classic,
                      [&r](const char* label, bool ticked) { return Item(r, label, ticked); });
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::BeginMenu("Playlist")) {
    // The labels are copied under the playlist lock and drawn after its release, so switch_row
    // does not run with the lock taken here.
    std::vector<std::string> labels;
    {
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      for (size_t i = 0; i < g_playlist.size(); ++i)
        labels.push_back(ViewportRowLabel(int(i), g_playlist[i].display_name, g_playlist[i].path));
    }
    if (labels.empty()) ImGui::MenuItem("Empty Playlist", nullptr, false, false);
    const int current = g_current_playlist_idx.load();
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string id = labels[i] + "##row" + std::to_string(i);
      if (ImGui::MenuItem(id.c_str(), nullptr, int(i) == current) && int(i) != current && in.switch_row)
        in.switch_row(static_cast<std::int32_t>(i));
    }
    ImGui::EndMenu();
  }
  const bool versions = ImGui::BeginMenu("Versions");
  const ImVec2 vm0 = ImGui::GetItemRectMin(), vm1 = ImGui::GetItemRectMax();
  r.items["Versions"] = {vm0.x, vm0.y, vm1.x, vm1.y};
  if (versions) {
    if (g_versions_items)
      g_versions_items(in.switch_row,
                       [&r](const char* label, bool ticked) { return Item(r, label, ticked); });
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (Item(r, "A/B Comparison Mode", st.ab_mode)) st.ab_mode = !st.ab_mode;
  if (Item(r, in.fullscreen ? "Exit Fullscreen" : "Enter Fullscreen")) st.pending_fullscreen = in.fullscreen ? 0 : 1;
  ImGui::Separator();
  if (Item(r, "Show in File Explorer", false, has_media)) OpenExplorerAt(TerminalFolderFor(in.media_path));
  if (Item(r, "Open Terminal Here", false, has_media)) OpenTerminalAt(in.media_path);
  if (Item(r, "Clear Playlist") && in.clear_playlist) in.clear_playlist();
  ImGui::EndPopup();
  g_record = std::move(r);
}

nlohmann::json ViewportMenuStatusJson() {
  nlohmann::json items = nlohmann::json::object();
  // Each rectangle becomes an array of two corners, [x0, y0, x1, y1], not a corner and a size.
  // After the menu closes the old rectangles are still listed, so "open" tells whether they are on
  // screen.
  for (const auto& [k, v] : g_record.items) items[k] = {v.x0, v.y0, v.x1, v.y1};
  return {{"open", g_record.open}, {"frame", g_record.frame}, {"items", items}};
}
