// The heights the timeline needs in its forms (complete and essential levels,
// full and one-line), the shared mute toggle, the dimming of a silent
// track's colours and the essential transport's frame label.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The essential transport strip's rows, from the strip's top.
struct EssentialTimelineLayout {
  float row1_top = 0;
  float row1_h = 0;
  float row2_top = 0;
  float row2_h = 0;
  float row3_top = 0;
  float row3_h = 0;
  float row4_top = 0;
  float row4_h = 0;  // the flexible row
  bool fitted = false;
  float row3_end = 0;
  float gap = 0;
  float row5_top = 0;
  float row5_h = 0;
  float total_h = 0;
};
EssentialTimelineLayout EssentialTimelineLayoutFor(bool fit, float height, float scale);

// The timeline panel's least content height with its tracks.
float TimelinePanelContentPx(bool essential, float frame_h, float padding, float toolbar_h, float scale);
// The least panel height at which the full timeline (with thumbnails) is
// kept while the user resizes it, at the interface scale and frame height.
float TimelineThumbsMinPx(bool essential, float one_line_px);
float TimelineThumbsMinPxFor(bool essential, float one_line_px, float scale, float frame_h);
float TimelineOneLinePanelPx(float scale);

struct SharedMute {
  bool sound_on = true;
  bool track_a = true;
  bool track_b = true;
};
SharedMute ToggleSharedMute(SharedMute m, bool ab_mode);

// A track that is not heard draws its audio colours at 35 % alpha.
std::uint32_t AudioRowColour(std::uint32_t colour, bool dim);

// The essential transport's frame label: the short timecode at `rate`, or
// the frame number.
std::function<std::string(int)> EssentialFrameLabel(bool timecode, double rate);
