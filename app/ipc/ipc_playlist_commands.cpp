/*
 * Lets a client edit, play, save and export the playlist. The index arithmetic for moving and
 * removing rows is kept in functions that only compute, and the handlers apply their results to
 * the playlist and to the shared current row. Moves and removals hold the request mutex from
 * reading the row count until the new current row is stored, so that both describe the same list.
 * Commands are registered only when the services they need are there.
 */
#include "app/ipc/ipc_playlist_commands.h"

#include "playlist/playlist_window.h"
#include "playlist/row_removal.h"
#include "playlist/export_with_images.h"
#include "export/notes_export.h"
#include "export/review_folder_export.h"
#include "app/ipc/ipc_server.h"

#include <algorithm>

#include "app/core/log.h"
#include "app/ipc/ipc_commands.h"
#include "app/ipc/ipc_request.h"
#include "playlist/playlist_manager.h"
#include "trackers/tracking_metadata.h"

using nlohmann::json;

// "to" is a gap between rows of the old list, so count itself is valid and means the end. Moving 1
// to 4 in five rows gives destination 3, because taking row 1 out shifts the later rows down; a
// current row of 2 becomes 1. Moving 3 to 1 gives destination 1, and a current row of 2 becomes 3.
// A "to" equal to from or from + 1 leaves the row where it is and counts as not moved.
IpcRowMove IpcPlaylistMove(std::int64_t from, std::int64_t to, std::int64_t count, std::int32_t current) {
  IpcRowMove m;
  m.current = current;
  if (from < 0 || from >= count || to < 0 || to > count || to == from || to == from + 1) return m;
  m.moved = true;
  m.destination = to > from ? to - 1 : to;
  if (current == from) {
    m.current = static_cast<std::int32_t>(m.destination);
  } else if (from < current && current <= m.destination) {
    m.current = current - 1;
  } else if (m.destination <= current && current < from) {
    m.current = current + 1;
  }
  return m;
}

// Removing row 1 of five while row 3 is current makes the current row 2. Removing the current row
// sets it to -1 and names the row to select next: the one that slides into its place, or the new
// last one, so removing row 4 of five selects min(4, 3) = 3. If no row is left, emptied is set and
// nothing is selected.
IpcRowRemoval IpcPlaylistRemove(std::int32_t index, std::int64_t count, std::int32_t current) {
  IpcRowRemoval r;
  r.current = current;
  if (index < 0 || index >= count) return r;
  const std::int64_t left = count - 1;
  if (index == current) {
    r.current = -1;
    if (left == 0) {
      r.emptied = true;
    } else {
      r.select = static_cast<std::int32_t>(std::min<std::int64_t>(index, left - 1));
    }
  } else if (index < current) {
    r.current = current - 1;
  }
  return r;
}

// Each member is judged on its own: a refused loop_mode leaves that setting alone but does not
// stop a valid "continuous" from being taken. If both are refused, the reason for "continuous"
// replaces the earlier one. The reply ends with the settings as they stand afterwards, also on an
// error.
json SetPlaylistPlaybackFromIpc(const json& request, PlaylistPlaybackSettings& s, bool* dont_wait_given) {
  json reply = json::object();
  reply["cmd"] = "set-playlist-playback";
  reply["status"] = "ok";
  if (dont_wait_given) *dont_wait_given = false;
  if (request.is_object()) {
    const auto mode = request.find("loop_mode");
    if (mode != request.end() && (mode->is_number() || mode->is_boolean())) {
      std::int64_t v = 0;
      IpcReadInt(request, "loop_mode", v);
      if (v >= 0 && v <= 3) {
        s.loop_mode = static_cast<std::int32_t>(v);
      } else {
        reply["status"] = "error";
        reply["reason"] = "loop_mode must be 0, 1, 2 or 3";
      }
    }
    const auto wait = request.find("dont_wait_incomplete_shots");
    if (wait != request.end() && wait->is_boolean()) {
      s.dont_wait_incomplete_shots = wait->get<bool>();
      if (dont_wait_given) *dont_wait_given = true;
    }
    const auto cont = request.find("continuous");
    if (cont != request.end()) {
      if (cont->is_boolean()) {
        s.continuous = cont->get<bool>();
      } else {
        reply["status"] = "error";
        reply["reason"] = "continuous must be true or false";
      }
    }
  }
  reply["continuous"] = s.continuous;
  reply["loop_mode"] = s.loop_mode;
  reply["dont_wait_incomplete_shots"] = s.dont_wait_incomplete_shots;
  return reply;
}

// The writer is passed in, so the checks and replies do not depend on a playlist. An empty writer
// is reported in the same way as a failed write.
json SavePlaylistFromIpc(const json& path, const std::function<bool(const std::string&)>& save) {
  json reply = json::object();
  reply["cmd"] = "save-playlist";
  if (!path.is_string() || path.get<std::string>().empty()) {
    reply["status"] = "error";
    reply["reason"] = "path is required";
    return reply;
  }
  const std::string p = path.get<std::string>();
  if (!save || !save(p)) {
    reply["status"] = "error";
    reply["reason"] = "could not write " + p;
    return reply;
  }
  reply["status"] = "ok";
  reply["path"] = p;
  return reply;
}

namespace {

std::int64_t RowCount(const PlaylistCommandServices& sv) { return static_cast<std::int64_t>(sv.playlist->size()); }

}  // namespace

// The index is shown as JSON text, so a string sent by mistake appears with its quotes. The row
// count comes from the caller and may be 0.
json IpcNoSuchRowReply(const char* cmd, const json& index, std::int64_t rows) {
  return json{{"status", "error"},
              {"cmd", cmd},
              {"reason", "index " + index.dump() + " names no row (the playlist has " + std::to_string(rows) +
                             " row" + (rows == 1 ? "" : "s") + "): nothing was done"}};
}

namespace {

}  // namespace

// Handlers capture the services by value but the playlist by reference, so the playlist and the
// pointers within the services must outlive them.
void RegisterPlaylistCommands(IpcCommandHandlers& h, const PlaylistCommandServices& sv) {
  if (!sv.playlist || !sv.current_row) return;
  PlaylistManager& playlist = *sv.playlist;

  if (sv.add) {
    h.Set("playlist-add", [sv, &playlist](IpcCall& c) {
      std::string path;
      if (!IpcReadString(c.request(), "path", path)) return;
      const std::size_t before = playlist.size();
      sv.add(path);
      const std::size_t after = playlist.size();
      json reply = {{"cmd", "playlist-add"}, {"status", "ok"}};
      // An index is reported only when the list grew by exactly one row: with 3 rows before, the
      // new one is 3. An add that brings in several rows, or none, is answered without an index,
      // and its tracking data is not attached.
      if (after == before + 1) {
        reply["index"] = before;
        const auto tracking = c.request().find("x_tracking");
        if (tracking != c.request().end() && tracking->is_object()) {
          // The size is checked again under the lock, since the list may have changed after it was
          // counted.
          std::lock_guard<std::recursive_mutex> lock(playlist.lock);
          if (before < playlist.size()) playlist[before].x_tracking = TrackingFromJson(*tracking);
        }
      }
      // Rows added to an empty playlist start it at row 0; otherwise the selection is left alone.
      if (before == 0 && after > 0 && sv.select_row) sv.select_row(0);
      c.Reply(reply);
    });
  }
  if (sv.select_row) {
    h.Set("playlist-play", [sv](IpcCall& c) {
      if (!c.request().is_object() || !c.request().contains("index")) return;
      std::int32_t index = -1;
      if (!IpcRowIndex(c.request()["index"], RowCount(sv), index)) {
        c.Reply(IpcNoSuchRowReply("playlist-play", c.request()["index"], RowCount(sv)));
        return;
      }
      sv.select_row(index);
      c.Reply(IpcOkReply("playlist-play"));
    });
  }
  if (sv.request_mutex && sv.emptied && sv.select_row) {
    h.Set("playlist-remove", [sv, &playlist](IpcCall& c) {
      if (!c.request().is_object() || !c.request().contains("index")) return;
      std::int32_t index = -1;
      std::int32_t select = -1;
      bool emptied = false;
      {
        // The mutex covers the check, the removal and the store of the current row. The block ends
        // before emptied and select_row are called, so these callbacks may take the mutex
        // themselves.
        std::lock_guard<std::mutex> lock(*sv.request_mutex);
        if (!IpcRowIndex(c.request()["index"], RowCount(sv), index)) {
          c.Reply(IpcNoSuchRowReply("playlist-remove", c.request()["index"], RowCount(sv)));
          return;
        }
        {
          // Worked out before the row goes, because the arithmetic expects the count and the
          // current row of the old list.
          const IpcRowRemoval r = IpcPlaylistRemove(index, RowCount(sv), sv.current_row->load());
          // Its notes are kept, with the toast and the Undo a removal by hand gives.
          if (&playlist == &g_playlist) RemoveRowKeepingNotes(index, PlaylistWindowServices());
          else playlist.RemoveRow(static_cast<std::size_t>(index));
          sv.current_row->store(r.current);
          select = r.select;
          emptied = r.emptied;
        }
      }
      // Follows a removal of the current row, for which -1 was stored above; at most one of these
      // two calls is made.
      if (emptied) sv.emptied();
      if (select >= 0) sv.select_row(select);
      c.Reply(IpcOkReply("playlist-remove"));
    });
  }
  if (sv.request_mutex) {
    h.Set("playlist-move", [sv, &playlist](IpcCall& c) {
      std::int64_t from = 0, to = 0;
      if (!IpcReadInt(c.request(), "from", from) || !IpcReadInt(c.request(), "to", to)) return;
      // Held until the handler returns, so the row count, the move and the new current row stay in
      // step with other users of this mutex.
      std::lock_guard<std::mutex> lock(*sv.request_mutex);
      const IpcRowMove m = IpcPlaylistMove(from, to, RowCount(sv), sv.current_row->load());
      if (!m.moved) {
        const std::int64_t rows = RowCount(sv);
        c.Reply(json{{"status", "error"},
                     {"cmd", "playlist-move"},
                     {"reason", "nothing moved: from " + std::to_string(from) + " to " + std::to_string(to) +
                                    " (the playlist has " + std::to_string(rows) + " row" + (rows == 1 ? "" : "s") +
                                    "; \"to\" is the place before which the row goes)"}});
        return;
      }
      // Called while the rows still have their old places, and only once the move is known to be
      // real.
      if (sv.let_go_of_typed_note) sv.let_go_of_typed_note();
      playlist.MoveRow(static_cast<std::size_t>(from), static_cast<std::size_t>(m.destination));
      sv.current_row->store(m.current);
      c.Reply(IpcOkReply("playlist-move"));
    });
  }
  if (sv.clear) {
    h.Set("playlist-clear", [sv](IpcCall& c) {
      sv.clear();
      c.Reply(IpcOkReply("playlist-clear"));
    });
  }
  h.Set("save-playlist", [&playlist](IpcCall& c) {
    // A missing path is passed on as null, which SavePlaylistFromIpc refuses with "path is
    // required".
    const json path = c.request().is_object() && c.request().contains("path") ? c.request()["path"] : json(nullptr);
    c.Reply(SavePlaylistFromIpc(path, [&playlist](const std::string& p) { return playlist.SaveToJson(p); }));
  });
  // The exports are offered only for the global playlist; no playlist is handed to them here, so
  // with another one they are not registered.
  if (&playlist == &g_playlist) {
    h.Set("export-playlist-with-images", [](IpcCall& c) {
      const json& req = c.request();
      const auto folder = req.is_object() ? req.find("folder") : req.end();
      if (!req.is_object() || folder == req.end() || !folder->is_string() || folder->get<std::string>().empty()) {
        c.Reply({{"cmd", "export-playlist-with-images"}, {"status", "error"}, {"reason", "folder is required"}});
        return;
      }
      c.Reply(ExportPlaylistWithImagesTo(folder->get<std::string>()));
    });
    h.Set("export-notes", [](IpcCall& c) {
      c.Reply(ExportNotesFromIpc(c.request(), [](const std::string& line) { g_ipc_server.BroadcastEvent(line); }));
    });
    h.Set("export-notes-file", [](IpcCall& c) { c.Reply(ExportNotesFileIpcReply(c.request())); });
  }
  if (sv.loop_mode && sv.continuous && sv.dont_wait_incomplete_shots) {
    h.Set("set-playlist-playback", [sv](IpcCall& c) {
      // Works on a copy filled from the shared settings and stores all three back, so a setting
      // that was refused or not sent returns with the value it had when read.
      PlaylistPlaybackSettings s;
      s.loop_mode = sv.loop_mode->load();
      s.continuous = sv.continuous->load();
      s.dont_wait_incomplete_shots = sv.dont_wait_incomplete_shots->load();
      bool dont_wait_given = false;
      const json reply = SetPlaylistPlaybackFromIpc(c.request(), s, &dont_wait_given);
      sv.loop_mode->store(s.loop_mode);
      sv.continuous->store(s.continuous);
      sv.dont_wait_incomplete_shots->store(s.dont_wait_incomplete_shots);
      // The session is saved only when the request carried a boolean dont_wait_incomplete_shots; a
      // change of the loop mode or "continuous" alone does not save it.
      if (dont_wait_given && sv.save_session_config) sv.save_session_config();
      c.Reply(reply);
    });
  }
}
