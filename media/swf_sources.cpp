/*
 * Decides whether a SWF plays as a movie or needs rendered frames, by trying to open it with
 * FFmpeg and by asking the installed services for a finished render. Services sit in one shared
 * object without a lock, so they must be installed before other threads ask.
 */
#include "media/swf_sources.h"

#include <filesystem>
#include <system_error>

#include "media/ffmpeg_decoder.h"
#include "media/media_kind.h"

SwfRasterizer g_swf_rasterizer;

namespace {

SwfRenderServices& Services() {
  static SwfRenderServices s;
  return s;
}

// Only a regular file is handed to FFmpeg: a pipe or a device named .swf
// must never stall the caller.
bool OpensAsMovie(const std::string& path) {
  std::error_code ec;
  // A C string ends at the first NUL, so such a path could name a different file than the one
  // checked.
  if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(path, ec)) return false;
  FFmpegDecoder dec;
  const bool ok = dec.Open(path, 1, 1.0f, false);
  dec.Close();
  return ok;
}

bool HasCachedRender(const std::string& path) {
  const SwfRenderServices& s = Services();
  return s.cached_render && s.cached_render(path);
}

}  // namespace

void InstallSwfRenderServices(SwfRenderServices services) { Services() = std::move(services); }

bool StartSwfRenderInBackground(const std::string& path, int destination) {
  const SwfRenderServices& s = Services();
  if (!s.start_render) return false;
  s.start_render(path, destination);
  return true;
}

bool SwfNeedsRender(const std::string& path) {
  if (!IsSwfPath(path)) return false;
  // Asked before the movie test, which has to open the file.
  if (HasCachedRender(path)) return false;
  return !OpensAsMovie(path);
}

std::string ResolveSwfForTrackB(const std::string& path) {
  if (!IsSwfPath(path)) return path;
  if (OpensAsMovie(path)) return path;
  if (HasCachedRender(path)) {
    std::string first, error;
    std::int32_t frames = 0;
    double fps = 24.0;
    if (g_swf_rasterizer && g_swf_rasterizer(path, &first, &frames, &fps, &error)) return first;
    return std::string();
  }
  // The caller gets an empty path now; a later call finds the finished render.
  StartSwfRenderInBackground(path, 1);
  return std::string();
}
