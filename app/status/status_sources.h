// Where the status blocks of playback, decoding and memory read the main
// loop's own state: pointers into the loop's records and small callbacks for
// what only the loop's window code knows. The subsystems' globals are read
// directly. Only blocks whose subsystem this player has are registered.
#pragma once

#include <cstdint>
#include <functional>

#include "app/loop_state.h"
#include "app/status/status_reply.h"
#include "app/viewer/viewport_picture.h"
#include "render/viewport_view.h"
#include "playlist/decode_scale.h"

class RAMCache;

struct StatusSources {
  const LoopState* loop = nullptr;
  const PlaybackStepState* play = nullptr;  // clock and shot wait
  const PictureUploader* pictures = nullptr;
  const PictureView* view = nullptr;
  RAMCache* cache = nullptr;
  const RelatedPaths::Memo* related = nullptr;  // the cache planning's memo
  // Frames of the movie on track A (0 for none).
  std::function<std::int32_t()> frame_count;
  // The rate the last pass played at; 0 before the first pass.
  std::function<float()> current_fps;
  // The window system's clock, seconds.
  std::function<double()> now;
  // The window is on a monitor of its own.
  std::function<bool()> fullscreen;
};

// Registers "playback" (with its later members), "redraw", "memory",
// "preload_window", "playlist_playback", "color", "audio", "viewport",
// "ram_fit" with the top-level "playlist", and the reply's "decode".
void RegisterPlaybackStatusBlocks(StatusBlockBuilders& builders, const StatusSources& sources);
