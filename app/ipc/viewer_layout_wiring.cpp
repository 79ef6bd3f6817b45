/*
 * Gives the viewer layout rules their view of the player as a set of callbacks, then registers the
 * view commands and status block on top. Facts such as the row count and loop mode are read when a
 * callback runs, not when it is wired. The callbacks hold pointers to the loop state and the
 * automation server, so both must outlive them.
 */
#include "app/ipc/viewer_layout_wiring.h"

#include <utility>

#include "app/essential/contact_sheet_layout_view.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/main_menus.h"
#include "app/keymap/key_actions.h"
#include "app/loop_state.h"
#include "app/ipc/ipc_server.h"
#include "app/ipc/ipc_view_commands.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "app/status/status_view_layout.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/interface_level.h"

void WireViewerLayout(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, LoopState& loop, IPCServer& ipc,
                      std::function<bool()> fullscreen) {
  ViewerLayoutServices s;
  s.context_now = [] {
    ViewerLayoutContext ctx;
    ctx.rows = static_cast<std::int32_t>(g_playlist.size());
    const std::int32_t row = g_current_playlist_idx.load();
    // Row -1, or row 5 of a 5-row playlist, counts as no current row.
    ctx.current_row_valid = row >= 0 && row < ctx.rows;
    ctx.edit_offered = g_ui_level.load() != 0;
    ctx.steps_offered = true;
    return ctx;
  };
  LoopState* st = &loop;
  // The looping flag is read from the loop's own state, the mode and continuous flag from the
  // globals.
  s.read_playback = [st] {
    LayoutPlayback p;
    p.loop_mode = g_loop_mode.load();
    p.continuous = g_continuous_playback.load();
    p.looping = st->loop;
    return p;
  };
  // The loop publishes its own looping flag every pass, so it is the one set.
  s.write_playback = [st](const LayoutPlayback& p) {
    g_loop_mode.store(p.loop_mode);
    g_continuous_playback.store(p.continuous);
    st->loop = p.looping;
    g_loop_playback.store(p.looping);
  };
  s.set_contact_sheet_layout_view = SetContactSheetLayoutView;
  IPCServer* server = &ipc;
  s.broadcast_event = [server](const std::string& line) { server->BroadcastEvent(line); };
  s.fullscreen = std::move(fullscreen);
  InstallViewerLayoutServices(std::move(s));

  ViewCommandServices view;
  // Only these two layouts have a key to press; any other value returns false and presses nothing.
  view.press_layout_key = [](std::int32_t layout) {
    if (layout == ViewLayout::kContactSheet) return PressActionChord(Act::ToggleContactSheet);
    if (layout == ViewLayout::kEdit) return PressActionChord(Act::ViewEdit);
    return false;
  };
  RegisterViewCommands(handlers, std::move(view));
  blocks.Set("view", [] { return ViewLayoutStatusBlock(); });
}
