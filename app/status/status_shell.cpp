/*
 * Registers named blocks of the status reply for the menus, the playlist windows and the viewer's
 * marks. Set gives a block a builder that returns its JSON, while SetInto hands over the whole
 * reply so that a callback can add to it. The SetInto callbacks here first check that their block
 * is present and an object, and otherwise leave the reply as it is. Builders read the current
 * state when they run, not at registration.
 */
#include "app/status/status_shell.h"

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "app/playback_globals.h"
#include "app/shell/main_menu_bar.h"
#include "app/shell/menus_wiring.h"
#include "app/shell/view_mode_wiring.h"
#include "app/shell/window_modes.h"
#include "app/status/status_reply.h"
#include "app/status/status_review_notes.h"
#include "app/viewer/viewer_info_marks.h"
#include "app/viewer/viewport_context_menu.h"
#include "media/sequence_detect.h"
#include "playlist/media_notes_status.h"
#include "playlist/playlist_ui_last.h"
#include "playlist/playlist_window.h"
#include "playlist/playlist_manager.h"
#include "playlist/relink_window.h"
#include "playlist/row_menu.h"
#include "ui/panels/media_session_panel.h"
#include "ui/shell/native_dialogs.h"

using nlohmann::json;

void RegisterMenusStatus(StatusBlockBuilders& blocks, GLFWwindow* window) {
  blocks.Set("native_dialog", [] { return NativeDialogsStatusJson(); });
  blocks.Set("main_menu", [] {
    json j = MainMenuStatusJson();
    j["context"] = ViewportMenuStatusJson();
    return j;
  });
  blocks.Set("top_bar", [] { return TopBarStatusJson(); });
  blocks.Set("view_control", [] { return ViewControlStatusNow(); });
  // The control's rectangle is the theme button's whenever it is reported.
  blocks.SetInto("view_control", [](json& reply) {
    // find is used because operator[] on a mutable json would insert a null "view_control" when
    // there is none. A block without "rect" gains a null one here, and the top-level copy is then
    // null too.
    const auto it = reply.find("view_control");
    if (it != reply.end() && it->is_object()) reply["theme_button_rect"] = (*it)["rect"];
  });
  blocks.SetInto("viewport", [window](json& reply) {
    // The captured window pointer is used whenever this callback runs, so the window must outlive
    // the builders. Indexing by key would throw on a "viewport" that is neither an object nor
    // null, hence the test.
    if (reply.contains("viewport") && reply["viewport"].is_object()) AddWindowModesStatus(reply["viewport"], window);
  });
}

void RegisterPlaylistWindowsStatus(StatusBlockBuilders& blocks) {
  blocks.Set("media_notes", [] {
    // Both ImGui getters need a current context; without one, frame and time are passed as 0.
    const bool ui = ImGui::GetCurrentContext() != nullptr;
    return MediaNotesStatusJson(ui ? ImGui::GetFrameCount() : 0, ui ? ImGui::GetTime() : 0.0);
  });
  blocks.Set("review_notes_ui", [] { return ReviewNotesUiStatusJson(); });
  blocks.Set("playlist_row_menu", [] {
    return PlaylistRowMenuStatusJson(ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
  });
  blocks.Set("playlist_ui", [] {
    PlaylistUiFacts f;
    f.frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    f.continuous = g_continuous_playback.load();
    f.auto_detect = SequenceLogic::AutoDetectSequenceSetting().load();
    nlohmann::json b = PlaylistUiStatusBlock(f);
    b["tab"] = MediaSessionTabShown();
    json missing = json::array();
    // An entry marked kRelinkNoRow belongs to no playlist row. It is still listed, with a null
    // row, so its path is not lost.
    for (const auto& [row, path] : g_playlist.MissingRows())
      missing.push_back(row == kRelinkNoRow ? json{{"row", nullptr}, {"path", path}} : json{{"row", row}, {"path", path}});
    b["relink"] = {{"window_open", g_relink_ui.state.open}, {"missing", std::move(missing)}};
    b["left_popup_open"] = g_left_popup_open_cache;
    return b;
  });
}

void RegisterViewerInfoMarksStatus(StatusBlockBuilders& blocks) {
  blocks.Set("watermark", [] { return WatermarkStatusJson(); });
  blocks.SetInto("viewport", [](json& reply) {
    if (reply.contains("viewport") && reply["viewport"].is_object()) reply["viewport"]["info_bar"] = InfoBarStatusJson();
  });
}
