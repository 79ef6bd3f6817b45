// The timeline's in and out points as the panel and the track rows move
// them: the lock against the mouse (g_lock_in_out, a playback global the
// loop also reads), the frame/timecode display choice (both kept in the
// session configuration), the bracket gesture shared by the ruler and the
// rows' Alt+drag, and the keys that set the points.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "ui/timeline/ruler_parts.h"  // BracketDrag, StepBracketDrag, BracketTabFor

struct LoopState;

// Timecodes instead of frame numbers in the timeline ("display_in_timecode").
extern bool g_display_in_timecode;
// The bracket gesture in progress; reset when a frame drew no ruler.
extern BracketDrag g_bracket_drag;

// "display_in_timecode" and "lock_in_out" of the session configuration;
// members of the wrong type are ignored.
void ApplyTimelineInOutSettings(const nlohmann::json& config);
// Once per frame: writes both flags when either changed since the last
// write (or the load), whoever changed it.
void KeepTimelineInOutSettings();

// The in/out keys of one frame: "[" , Shift+9 and 5 set the in point at the
// playhead, "]", Shift+0 and minus the out point; read only when `allowed`
// (the timeline is focused or hovered) and no text field has the keyboard.
// Then brings the points into the timeline of n frames.
void TimelineInOutKeys(LoopState& st, std::int64_t n, bool allowed);
