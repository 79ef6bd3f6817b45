/*
 * Takes requests to add images to the note of a playlist row or to remove one, and publishes their
 * status block. Both commands settle the row first through RowOf, which writes either the row or a
 * finished refusal. Attaching checks the whole list and then queues the files; detaching turns an
 * index or a digest into one position and hands it to DetachNoteImage.
 */
#include "app/ipc/note_image_commands.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ipc/ipc_dispatch.h"
#include "app/review/note_images.h"
#include "app/status/status_reply.h"
#include "playlist/playlist_manager.h"
#include "review/note_attachment.h"

using nlohmann::json;

namespace {

json Refused(const char* cmd, const std::string& reason) {
  return {{"status", "error"}, {"cmd", cmd}, {"reason", reason}};
}

// The row of the request, or a refusal sentence.
bool RowOf(const json& req, const char* cmd, int32_t* row, json* refusal) {
  const auto it = req.is_object() ? req.find("row") : req.end();
  if (!req.is_object() || it == req.end() || !it->is_number_integer()) {
    *refusal = Refused(cmd, "row (an integer) is required");
    return false;
  }
  if (!IpcRowIndex(*it, static_cast<std::int64_t>(g_playlist.size()), *row)) {
    *refusal = Refused(cmd, "row is not in the playlist");
    return false;
  }
  return true;
}

}  // namespace

json NoteAttachFromIpc(const json& req) {
  int32_t row = -1;
  json refusal;
  if (!RowOf(req, "note-attach", &row, &refusal)) return refusal;
  std::vector<std::string> paths;
  // RowOf has proved that `req` is an object, so these lookups can be compared with end().
  const auto one = req.find("path");
  const auto many = req.find("paths");
  if (many != req.end()) {  // both given: "paths" counts
    if (!many->is_array() || many->empty() || many->size() > 32) return Refused("note-attach", "paths: 1 to 32 strings");
    for (const json& p : *many) {
      if (!p.is_string()) return Refused("note-attach", "paths: 1 to 32 strings");
      paths.push_back(p.get<std::string>());
    }
  } else if (one != req.end() && one->is_string()) {
    paths.push_back(one->get<std::string>());
  } else {
    return Refused("note-attach", "path (a string) or paths is required");
  }
  // Checked in a loop of its own, so that one bad path refuses the request before any file is
  // queued.
  for (const std::string& p : paths)
    if (p.empty() || p.size() > 4096) return Refused("note-attach", "a path is empty or longer than 4096 bytes");
  for (const std::string& p : paths) QueueNoteAttachFile(row, p);
  return {{"status", "ok"}, {"cmd", "note-attach"}, {"row", row}, {"queued", static_cast<int32_t>(paths.size())}};
}

json NoteDetachFromIpc(const json& req) {
  int32_t row = -1;
  json refusal;
  if (!RowOf(req, "note-detach", &row, &refusal)) return refusal;
  const auto index = req.find("index");
  const auto digest = req.find("sha256");
  // Stays -1 when no digest matches; that value still goes to DetachNoteImage, whose negative
  // result becomes the refusal.
  int64_t at = -1;
  // An integer index wins over sha256; an index of another type is passed over in favour of the
  // digest.
  if (index != req.end() && index->is_number_integer()) {
    // Values above INT64_MAX are clamped, because a plain cast would turn 18446744073709551615
    // into -1; it becomes 9223372036854775807 instead.
    at = index->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(index->get<uint64_t>(), INT64_MAX))
                                     : index->get<int64_t>();
  } else if (digest != req.end() && digest->is_string()) {
    const std::string sha = digest->get<std::string>();
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const auto& list = g_playlist[static_cast<size_t>(row)].attachments;
    // Runs from the end, so the last of equal digests wins: matches at 0 and 2 give 2. Testing `i`
    // before the decrement lets the unsigned counter reach index 0 and skips an empty list.
    for (size_t i = list.size(); i-- > 0;)
      if (list[i].sha256 == sha) {
        at = static_cast<int64_t>(i);
        break;
      }
  } else {
    return Refused("note-detach", "index (an integer) or sha256 is required");
  }
  const int32_t left = DetachNoteImage(row, at);
  if (left < 0) return Refused("note-detach", "no such image on this note");
  return {{"status", "ok"}, {"cmd", "note-detach"}, {"row", row}, {"count", left}};
}

void RegisterNoteImageCommands(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks) {
  InstallNoteImages();
  handlers.Set("note-attach", [](IpcCall& c) { c.Reply(NoteAttachFromIpc(c.request())); });
  handlers.Set("note-detach", [](IpcCall& c) { c.Reply(NoteDetachFromIpc(c.request())); });
  blocks.Set("note_attachments", [] { return NoteAttachmentsStatusJson(); });
}
