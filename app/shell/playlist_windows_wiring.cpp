/*
 * Fills the playlist windows' service table with callbacks, installs it, and then installs the
 * media session, notes and finish panels. The row loader, the clearing and the request lock come
 * from the caller, while most other callbacks read global state at the moment they are called.
 * Nothing is drawn here.
 */
#include "app/shell/playlist_windows_wiring.h"

#include <imgui.h>

#include "app/shell/finish_close_question.h"

#include "app/compare/compare_selection_wiring.h"
#include "app/essential/essential_panels.h"
#include "app/timeline/timeline_panel.h"
#include "app/shell/clear_playlist.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/playback_globals.h"
#include "app/review/notes_panel.h"
#include "app/player_context.h"
#include "media/ram_cache.h"
#include "playlist/media_identity.h"
#include "playlist/playlist_manager.h"
#include "app/timeline/timeline_context.h"
#include "app/compare/track_b_media.h"
#include "media/sequence_detect.h"
#include "playlist/playlist_ui_last.h"
#include "playlist/playlist_window.h"
#include "playlist/row_menu.h"
#include "ui/panels/media_session_panel.h"
#include "ui/shell/file_browser.h"
#include "ui/shell/theme_palette.h"

// The cache and the mutex are held as raw pointers by callbacks that outlast this call, so both
// must live as long as the installed services. With a null cache the resident frame count and the
// compare callbacks are not set here.
void WirePlaylistWindows(std::function<void(std::int32_t row)> load_row,
                         std::function<void()> clear_playlist, std::mutex* request_mutex, RAMCache* cache,
                         std::function<void(bool)> ab_mode) {
  PlaylistRowServices s;
  s.load_row = std::move(load_row);
  s.clear_playlist = std::move(clear_playlist);
  s.request_mutex = request_mutex;
  // ImGui::GetTime needs a context, so the clock reads 0 while there is none.
  s.now = [] { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; };
  s.let_go_of_typed_note = LetGoOfTypedText;
  if (cache) {
    // Counts a clip's cached frames by path. It gives 0 when the path is not in the playlist, or
    // when the row can no longer be copied after the lookup.
    s.resident_frames = [cache](const std::string& path) -> std::int32_t {
      const std::int32_t row = FindPlaylistIndexForPath(g_playlist, path);
      if (row < 0) return 0;
      PlaylistItem item;
      if (!g_playlist.GetItemCopyForViews(static_cast<size_t>(row), item)) return 0;
      // Stills and sequences share one cache key: only the one on screen is in it.
      if (!item.is_video && g_current_playlist_idx.load() != row) return 0;
      const std::string key = ClipKeyFor(item.is_video, item.path, false);
      return static_cast<std::int32_t>(cache->get_cached_frames(key, 0).size());
    };
  }
  s.continuous = &g_continuous_playback;
  if (cache) {
    // `ab_mode` is captured by copy, as this callback and the compare selection below each need
    // one after this function returns.
    s.compare_row_as_b = [cache, ab_mode](std::int32_t row, const std::string& reason) {
      CompareRowAsB(row, reason, *cache, ab_mode);
    };
    s.compare_selection_shots = [] { return static_cast<std::int32_t>(PickedCompareStack().size()); };
    s.compare_selection = [cache, ab_mode] { StartCompareSelection(*cache, ab_mode); };
  }
  s.current_frame = [] {
    const TimelineFrame& f = TimelineFrameNow();
    // The timeline frame may carry no playhead; frame 0 is reported then.
    return f.playhead ? *f.playhead : 0;
  };
  s.current_frames = [] { return static_cast<std::int32_t>(TimelineFrameNow().frames); };
  s.skinned = [] { return CurrentThemeMode() != ThemeMode::Classic; };
  s.request_save_action = [] { RequestAction(Act::SavePlaylist); };
  s.save_chord = [] { return GetShortcutString(Act::SavePlaylist); };
  // The table is moved away here, so each service has to be set above this line.
  InstallPlaylistWindowServices(std::move(s));
  InstallMediaSessionPanel();
  SetEssentialMediaSessionDrawer([] { return DrawEssentialPanel(0, TimelinePanelContext()); });
  InstallNotesPanel();
  InstallFinishCloseRecord();
  SetReviewNotesTabDrawer([] {
    // The context is fetched on each draw and not captured, so the tab uses the frame and row
    // loader that are current then.
    PlayerContext& ctx = TimelinePanelContext();
    std::int32_t none = 0;
    DrawReviewNotesTab(ctx.current_frame ? *ctx.current_frame : none, ctx.load_row);
  });
}
