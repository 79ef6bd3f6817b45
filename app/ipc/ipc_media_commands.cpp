/*
 * Opens media, loads playlists, simulates file drops and sets the start frame of the current shot.
 * Requests are checked first, then passed to the playlist code, and the replies describe the
 * resulting row or state. A playlist file is examined in full before the open one is touched.
 * Drops take the same callback as the window's, passing their position in and their outcome out
 * through globals.
 */
#include "app/ipc/ipc_media_commands.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/ipc/ipc_commands.h"
#include "app/compare/track_b_drop.h"
#include "playlist/add_media.h"
#include "playlist/drops.h"
#include "playlist/playlist_file.h"
#include "playlist/playlist_formats.h"
#include "playlist/playlist_manager.h"
#include "playlist/recent_files.h"
#include "playlist/shot_numbering.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool ExistsAt(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

json ErrorReply(const char* cmd, const std::string& reason) {
  return json{{"status", "error"}, {"cmd", cmd}, {"reason", reason}};
}

}  // namespace

// Returns an empty string when the file looks loadable, otherwise the reason. Otio, csv and edl
// files need at least one usable path; other files are treated as JSON and pass the size, depth,
// syntax and content checks in that order.
std::string PlaylistFileProblem(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "a folder is not a playlist file";
  const std::string ext = LowerExtensionOf(path);
  if (ext == "otio" || ext == "csv" || ext == "edl") {
    const PlaylistFormats::Kind kind = ext == "otio"  ? PlaylistFormats::Kind::Otio
                                       : ext == "csv" ? PlaylistFormats::Kind::Csv
                                                      : PlaylistFormats::Kind::Edl;
    const PlaylistFormats::Read r = ReadOtherPlaylistFile(path, kind);
    if (!r.paths) return r.error.empty() ? "the file could not be read" : r.error;
    // One usable entry is enough. Empty paths and paths with an embedded NUL do not count, since a
    // NUL would cut the path short as a C string.
    for (const std::string& p : *r.paths)
      if (!p.empty() && p.find('\0') == std::string::npos) return std::string();
    return "the file lists no media";
  }
  // The size is checked before reading, so an oversized file is never pulled into memory. The
  // shift by 20 turns bytes into MB for the message: 1048576 becomes 1.
  const auto size = fs::file_size(path, ec);
  if (ec) return "the file could not be read";
  if (size > kVplMaxBytes) return "the file is larger than " + std::to_string(kVplMaxBytes >> 20) + " MB";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "the file could not be read";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  // Depth is measured on the raw text, so excessive nesting is refused before a document tree is
  // built from it.
  if (JsonTextDepth(body) > kVplMaxDepth) return "the file is nested deeper than " + std::to_string(kVplMaxDepth) + " levels";
  json doc;
  try {
    doc = json::parse(body);
  } catch (const std::exception&) {
    return "the file is not valid JSON";
  }
  if (!doc.is_object() || !doc.contains("playlist")) return "the file has no \"playlist\"";
  return VplDocumentProblem(doc);
}

// Accepts whole numbers up to 10000000 and folds every negative one to -1: 86400 stays 86400, -5
// becomes -1, and 10000001 or 24.0 is refused. On false, `value` is left untouched.
bool IpcStartFrameValue(const json& request, std::int32_t& value) {
  if (!request.is_object()) return false;
  const auto it = request.find("value");
  if (it == request.end()) return false;
  // Unsigned values are tested first because is_number_integer is true for them too. Read as
  // signed, 18446744073709551615 would turn into -1 and be accepted.
  if (it->is_number_unsigned()) {
    const std::uint64_t v = it->get<std::uint64_t>();
    if (v > 10000000u) return false;
    value = static_cast<std::int32_t>(v);
    return true;
  }
  if (!it->is_number_integer()) return false;
  const std::int64_t v = it->get<std::int64_t>();
  if (v > 10000000) return false;
  value = v < 0 ? -1 : static_cast<std::int32_t>(v);
  return true;
}

void RegisterMediaCommands(IpcCommandHandlers& h, const MediaCommandServices& services) {
  // The defaults go into a local copy that the handlers capture by value. set_start and
  // current_start are therefore callable afterwards, while load_row and forget_shown_clip may stay
  // empty and are tested before use.
  MediaCommandServices sv = services;
  if (!sv.set_start) sv.set_start = [](std::int32_t frame) { return SetCurrentShotStartFrame(frame); };
  if (!sv.current_start) sv.current_start = [] { return CurrentShotStartFrame(); };

  h.Set("set-start", [sv](IpcCall& c) {
    std::int32_t value = 0;
    if (!IpcStartFrameValue(c.request(), value)) {
      c.Reply(ErrorReply("set-start", kStartFrameRefusal));
      return;
    }
    if (!sv.set_start(value)) {
      c.Reply(ErrorReply("set-start", "no shot on screen"));
      return;
    }
    // The start is read back rather than echoed, so the reply shows what the shot now has.
    c.Reply(json{{"status", "ok"}, {"cmd", "set-start"}, {"start_frame", sv.current_start()}});
  });

  // Serves both "open" and "load", and its replies name "open" in either case.
  const auto open = [sv](IpcCall& c) {
    const json& req = c.request();
    if (!req.is_object() || !req.contains("path")) {
      c.Reply(ErrorReply("open", "missing 'path' field"));
      return;
    }
    std::string raw;
    IpcReadString(req, "path", raw);
    const std::string path = NormalizePath(raw);
    if (!ExistsAt(path)) {
      json r = ErrorReply("open", "file not found");
      r["path"] = path;
      c.Reply(r);
      return;
    }
    // The path joins the recent files before the row lookup, so it is listed even when the reply
    // below is a refusal.
    AddRecentMedia(path);
    const std::int32_t row = EnsurePlaylistIndexForPath(path);
    if (row < 0) {
      json r = ErrorReply("open", "still rendering, no playlist item yet");
      r["path"] = path;
      c.Reply(r);
      return;
    }
    // The row is loaded first and probed afterwards if it still needs it; without a load_row
    // service only the probe runs.
    if (sv.load_row) sv.load_row(row);
    EnsureUnprobedItemIsProbed(row);
    c.Reply(json{{"status", "ok"}, {"cmd", "open"}, {"path", path}, {"playlist_idx", row}});
  };
  h.Set("open", open);
  h.Set("load", open);

  h.Set("load-playlist", [sv](IpcCall& c) {
    const json& req = c.request();
    if (!req.is_object() || !req.contains("path")) {
      c.Reply(ErrorReply("load-playlist", "missing 'path' field"));
      return;
    }
    std::string path;
    IpcReadString(req, "path", path);
    if (!ExistsAt(path)) {
      json r = ErrorReply("load-playlist", "file not found");
      r["path"] = path;
      c.Reply(r);
      return;
    }
    // The file is read and checked before anything is replaced: a file
    // that cannot be loaded leaves the open playlist as it was.
    const std::string problem = PlaylistFileProblem(path);
    if (!problem.empty()) {
      LogMsg("[IPC] load-playlist " + path + ": " + problem + "; the open playlist is left as it was");
      json r = ErrorReply("load-playlist", problem + "; the open playlist is left as it was");
      r["path"] = path;
      c.Reply(r);
      return;
    }
    AddRecentPlaylist(path);
    // This choice by extension must match the one in PlaylistFileProblem, or a file would be
    // checked under one format and loaded as another.
    const std::string ext = LowerExtensionOf(path);
    bool loaded = true;
    if (ext == "otio" || ext == "csv" || ext == "edl") {
      LoadPlaylistAnyFormat(path, false);
    } else {
      loaded = g_playlist.LoadFromJson(path, false);
      g_playlist.FlushMatrixIngests();
    }
    if (!loaded) {
      json r = ErrorReply("load-playlist", "the file could not be loaded; the open playlist is left as it was");
      r["path"] = path;
      c.Reply(r);
      return;
    }
    if (sv.forget_shown_clip) sv.forget_shown_clip();
    const std::int32_t rows = static_cast<std::int32_t>(g_playlist.size());
    std::int32_t current = g_current_playlist_idx.load();
    // The old index may not fit the new list: index 7 with 3 rows becomes 0, and an empty list
    // gives -1, for which no row is loaded.
    if (current < 0 || current >= rows) current = rows > 0 ? 0 : -1;
    if (current >= 0 && sv.load_row) sv.load_row(current);
    c.Reply(json{{"status", "ok"}, {"cmd", "load-playlist"}, {"path", path}, {"rows", rows}, {"playlist_idx", current}});
  });

  h.Set("drop", [](IpcCall& c) {
    const json& req = c.request();
    json reply = {{"cmd", "drop"}};
    std::vector<std::string> paths;
    // An array in "paths" wins even when it is empty; "path" is read only when there is no such
    // array. Entries that are not strings are skipped.
    if (req.is_object()) {
      const auto list = req.find("paths");
      if (list != req.end() && list->is_array()) {
        for (const json& p : *list)
          if (p.is_string()) paths.push_back(p.get<std::string>());
      } else {
        const auto one = req.find("path");
        if (one != req.end() && one->is_string()) paths.push_back(one->get<std::string>());
      }
    }
    std::string at;
    if (req.is_object() && req.contains("at")) IpcReadString(req, "at", at);
    bool have_point = false;
    float x = 0.0f, y = 0.0f;
    const DropRowRect* row = at == "track_a" ? &g_drop_row_a : at == "track_b" ? &g_drop_row_b : nullptr;
    if (row) {
      // A named track row gives its midpoint, so x0 = 100 and x1 = 300 drop at x = 200. A row that
      // was not drawn yields no point and is refused below.
      if (row->drawn) {
        x = 0.5f * (row->x0 + row->x1);
        y = 0.5f * (row->y0 + row->y1);
        have_point = true;
      }
    } else if (at == "viewport_b") {
      have_point = EmptyViewportBDropPoint(&x, &y);
    } else if (req.is_object() && req.contains("x") && req.contains("y")) {
      double dx = 0.0, dy = 0.0;
      IpcReadNumber(req, "x", dx);
      IpcReadNumber(req, "y", dy);
      x = static_cast<float>(dx);
      y = static_cast<float>(dy);
      have_point = true;
    }
    if (paths.empty()) {
      reply["status"] = "error";
      reply["reason"] = "missing 'paths'";
      c.Reply(reply);
      return;
    }
    // Only a named place without a point is refused. With neither "at" nor coordinates the drop
    // goes ahead without an override.
    if (!have_point && !at.empty()) {
      reply["status"] = "error";
      reply["reason"] = "'" + at + "' is not on screen";
      c.Reply(reply);
      return;
    }
    // These pointers borrow from `paths`, which must stay unchanged until drop_callback returns.
    std::vector<const char*> raw;
    for (const std::string& p : paths) raw.push_back(p.c_str());
    if (have_point) {
      g_drop_point_override = true;
      g_drop_point_override_x = x;
      g_drop_point_override_y = y;
    }
    drop_callback(nullptr, static_cast<int>(raw.size()), raw.data());
    // Cleared straight after the call, so the given point applies to this drop only.
    g_drop_point_override = false;
    const bool took = g_drop_accepted;
    json refused = json::array();
    for (const std::string& p : g_drop_refused_paths) refused.push_back(p);
    const std::int32_t target = g_pending_drop_target;
    reply["target"] = target == 2 ? "load_on_track_b" : target == 1 ? "insert_after_current" : "default";
    if (!refused.empty()) reply["refused"] = refused;
    if (have_point) {
      reply["x"] = x;
      reply["y"] = y;
    }
    reply["status"] = "ok";
    // A drop that was accepted in part stays "ok" and lists the rest under "refused". When nothing
    // was taken, "path" names the first refused file, or the first one given if none was listed.
    if (!took) {
      reply["status"] = "error";
      reply["reason"] = "This format is not supported in this build.";
      reply["path"] = refused.empty() ? json(paths.front()) : refused.front();
    }
    c.Reply(reply);
  });
}
