// The viewer's headline above the picture: the banner of an active adjust or
// paint mode (left), the resolution of the picture with its proxy and lock
// details (right) and the decode-speed line (left of the resolution). The
// planner and the texts are pure; the drawing records what it drew for the
// automation status and the rectangle the notices keep clear of.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ViewerHeadlineInput {
  float picture_x0 = 0, picture_x1 = 0, picture_top = 0;
  float window_x0 = 0, window_x1 = 0, window_y0 = 0;
  float line_height = 0;
  float mode_width = 0, resolution_width = 0, decode_width = 0;  // 0: no text
  float margin = 5;
  float gap = 14;
  float spacing = 2;
};

struct ViewerHeadlineLine {
  bool shown = false;
  float x = 0, y = 0;
  float width = 0;  // the width the line may use
};

struct ViewerHeadlinePlan {
  ViewerHeadlineLine mode, resolution, decode;
  bool stacked = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of everything shown
};

ViewerHeadlinePlan PlaceViewerHeadline(const ViewerHeadlineInput& in);

// The longest prefix of `text` that ends on a UTF-8 character boundary and,
// with `ellipsis` after it (trailing spaces cut), fits `width` by `measure`;
// the text itself when it fits, "" when even the ellipsis does not.
std::string FitHeadlineText(const std::string& text, float width, const std::string& ellipsis,
                            const std::function<float(const std::string&)>& measure);

struct ViewerHudResolution {
  std::string resolution;
  std::string detail;
};
ViewerHudResolution ViewerHudResolutionText(std::int32_t width, std::int32_t height, bool proxy,
                                            const std::string& proxy_label, std::int32_t original_width,
                                            std::int32_t original_height, const std::string& note);
// "1/2" when the original width is an exact multiple of the shown one, else
// the shown-to-original ratio with two decimals.
std::string ProxyLabel(std::int32_t shown_width, std::int32_t original_width);

// The decode line at the Essential level: a plain sentence, or "".
std::string EssentialDecodeSentence(bool rule_active, float tier_cap, float base_scale, bool warning);

// What the loop knows of the picture this frame.
struct ViewerHeadlineFacts {
  float picture_x = 0, picture_y = 0, picture_w = 0, picture_h = 0;
  float window_x0 = 0, window_y0 = 0, window_x1 = 0;
  std::int32_t tex_width = 0, tex_height = 0;
  bool proxy = false;  // a movie shown at a proxy scale below 1
  std::int32_t original_width = 0, original_height = 0;
  std::string lock_note;
  std::string mode_text;  // the active mode's banner, "" when none
  bool paint_mode = false;
  bool fullscreen = false;
};

struct TrackPicture;
// The facts of track A's picture as drawn this frame inside the viewport
// window whose top-left is (x0, y0) and right edge x1.
ViewerHeadlineFacts HeadlineFactsFor(const TrackPicture& a, bool movie, float x0, float y0, float x1);

// Draws the headline inside the viewport window and records it.
void DrawViewerHeadline(const ViewerHeadlineFacts& facts);

// The clip switch's timing log: the start is noted when a new row loads;
// the first way the viewer then shows it logs the time once.
void NoteClipSwitchStarted();
void LogSwitchViewportShown(const std::string& via);
