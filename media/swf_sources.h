// Flash (SWF) files as media: a movie container plays through FFmpeg, vector
// animation is shown as the frame sequence an outside renderer makes of it.
// This side decides which a file is and what track B opens for it; the
// rendering itself lives above (export/) and is lent here at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Renders a SWF file to frames: fills the first frame's path, the frame
// count, the rate and an error text; false when it could not. Installed
// once by the main loop at start-up, empty before; read by any thread.
using SwfRasterizer = std::function<bool(const std::string& swf, std::string* first_frame, std::int32_t* frames,
                                         double* fps, std::string* error)>;
extern SwfRasterizer g_swf_rasterizer;

// What the renderer lends this side, installed once at start-up before
// any media is opened.
struct SwfRenderServices {
  // True when a finished render of the file, as it is now, lies in the
  // profile's cache.
  std::function<bool(const std::string& swf)> cached_render;
  // Starts a background render (destination 0 the playlist, 1 track B).
  std::function<void(const std::string& swf, int destination)> start_render;
};
void InstallSwfRenderServices(SwfRenderServices services);

// Whether the file must be rendered to frames before it can be shown: a
// SWF file with no finished render that FFmpeg cannot open as a movie.
bool SwfNeedsRender(const std::string& path);

// The path track B opens: the path itself (not a SWF, or a SWF movie), the
// first rendered frame, or empty while a render is missing (one is started).
std::string ResolveSwfForTrackB(const std::string& path);

// Starts the background render through the installed services; false when
// none are installed.
bool StartSwfRenderInBackground(const std::string& path, int destination);
