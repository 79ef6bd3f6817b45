// The notices in the viewer's corners: gathers the facts of the edited
// track, builds the notices, has them drawn (the card stack when one is
// installed, else two plain windows at the top-left), records the frame for
// the automation status and applies the buttons the user clicks.
#pragma once

#include <cstdint>
#include <string>

#include "app/viewer/technical_check_banner.h"
#include "app/viewer/viewer_notices.h"

struct GradingParams;
class RAMCache;

// A grade that leaves colours alone as far as the cache's precision matters:
// levels, hue and saturation are not looked at.
bool GradeIsNeutralForPrecision(const GradingParams& grade);

struct CornerNoticeFacts {
  std::uint32_t ui_frame = 0;
  float scale = 1.0f;
  ScreenRect viewport;        // the viewer window's inner rectangle
  std::int32_t row = -1;      // the current playlist row
  std::string media_path;     // the edited track's media
  RAMCache* cache = nullptr;  // dropped when the cache format changes
  TechnicalCheckFeed tech;    // the shot on screen, for the technical check
};

// The facts of the player now: the current row and its media path.
CornerNoticeFacts CornerFactsNow(std::uint32_t ui_frame, const ScreenRect& viewport, RAMCache* cache);

// Once per frame inside the viewport window, after the picture and headline.
void DrawViewerCornerNotices(const CornerNoticeFacts& facts);

// The name of the edited track's active layer; "Beauty" when none.
std::string ViewerActiveLayerName();

// The View control, inside the viewer's window (the corner-notices pass).
void DrawViewerLayoutControl();
