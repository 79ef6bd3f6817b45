// Readers of "status" that the drawing tests share: the strokes a track
// shows, the active tool, and the loop's drawn frames.
#pragma once

#include <nlohmann/json.hpp>

#include "player_harness.h"

namespace painte2e {

using nlohmann::json;

// The strokes of the frame under the playhead on track "a" or "b".
inline json Strokes(const json& st, const char* track = "a") {
  if (!st.is_object() || !st.contains("annotations")) return json::array();
  return st["annotations"][track].value("strokes", json::array());
}

inline int ToolOf(const json& st) { return st.is_object() ? st["timeline_ui"].value("active_tool", -9) : -9; }

inline long Frames(const json& st) {
  return st.is_object() && st.contains("redraw") ? st["redraw"].value("frames", -1L) : -1L;
}

// Lets the player draw `n` more frames, so each injected move is a sample.
inline void AwaitFrames(e2e::Player& p, int n) {
  const long start = Frames(p.Request({{"cmd", "status"}}));
  p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Frames(s) >= start + n; }, 10);
}

inline bool Ok(const json& r) { return r.value("status", "") == "ok"; }

}  // namespace painte2e
