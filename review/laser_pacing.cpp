/*
 * Thins pointer frames into samples to send: PaceLaserSample compares each frame with the last one
 * sent, kept in the send state, and LaserHeartbeatDue reads that state for the next redraw. Expiry
 * and hum work only on what the caller passes in.
 */
#include "review/laser_pacing.h"

#include <algorithm>
#include <cmath>

std::optional<LaserOutSample> PaceLaserSample(LaserSendState& st, const LaserPointerFrame& f) {
  if (f.clicked) st.pressed = f.here;
  if (!f.down) st.pressed = false;
  // A press that began off the picture sends nothing until it is released.
  const bool due = f.here && (f.down ? st.pressed : true);
  if (!due) {
    if (!st.pending) return std::nullopt;
    // Clearing the flag makes leaving send one inactive sample and lets the next entry send at
    // once, without waiting for the gap.
    st.pending = false;
    return LaserOutSample{st.lastX, st.lastY, false};
  }
  const bool hover = !f.down;
  if (st.pending) {
    const double since = f.now - st.lastTime;
    if (since < kLaserSendGap) return std::nullopt;
    if (hover && f.x == st.lastX && f.y == st.lastY && since < kLaserHeartbeat) return std::nullopt;
  }
  st.pending = true;
  st.lastHover = hover;
  st.lastTime = f.now;
  st.lastX = f.x;
  st.lastY = f.y;
  return LaserOutSample{f.x, f.y, true};
}

std::optional<double> LaserHeartbeatDue(const LaserSendState& st) {
  if (!st.pending) return std::nullopt;
  return st.lastTime + kLaserHeartbeat;
}

int ExpireRemoteLasers(RemoteLaserSamples& table, double now) {
  int gone = 0;
  for (auto it = table.begin(); it != table.end();) {
    if (now - it->second.time > kRemoteLaserLife) {
      it = table.erase(it);
      ++gone;
    } else {
      ++it;
    }
  }
  return gone;
}

float LaserHumStep(float hum, float moved_px, double dt) {
  if (!(dt > 0.0)) return hum;
  // From a hum of 0, 75 px in 0.1 s is 750 px/s, a target of 0.5, so the result is 0.175.
  const float target = std::min(1.0f, static_cast<float>(moved_px / dt) / 1500.0f);
  return hum + (target - hum) * 0.35f;
}
