// The laser pointer in a live session: this seat's samples go out through
// the seat (nothing without a session that can send), the other seats'
// "laser_pointer" messages become remote pointers with their trails, and
// those are drawn with their senders' names. UI thread only; the remote
// table is also read under g_remote_lasers_mut.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "review/laser_trail.h"
#include "review/paint_shape.h"

struct ImDrawList;

// This seat's picture height in pixels, sent with every sample.
extern float g_laser_my_plate_h;
// The trails of the remote pointers by sender id (under g_remote_lasers_mut).
extern std::map<std::string, LaserTrail> g_remote_laser_trails;

// Red in the low byte.
std::uint32_t PackLaserColor(const float rgba[4]);

// One "laser_pointer" message to the session; false when nothing could go.
bool SendLaserPointer(float x, float y, bool active, float size, std::uint32_t color, float plate_h);

// A received message: true when it was a "laser_pointer" (taken from the
// bound `sender_id` at `now`; an inactive one removes the pointer).
bool HandleLaserMessage(const nlohmann::json& msg, const std::string& sender_id, double now);

// Each frame: remote pointers more than 0.5 s old go, the others' trails,
// dots and names are drawn over `picture`.
void DrawRemoteLasers(ImDrawList* list, const PaintPicture& picture, float zoom, double now);
// One remote seat's dot and its name label beside it.
void DrawRemoteLaserWithName(ImDrawList* list, const std::string& sender_id, float x, float y, float size,
                             std::uint32_t color, const PaintPicture& picture, float zoom);

// The local laser's sends: paced from the pointer each frame.
struct LaserSendFrame {
  bool here = false;
  float x = 0.0f, y = 0.0f;  // normalised, flips applied
  double now = 0.0;
};
void LaserSendStep(const LaserSendFrame& frame, float size, float plate_h);
