/*
 * Serves the version board's automation: it reports and builds the matrix, plays a version, steps
 * track B through versions, and takes in the pipeline's answers about media. A requested version
 * can wait in VersionRequests::pending until "media-ready" arrives; that answer files the path in
 * the matrix, removes the pending entry and starts play if the track still shows what it showed at
 * the request. The reply builders take their operations as functions, and RegisterVersionCommands
 * binds these to the player.
 */
#include "app/ipc/ipc_version_commands.h"

#include "app/core/log.h"
#include "app/ipc/ipc_commands.h"
#include "app/ipc/ipc_request.h"
#include "app/compare/track_b_versions.h"
#include "app/review/earlier_notes_app.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

namespace {

std::string TextOf(const json& req, const char* key) { return VersionRequestDetail::Text(req, key, ""); }

// Looks the version up and writes its label, for example "sh010 v003" from shot sh010 and version
// v003, then swaps in the new media unless the answer is an error. The lock covers both lookup and
// edit, because `v` points into the shared matrix, and is released before the caller plays or
// notifies.
bool LocateAndFile(const std::string& id, const std::string& path, bool error, std::string& label) {
  std::lock_guard<std::mutex> lk(g_matrix_mut);
  std::string seq, shot, dept;
  MatrixVersion* v = MatrixLocateVersion(id, &seq, &shot, &dept);
  if (!v) return false;
  label = shot + " " + v->name;
  if (!error) {
    BoardVersionSpec spec;
    spec.version = v->name;
    spec.path = path;
    // Taken from the old item before that item is replaced whole.
    spec.x_tracking = v->item.x_tracking;
    v->item = BoardOnlyMedia(spec, shot);
    v->available = true;
    g_matrix_generation.fetch_add(1);
  }
  return true;
}

}  // namespace

json PlayVersionReplyOf(const json& request,
                        const std::function<bool(const std::string&, int, bool&, std::string*)>& play) {
  json reply = json{{"cmd", "play-version"}};
  const std::string id = TextOf(request, "version_id");
  const int track = IpcTrackFromJson(request);
  if (id.empty()) {
    reply["status"] = "error";
    reply["reason"] = "version_id is needed";
    return reply;
  }
  if (track < 0) {
    reply["status"] = "error";
    reply["reason"] = "track must be \"A\" or \"B\"";
    return reply;
  }
  bool requested = false;
  std::string why;
  if (!play(id, track, requested, &why)) {
    reply["status"] = "error";
    reply["reason"] = why.empty() ? "no version " + id + " on the Version Board, or its format is not in this build"
                                  : why;
    return reply;
  }
  reply["status"] = "ok";
  reply["requested"] = requested;
  reply["track"] = track == 1 ? "B" : "A";
  return reply;
}

json MediaReadyReplyOf(const json& request, VersionRequests& requests, const MediaReadyHooks& h) {
  json reply = json{{"cmd", "media-ready"}};
  const std::string id = TextOf(request, "version_id");
  const std::string path = TextOf(request, "path");
  const std::string error = TextOf(request, "error");
  if (id.empty() || (path.empty() && error.empty())) {
    reply["status"] = "error";
    reply["reason"] = "version_id, and a path or an error, are needed";
    return reply;
  }
  std::string label;
  // Runs before the pending entry is touched, so an answer for an unknown version leaves any
  // request waiting.
  if (!h.locate(id, path, !error.empty(), label)) {
    reply["status"] = "error";
    reply["reason"] = "no version " + id + " on the Version Board";
    return reply;
  }
  // State 0 means that no request waits or that it is over an hour old, 1 that the track now shows
  // something else, 2 that the view is unchanged and play may start. Asked at 100 s, an answer at
  // 3700 s still counts, since 3600 is not above the limit; one at 3701 s gives 0.
  int state = 0, track = 0;
  const auto it = requests.pending.find(id);
  if (it != requests.pending.end()) {
    track = it->second.track == 1 ? 1 : 0;
    const std::string shown = h.shown_path(track);
    const double now = h.now();
    // Copied because erasing the entry invalidates `it`, while asked_at and view are still needed.
    const VersionRequests::Request asked = it->second;
    requests.pending.erase(it);
    ++requests.generation;
    if (now - asked.asked_at > 3600.0) state = 0;
    else state = shown == asked.view ? 2 : 1;
  }
  // The pending entry is gone by now, so a failed download also ends the wait.
  if (!error.empty()) {
    h.notice(label + " could not be downloaded: " + error);
    reply["status"] = "ok";
    reply["played"] = false;
    return reply;
  }
  bool played = false;
  if (state == 2) {
    // Track A's flag is raised before play is asked for and taken back if play fails, so that it
    // does not stay set for an unrelated load. Track B leaves it alone.
    if (track == 0) h.play_after_load(true);
    bool requested = false;
    played = h.play(id, track, requested);
    if (!played && track == 0) h.play_after_load(false);
  }
  reply["status"] = "ok";
  reply["played"] = played;
  if (state == 2) reply["track"] = track == 1 ? "B" : "A";
  if (state == 1) reply["view_kept"] = true;
  h.notice(played ? label + " is here" : label + " is on this computer now");
  return reply;
}

json PipelineAnswerReply(const std::string& command, const json& request, const MediaReadyHooks& hooks,
                         const std::function<json(const json&)>& take_earlier_notes) {
  // The earlier notes' answer goes whole to their store, whose reply is sent as it is.
  if (command == "earlier-notes") return take_earlier_notes(request);
  return MediaReadyReplyOf(request, g_version_requests, hooks);
}

void RegisterVersionCommands(IpcCommandHandlers& handlers, std::function<void(bool)> play_after_load) {
  handlers.Set("get-matrix", [](IpcCall& c) { c.Reply(MatrixReplyJson()); });
  handlers.Set("build-matrix", [](IpcCall& c) {
    const json& req = c.request();
    if (!req.is_object() || !req.contains("sequence")) return;  // the missing-field reply
    BuildMatrixFromRequest(req);
    c.Reply(json{{"status", "ok"}, {"cmd", "build-matrix"}});
  });
  handlers.Set("play-version", [](IpcCall& c) {
    c.Reply(PlayVersionReplyOf(c.request(), [](const std::string& id, int track, bool& requested, std::string* why) {
      return PlayBoardVersion(id, track, requested, why);
    }));
  });
  // One handler serves both names; PipelineAnswerReply tells them apart by c.command(). The hooks
  // are built anew for each call.
  const auto pipeline_answer = [play_after_load](IpcCall& c) {
    MediaReadyHooks h;
    h.locate = &LocateAndFile;
    h.shown_path = [](int track) { return VersionRequestView(track); };
    h.notice = [](const std::string& text) { ShowMediaNotice(text); };
    h.play = [](const std::string& id, int track, bool& requested) { return PlayBoardVersion(id, track, requested); };
    h.play_after_load = play_after_load;
    h.now = &VersionsNowSeconds;
    c.Reply(PipelineAnswerReply(c.command(), c.request(), h, &TakeEarlierNotesAnswer));
  };
  handlers.Set("media-ready", pipeline_answer);
  handlers.Set("earlier-notes", pipeline_answer);
  handlers.Set("cycle-b", [](IpcCall& c) {
    const json& req = c.request();
    const std::string d = TextOf(req, "direction");
    json reply = json{{"cmd", "cycle-b"}};
    if (d != "prev" && d != "next") {
      reply["status"] = "error";
      reply["reason"] = "direction must be \"prev\" or \"next\"";
      c.Reply(reply);
      return;
    }
    std::string why;
    if (!StepTrackBVersion(d == "next" ? 1 : -1, why)) {
      reply["status"] = "error";
      reply["reason"] = why;
      c.Reply(reply);
      return;
    }
    // Read after the step has succeeded; on failure the reply carries `why` and none of these
    // fields.
    const BVersionSwitch& sw = g_b_version_switch;
    reply["status"] = "ok";
    reply["from"] = sw.from;
    reply["version"] = sw.to;
    reply["preloaded"] = sw.preloaded;
    reply["path"] = TrackBIdentityNow();
    reply["requested"] = !sw.requested.empty();
    c.Reply(reply);
  });
}
