// A track row's strip of picture thumbnails over the ruler's span: the
// nearest received thumbnail per slot, requests for the missing ones, and
// hatching after a short clip's end. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "media/sequence_store.h"

struct ImDrawList;
struct PlayerContext;

// Returns the clip's frame count (movie frames, or the track's images).
int DrawTrackThumbStrip(PlayerContext& ctx, int track, ImDrawList* dl, float x0, float width, float y0, float height,
                        float span_left, float span_right, std::map<int32_t, uint32_t>& thumbs, std::mutex& mut,
                        const SequenceLogic::SharedFrames& images_a, const SequenceLogic::SharedFrames& images_b);

// Track A's strip in [x0, x1] x [y0, y1] from the shared thumbnails and
// sequence stores (the essential transport's thumbnail band).
void DrawTrackAThumbsIn(PlayerContext& ctx, ImDrawList* dl, float x0, float y0, float x1, float y1, float span_left,
                        float span_right);
// Whether a track's thumbnails are shown: the timeline's row switches.
bool TrackThumbsShown();

// The strip's last drawn rectangle of each track and how many slots showed a
// thumbnail, for the automation status.
struct StripLast {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool drawn = false;
  int frame = -1;
  int slots = 0;
  int with_picture = 0;
  int requested = 0;  // requests sent since start-up
};
extern StripLast g_strip_last[2];
