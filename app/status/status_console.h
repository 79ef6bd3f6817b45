// The "console_ui" block of the "status" reply: the console's lines and, per
// console window, its counts, filters, follow state and the rectangles of
// its kind pills and filter field as last drawn.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/shell/console_panel.h"

// Brings each view's counter up to date with the buffer; changes nothing else.
nlohmann::json ConsoleUiStatus(const ConsoleBuffer& buffer, std::map<std::string, ConsoleViewState>& views,
                               bool skinned);
// The process's console; `skinned` as the theme mode in force says.
nlohmann::json ConsoleUiStatusBlock(bool skinned);
