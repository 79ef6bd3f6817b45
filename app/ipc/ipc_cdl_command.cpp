/*
 * Turns a "set-cdl" request into a change of one row's CDL and a reply line. The request is parsed
 * first, then the row is settled, then the kind of request decides the action. Values, clear and
 * on/off take effect at once and the reply reads the row back; a file is only queued, so its reply
 * is a pending one.
 */
#include "app/ipc/ipc_cdl_command.h"

#include "color/cdl_loader.h"
#include "color/set_cdl.h"
#include "render/cdl_live.h"

std::string SetCdlIpcReply(const nlohmann::json& request) {
  using namespace CdlLogic;
  SetCdlRequest r;
  const std::string problem = ParseSetCdl(request, r);
  if (!problem.empty()) return SetCdlErrorReply(problem, -1);
  const int32_t count = g_cdl_rows.row_count ? g_cdl_rows.row_count() : 0;
  // A row given in the request wins over the current row. Without either it stays -1, and without
  // a row_count callback the count is 0, so both cases end as "no such row".
  const int32_t row = r.row >= 0 ? r.row : (g_cdl_rows.current_row ? g_cdl_rows.current_row() : -1);
  if (row < 0 || row >= count || !g_cdl_rows.row_cdl) return SetCdlErrorReply("no such row", row);
  RowCdl now = g_cdl_rows.row_cdl(row);
  switch (r.kind) {
    case SetCdlKind::Values: {
      RowCdl c;
      c.present = true;
      c.on = r.on_given ? r.on : true;
      c.cdl = r.cdl;
      c.id = r.id;
      c.source = "pipeline";
      SetRowCdl(row, c, 0);
      break;
    }
    case SetCdlKind::File: {
      // Checked before queueing, so a refused file leaves the row as it was.
      if (g_cdl_loader.Backlog() >= kCdlBacklogLimit) return SetCdlErrorReply("busy: files are still being read", row);
      AskedRows asked;
      asked.rows = {row};
      asked.paths = {g_cdl_rows.row_path ? g_cdl_rows.row_path(row) : std::string()};
      StartCdlLoad(r.file, asked, r.id, true, r.on_given, r.on);
      return SetCdlPendingReply(row, r.file);
    }
    case SetCdlKind::Clear:
      SetRowCdl(row, RowCdl{}, 0);
      break;
    case SetCdlKind::On:
      // Switching needs a CDL to act on, so even switching off is refused on a row without one.
      if (!now.present) return SetCdlErrorReply("the row has no CDL", row);
      now.on = r.on;
      SetRowCdl(row, now, 0);
      break;
  }
  return SetCdlOkReply(row, g_cdl_rows.row_cdl(row));
}

void RegisterCdlCommand(IpcCommandHandlers& handlers) {
  handlers.Set("set-cdl", [](IpcCall& call) { call.Reply(SetCdlIpcReply(call.request())); });
}
