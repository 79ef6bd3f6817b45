// Timecode and the short labels shared by views, automation replies and exports.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// "HH:MM:SS:FF", or "HH:MM:SS;FF" for drop-frame at 29.97 and 59.94 when
// `drop_frame` is wished. Negative frames print as frame 0; without a usable
// rate 24 frames per second are counted. Hours are not wrapped at 24.
std::string SmpteTimecode(int64_t frame, double rate, bool drop_frame);

// The age of the last session for the resume card ("closed 5 min ago",
// "closed yesterday at 18:02" ...). `now` and `closed` are local broken-down
// times; `age_seconds` is now minus the closing moment.
std::string ClosedWhenText(const std::tm& now, const std::tm& closed, int64_t age_seconds);

// "1/1", "1/2", "1/4" ... for a proxy scale factor; "?" when it is not above 0.
std::string TierLabel(float scale);

// A frame rate with up to three decimals and no trailing zeros ("24", "23.976").
std::string FpsLabel(double rate);
