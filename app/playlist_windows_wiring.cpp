/*
 * Connects the playlist windows to the rest of the program. The row services are installed once as
 * a bundle of callbacks, and a status block is registered whose facts are read each time it is
 * built, not at wiring. The mutex is passed on as a bare pointer, so it must outlive the services.
 */
#include "app/playlist_windows_wiring.h"

#include <imgui.h>

#include "app/playback_globals.h"
#include "app/status_reply.h"
#include "media/sequence_detect.h"
#include "playlist/playlist_ui_last.h"
#include "playlist/playlist_window.h"

void WirePlaylistWindows(StatusBlockBuilders& blocks, std::function<void(std::int32_t row)> load_row,
                         std::function<void()> clear_playlist, std::mutex* request_mutex) {
  PlaylistRowServices s;
  s.load_row = std::move(load_row);
  s.clear_playlist = std::move(clear_playlist);
  s.request_mutex = request_mutex;
  // ImGui's clock needs a current context, so without one the time is 0.
  s.now = [] { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; };
  s.let_go_of_typed_note = [] {
    // A field being typed in loses its focus, so its text is not applied to
    // whatever row takes the removed one's place.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) ImGui::SetWindowFocus(nullptr);
  };
  InstallPlaylistWindowServices(std::move(s));
  blocks.Set("playlist_ui", [] {
    PlaylistUiFacts f;
    f.frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    f.continuous = g_continuous_playback.load();
    f.auto_detect = SequenceLogic::AutoDetectSequenceSetting().load();
    return PlaylistUiStatusBlock(f);
  });
}
