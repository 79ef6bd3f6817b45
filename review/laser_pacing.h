// How often the laser pointer is sent: every 0.03 s while pressed or moving,
// a 0.3 s heartbeat while it hovers still, and one inactive sample when it
// leaves the picture. Also the remote pointers' expiry and the hum's speed.
#pragma once

#include <optional>

#include "review/laser_samples.h"

inline constexpr double kLaserSendGap = 0.03;
inline constexpr double kLaserHeartbeat = 0.3;
inline constexpr double kRemoteLaserLife = 0.5;

struct LaserSendState {
  bool pressed = false;  // the press started on the picture
  bool pending = false;  // a sample went out; leaving sends the inactive one
  double lastTime = 0.0;
  bool lastHover = false;
  float lastX = 0.0f, lastY = 0.0f;
};

struct LaserPointerFrame {
  bool here = false;  // over the picture with the laser, off the wipe's grab zone and overlay controls
  bool clicked = false;  // the left button went down this frame
  bool down = false;     // the left button is held
  float x = 0.0f, y = 0.0f;  // normalised, flips applied
  double now = 0.0;
};

struct LaserOutSample {
  float x = 0.0f, y = 0.0f;
  bool active = true;
};

// One frame of the laser: the sample to send, if any.
std::optional<LaserOutSample> PaceLaserSample(LaserSendState& state, const LaserPointerFrame& frame);

// When the next redraw is needed for the heartbeat, or nothing.
std::optional<double> LaserHeartbeatDue(const LaserSendState& state);

// Removes the senders whose last sample is more than 0.5 s old; returns how
// many went.
int ExpireRemoteLasers(RemoteLaserSamples& table, double now);

// The hum's speed after one frame: 0.35 of the way to the pointer's screen
// speed over 1,500 px/s, capped at 1. Unchanged when no time passed.
float LaserHumStep(float hum, float moved_px, double dt);
