// The "timeline_ui" block of the status reply (what the timeline panel
// showed in the last frame drawn, and the settings that shape it) and the
// "timeline" block (the ruler's geometry, the brackets and the cache lines).
// Each part of "timeline_ui" has its own function so the parts drawn by the
// other timeline views join the block one function at a time.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "app/timeline/timeline_panel.h"

struct LoopState;
struct StatusBlockBuilders;

// "skinned", "loop", "timecode", "active_tool".
nlohmann::json TimelineUiSettingsJson(bool skinned, int loop_mode, bool timecode, int active_tool);
// The "ruler" part: null unless skinned and drawn within 3 frames of `now`.
nlohmann::json TimelineUiRulerJson(const TimelineRulerLast& ruler, const std::vector<int>& ticks, int now,
                                   bool skinned);
// "show_b", "audio_a", "audio_b", "strips", "tracks".
nlohmann::json TimelineUiFitJson(const TimelineFit& fit);
// The earlier-review marks drawn within 3 frames, else [].
nlohmann::json TimelineUiEarlierMarksJson(const std::vector<SessionUiRect>& rects, int marks_frame, int now);

// The whole "timeline_ui" block from the panel's records.
nlohmann::json TimelineUiStatusBlock();
// "timeline": {"valid"} alone while no ruler was drawn, else the geometry.
nlohmann::json TimelineGeomStatusJson(const TimelineGeom& g, const BracketDrag& drag, bool editing);

// Registers both ("timeline_ui" reads the loop mode and tool from `loop`).
void RegisterTimelineStatusBlocks(StatusBlockBuilders& blocks, const LoopState* loop);
