/*
 * Runs the window's menus and top bar as separate passes within a frame. The menu pass applies
 * window mode changes, draws the menu bar and its boxes, and tells the dock how much height the
 * top bar wants. The top bar pass later draws into the rectangle the dock gives back, so it must
 * come after the dock's layout. What it drew is kept in a file-local record, from which the status
 * JSON is built without drawing.
 */
#include "app/shell/menus_wiring.h"
#include "app/shell/finish_review_wiring.h"

#include <GLFW/glfw3.h>

// From glfw3native.h, whose X11 part wants the Xrandr headers as well.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

#include "app/export/export_dialog.h"
#include "app/shell/clear_playlist.h"
#include "app/shell/main_menu_bar.h"
#include "app/shell/notes_exported_box.h"
#include "app/viewer/viewport_context_menu.h"
#include "app/shell/window_modes.h"
#include "playlist/playlist_manager.h"
#include "playlist/timecode_rules.h"
#include "ui/dock/dock_host.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"
#include "ui/shell/top_bar.h"

#include <imgui.h>

namespace {

// Only `drawn` is cleared at the start of each top bar pass. The other fields keep the values of
// the last pass that drew, and `frame` tells how old they are.
struct TopBarLast {
  bool drawn = false;
  int frame = -1;
  float rect[4] = {0, 0, 0, 0};
  std::string place;
  TopBarOut out;
};
TopBarLast g_top_bar_last;

nlohmann::json RectJson(const TopBarRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

}  // namespace

nlohmann::json TopBarStatusJson() {
  const TopBarLast& t = g_top_bar_last;
  nlohmann::json entries = nlohmann::json::array();
  for (const TopBarOut::Entry& e : t.out.entries)
    entries.push_back({{"label", e.label}, {"enabled", e.enabled}, {"rect", RectJson(e.rect)}});
  return {{"shown", t.drawn},
          {"frame", t.frame},
          {"rect", {t.rect[0], t.rect[1], t.rect[2], t.rect[3]}},
          {"place", t.place},
          {"sessions_button", RectJson(t.out.sessions_button)},
          {"menu_open", t.out.menu_open},
          {"entries", entries}};
}

namespace {

// The index is tested for being negative before the cast, since -1 as a size_t would be a huge row
// number. Without a valid row the item stays default-built, and TopBarClipName learns that from
// its first argument.
std::string ClipNameOnScreen() {
  const int row = g_current_playlist_idx.load();
  PlaylistItem item;
  const bool valid = row >= 0 && g_playlist.GetItemCopyForViews(static_cast<size_t>(row), item);
  return TopBarClipName(valid, item.path, item.source_swf);
}

}  // namespace
#include "ui/shell/native_dialogs.h"

void InstallMenus(GLFWwindow* window) {
  if (window) g_main_native_window.store(static_cast<std::uint64_t>(glfwGetX11Window(window)));
  InstallNativeDialogs();
  WarnIfNoDialogHelper(InWindowBrowserIsTheDialog());
}

void DrawMenusPass(GLFWwindow* window, LoopState& st, std::int64_t frame_count) {
  // Comes first so that the fullscreen and presentation flags read below describe the window after
  // a mode change made in this frame.
  WindowModesStep(window, st);
  MainMenuInputs in;
  in.st = &st;
  in.frame_count = frame_count;
  in.fullscreen = window && glfwGetWindowMonitor(window) != nullptr;
  in.presentation = PresentationOn();
  in.right_group = [window](float menus_end_x) {
    DrawMenuBarRightGroup(window, WindowCaption(g_current_playlist_path, CurrentRowMediaPath(), "", ""), menus_end_x);
  };
  // Only raises GLFW's close flag, as the window manager's close button does, so nothing is torn
  // down in the middle of a frame.
  in.quit = [window] {
    if (window) glfwSetWindowShouldClose(window, GLFW_TRUE);
  };
  DrawMainMenuBar(in);
  DrawFinishReview(window);
  DrawNotesExportedBox();
  // In fullscreen the picture has the screen; the bar waits for the window.
  const bool shown = !in.fullscreen && TopBarShown(g_show_top_bar, g_ui_level.load(), g_ui_level_book.opened_top_bar);
  // Set on every frame, with 0 for a hidden bar, so that a height from an earlier frame does not
  // linger.
  SetDockTopBarHeight(shown ? TopBarHeight(g_dpi_scale.load()) : 0.0f);
}

void ViewportMenusPass(GLFWwindow* window, LoopState& st, bool* flip_v, const std::string& movie_path,
                       std::function<void(std::int32_t row)> switch_row) {
  ViewportMenuInputs in;
  in.st = &st;
  in.flip_v = flip_v;
  in.fullscreen = window && glfwGetWindowMonitor(window) != nullptr;
  in.media_path = CurrentRowMediaPath();
  // The current row's media comes first; the movie path passed in is used only when that row gives
  // none.
  if (in.media_path.empty()) in.media_path = movie_path;
  in.switch_row = std::move(switch_row);
  in.clear_playlist = [] { ClearPlaylist(); };
  in.open_export = [] { OpenExportWindow(true); };
  DrawViewportContextMenu(in);
}

void DrawTopBarPass() {
  // Cleared before the early return, so the status reports a bar without a rectangle as not shown.
  g_top_bar_last.drawn = false;
  const DockArea r = DockTopBarRect();
  if (r.w <= 0.0f || r.h <= 0.0f) return;
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
  ImGui::SetNextWindowSize(ImVec2(r.w, r.h));
  // Both style values are pushed before Begin, which reads the window padding, and the
  // PopStyleVar(2) at the end must match their number.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 4.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin("Review Session", nullptr, flags)) {
    TopBarLast& t = g_top_bar_last;
    t.place = TopBarPlaceText(ClipNameOnScreen());
    t.out = DrawTopBarContent(ClipNameOnScreen(), r.h);
    t.drawn = true;
    t.frame = ImGui::GetFrameCount();
    t.rect[0] = r.x;
    t.rect[1] = r.y;
    // Width and height become corners here: a bar at 0, 30 of size 1920 by 40 is stored as 0, 30,
    // 1920, 70.
    t.rect[2] = r.x + r.w;
    t.rect[3] = r.y + r.h;
  }
  // ImGui wants End after Begin whatever Begin returned, so this stands outside the if.
  ImGui::End();
  ImGui::PopStyleVar(2);
}
