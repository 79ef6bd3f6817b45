// The viewer badge drawn at the bottom-right of the picture: the quality the
// picture is shown at, as DecideViewerBadge chose it this frame. A click on it
// toggles full quality for the clip on screen. Its rectangle and the count of
// frames it was drawn in are kept for the memory block of "status".
#pragma once

#include <atomic>
#include <cstdint>

#include <nlohmann/json.hpp>

struct ViewerBadgeBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The badge's box for a text of `text_w` x `text_h`: 8 s0 in from the nearer
// of the window's and the picture's bottom-right corners, padded 4 s0.
ViewerBadgeBox PlaceViewerBadge(float window_x1, float window_y1, float picture_x1, float picture_y1,
                                float text_w, float text_h, float s0);

struct ViewerBadgeDrawFacts {
  bool presentation = false;
  bool has_frame = false;
  float window_x1 = 0, window_y1 = 0;
  float picture_x1 = 0, picture_y1 = 0;
  bool picture_hovered = false;
};

// Draws this frame's badge into the current window's draw list, registers it
// as an overlay control and handles its hover and click. Call after the badge
// is decided and before the overlay controls are hit-tested.
void DrawViewerBadge(const ViewerBadgeDrawFacts& facts);

// Corners of the badge drawn last frame; all zero when none was.
extern std::atomic<float> g_badge_rect_min_x, g_badge_rect_min_y, g_badge_rect_max_x, g_badge_rect_max_y;
extern std::atomic<std::uint64_t> g_badge_shown_frames;
// Whether the pointer was on the badge last frame.
extern bool g_viewer_badge_hovered;

// "badge_rect" ([x0, y0, x1, y1], never null) and "badge_shown_frames".
void ViewerBadgeRectInto(nlohmann::json& smart);
