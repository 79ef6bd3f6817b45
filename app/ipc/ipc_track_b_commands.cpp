/*
 * Answers the automation commands that load, pin, unpin and empty track B, and the switch for
 * preloading its versions. PlayerTrackBServices binds the services to the player, and the handlers
 * registered with them keep their own copies. The preload switch needs no service and writes its
 * global directly. A refused pin or preload request changes nothing.
 */
#include "app/ipc/ipc_track_b_commands.h"
#include "app/prefs/panel_settings.h"

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/ipc/ipc_commands.h"
#include "app/compare/track_b_media.h"
#include "app/compare/track_b_preload.h"

using nlohmann::json;

namespace {

json Refusal(const char* cmd, const std::string& reason) {
  return json{{"status", "error"}, {"cmd", cmd}, {"reason", reason}};
}

}  // namespace

TrackBCommandServices PlayerTrackBServices(RAMCache& cache, std::function<void(bool on)> ab_mode) {
  TrackBCommandServices s;
  // The lambdas hold `cache` by reference, so it must outlive these services and every handler
  // that copied them.
  s.put_on_b = [&cache, ab_mode](const std::string& path) { PutPathOnTrackB(path, cache, ab_mode); };
  s.holds_clip = [] { return TrackBHoldsClip(); };
  s.clear_b = [&cache, ab_mode] { EmptyTrackB(cache, ab_mode); };
  s.pinned = &g_track_b_pinned;
  return s;
}

void RegisterTrackBCommands(IpcCommandHandlers& h, const TrackBCommandServices& sv) {
  h.Set("set-track-b", [sv](IpcCall& c) {
    std::string path;
    if (!IpcReadString(c.request(), "path", path)) return;
    sv.put_on_b(path);
    c.Reply(IpcOkReply("set-track-b"));
  });

  h.Set("pin-track-b", [sv](IpcCall& c) {
    const json& req = c.request();
    const auto it = req.is_object() ? req.find("value") : req.end();
    // The boolean test comes before get<bool>(), which throws on another JSON type; 1 or "true" is
    // refused here.
    if (!req.is_object() || it == req.end() || !it->is_boolean()) {
      c.Reply(Refusal("pin-track-b", "value must be true or false"));
      return;
    }
    const bool value = it->get<bool>();
    // The emptiness test applies to pinning alone: false is accepted on an empty track.
    if (value && !sv.holds_clip()) {
      c.Reply(Refusal("pin-track-b", "track B is empty"));
      return;
    }
    sv.pinned->store(value);
    LogMsg(std::string("[A/B] track B ") + (value ? "pinned" : "unpinned") + " (IPC)");
    c.Reply(json{{"status", "ok"}, {"cmd", "pin-track-b"}, {"value", sv.pinned->load()}});
  });

  h.Set("set-b-version-preload", [](IpcCall& c) {
    const json& req = c.request();
    const auto it = req.is_object() ? req.find("value") : req.end();
    if (!req.is_object() || it == req.end() || !it->is_boolean()) {
      c.Reply(Refusal("set-b-version-preload", "value must be true or false"));
      return;
    }
    g_preload_b_versions.store(it->get<bool>());
    c.Reply(json{{"cmd", "set-b-version-preload"}, {"status", "ok"}, {"value", g_preload_b_versions.load()}});
  });

  h.Set("clear-track-b", [sv](IpcCall& c) {
    // Read before the clearing, since the reply tells whether there was a clip to remove. An empty
    // track still answers ok, with cleared false.
    const bool held = sv.holds_clip();
    if (held) {
      sv.clear_b();
      LogMsg("[A/B] track B cleared (IPC)");
    }
    c.Reply(json{{"status", "ok"}, {"cmd", "clear-track-b"}, {"cleared", held}});
  });
}
