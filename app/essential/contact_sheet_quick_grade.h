// The quick grade of one contact-sheet card: the "Quick Color Grade" window
// opened by a card's grade button, in the skin's field rows or the classic
// sliders, with copy, paste and reset of the row's whole grade. UI thread.
#pragma once

#include <imgui.h>

#include <vector>

#include <nlohmann/json.hpp>

struct PlaylistItem;

// Draws the window while a row is chosen (g_cs_color_popup_item_idx) and
// lies among `rows`; its first place is the canvas's bottom-right corner.
void DrawContactSheetQuickColorGrade(const std::vector<PlaylistItem>& rows, ImVec2 canvas_max);

// "quick_grade" of the contact sheet's status block (null when not drawn).
nlohmann::json ContactSheetQuickGradeStatus();
