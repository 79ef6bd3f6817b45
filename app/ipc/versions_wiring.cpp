/*
 * Installs the callbacks through which version switching reaches the player, and publishes what it
 * knows of track B's versions. Both the play hooks and the track B step hooks put a path on B
 * through the same function, with the same cache and compare-mode callback. The status side builds
 * its members afresh on each request and merges them into the "track_b" block. The callbacks keep
 * pointers to the cache and the automation server, so both must outlive them.
 */
#include "app/ipc/versions_wiring.h"

#include <algorithm>

#include "app/ipc/ipc_server.h"
#include "app/ipc/ipc_version_commands.h"
#include "app/playback_globals.h"
#include "app/status/status_reply.h"
#include "app/timeline/timeline_panel.h"
#include "app/compare/track_b_media.h"
#include "app/compare/track_b_versions.h"
#include "app/compare/version_board.h"
#include "app/player_context.h"
#include "media/frame_data.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "ui/shell/notifications.h"

using nlohmann::json;

namespace {

json TrackBVersionsJson() {
  const TrackBVersions v = CurrentTrackBVersions();
  json out = json::object();
  out["version"] = v.current_name;
  json list = json::array();
  // The list follows the step order, not the order of `names`; each entry is an index into both
  // `names` and `paths`.
  for (int32_t i : VersionStepOrder(v.names))
    list.push_back(json{{"name", v.names[size_t(i)]}, {"path", v.paths[size_t(i)]}, {"current", i == v.current}});
  out["versions"] = list;
  // A negative index means there is no neighbour on that side, which is reported as null.
  out["version_prev"] = v.previous >= 0 ? json(v.names[size_t(v.previous)]) : json(nullptr);
  out["version_next"] = v.next >= 0 ? json(v.names[size_t(v.next)]) : json(nullptr);
  const BVersionSwitch& sw = g_b_version_switch;
  // An empty `to` means no switch has been recorded, so the whole member is null.
  if (sw.to.empty()) {
    out["last_version_step"] = nullptr;
  } else {
    // A negative time is likewise reported as null, so a reader never sees a negative duration.
    out["last_version_step"] = json{{"from", sw.from},
                                    {"to", sw.to},
                                    {"direction", sw.direction},
                                    {"preloaded", sw.preloaded},
                                    {"ms", sw.milliseconds < 0 ? json(nullptr) : json(sw.milliseconds)}};
  }
  return out;
}

}  // namespace

void WireVersions(IpcCommandHandlers& handlers, StatusBlockBuilders& blocks, RAMCache& cache, IPCServer& ipc,
                  std::function<void(bool on)> ab_mode, std::function<void(std::int32_t row)> load_row) {
  RAMCache* c = &cache;
  VersionPlayHooks play;
  play.load_row = load_row;
  play.put_on_b = [c, ab_mode](const std::string& path) { PutPathOnTrackB(path, *c, ab_mode); };
  // This build has no live-session client: every seat drives its own rows.
  play.may_switch_rows = [](std::string&) { return true; };
  IPCServer* server = &ipc;
  play.send_event = [server](const std::string& line) { server->BroadcastEvent(line); };
  InstallVersionPlayHooks(std::move(play));

  TrackBStepHooks step;
  step.put_on_b = [c, ab_mode](const std::string& path) { PutPathOnTrackB(path, *c, ab_mode); };
  step.preloaded = [c](const std::string& path) {
    // A version counts as preloaded only when the very frame under B's playhead is cached: with
    // frames 0 to 9 cached and the playhead at 12 the answer is false.
    const std::vector<std::int32_t> frames = c->get_cached_frames(FrameID(path, 0).path, 0);
    const std::int32_t at = g_current_playhead_atomic_b.load();
    return std::find(frames.begin(), frames.end(), at) != frames.end();
  };
  InstallTrackBStepHooks(std::move(step));

  RegisterVersionCommands(handlers, [](bool on) { g_start_playing_after_load.store(on); });
  blocks.Set("version_board_ui", [] { return VersionBoardUiStatusBlock(); });
  blocks.SetInto("track_b", [](json& reply) {
    json& b = reply["track_b"];
    // Members that other code put into the block stay, except those with the same key; a missing
    // or non-object block is replaced by an empty one first.
    if (!b.is_object()) b = json::object();
    const json members = TrackBVersionsJson();
    for (auto it = members.begin(); it != members.end(); ++it) b[it.key()] = it.value();
  });
  TimelinePanelContext().draw_version_board = [] { DrawVersionBoardContent(TimelinePanelContext()); };
  TimelinePanelContext().choose_b_folder = [c, ab_mode] {
    ChooseVersionBFolder([c, ab_mode](const std::string& path) { PutPathOnTrackB(path, *c, ab_mode); },
                         [] { ShowMediaNotice("The chosen folder holds no movie or image to compare"); });
  };
}
