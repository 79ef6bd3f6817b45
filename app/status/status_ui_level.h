// The "ui_level_ui" block of the "status" reply: the interface level, the
// first-launch question and the level switch as last drawn, the shell
// windows flagged open and actually shown, and at the Essential level the
// Essential views drawn in the last two frames.
#pragma once

#include <array>

#include <nlohmann/json.hpp>

#include "ui/shell/essential_last.h"

// "review-session", "contact-sheet", "console", "session-review", "chat".
extern const std::array<const char*, 5> kEssentialWindowKeys;

// Pure: the block from its inputs (`frame` the interface frame counter).
nlohmann::json UiLevelUiStatus(const UiLevelState& level, const EssentialLastFrame& last,
                               const std::array<bool, 5>& flags, int frame);

// The running interface's block.
nlohmann::json UiLevelUiStatusJson();
