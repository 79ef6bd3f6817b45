// The A/B difference band of the running player: fed once per frame with
// the pair of clips on screen, paused while it would compete with playback
// or fills or is not drawn, and drawn along the timeline ruler as magenta
// runs of the frames where B differs from A. The worker reads only the RAM
// cache, and is stopped and joined before the cache goes away.
#pragma once

#include <cstdint>
#include <string>

#include "compare/ab_diff_band.h"

class RAMCache;
struct ImDrawList;
struct PlayerContext;

struct AbDifferenceFrame {
  bool ab_mode = false;
  int ab_view = 1;
  bool difference = false;
  bool playing = false;
  bool transitioning = false;
  bool fill_running = false;  // a RAM fill of track A or B
  RAMCache* cache = nullptr;
  AbBandPair pair;
};

// Once per frame on the UI thread, before the timeline draws.
void KeepAbDifferenceThisFrame(const AbDifferenceFrame& f);

// Where each run goes along a band from `x0`, `width` wide, for a timeline
// of `frames`: [x1, x2) pairs at least max(1, round(scale)) wide.
struct AbBandSpan {
  float x1 = 0, x2 = 0;
};
std::vector<AbBandSpan> AbBandSpans(const AbDifference::Runs& runs, std::int64_t frames, float x0, float width,
                                    float scale);

// The timeline's call point along the ruler's bottom edge.
void DrawAbDifferenceBand(PlayerContext& ctx, ImDrawList* dl, float x0, float w, float y1);

// Stops and joins the worker; the band is not fed again afterwards.
void StopAbDifferenceBand();
