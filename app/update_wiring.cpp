#include "app/update_wiring.h"

#include "app/ipc/ipc_dispatch.h"
#include "app/playback_globals.h"
#include "app/review/paint_session.h"
#include "app/shell/main_menu_bar.h"
#include "app/status/status_reply.h"
#include "app/status/status_update.h"
#include "app/support/send_log_window.h"
#include "app/update/update_notices.h"
#include "media/movie_thread_a.h"

void WireUpdateAndSupport(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  SetHelpMenuLogItems(DrawHelpLogItems);
  UpdateNoticesServices services;
  services.session_runs = [] { return PaintSessionSeat().Facts().active; };
  services.viewer_busy = [] {
    return g_is_playing_state.load() || g_scrubbing_now.load() || g_streaming_seek_requested.load();
  };
  SetUpdateNoticesServices(std::move(services));
  RegisterUpdateStatusBlocks(blocks);
  handlers.Set("send-log",
               [](IpcCall& call) { call.Reply(SendLogIpcReply(SendLogParseIpcAsk(call.request()))); });
}

void DrawUpdateAndSupportNotices(float area_x, float area_y, float area_w, float area_h) {
  SetUpdateWorkArea(area_x, area_y, area_w, area_h);
  DrawUpdateNotices();
  DrawSendLogNotices();
}
