// The one-line timeline's part of the "timeline_ui" status block, and the
// "edit" block.
#pragma once

#include <nlohmann/json.hpp>

struct StatusBlockBuilders;

// "one_line": the one-line timeline as last drawn (null when not recent).
nlohmann::json TimelineOneLineStatusJson();
// Registers "edit".
void RegisterTimelineOneLineStatus(StatusBlockBuilders& blocks);
