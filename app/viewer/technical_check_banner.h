// The viewer's technical-check banner: feeds the background checker with the
// shot on screen, keeps the viewer's copy of its result and draws the lines
// at the top of the picture (a click on a line goes to that frame).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/screen_rect.h"
#include "media/technical_check.h"

class RAMCache;

struct TechnicalCheckFeed {
  RAMCache* cache = nullptr;
  std::string clip;            // the RAM-cache key of track A's clip
  std::int32_t frames = 0;     // track A's frame count
  std::int32_t layer = 0;      // 0 for a movie
  bool movie = false;
  bool playing = false;
  std::function<void(std::int32_t frame)> go_to_frame;
};

// What the banner drew last, for the status reply and tests.
struct TechnicalCheckBannerFrame {
  bool shown = false;
  ScreenRect box;
  std::vector<ScreenRect> lines;
  std::int32_t more = 0;  // lines not shown
  ScreenRect close;
};

// The banner drawn last frame covers the point: its clicks are not the picture's.
bool TcBannerContains(float x, float y);

// The viewer's copy of the result (last-drawn record for the status).
extern std::vector<TcProblem> g_tc_lines;
extern bool g_tc_dismissed;
extern TechnicalCheckBannerFrame g_tc_banner_frame;

// The file numbers of a sequence as the checker takes them: the list stops
// at the first file without a number, and is empty when that is the first.
std::vector<std::int32_t> TcFileNumbers(const std::vector<std::string>& files);

// Line j's target: the line's first frame clamped into the clip; -1 without frames.
std::int32_t TcLineTarget(const TcProblem& line, std::int64_t frames);

// Where the banner's box goes: centred near the viewer's top, then slid
// down past the obstacles drawn over the picture.
ScreenRect PlaceTechnicalCheckBanner(const ScreenRect& viewport, float scale, float line_height, std::size_t lines,
                                     const std::vector<ScreenRect>& obstacles);

// Each frame, inside the viewport window, before the other notices; the
// box keeps clear of `obstacles`.
void DrawTechnicalCheckBanner(const TechnicalCheckFeed& feed, const ScreenRect& viewport, float scale,
                              const std::vector<ScreenRect>& obstacles = {});

// What the "technical_check" status block reads: the checker's counts
// (taken under its lock) and the viewer's copy of the result.
struct TechnicalCheckFacts {
  std::int64_t frames = 0;
  std::int64_t analysed = 0;
  bool idle = true;
  bool dismissed = false;
  std::vector<TcProblem> lines;
  nlohmann::json banner;  // what the viewer's banner drew last; null when none is drawn
};

// Those facts now (UI thread).
TechnicalCheckFacts TechnicalCheckFactsNow();
