// The legacy tool row: the Brush, Text, Arrow and Shape buttons that the
// classic paint bar and the timeline's toolbar show, and the Shape
// button's Square and Circle menu. UI thread only, inside a Dear ImGui
// window.
#pragma once

#include <imgui.h>

// Four buttons of `size` in a row from the cursor, `spacing` apart. A click
// on the active tool's button chooses Select, else that tool. The row's
// first button is left as the last item (the toolbar takes it as the
// brush slot's face). `note` records the buttons among the paint bar's
// items (the paint tools window's row; the toolbar reports its own).
void DrawLegacyPaintToolRow(float spacing, ImVec2 size, bool note = false);

// "Square" and "Circle"; choosing one makes the Shape tool active. Into the
// current menu when `in_menu`, else as the right-click menu "ShapeMenu" of
// the last item.
void DrawShapeMenu(bool in_menu);
