// Vector SWF sources in the running player: the render hook and the
// renderer's services installed once at start-up, and the finished
// background renders handed on by the main loop each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The exporter program chosen in the preferences; empty when unset.
extern std::mutex g_ruffle_exporter_path_mut;
extern std::string g_ruffle_exporter_path;
std::string RuffleExporterPath();

// The notice shown when a render fails: the file's name, ": " and the
// renderer's reason (a default sentence when it gave none).
std::string SwfFailureNotice(const std::string& swf_path, const std::string& error);

namespace Startup {
// Takes the exporter path kept in the profile's session configuration,
// installs g_swf_rasterizer and lends the media side the cache check and
// the background render. Once, before any media is opened.
void InstallSwfSources();
}  // namespace Startup

struct FinishedSwfHandlers {
  // Shows a playlist row (the loop's row loader).
  std::function<void(std::int32_t row)> load_row;
  // Puts a path on track B; empty while the player has no track-B loader.
  std::function<void(const std::string& path)> load_track_b;
};

// Once per frame on the UI thread: each finished render is added to the
// playlist (and shown when nothing is on screen yet), or put on track B.
void HandFinishedSwfRenders(const FinishedSwfHandlers& handlers);
