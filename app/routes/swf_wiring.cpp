/*
 * Joins the SWF renderer to the profile, the preferences and the playlist. At start-up the stored
 * exporter path goes into a mutex-guarded global, and a synchronous rasterizer hook and two render
 * services are installed. The rasterizer reads the path again on each call, so a changed setting
 * counts from the next render. Renders finished in the background are drained separately and
 * routed by their target.
 */
#include "app/routes/swf_wiring.h"
#include "app/core/session_config_file.h"

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "export/swf_background.h"
#include "export/swf_render.h"
#include "media/swf_sources.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

std::mutex g_ruffle_exporter_path_mut;
std::string g_ruffle_exporter_path;

namespace {

// Turns a throw from the profile lookup into an empty string, which the callers here take as "no
// profile" and handle without an exception.
std::string ProfileFolder() {
  try {
    return GetUserDataDir();
  } catch (const std::exception&) {
    return std::string();
  }
}

// Cuts at the last separator of either kind, so "C:\a/b.swf" gives "b.swf"; a path without a
// separator comes back whole.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output pointers may be null and are written only on success. A failure fills the error and
// also shows the notice, so a caller need not show it again.
bool RasterizeWithExporter(const std::string& swf, std::string* first, std::int32_t* frames, double* fps,
                           std::string* error) {
  const std::string exporter = FindRuffleExporter(RuffleExporterPath(), GetExecutableDir());
  const std::string base = ProfileFolder();
  SwfRenderResult r;
  if (base.empty()) {
    r.error = "the profile folder is not available for the rendered frames";
  } else {
    r = RasterizeSwf(swf, exporter, base, [](const std::string& line) { LogMsg(line); });
  }
  if (r.ok) {
    if (first) *first = r.first_frame;
    if (frames) *frames = r.frames;
    if (fps) *fps = r.fps;
    return true;
  }
  if (error) *error = r.error;
  ShowMediaNotice(SwfFailureNotice(swf, r.error));
  return false;
}

}  // namespace

std::string RuffleExporterPath() {
  std::lock_guard<std::mutex> lock(g_ruffle_exporter_path_mut);
  return g_ruffle_exporter_path;
}

std::string SwfFailureNotice(const std::string& swf_path, const std::string& error) {
  const std::string reason =
      error.empty() ? std::string("vector Flash file, needs Ruffle's exporter (Preferences > General > Flash (SWF), ") +
                          kRuffleProjectUrl + ")"
                    : error;
  return FileNameOf(swf_path) + ": " + reason;
}

namespace Startup {

void InstallSwfSources() {
  const std::string profile = ProfileFolder();
  if (!profile.empty()) {
    {
      const nlohmann::json& doc = SessionConfigAtStart();
      if (doc.is_object()) {
        const auto it = doc.find("ruffle_exporter_path");
        // The type check keeps get<std::string>() from throwing on a hand-edited value such as a
        // number; the path then stays as it was.
        if (it != doc.end() && it->is_string()) {
          std::lock_guard<std::mutex> lock(g_ruffle_exporter_path_mut);
          g_ruffle_exporter_path = it->get<std::string>();
        }
      }
    }
  }
  g_swf_rasterizer = &RasterizeWithExporter;
  SwfRenderServices services;
  services.cached_render = [](const std::string& swf) {
    // The folder is looked up at each call; without a profile nothing counts as cached.
    const std::string base = ProfileFolder();
    SwfRenderResult r;
    return !base.empty() && SwfCachedRender(swf, base, r);
  };
  services.start_render = [](const std::string& swf, int destination) { StartSwfRenderAsync(swf, destination); };
  InstallSwfRenderServices(std::move(services));
}

}  // namespace Startup

void HandFinishedSwfRenders(const FinishedSwfHandlers& handlers) {
  for (const PendingSwfRender& done : TakeFinishedSwfRenders()) {
    if (done.target == 1) {
      if (handlers.load_track_b) {
        handlers.load_track_b(done.path);
      } else {
        LogMsg("[SWF] " + done.path + " is rendered; this build has no track B to show it on");
      }
      continue;
    }
    // The old size doubles as the new row's index: with 3 rows before, row 3 is loaded. If the add
    // left the size unchanged, nothing is loaded.
    const size_t before = g_playlist.size();
    AddToPlaylist(done.path);
    // The render delayed the add of a file the reviewer opened: with nothing
    // on screen yet, it is shown as the add would have shown it.
    if (g_playlist.size() > before && g_current_playlist_idx.load() < 0 && handlers.load_row)
      handlers.load_row(static_cast<std::int32_t>(before));
  }
}
